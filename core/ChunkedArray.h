#pragma once

// A growable array that never moves what it holds: elements live in fixed-size chunks, so
// growing allocates one more chunk and copies nothing, however long the array is. The
// device table uses it so that a list of a million devices grows without a pause.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace core {

template <typename T, std::size_t kChunkBytes = std::size_t{1} << 20>
class ChunkedArray {
 public:
  /// Elements per chunk.
  static constexpr std::size_t kPerChunk = kChunkBytes / sizeof(T) > 0 ? kChunkBytes / sizeof(T) : 1;

  // Container names, as for the standard containers it stands in for.
  // NOLINTBEGIN(readability-identifier-naming)
  [[nodiscard]] std::size_t size() const { return m_size; }
  [[nodiscard]] bool empty() const { return m_size == 0; }
  /// Elements the chunks held can take.
  [[nodiscard]] std::size_t capacity() const { return m_chunks.size() * kPerChunk; }

  T& operator[](std::size_t index) { return m_chunks[index / kPerChunk][index % kPerChunk]; }
  const T& operator[](std::size_t index) const { return m_chunks[index / kPerChunk][index % kPerChunk]; }
  T& back() { return (*this)[m_size - 1]; }

  void push_back(const T& value) {
    if (m_size == capacity()) {
      m_chunks.push_back(std::make_unique_for_overwrite<T[]>(kPerChunk));
    }
    (*this)[m_size] = value;
    ++m_size;
  }

  /// Removes every element and gives all storage back.
  void clear() {
    std::vector<std::unique_ptr<T[]>>().swap(m_chunks);
    m_size = 0;
  }
  // NOLINTEND(readability-identifier-naming)

 private:
  std::vector<std::unique_ptr<T[]>> m_chunks;
  std::size_t m_size = 0;
};

}  // namespace core
