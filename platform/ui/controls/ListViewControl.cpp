#include "platform/ui/controls/ListViewControl.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/ui/controls/ListRowStore.h"
#include "platform/ui/controls/TextCodec.h"

namespace ui {
namespace {

// The rows' scroll bar. A new range repaints it only when that changes what it shows:
// once a list is a few hundred rows long, rows added at its end leave the slider as it was,
// and a flood of replies would otherwise repaint the bar for every batch.
class RowsScrollBar : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  void sliderChange(SliderChange change) override {
    if (change == SliderRangeChange && m_shown && *m_shown == CurrentLook()) {
      return;
    }
    QScrollBar::sliderChange(change);
  }

  void paintEvent(QPaintEvent* event) override {
    m_shown = CurrentLook();
    QScrollBar::paintEvent(event);
  }

 private:
  struct Look {
    QRect slider;
    bool atMinimum;
    bool atMaximum;
    bool operator==(const Look& other) const {
      return slider == other.slider && atMinimum == other.atMinimum && atMaximum == other.atMaximum;
    }
  };

  [[nodiscard]] Look CurrentLook() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return Look{style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
  }

  std::optional<Look> m_shown;  // as last painted
};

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

// Items are rows of m_rows in the control's order. While a batch is open, its new rows are
// one block of m_pendingCount items from m_pendingAt on that the view has not been told of
// yet: they count as items for the control's callers, but the view's rows skip them until
// the block is announced. A batch that ends within a frame of the last announcement waits
// for the end of that frame: each announcement costs the view work in proportion to all
// its rows, so a flood of small batches is shown at the screen's pace, not at the
// batches'.
class ListViewModel : public QAbstractTableModel {
 public:
  struct Column {
    QByteArray heading;
    QString shown;
    int format = 0;
  };

  explicit ListViewModel(QObject* parent) : QAbstractTableModel(parent) {
    m_announceTimer.setSingleShot(true);
    m_announceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_announceTimer, &QTimer::timeout, this, [this] { CatchUp(); });
  }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : ItemCount() - m_pendingCount;
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_columns.size()) {
      return {};
    }
    switch (role) {
      case Qt::DisplayRole: {
        const QByteArrayView cell = m_rows.Cell(ViewRowToItem(index.row()), index.column());
        return DecodeText(QByteArray::fromRawData(cell.data(), cell.size()));
      }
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
    // Cell texts stay with their columns.
    m_rows.InsertEmptyCell(column);
    endInsertColumns();
    return column;
  }
  const QList<Column>& Columns() const { return m_columns; }

  // --- items (indexes as the control's callers see them, batch rows included) ---
  int ItemCount() const { return static_cast<int>(m_rows.Count()); }

  int InsertItem(int index, QByteArrayView text) {
    if (index < 0) {
      return -1;
    }
    index = std::min(index, ItemCount());
    if (m_batchDepth == 0) {
      // Outside a batch a row reaches the view at once, after any block still waiting.
      Announce();
      beginInsertRows(QModelIndex(), index, index);
      m_rows.Insert(index, text);
      endInsertRows();
      return index;
    }
    if (m_pendingCount > 0 && (index < m_pendingAt || index > m_pendingAt + m_pendingCount)) {
      Announce();
    }
    if (m_pendingCount == 0) {
      m_pendingAt = index;
    }
    m_rows.Insert(index, text);
    ++m_pendingCount;
    return index;
  }

  bool SetItemText(int item, int subItem, QByteArrayView text) {
    if (item < 0 || item >= ItemCount() || subItem < 0 || (subItem > 0 && subItem >= m_columns.size())) {
      return false;
    }
    m_rows.Set(item, subItem, text);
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
    return m_rows.Cell(item, subItem).toByteArray();
  }

  void DeleteAll() {
    beginResetModel();
    m_rows.Clear();
    m_pendingCount = 0;
    m_pendingAt = 0;
    m_announceTimer.stop();
    endResetModel();
  }

  void BeginBatch() { ++m_batchDepth; }
  void EndBatch() {
    if (m_batchDepth == 0 || --m_batchDepth > 0 || m_pendingCount == 0) {
      return;
    }
    const qint64 since = m_sinceAnnounce.isValid() ? m_sinceAnnounce.elapsed() : kFrameMs;
    if (since >= kFrameMs) {
      Announce();
    } else if (!m_announceTimer.isActive()) {
      m_announceTimer.start(static_cast<int>(kFrameMs - since));
    }
  }

  /// Outside a batch, tells the view now of rows that wait for the end of the frame.
  void CatchUp() {
    if (m_batchDepth == 0) {
      Announce();
    }
  }

  /// Tells the view of the rows still waiting, now.
  void Announce() {
    m_announceTimer.stop();
    if (m_pendingCount == 0) {
      return;
    }
    const int first = m_pendingAt;
    const int last = first + m_pendingCount - 1;
    beginInsertRows(QModelIndex(), first, last);
    m_pendingCount = 0;
    m_pendingAt = 0;
    endInsertRows();
    m_sinceAnnounce.start();
  }

  // The view's row for an item, -1 while the item waits in an open batch.
  int ItemToViewRow(int item) const {
    if (m_pendingCount == 0 || item < m_pendingAt) {
      return item;
    }
    if (item < m_pendingAt + m_pendingCount) {
      return -1;
    }
    return item - m_pendingCount;
  }
  int ViewRowToItem(int viewRow) const {
    if (viewRow < 0 || m_pendingCount == 0 || viewRow < m_pendingAt) {
      return viewRow;
    }
    return viewRow + m_pendingCount;
  }

 private:
  static constexpr qint64 kFrameMs = 16;

  QList<Column> m_columns;
  ListRowStore m_rows;
  int m_pendingAt = 0;
  int m_pendingCount = 0;
  int m_batchDepth = 0;
  QElapsedTimer m_sinceAnnounce;
  QTimer m_announceTimer;
};

