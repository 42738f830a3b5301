/*
 * Packs list rows into large byte chunks: a row is a run of length-prefixed cells, and a deque of
 * row records says where each run lies. New rows are cut from the end of the last chunk. An edit
 * stays in place when the sizes allow it, else the row is written again at the end and its old
 * bytes count as dead. Once enough is dead, Rebuild copies the live rows into new chunks. A view
 * from Cell points into a chunk, so it must not be kept across a change to the store.
 */
#include "platform/ui/controls/ListRowStore.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ui {
namespace {

// A cell is its length and its bytes. A length under 0xFF takes one byte; longer cells
// take 0xFF and four bytes.
constexpr unsigned char kLongCell = 0xFF;

// A text of 254 bytes takes 255, but one of 255 takes 260, since a lead byte of 0xFF marks the
// long form.
qsizetype EncodedSize(qsizetype length) {
  return length < kLongCell ? 1 + length : 5 + length;
}

char* PutCell(char* out, QByteArrayView text) {
  const qsizetype n = text.size();
  if (n < kLongCell) {
    *out++ = static_cast<char>(n);
  } else {
    *out++ = static_cast<char>(kLongCell);
    const auto len = static_cast<quint32>(n);
    // Low byte first, as ReadCell puts it together: a length of 300 is stored as FF 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
      *out++ = static_cast<char>((len >> shift) & 0xFF);
    }
  }
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (n > 0) {
    std::memcpy(out, text.data(), static_cast<std::size_t>(n));
  }
  return out + n;
}

// The cell that starts at `pos` in `bytes`: where its text starts and how long it is.
void ReadCell(const char* bytes, qsizetype pos, qsizetype& offset, qsizetype& length) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (lead < kLongCell) {
    length = lead;
    offset = pos + 1;
    return;
  }
  quint32 len = 0;
  for (int i = 0; i < 4; ++i) {
    len |= static_cast<quint32>(static_cast<unsigned char>(bytes[pos + 1 + i])) << (8 * i);
  }
  length = static_cast<qsizetype>(len);
  offset = pos + 5;
}

}  // namespace

ListRowStore::Row ListRowStore::Allocate(qsizetype size, int cells) {
  // Only the last chunk is tried. Room left at the end of earlier chunks stays unused and counts
  // in neither m_used nor m_dead.
  if (m_chunks.empty() || m_chunks.back().capacity - m_chunks.back().used < size) {
    const qsizetype capacity = std::max(kChunkBytes, size);
    // Left unwritten until rows arrive, so a chunk's pages are taken as it fills.
    m_chunks.push_back(
        Chunk{std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(capacity)), capacity, 0});
  }
  Chunk& chunk = m_chunks.back();
  const Row row{static_cast<quint32>(m_chunks.size() - 1), static_cast<quint32>(chunk.used),
                static_cast<quint32>(size), cells};
  chunk.used += size;
  m_used += size;
  return row;
}

bool ListRowStore::EndsTheStore(const Row& row) const {
  return row.chunk + 1 == m_chunks.size() && row.offset + row.size == m_chunks.back().used;
}

void ListRowStore::Insert(qsizetype index, QByteArrayView text) {
  const Row row = Allocate(EncodedSize(text.size()), 1);
  PutCell(Bytes(row), text);
  m_rows.insert(m_rows.begin() + index, row);
}

QByteArrayView ListRowStore::Cell(qsizetype index, int cell) const {
  const Row& row = m_rows[static_cast<std::size_t>(index)];
  const char* bytes = Bytes(row);
  qsizetype offset = 0;
  qsizetype length = 0;
  qsizetype pos = 0;
  // Cells have no index, so reaching one means stepping over those before it.
  for (int i = 0; pos < row.size; ++i) {
    ReadCell(bytes, pos, offset, length);
    if (i == cell) {
      return QByteArrayView(bytes + offset, length);
    }
    pos = offset + length;
  }
  return {};
}

