#include "platform/ui/controls/ListViewControl.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QList>
#include <QMouseEvent>

#include <algorithm>

#include "platform/ui/controls/TextCodec.h"

namespace ui {
namespace {

// A row is one buffer: each cell as a length and its bytes, column 0 first. A length under
// 0xFF takes one byte; longer cells take 0xFF and four bytes. Cells past the last stored
// one are empty, so a fresh row holds only its item text.
constexpr unsigned char kLongCell = 0xFF;

void AppendCell(QByteArray& row, const QByteArray& text) {
  const qsizetype n = text.size();
  if (n < kLongCell) {
    row.append(static_cast<char>(n));
  } else {
    row.append(static_cast<char>(kLongCell));
    const auto len = static_cast<quint32>(n);
    for (int shift = 0; shift < 32; shift += 8) {
      row.append(static_cast<char>((len >> shift) & 0xFF));
    }
  }
  row.append(text);
}

// Reads the cell starting at `pos`; returns its offset and length and moves `pos` past it.
bool NextCell(const QByteArray& row, qsizetype& pos, qsizetype& offset, qsizetype& length) {
  if (pos >= row.size()) {
    return false;
  }
  const auto lead = static_cast<unsigned char>(row[pos]);
  if (lead < kLongCell) {
    length = lead;
    offset = pos + 1;
  } else {
    quint32 len = 0;
    for (int i = 0; i < 4; ++i) {
      len |= static_cast<quint32>(static_cast<unsigned char>(row[pos + 1 + i])) << (8 * i);
    }
    length = static_cast<qsizetype>(len);
    offset = pos + 5;
  }
  pos = offset + length;
  return true;
}

QByteArray CellOf(const QByteArray& row, int cell) {
  qsizetype pos = 0, offset = 0, length = 0;
  for (int i = 0; NextCell(row, pos, offset, length); ++i) {
    if (i == cell) {
      return row.mid(offset, length);
    }
  }
  return {};
}

QList<QByteArray> Unpack(const QByteArray& row) {
  QList<QByteArray> cells;
  qsizetype pos = 0, offset = 0, length = 0;
  while (NextCell(row, pos, offset, length)) {
    cells.append(row.mid(offset, length));
  }
  return cells;
}

QByteArray Pack(const QList<QByteArray>& cells) {
  // Trailing empty cells are not stored.
  qsizetype used = cells.size();
  while (used > 1 && cells[used - 1].isEmpty()) {
    --used;
  }
  QByteArray row;
  for (qsizetype i = 0; i < used; ++i) {
    AppendCell(row, cells[i]);
  }
  row.squeeze();
  return row;
}

Qt::Alignment AlignmentOf(int format) {
  switch (format & 3) {
    case ListViewControl::kFormatRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    case ListViewControl::kFormatCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

// Rows the view knows are in m_rows. While a batch is open, its new rows wait in m_pending
// as one block that belongs before m_rows[m_pendingAt]; they count as items for the control's
// callers but are not in the model until the block is announced.
class ListViewModel : public QAbstractTableModel {
 public:
  struct Column {
    QByteArray heading;
    QString shown;
    int format = 0;
  };

  explicit ListViewModel(QObject* parent) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size()) {
      return {};
    }
    switch (role) {
      case Qt::DisplayRole:
        return DecodeText(CellOf(m_rows[index.row()], index.column()));
      case Qt::TextAlignmentRole:
        return QVariant::fromValue(AlignmentOf(m_columns[index.column()].format));
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) {
      return {};
    }
    switch (role) {
      case Qt::DisplayRole:
        return m_columns[section].shown;
      case Qt::TextAlignmentRole:
        return QVariant::fromValue(AlignmentOf(m_columns[section].format));
      default:
        return {};
    }
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) {
      return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  }

  // --- columns ---
  int InsertColumn(int column, const QByteArray& heading, int format) {
    if (column < 0) {
      return -1;
    }
    column = std::min(column, static_cast<int>(m_columns.size()));
    beginInsertColumns(QModelIndex(), column, column);
    m_columns.insert(column, Column{heading, DecodeText(heading), format});
    auto shift = [column](QByteArray& row) {
      QList<QByteArray> cells = Unpack(row);
      if (column < cells.size()) {
        cells.insert(column, QByteArray());
        row = Pack(cells);
      }
    };
    std::for_each(m_rows.begin(), m_rows.end(), shift);
    std::for_each(m_pending.begin(), m_pending.end(), shift);
    endInsertColumns();
    return column;
  }
  const QList<Column>& Columns() const { return m_columns; }

  // --- items (indexes as the control's callers see them, batch rows included) ---
  int ItemCount() const { return static_cast<int>(m_rows.size() + m_pending.size()); }

  int InsertItem(int index, const QByteArray& text) {
    if (index < 0) {
      return -1;
    }
    index = std::min(index, ItemCount());
    QByteArray row;
    AppendCell(row, text);
    row.squeeze();
    if (m_batchDepth == 0) {
      beginInsertRows(QModelIndex(), index, index);
      m_rows.insert(index, row);
      endInsertRows();
      return index;
    }
    if (!m_pending.isEmpty() && (index < m_pendingAt || index > m_pendingAt + m_pending.size())) {
      Announce();
    }
    if (m_pending.isEmpty()) {
      m_pendingAt = index;
    }
    m_pending.insert(index - m_pendingAt, row);
    return index;
  }

  bool SetItemText(int item, int subItem, const QByteArray& text) {
    if (item < 0 || item >= ItemCount() || subItem < 0 || (subItem > 0 && subItem >= m_columns.size())) {
      return false;
    }
    QByteArray& row = RowOf(item);
    QList<QByteArray> cells = Unpack(row);
    if (cells.size() <= subItem) {
      cells.resize(subItem + 1);
    }
    cells[subItem] = text;
    row = Pack(cells);
    const int viewRow = ItemToViewRow(item);
    if (viewRow >= 0 && subItem < m_columns.size()) {
      const QModelIndex cell = index(viewRow, subItem);
      emit dataChanged(cell, cell, {Qt::DisplayRole});
    }
    return true;
  }

  QByteArray ItemText(int item, int subItem) const {
    if (item < 0 || item >= ItemCount() || subItem < 0) {
      return {};
    }
    return CellOf(RowOf(item), subItem);
  }

  void DeleteAll() {
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    m_pendingAt = 0;
    endResetModel();
  }

  void BeginBatch() { ++m_batchDepth; }
  void EndBatch() {
    if (m_batchDepth > 0 && --m_batchDepth == 0) {
      Announce();
    }
  }

  // The view's row for an item, -1 while the item waits in an open batch.
  int ItemToViewRow(int item) const {
    if (m_pending.isEmpty() || item < m_pendingAt) {
      return item;
    }
    if (item < m_pendingAt + m_pending.size()) {
      return -1;
    }
    return item - static_cast<int>(m_pending.size());
  }
  int ViewRowToItem(int viewRow) const {
    if (viewRow < 0 || m_pending.isEmpty() || viewRow < m_pendingAt) {
      return viewRow;
    }
    return viewRow + static_cast<int>(m_pending.size());
  }

 private:
  void Announce() {
    if (m_pending.isEmpty()) {
      return;
    }
    const int first = m_pendingAt;
    const int last = first + static_cast<int>(m_pending.size()) - 1;
    beginInsertRows(QModelIndex(), first, last);
    m_rows.insert(first, m_pending.size(), QByteArray());
    std::move(m_pending.begin(), m_pending.end(), m_rows.begin() + first);
    m_pending.clear();
    m_pendingAt = 0;
    endInsertRows();
  }

  QByteArray& RowOf(int item) {
    if (m_pending.isEmpty() || item < m_pendingAt) {
      return m_rows[item];
    }
    if (item < m_pendingAt + m_pending.size()) {
      return m_pending[item - m_pendingAt];
    }
    return m_rows[item - m_pending.size()];
  }
  const QByteArray& RowOf(int item) const { return const_cast<ListViewModel*>(this)->RowOf(item); }

  QList<Column> m_columns;
  QList<QByteArray> m_rows;
  QList<QByteArray> m_pending;
  int m_pendingAt = 0;
  int m_batchDepth = 0;
};

ListViewControl::ListViewControl(QWidget* parent) : QTableView(parent), m_model(new ListViewModel(this)) {
  setModel(m_model);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSortingEnabled(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  // Tab moves to the dialog's next control, not to the next cell.
  setTabKeyNavigation(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

  QHeaderView* header = horizontalHeader();
  // A click on a heading neither sorts nor selects a column.
  header->setSectionsClickable(false);
  header->setSortIndicatorShown(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setMinimumSectionSize(0);
  header->setFirstSectionMovable(true);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ApplyStyle();
}

ListViewControl::~ListViewControl() = default;

int ListViewControl::InsertColumn(int column, const QByteArray& heading, int format, int widthPx) {
  const int at = m_model->InsertColumn(column, heading, format);
  if (at >= 0) {
    setColumnWidth(at, std::max(0, widthPx));
  }
  return at;
}

int ListViewControl::GetColumnCount() const {
  return static_cast<int>(m_model->Columns().size());
}

QByteArray ListViewControl::GetColumnHeading(int column) const {
  if (column < 0 || column >= GetColumnCount()) {
    return {};
  }
  return m_model->Columns()[column].heading;
}

int ListViewControl::GetColumnWidth(int column) const {
  if (column < 0 || column >= GetColumnCount()) {
    return -1;
  }
  return horizontalHeader()->sectionSize(column);
}

int ListViewControl::GetItemCount() const {
  return m_model->ItemCount();
}

int ListViewControl::InsertItem(int index, const QByteArray& text) {
  return m_model->InsertItem(index, text);
}

bool ListViewControl::SetItemText(int item, int subItem, const QByteArray& text) {
  return m_model->SetItemText(item, subItem, text);
}

QByteArray ListViewControl::GetItemText(int item, int subItem) const {
  return m_model->ItemText(item, subItem);
}

bool ListViewControl::DeleteAllItems() {
  m_model->DeleteAll();
  return true;
}

quint32 ListViewControl::GetExtendedStyle() const {
  return m_extendedStyle;
}

quint32 ListViewControl::SetExtendedStyle(quint32 style) {
  const quint32 old = m_extendedStyle;
  m_extendedStyle = style;
  ApplyStyle();
  return old;
}

void ListViewControl::BeginBatch() {
  m_model->BeginBatch();
}

void ListViewControl::EndBatch() {
  m_model->EndBatch();
}

int ListViewControl::ItemAt(const QPoint& posInThisWidget) const {
  const QPoint inViewport = viewport()->mapFrom(this, posInThisWidget);
  if (!viewport()->rect().contains(inViewport)) {
    return -1;
  }
  const QModelIndex hit = indexAt(inViewport);
  return hit.isValid() ? m_model->ViewRowToItem(hit.row()) : -1;
}

QRect ListViewControl::ItemRect(int item) const {
  if (item < 0 || item >= GetItemCount() || GetColumnCount() == 0) {
    return {};
  }
  const int viewRow = m_model->ItemToViewRow(item);
  if (viewRow < 0) {
    return {};
  }
  const QRect inViewport(-horizontalOffset(), rowViewportPosition(viewRow), horizontalHeader()->length(),
                         rowHeight(viewRow));
  return QRect(viewport()->mapTo(this, inViewport.topLeft()), inViewport.size());
}

QAbstractItemView* ListViewControl::View() const {
  return const_cast<ListViewControl*>(this);
}

void ListViewControl::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) {
    const QModelIndex hit = indexAt(event->position().toPoint());
    emit ItemDoubleClicked(hit.isValid() ? m_model->ViewRowToItem(hit.row()) : -1);
  }
}

void ListViewControl::ApplyStyle() {
  setShowGrid((m_extendedStyle & kStyleGridLines) != 0);
  horizontalHeader()->setSectionsMovable((m_extendedStyle & kStyleHeaderDragDrop) != 0);
  setSelectionBehavior((m_extendedStyle & kStyleFullRowSelect) != 0 ? QAbstractItemView::SelectRows
                                                                    : QAbstractItemView::SelectItems);
}

}  // namespace ui