ListViewControl::ListViewControl(QWidget* parent) : QTableView(parent), m_model(new ListViewModel(this)) {
  setVerticalScrollBar(new RowsScrollBar(Qt::Vertical, this));
  setModel(m_model);
  // Structural changes the view lays out again; only a block of rows added after the last
  // one can be drawn without repainting the rows already shown.
  connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
    NoteLayoutChange(last == m_model->rowCount() - 1 ? first : kAnyChange);
  });
  const auto anyChange = [this] { NoteLayoutChange(kAnyChange); };
  connect(m_model, &QAbstractItemModel::rowsRemoved, this, anyChange);
  connect(m_model, &QAbstractItemModel::rowsMoved, this, anyChange);
  connect(m_model, &QAbstractItemModel::columnsInserted, this, anyChange);
  connect(m_model, &QAbstractItemModel::columnsRemoved, this, anyChange);
  connect(m_model, &QAbstractItemModel::columnsMoved, this, anyChange);
  connect(m_model, &QAbstractItemModel::modelReset, this, anyChange);
  connect(m_model, &QAbstractItemModel::layoutChanged, this, anyChange);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setGridStyle(Qt::NoPen);  // the grid keeps its room; paintEvent draws its lines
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

int ListViewControl::InsertItem(int index, QByteArrayView text) {
  return m_model->InsertItem(index, text);
}

bool ListViewControl::SetItemText(int item, int subItem, QByteArrayView text) {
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
  // Where a row is on screen is asked of rows the view knows.
  m_model->CatchUp();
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

void ListViewControl::NoteLayoutChange(int appendedFrom) {
  if (appendedFrom < 0) {
    m_layoutChange = kAnyChange;
  } else if (m_layoutChange == kNoChange) {
    m_layoutChange = appendedFrom;
  }
  // Several appends in a row keep the first one's start.
}

void ListViewControl::doItemsLayout() {
  const int appendedFrom = m_layoutChange;
  m_layoutChange = kNoChange;
  if (appendedFrom < 0 || appendedFrom >= model()->rowCount()) {
    QTableView::doItemsLayout();
    return;
  }
  // The scroll bars follow the new row count. Unless that moved the rows shown before
  // (at the end of the list, scrolling by whole rows aligns the rows anew) or changed the
  // rows area, only the new rows, where they are in sight, need painting.
  const QPoint offset(horizontalOffset(), verticalOffset());
  const QSize size = viewport()->size();
  updateGeometries();
  if (QPoint(horizontalOffset(), verticalOffset()) != offset || viewport()->size() != size) {
    viewport()->update();
    return;
  }
  const int top = rowViewportPosition(appendedFrom);
  const QRect area = viewport()->rect();
  if (top <= area.bottom()) {
    const int from = std::max(top, area.top());
    viewport()->update(QRect(area.left(), from, area.width(), area.bottom() - from + 1));
  }
}

void ListViewControl::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  const int rows = m_model->rowCount();
  const int columns = m_model->columnCount();
  if (!showGrid() || rows == 0 || columns == 0) {
    return;
  }
  const QRect area = event->rect();
  int first = rowAt(area.top());
  int last = rowAt(area.bottom());
  if (first < 0) {
    first = 0;
  }
  if (last < 0) {
    last = rows - 1;
  }
  int right = 0;
  for (int c = 0; c < columns; ++c) {
    if (!isColumnHidden(c)) {
      right = std::max(right, columnViewportPosition(c) + columnWidth(c));
    }
  }
  const int bottom = rowViewportPosition(rows - 1) + rowHeight(rows - 1);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  const auto color = static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this));
  QPainter painter(viewport());
  painter.setPen(QPen(QColor::fromRgba(color), 0));  // cosmetic: one device pixel
  for (int r = first; r <= last; ++r) {
    const int y = rowViewportPosition(r) + rowHeight(r) - 1;
    painter.drawLine(0, y, right - 1, y);
  }
  for (int c = 0; c < columns; ++c) {
    if (!isColumnHidden(c)) {
      const int x = columnViewportPosition(c) + columnWidth(c) - 1;
      painter.drawLine(x, std::max(0, rowViewportPosition(first)), x, bottom - 1);
    }
  }
}