void ListRowStore::Set(qsizetype index, int cell, QByteArrayView text) {
  Row& row = m_rows[static_cast<std::size_t>(index)];
  if (cell >= row.cells && text.isEmpty()) {
    return;  // a cell past the stored ones reads back empty already
  }
  if (cell >= row.cells && EndsTheStore(row)) {
    // A cell past the stored ones of the row that ends the store, the way a new row is
    // filled: appended, with empty cells before it.
    const qsizetype missing = cell - row.cells;
    const qsizetype added = missing + EncodedSize(text.size());
    Chunk& chunk = m_chunks.back();
    if (chunk.capacity - chunk.used >= added) {
      char* out = chunk.bytes.get() + chunk.used;
      // A zero byte is a whole empty cell. With one cell stored, setting cell 3 to "ab" appends 00
      // 00 02 a b, and the row then has four cells.
      std::memset(out, 0, static_cast<std::size_t>(missing));
      PutCell(out + missing, text);
      chunk.used += added;
      m_used += added;
      row.size += static_cast<quint32>(added);
      row.cells = cell + 1;
      return;
    }
  }
  // The row's bytes with the cell replaced (or added after empty cells).
  const char* bytes = Bytes(row);
  qsizetype pos = 0;
  int i = 0;
  qsizetype offset = 0;
  qsizetype length = 0;
  for (; pos < row.size; ++i) {
    ReadCell(bytes, pos, offset, length);
    if (i == cell) {
      break;
    }
    pos = offset + length;
  }
  const bool found = pos < row.size;
  const qsizetype oldSize = found ? offset + length - pos : 0;
  // When the walk ran out, i is the number of stored cells: with two stored, setting cell 4 needs
  // two empty ones before it.
  const qsizetype missing = found ? 0 : cell - i;
  const qsizetype newSize = missing + EncodedSize(text.size());
  if (found && newSize == oldSize) {
    PutCell(Bytes(row) + pos, text);
    return;
  }
  // Built in a separate buffer because Place may write over the source bytes. The zero fill
  // already encodes the missing empty cells.
  std::string rewritten(static_cast<std::size_t>(row.size - oldSize + newSize), '\0');
  char* out = rewritten.data();
  std::memcpy(out, bytes, static_cast<std::size_t>(pos));
  out = PutCell(out + pos + missing, text);
  std::memcpy(out, bytes + pos + oldSize, static_cast<std::size_t>(row.size - pos - oldSize));
  Place(row, rewritten.data(), static_cast<qsizetype>(rewritten.size()), std::max(row.cells, cell + 1));
  // With 100000 bytes used, the fixed threshold of 65536 decides; with 200000 used, more than
  // 100000 must be dead.
  if (m_dead > kCompactAfter && m_dead > m_used / 2) {
    Rebuild(-1);
  }
}

void ListRowStore::Place(Row& row, const char* bytes, qsizetype size, int cells) {
  const bool ends = EndsTheStore(row);
  if (size <= row.size || (ends && m_chunks.back().capacity - row.offset >= size)) {
    std::memcpy(Bytes(row), bytes, static_cast<std::size_t>(size));
    // A row that ends the store hands bytes back or takes more by moving the chunk's end;
    // elsewhere, shrinking leaves a dead gap behind the row.
    if (ends) {
      m_chunks.back().used += size - row.size;
      m_used += size - row.size;
    } else {
      m_dead += row.size - size;
    }
    row.size = static_cast<quint32>(size);
    row.cells = cells;
    return;
  }
  // The row moves to the end; its old place is dead space.
  m_dead += row.size;
  // This replaces the record, so the old size has to be added to m_dead before it.
  row = Allocate(size, cells);
  std::memcpy(Bytes(row), bytes, static_cast<std::size_t>(size));
}

void ListRowStore::InsertEmptyCell(int column) {
  Rebuild(column);
}

void ListRowStore::Clear() {
  // Swapping with a temporary frees the memory, where clear() would keep the vector's capacity.
  std::vector<Chunk>().swap(m_chunks);
  std::deque<Row>().swap(m_rows);
  m_used = 0;
  m_dead = 0;
}

qsizetype ListRowStore::ByteCapacity() const {
  qsizetype bytes = 0;
  for (const Chunk& chunk : m_chunks) {
    bytes += chunk.capacity;
  }
  return bytes;
}

void ListRowStore::Rebuild(int column) {
  // The old chunks live until the return, since rows not yet copied still point into them; both
  // sets are held meanwhile.
  std::vector<Chunk> old;
  old.swap(m_chunks);
  m_used = 0;
  m_dead = 0;
  std::string bytes;
  for (Row& row : m_rows) {
    const char* from = old[row.chunk].bytes.get() + row.offset;
    qsizetype split = row.size;
    if (column >= 0) {
      qsizetype pos = 0;
      qsizetype offset = 0;
      qsizetype length = 0;
      for (int i = 0; pos < row.size && i < column; ++i) {
        ReadCell(from, pos, offset, length);
        pos = offset + length;
      }
      split = pos;
    }
    bytes.assign(from, static_cast<std::size_t>(split));
    // A row that ends before the column stays as it is, as its absent cells read empty anyway.
    // Otherwise 01 a 01 b with column 1 splits at 2 and becomes 01 a 00 01 b.
    const bool widened = split < row.size;
    if (widened) {
      bytes.push_back('\0');
    }
    bytes.append(from + split, static_cast<std::size_t>(row.size - split));
    row = Allocate(static_cast<qsizetype>(bytes.size()), row.cells + (widened ? 1 : 0));
    std::memcpy(Bytes(row), bytes.data(), bytes.size());
  }
}

}  // namespace ui
