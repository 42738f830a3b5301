#pragma once

// One way to fail across the tools: a value or an error, never both, checked before use.
//
//   core::Result<int> ParsePort(std::string_view text);
//   core::Result<> Run() {
//     TOVRASK_TRY_ASSIGN(const int port, ParsePort(text));  // returns the error on failure
//     TOVRASK_TRY(Open(port));
//     return {};
//   }

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace core {

/// What went wrong: one line for people, and the exit status a tool reports for it
/// (0 where the caller decides).
struct Error {
  std::string message;
  int code = 0;
};

/// An error with its status, for `return core::Fail(2, "...")`.
[[nodiscard]] inline Error Fail(int code, std::string message) {
  return Error{std::move(message), code};
}

namespace detail {

// The error half that both kinds of Result share.
template <typename Derived>
class ResultError {
 public:
  [[nodiscard]] const Error& GetError() const& {
    assert(!static_cast<const Derived&>(*this).Ok());
    return m_error;
  }
  [[nodiscard]] Error&& GetError() && {
    assert(!static_cast<const Derived&>(*this).Ok());
    return std::move(m_error);
  }

 protected:
  ResultError() = default;
  explicit ResultError(Error error) : m_error(std::move(error)) {}

 private:
  Error m_error;
};

}  // namespace detail

template <typename T = void>
class [[nodiscard]] Result : public detail::ResultError<Result<T>> {
 public:
  template <typename U = T, typename = std::enable_if_t<std::is_constructible_v<T, U&&>>>
  Result(U&& value) : m_value(std::forward<U>(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error)
      : detail::ResultError<Result<T>>(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool Ok() const { return m_value.has_value(); }
  explicit operator bool() const { return Ok(); }

  [[nodiscard]] T& Value() & {
    assert(Ok());
    return *m_value;
  }
  [[nodiscard]] const T& Value() const& {
    assert(Ok());
    return *m_value;
  }
  [[nodiscard]] T&& Value() && {
    assert(Ok());
    return std::move(*m_value);
  }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }

 private:
  std::optional<T> m_value;
};

template <>
class [[nodiscard]] Result<void> : public detail::ResultError<Result<void>> {
 public:
  Result() = default;
  Result(Error error)
      : ResultError(std::move(error)), m_failed(true) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool Ok() const { return !m_failed; }
  explicit operator bool() const { return Ok(); }

 private:
  bool m_failed = false;
};

}  // namespace core

#define TOVRASK_CONCAT_INNER(a, b) a##b
#define TOVRASK_CONCAT(a, b) TOVRASK_CONCAT_INNER(a, b)

/// Evaluates a Result; on failure returns its error from the enclosing function.
#define TOVRASK_TRY(expression)                      \
  do {                                               \
    auto tovraskTryResult = (expression);            \
    if (!tovraskTryResult.Ok()) {                    \
      return std::move(tovraskTryResult).GetError(); \
    }                                                \
  } while (0)

/// Evaluates a Result; on failure returns its error, else moves its value into `declaration`.
#define TOVRASK_TRY_ASSIGN(declaration, expression)                    \
  auto TOVRASK_CONCAT(tovraskTry, __LINE__) = (expression);            \
  if (!TOVRASK_CONCAT(tovraskTry, __LINE__).Ok()) {                    \
    return std::move(TOVRASK_CONCAT(tovraskTry, __LINE__)).GetError(); \
  }                                                                    \
  declaration = std::move(TOVRASK_CONCAT(tovraskTry, __LINE__)).Value()