bool ListViewControl::event(QEvent* event) {
  const bool handled = QTableView::event(event);
  if (event->type() == QEvent::Paint && frameShape() != QFrame::NoFrame) {
    PaintFrameEdges();
  }
  return handled;
}

// At a fractional scale the widget and its frame's lines fall between device pixels, and
// the viewport and the header, rounded to whole device pixels, cover the lines the style
// drew next to them: the list lost its right border at 1.5x, its top and left ones at 1.25x. The four
// lines are drawn again on the device pixels just outside the viewport's, in the colours
// the style gives them (read from the frame drawn at 1x).
void ListViewControl::PaintFrameEdges() {
  const qreal ratio = devicePixelRatioF();
  if (ratio == std::floor(ratio) || frameWidth() == 0) {
    return;
  }
  constexpr int kSample = 8;
  QImage sample(kSample, kSample, QImage::Format_ARGB32_Premultiplied);
  sample.fill(Qt::transparent);
  {
    QPainter painter(&sample);
    QStyleOptionFrame option;
    initStyleOption(&option);
    option.rect = sample.rect();
    style()->drawControl(QStyle::CE_ShapedFrame, &option, &painter, this);
  }
  QPainter painter(this);
  // Qt rounds each widget's area to whole device pixels of the window; the painter itself
  // maps this widget's logical pixels onto the window's device ones unrounded.
  const QTransform toDevice = painter.deviceTransform();
  const QTransform fromDevice = toDevice.inverted();
  const QRectF outer = toDevice.mapRect(QRectF(rect()));
  const QRectF inner = toDevice.mapRect(QRectF(contentsRect()));
  const int first = qRound(outer.left());
  const int end = qRound(outer.right());
  const int firstRow = qRound(outer.top());
  const int endRow = qRound(outer.bottom());
  const int left = qRound(inner.left()) - 1;
  const int right = qRound(inner.right());
  const int top = qRound(inner.top()) - 1;
  const int bottom = qRound(inner.bottom());
  const auto fill = [&](int x, int y, int w, int h, const QColor& color) {
    painter.fillRect(fromDevice.mapRect(QRectF(x, y, w, h)), color);
  };
  if (left >= first) {
    fill(left, firstRow, 1, endRow - firstRow, sample.pixelColor(0, kSample / 2));
  }
  if (right < end) {
    fill(right, firstRow, 1, endRow - firstRow, sample.pixelColor(kSample - 1, kSample / 2));
  }
  if (top >= firstRow) {
    fill(first, top, end - first, 1, sample.pixelColor(kSample / 2, 0));
  }
  if (bottom < endRow) {
    fill(first, bottom, end - first, 1, sample.pixelColor(kSample / 2, kSample - 1));
  }
}

void ListViewControl::ApplyStyle() {
  setShowGrid((m_extendedStyle & kStyleGridLines) != 0);
  horizontalHeader()->setSectionsMovable((m_extendedStyle & kStyleHeaderDragDrop) != 0);
  setSelectionBehavior((m_extendedStyle & kStyleFullRowSelect) != 0 ? QAbstractItemView::SelectRows
                                                                    : QAbstractItemView::SelectItems);
}

}  // namespace ui
