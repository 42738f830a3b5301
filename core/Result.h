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

template <typename T = void>
class [[nodiscard]] Result {
 public:
  template <typename U = T, typename = std::enable_if_t<std::is_constructible_v<T, U&&>>>
  Result(U&& value) : m_value(std::forward<U>(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : m_error(std::move(error)) {}      // NOLINT(google-explicit-constructor)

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

  [[nodiscard]] const Error& GetError() const& {
    assert(!Ok());
    return m_error;
  }
  [[nodiscard]] Error&& GetError() && {
    assert(!Ok());
    return std::move(m_error);
  }

 private:
  std::optional<T> m_value;
  Error m_error;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : m_failed(true), m_error(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool Ok() const { return !m_failed; }
  explicit operator bool() const { return Ok(); }

  [[nodiscard]] const Error& GetError() const& {
    assert(!Ok());
    return m_error;
  }
  [[nodiscard]] Error&& GetError() && {
    assert(!Ok());
    return std::move(m_error);
  }

 private:
  bool m_failed = false;
  Error m_error;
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
