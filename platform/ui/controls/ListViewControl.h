#pragma once

// The report-mode list view: headed columns, rows of byte texts, never sorted, several rows
// selectable, no editing. Texts are kept as the bytes they were given and shown through
// ui::DecodeText. The rows live in a model of our own that keeps all cells packed in
// chunks (ListRowStore), so a list of a million rows stays small and grows without a pause.

#include <QByteArray>
#include <QByteArrayView>
#include <QPoint>
#include <QRect>
#include <QTableView>

namespace ui {

class ListViewModel;

class ListViewControl : public QTableView {
  Q_OBJECT

 public:
  /// Column formats as the list view takes them.
  static constexpr int kFormatLeft = 0;
  static constexpr int kFormatRight = 1;
  static constexpr int kFormatCenter = 2;

  /// Extended styles that change the view; other bits are kept and read back.
  static constexpr quint32 kStyleGridLines = 0x01;
  static constexpr quint32 kStyleHeaderDragDrop = 0x10;
  static constexpr quint32 kStyleFullRowSelect = 0x20;

  explicit ListViewControl(QWidget* parent = nullptr);
  ~ListViewControl() override;

  /// Inserts a column before `column` (a column past the end appends) with a heading, a
  /// format (kFormat…) and a width in pixels. Cell texts stay with their columns. Returns
  /// the new column's index, or -1 for a negative index.
  int InsertColumn(int column, const QByteArray& heading, int format, int widthPx);
  [[nodiscard]] int GetColumnCount() const;
  /// The heading's bytes as given; empty for a bad column.
  [[nodiscard]] QByteArray GetColumnHeading(int column) const;
  /// The column's current width in pixels (the user may have resized it); -1 for a bad column.
  [[nodiscard]] int GetColumnWidth(int column) const;

  [[nodiscard]] int GetItemCount() const;
  /// Inserts a row with `text` in column 0 before row `index`; an index past the end
  /// appends. Returns the new row's index, or -1 for a negative index.
  int InsertItem(int index, QByteArrayView text);
  /// Sets the text of a cell. Sub-item 0 is the item's own text and is always there; other
  /// sub-items need a column. False for a bad item or sub-item.
  bool SetItemText(int item, int subItem, QByteArrayView text);
  /// The cell's bytes as given; empty for a bad item or sub-item, or a cell never set.
  [[nodiscard]] QByteArray GetItemText(int item, int subItem) const;
  /// Removes every row (also rows of a batch still open). Always true.
  bool DeleteAllItems();

  [[nodiscard]] quint32 GetExtendedStyle() const;
  /// Replaces the extended style and returns the old one.
  quint32 SetExtendedStyle(quint32 style);

  /// Rows inserted between BeginBatch and the matching EndBatch reach the view as one
  /// insertion when the outermost batch ends, or, when the view was last told of new rows
  /// less than a frame (16 ms) before, at the end of that frame, together with the rows of
  /// any batch that ends meanwhile. Calls nest. Inside a batch the rows are already there
  /// for GetItemCount/GetItemText/SetItemText; an insertion away from the batch's block of
  /// new rows, an insertion outside a batch and ItemRect bring the view up to date at once.
  void BeginBatch();
  void EndBatch();

  /// The row at a point in this widget's coordinates, -1 where no row is.
  [[nodiscard]] int ItemAt(const QPoint& posInThisWidget) const;
  /// The row's rectangle across all columns in this widget's coordinates; empty for a bad
  /// row or one not yet announced to the view.
  [[nodiscard]] QRect ItemRect(int item) const;
  /// The view itself (this object), for callers that only know the widget.
  [[nodiscard]] QAbstractItemView* View() const;

  /// Lays the rows out again. When the only change since the last layout is rows added
  /// after the last one, only the part of the rows area where they appear is repainted,
  /// as a native list view does; otherwise the whole rows area is.
  void doItemsLayout() override;

 signals:
  /// A double-click of the left mouse button on the rows area: the row hit, or -1 when it
  /// hit no row.
  void ItemDoubleClicked(int item);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  /// Grid lines one device pixel wide on any scale (the view's own are one logical pixel:
  /// two pixels at 2x, one or two by turns at 1.5x).
  void paintEvent(QPaintEvent* event) override;
  /// The frame whole on any scale (see PaintFrameEdges).
  bool event(QEvent* event) override;

 private:
  void ApplyStyle();
  void PaintFrameEdges();
  void NoteLayoutChange(int appendedFrom);

  // What changed since the last layout: nothing, rows appended from this view row on, or
  // anything else.
  static constexpr int kNoChange = -1;
  static constexpr int kAnyChange = -2;
  int m_layoutChange = kNoChange;

  ListViewModel* m_model;  // a child of this view
  quint32 m_extendedStyle = 0;
};

}  // namespace ui
