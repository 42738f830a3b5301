// The list view's row store on its own, against a plain table of the same edits.

#include "platform/ui/controls/ListRowStore.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <random>
#include <string>
#include <vector>

namespace {

using ui::ListRowStore;

// What the store must hold: rows of cells, a missing cell reads as empty.
class Reference {
 public:
  void Insert(qsizetype index, const QByteArray& text) { m_rows.insert(m_rows.begin() + index, {text}); }
  void Set(qsizetype index, int cell, const QByteArray& text) {
    auto& row = m_rows[static_cast<std::size_t>(index)];
    if (static_cast<int>(row.size()) <= cell) {
      row.resize(static_cast<std::size_t>(cell) + 1);
    }
    row[static_cast<std::size_t>(cell)] = text;
  }
  void InsertEmptyCell(int column) {
    for (auto& row : m_rows) {
      if (static_cast<int>(row.size()) > column) {
        row.insert(row.begin() + column, QByteArray());
      }
    }
  }
  [[nodiscard]] QByteArray Cell(qsizetype index, int cell) const {
    const auto& row = m_rows[static_cast<std::size_t>(index)];
    return cell < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(cell)] : QByteArray();
  }
  [[nodiscard]] qsizetype Count() const { return static_cast<qsizetype>(m_rows.size()); }

 private:
  std::vector<std::vector<QByteArray>> m_rows;
};

void ExpectSame(const ListRowStore& store, const Reference& reference, int cells, const std::string& when) {
  ASSERT_EQ(store.Count(), reference.Count()) << when;
  for (qsizetype row = 0; row < reference.Count(); ++row) {
    for (int cell = 0; cell < cells; ++cell) {
      ASSERT_EQ(store.Cell(row, cell).toByteArray(), reference.Cell(row, cell))
          << when << ": row " << row << " cell " << cell;
    }
  }
}

QByteArray Text(std::mt19937& random, std::size_t length) {
  QByteArray text(static_cast<qsizetype>(length), '\0');
  for (char& c : text) {
    c = static_cast<char>(random() % 256);  // every byte value, NUL and 0xFF included
  }
  return text;
}

// Rows filled the way the program fills them, then every other kind of edit at random:
// inserts in the middle, edits that grow or shrink old rows (dead space, compaction),
// cells past the stored ones, texts over 255 bytes and over a chunk, a column inserted.
TEST(ListRowStore, HoldsExactlyWhatARandomRunOfEditsLeaves) {
  std::mt19937 random(11);
  ListRowStore store;
  Reference reference;
  constexpr int kCells = 6;
  auto fill = [&](qsizetype row) {
    for (int cell = 1; cell < 4; ++cell) {
      const QByteArray text = Text(random, 5 + random() % 20);
      store.Set(row, cell, text);
      reference.Set(row, cell, text);
    }
  };
  // Enough rows for several chunks.
  for (int i = 0; i < 60000; ++i) {
    const QByteArray text = QByteArray::number(i + 1);
    store.Insert(store.Count(), text);
    reference.Insert(reference.Count(), text);
    fill(store.Count() - 1);
  }
  ExpectSame(store, reference, kCells, "after the appends");
  EXPECT_GT(store.ByteCapacity(), 2 * ListRowStore::kChunkBytes);

  const std::size_t lengths[] = {0,   1,   3,    254,
                                 255, 256, 1000, static_cast<std::size_t>(ListRowStore::kChunkBytes) + 7};
  for (int step = 0; step < 4000; ++step) {
    const auto row = static_cast<qsizetype>(random() % static_cast<std::size_t>(store.Count()));
    switch (random() % 4) {
      case 0: {
        const QByteArray text = Text(random, random() % 30);
        store.Insert(row, text);
        reference.Insert(row, text);
        break;
      }
      case 1:
      case 2: {
        const int cell = static_cast<int>(random() % kCells);
        const std::size_t length = step % 97 == 0 ? lengths[random() % std::size(lengths)] : random() % 40;
        const QByteArray text = Text(random, length);
        store.Set(row, cell, text);
        reference.Set(row, cell, text);
        break;
      }
      default: {
        // A new row filled at once after it, in the middle of the list.
        const QByteArray text = Text(random, 4);
        store.Insert(row, text);
        reference.Insert(row, text);
        fill(row);
        break;
      }
    }
  }
  ExpectSame(store, reference, kCells, "after the random edits");
  EXPECT_LE(store.DeadBytes(), store.ByteCapacity() / 2 + 2 * ListRowStore::kChunkBytes)
      << "dead space is compacted away";

  store.InsertEmptyCell(2);
  reference.InsertEmptyCell(2);
  ExpectSame(store, reference, kCells + 1, "after a column was inserted");
}

// Growing never moves what the store holds: the first row's bytes stay where they were
// while many chunks' worth of rows are added after it, so no append copies the store.
TEST(ListRowStore, GrowsWithoutMovingWhatItHolds) {
  ListRowStore store;
  store.Insert(0, "1");
  store.Set(0, 1, "10.77.0.101");
  store.Set(0, 2, "SN0001");
  const char* first = store.Cell(0, 2).data();
  for (int i = 1; i < 200000; ++i) {
    store.Insert(i, QByteArray::number(i + 1));
    store.Set(i, 1, "10.77.0.101");
    store.Set(i, 2, "SN0002");
    store.Set(i, 3, "2026-12-18 20:00:00");
  }
  EXPECT_GT(store.ByteCapacity(), 4 * ListRowStore::kChunkBytes);
  EXPECT_EQ(store.Cell(0, 2).data(), first);
  EXPECT_EQ(store.Cell(0, 2).toByteArray(), "SN0001");
  EXPECT_EQ(store.Cell(199999, 0).toByteArray(), "200000");
  // Only a row that reached the end of a chunk while it was filled moves to the next.
  EXPECT_LE(store.DeadBytes(), store.ByteCapacity() / ListRowStore::kChunkBytes * 64)
      << "rows filled after their insertion leave dead space";
}

TEST(ListRowStore, ClearGivesAllStorageBack) {
  ListRowStore store;
  for (int i = 0; i < 50000; ++i) {
    store.Insert(i, "row");
    store.Set(i, 3, "2026-12-18 20:00:00");
  }
  ASSERT_GT(store.ByteCapacity(), 0);
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(store.ByteCapacity(), 0);
  store.Insert(0, "again");
  EXPECT_EQ(store.Cell(0, 0).toByteArray(), "again");
  EXPECT_TRUE(store.Cell(0, 1).isEmpty());
}

}  // namespace
