#pragma once

// The list view's rows: every row's cells as the bytes they were given, packed. A row is a
// run of cells, each a length and its bytes, column 0 first; cells past the last stored
// one are empty, so a fresh row holds only its item text. The bytes live in chunks of
// kChunkBytes and the rows' places in a deque, so the store grows by adding a chunk and
// never copies what it holds: a list of a million rows grows without a pause.

#include <QByteArrayView>

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace ui {

class ListRowStore {
 public:
  /// Bytes per chunk; a row longer than that gets a chunk of its own size.
  static constexpr qsizetype kChunkBytes = qsizetype{1} << 20;

  [[nodiscard]] qsizetype Count() const { return static_cast<qsizetype>(m_rows.size()); }

  /// A new row before row `index` (0 to Count()), holding only its item text.
  void Insert(qsizetype index, QByteArrayView text);
  /// The bytes of a cell; empty for a cell never set. `index` must be a row.
  [[nodiscard]] QByteArrayView Cell(qsizetype index, int cell) const;
  /// Sets a cell of row `index`. A cell set past the stored ones of the row written last
  /// (the way a new row is filled) is appended where that row ends, so nothing moves; a
  /// row that changes size otherwise is written anew at the end, and the store is
  /// compacted once more than half of it is such dead space.
  void Set(qsizetype index, int cell, QByteArrayView text);
  /// Inserts an empty cell at `column` into every row that stores cells past it.
  void InsertEmptyCell(int column);
  /// Removes every row and gives all storage back.
  void Clear();

  /// Bytes of chunk storage held.
  [[nodiscard]] qsizetype ByteCapacity() const;
  /// Bytes in the chunks that no row uses any more.
  [[nodiscard]] qsizetype DeadBytes() const { return m_dead; }

 private:
  struct Row {
    quint32 chunk;
    quint32 offset;
    quint32 size;
    qint32 cells;  // stored; those past them are empty
  };
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    qsizetype capacity = 0;
    qsizetype used = 0;
  };
  static constexpr qsizetype kCompactAfter = qsizetype{64} * 1024;

  // Room for `size` bytes at the end of the last chunk (a new chunk when it lacks room).
  Row Allocate(qsizetype size, int cells);
  [[nodiscard]] bool EndsTheStore(const Row& row) const;
  [[nodiscard]] char* Bytes(const Row& row) { return m_chunks[row.chunk].bytes.get() + row.offset; }
  [[nodiscard]] const char* Bytes(const Row& row) const {
    return m_chunks[row.chunk].bytes.get() + row.offset;
  }
  // Puts a row's new bytes where they fit: in place when they are no longer than before
  // or the row ends the store with room after it, else at the end.
  void Place(Row& row, const char* bytes, qsizetype size, int cells);
  // Writes every row anew in row order, dropping dead space; with `column` >= 0 an empty
  // cell goes in at that column of each row that has cells from there on.
  void Rebuild(int column);

  std::vector<Chunk> m_chunks;
  std::deque<Row> m_rows;
  qsizetype m_used = 0;  // bytes of the chunks written
  qsizetype m_dead = 0;  // of them, bytes no row uses any more
};

}  // namespace ui
