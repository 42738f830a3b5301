/*
 * Drives a list view control through its own calls, real mouse and key events and Qt's model
 * interface, and checks that its callers, the view and the screen agree. The base fixture builds a
 * window with a button above and below a four-column list. Two derived fixtures add parameterised
 * style bits, and a shown window whose painting is recorded. Rows go in through InsertItem and
 * SetItemText, and tests compare GetItemText with the model, which may learn of batched rows
 * later. Tests therefore call CatchUpView before they judge the view, and ShowActive before they
 * send mouse or key events.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "platform/ui/controls/ListViewControl.h"
#include "tests/platform/ui/controls/QtTestApp.h"

namespace {

using controls_test::App;
using ui::ListViewControl;

const QByteArray kGbkDevice("\xC9\xE8\xB1\xB8");  // "设备" in GBK

// The main window's list: four left-aligned columns, as the program sets it up.
class ListViewTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget is built. This runs before any fixture
  // object exists, and m_window is a widget member of the fixture.
  static void SetUpTestSuite() { App(); }

  // The buttons and the list are created in the order before, list, after, which also gives the
  // focus order that the Tab test walks through. All are children of m_window, so they are deleted
  // with it and the raw pointers need no cleanup.
  void SetUp() override {
    m_window.resize(500, 400);
    auto* layout = new QVBoxLayout(&m_window);
    m_before = new QPushButton(QStringLiteral("before"), &m_window);
    m_list = new ListViewControl(&m_window);
    m_after = new QPushButton(QStringLiteral("after"), &m_window);
    layout->addWidget(m_before);
    layout->addWidget(m_list);
    layout->addWidget(m_after);
    // The heading is passed as GBK bytes, and GetColumnHeading must later return these same bytes
    // while the model shows them decoded.
    m_list->InsertColumn(0, "\xC9\xE8\xB1\xB8\xB1\xE0\xBA\xC5", ListViewControl::kFormatLeft,
                         60);  // 设备编号
    m_list->InsertColumn(1, "IP", ListViewControl::kFormatLeft, 100);
    m_list->InsertColumn(2, "Serial", ListViewControl::kFormatLeft, 110);
    m_list->InsertColumn(3, "Time", ListViewControl::kFormatLeft, 130);
  }

  void AddRows(int count) {
    for (int i = 0; i < count; ++i) {
      const int row = m_list->InsertItem(m_list->GetItemCount(), QByteArray::number(i + 1));
      m_list->SetItemText(row, 1, "10.77.0." + QByteArray::number(i + 2));
    }
  }

  // Waits until the view knows every row (rows of a batch can wait for the end of a
  // frame), then lets it lay out and paint.
  void CatchUpView() const {
    QElapsedTimer waited;
    waited.start();
    // The row count known to the model is compared with the control's own. The 2000 ms limit keeps
    // a view that never catches up from hanging the run; nothing is reported here, so the caller's
    // next check has to fail instead.
    while (m_list->model()->rowCount() != m_list->GetItemCount() && waited.elapsed() < 2000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Handling one event can post another, such as a layout that leads to a paint, so a single
    // pass might stop before the painting.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
    }
  }

  // Qt's selectedRows() lists only rows selected across all columns, so tests using this need
  // full-row selection. Its order follows the selection ranges rather than the row numbers, hence
  // the sort.
  QList<int> SelectedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) {
      rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  // A fatal assertion in a helper leaves only the helper: if the row has no rectangle, no click is
  // sent, the failure is recorded and the calling test goes on.
  void Click(int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QRect rect = m_list->ItemRect(row);
    ASSERT_FALSE(rect.isEmpty()) << "row " << row;
    // ItemRect answers in the list's coordinates, but the viewport receives the mouse events and
    // starts below the header, so the point has to be mapped.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, mods,
                      m_list->viewport()->mapFrom(m_list, rect.center()));
  }

  // Owns the three child widgets below. Its `keys` list shows which keys the focused child let
  // through to the window.
  controls_test::KeyRecorder m_window;
  QPushButton* m_before = nullptr;
  ListViewControl* m_list = nullptr;
  QPushButton* m_after = nullptr;
};

TEST_F(ListViewTest, ColumnsShowDecodedHeadingsLeftAlignedAtTheirWidths) {
  ASSERT_EQ(m_list->GetColumnCount(), 4);
  QAbstractItemModel* model = m_list->model();
  EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString::fromUtf8("设备编号"));
  EXPECT_EQ(m_list->GetColumnHeading(0), QByteArray("\xC9\xE8\xB1\xB8\xB1\xE0\xBA\xC5"));
  // These are the widths SetUp passed in. Each is checked both through the control and on the
  // header, so that a stored width that was never applied would show.
  const int widths[] = {60, 100, 110, 130};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(m_list->GetColumnWidth(c), widths[c]) << "column " << c;
    EXPECT_EQ(m_list->horizontalHeader()->sectionSize(c), widths[c]) << "column " << c;
    const auto align = model->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
    EXPECT_TRUE(align & Qt::AlignLeft) << "column " << c;
  }
  // A stretched last section would grow to fill the 500 px window and lose its width of 130.
  EXPECT_FALSE(m_list->horizontalHeader()->stretchLastSection());
  // With four columns, index 4 is the first one past the end. Bad indexes give -1 for a width and
  // an empty array for a heading.
  EXPECT_EQ(m_list->GetColumnWidth(4), -1);
  EXPECT_EQ(m_list->GetColumnHeading(-1), QByteArray());
}

TEST_F(ListViewTest, ColumnFormatsAlignHeadingAndCells) {
  const struct {
    int format;
    Qt::Alignment horizontal;
  } cases[] = {{ListViewControl::kFormatLeft, Qt::AlignLeft},
               {ListViewControl::kFormatRight, Qt::AlignRight},
               {ListViewControl::kFormatCenter, Qt::AlignHCenter}};
  // A separate list that starts with no columns. Its row goes in first, so index(0, col) is valid
  // as soon as each column exists.
  ListViewControl list;
  list.InsertItem(0, "x");
  for (const auto& c : cases) {
    // Using the current count as the index appends, so the three formats land in columns 0, 1 and
    // 2.
    const int col = list.InsertColumn(list.GetColumnCount(), "h", c.format, 50);
    const auto head =
        list.model()->headerData(col, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
    const auto cell = list.model()->index(0, col).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    // The mask drops vertical flags such as AlignVCenter, so only the horizontal part is compared.
    EXPECT_EQ(head & Qt::AlignHorizontal_Mask, c.horizontal) << "format " << c.format;
    EXPECT_EQ(cell & Qt::AlignHorizontal_Mask, c.horizontal) << "format " << c.format;
  }
}

TEST_F(ListViewTest, InsertedColumnKeepsExistingTextsInTheirColumns) {
  AddRows(2);
  m_list->SetItemText(0, 3, "t0");
  // The new column at 1 moves IP from 1 to 2, Serial from 2 to 3 and Time from 3 to 4. The texts
  // of existing rows must move along, so "t0", set in column 3, is read from column 4 below.
  EXPECT_EQ(m_list->InsertColumn(1, "new", ListViewControl::kFormatLeft, 40), 1);
  // There are five columns by now, so 99 is brought down to 5, the append position. A negative
  // index is refused instead and adds nothing, which leaves six columns.
  EXPECT_EQ(m_list->InsertColumn(99, "last", ListViewControl::kFormatLeft, 40), 5);
  EXPECT_EQ(m_list->InsertColumn(-1, "bad", ListViewControl::kFormatLeft, 40), -1);
  ASSERT_EQ(m_list->GetColumnCount(), 6);
  EXPECT_EQ(m_list->GetColumnHeading(1), QByteArray("new"));
  EXPECT_EQ(m_list->GetItemText(0, 0), QByteArray("1"));
  EXPECT_EQ(m_list->GetItemText(0, 1), QByteArray());
  EXPECT_EQ(m_list->GetItemText(0, 2), QByteArray("10.77.0.2"));
  EXPECT_EQ(m_list->GetItemText(0, 4), QByteArray("t0"));
  EXPECT_EQ(m_list->model()->index(1, 2).data().toString(), QStringLiteral("10.77.0.3"));
}

TEST_F(ListViewTest, InsertItemAppendsPastTheEndAndShiftsInTheMiddle) {
  EXPECT_EQ(m_list->InsertItem(0, "a"), 0);
  EXPECT_EQ(m_list->InsertItem(7, "c"), 1);  // past the end appends
  // "a" is at 0 and "c" at 1, so inserting at 1 pushes "c" to 2. The return value is the row
  // actually used, not the index asked for.
  EXPECT_EQ(m_list->InsertItem(1, "b"), 1);
  EXPECT_EQ(m_list->InsertItem(-1, "bad"), -1);
  ASSERT_EQ(m_list->GetItemCount(), 3);
  EXPECT_EQ(m_list->model()->rowCount(), 3);
  const char* expected[] = {"a", "b", "c"};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(m_list->GetItemText(r, 0), QByteArray(expected[r]));
    EXPECT_EQ(m_list->model()->index(r, 0).data().toString(), QString::fromLatin1(expected[r]));
  }
}

TEST_F(ListViewTest, SetItemTextRejectsBadItemsAndSubItems) {
  AddRows(2);
  const struct {
    const char* name;
    int item;
    int subItem;
  } bad[] = {{"NegativeItem", -1, 0},
             {"ItemPastEnd", 2, 0},
             {"NegativeSubItem", 0, -1},
             {"SubItemPastColumns", 0, 4}};
  // Item 2 and sub-item 4 are each one past the end of two rows and four columns. Reading applies
  // the same limits as writing, but answers with an empty array where SetItemText returns false.
  for (const auto& c : bad) {
    EXPECT_FALSE(m_list->SetItemText(c.item, c.subItem, "x")) << c.name;
    EXPECT_EQ(m_list->GetItemText(c.item, c.subItem), QByteArray()) << c.name;
  }
  EXPECT_EQ(m_list->GetItemText(1, 1), QByteArray("10.77.0.3"));  // untouched
  EXPECT_TRUE(m_list->SetItemText(1, 3, "2026-12-18 10:00:00"));
  EXPECT_EQ(m_list->GetItemText(1, 2), QByteArray());  // a cell between stays empty
  EXPECT_EQ(m_list->model()->index(1, 3).data().toString(), QStringLiteral("2026-12-18 10:00:00"));
}

TEST_F(ListViewTest, CellBytesComeBackUnchangedAndShowDecoded) {
  // Valid UTF-8 and GBK bytes for the same word must show the same text, and a lone 0xFF, valid in
  // neither, shows as U+FFFD. The lengths of 300 and 70000 go beyond what one and two bytes can
  // count. Both QByteArray and QString get an explicit length for the embedded NUL, since
  // otherwise the text would end at "a".
  const struct {
    const char* name;
    QByteArray bytes;
    QString shown;
  } cases[] = {
      {"Gbk", kGbkDevice, QString::fromUtf8("设备")},
      {"Utf8", "\xE8\xAE\xBE\xE5\xA4\x87", QString::fromUtf8("设备")},
      {"EmbeddedNul", QByteArray("a\0b", 3), QString::fromLatin1("a\0b", 3)},
      {"LengthMarkerByte", QByteArray(1, '\xFF'), QString(QChar(0xFFFD))},
      {"Long", QByteArray(300, 'x'), QString(300, QLatin1Char('x'))},
      {"VeryLong", QByteArray(70000, '7'), QString(70000, QLatin1Char('7'))},
  };
  AddRows(1);
  for (const auto& c : cases) {
    // All four cells are written before any is read, so a cell that grows or shrinks over its
    // neighbours is caught when they are read back.
    for (int sub = 0; sub < 4; ++sub) {
      ASSERT_TRUE(m_list->SetItemText(0, sub, c.bytes)) << c.name;
    }
    for (int sub = 0; sub < 4; ++sub) {
      EXPECT_EQ(m_list->GetItemText(0, sub), c.bytes) << c.name << " sub-item " << sub;
      EXPECT_EQ(m_list->model()->index(0, sub).data().toString(), c.shown) << c.name << " sub-item " << sub;
    }
  }
  // Shrinking a cell back leaves its neighbours alone.
  ASSERT_TRUE(m_list->SetItemText(0, 1, "short"));
  // cases[5] is the 70000-byte text, the last one written to every cell, so cells 0 and 2 must
  // still hold it in full.
  EXPECT_EQ(m_list->GetItemText(0, 0), cases[5].bytes);
  EXPECT_EQ(m_list->GetItemText(0, 1), QByteArray("short"));
  EXPECT_EQ(m_list->GetItemText(0, 2), cases[5].bytes);
}

TEST_F(ListViewTest, SetItemTextRepaintsTheCell) {
  AddRows(1);
  // The spy is attached after AddRows, whose own SetItemText call would otherwise be counted too.
  QSignalSpy changed(m_list->model(), &QAbstractItemModel::dataChanged);
  ASSERT_TRUE(m_list->SetItemText(0, 2, "SN0001"));
  ASSERT_EQ(changed.count(), 1);
  // The first argument of dataChanged is the top-left index, which must name the edited cell
  // itself.
  EXPECT_EQ(changed[0][0].toModelIndex(), m_list->model()->index(0, 2));
}

TEST_F(ListViewTest, DeleteAllItemsEmptiesListAndView) {
  EXPECT_TRUE(m_list->DeleteAllItems());  // an empty list is fine
  AddRows(5);
  EXPECT_TRUE(m_list->DeleteAllItems());
  EXPECT_EQ(m_list->GetItemCount(), 0);
  EXPECT_EQ(m_list->model()->rowCount(), 0);
  EXPECT_EQ(m_list->GetColumnCount(), 4);
  EXPECT_EQ(m_list->InsertItem(m_list->GetItemCount(), "1"), 0);  // numbering starts again
}

// One row of the style table: the bits to set and the three view properties they must produce.
// `name` becomes part of the test's name, so it may hold only letters, digits and underscores.
struct StyleCase {
  const char* name;
  quint32 style;
  bool grid;
  bool movable;
  QAbstractItemView::SelectionBehavior behaviour;
};

class ListViewStyleTest : public ListViewTest, public ::testing::WithParamInterface<StyleCase> {};

// SetExtendedStyle replaces the whole value and returns the previous one, which is why the second
// call, with 0, must give back c.style and switch every property off again.
TEST_P(ListViewStyleTest, StyleBitsChangeTheView) {
  const StyleCase& c = GetParam();
  const quint32 before = m_list->GetExtendedStyle();
  EXPECT_EQ(m_list->SetExtendedStyle(c.style), before);
  EXPECT_EQ(m_list->GetExtendedStyle(), c.style);
  EXPECT_EQ(m_list->showGrid(), c.grid);
  EXPECT_EQ(m_list->horizontalHeader()->sectionsMovable(), c.movable);
  EXPECT_EQ(m_list->selectionBehavior(), c.behaviour);
  EXPECT_EQ(m_list->SetExtendedStyle(0), c.style);
  EXPECT_FALSE(m_list->showGrid());
  EXPECT_FALSE(m_list->horizontalHeader()->sectionsMovable());
  EXPECT_EQ(m_list->selectionBehavior(), QAbstractItemView::SelectItems);
}

// The first cases set one bit at a time: 0x01 draws the grid, 0x10 lets columns move and 0x20
// selects whole rows. 0x31 is all three together. The last case is 0x4035, whose two extra bits
// change none of the checked properties but must still be returned by GetExtendedStyle.
INSTANTIATE_TEST_SUITE_P(
    Styles, ListViewStyleTest,
    ::testing::Values(StyleCase{"None", 0x00, false, false, QAbstractItemView::SelectItems},
                      StyleCase{"GridLines", 0x01, true, false, QAbstractItemView::SelectItems},
                      StyleCase{"HeaderDragDrop", 0x10, false, true, QAbstractItemView::SelectItems},
                      StyleCase{"FullRowSelect", 0x20, false, false, QAbstractItemView::SelectRows},
                      StyleCase{"MainWindowStyle", 0x31, true, true, QAbstractItemView::SelectRows},
                      StyleCase{"OtherBitsKept", 0x31 | 0x04 | 0x4000, true, true,
                                QAbstractItemView::SelectRows}),
    [](const ::testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

TEST_F(ListViewTest, HeaderDragMovesColumnsWhenAllowed) {
  // 0x31 contains 0x10, the bit that makes the header's sections movable.
  m_list->SetExtendedStyle(0x31);
  ASSERT_TRUE(controls_test::ShowActive(m_window));
  QHeaderView* header = m_list->horizontalHeader();
  // Ten pixels in from the section's left edge keeps the press off the border, where it would
  // start a resize instead of a move.
  const QPoint from(header->sectionViewportPosition(0) + 10, header->height() / 2);
  const QPoint to(header->sectionViewportPosition(2) + header->sectionSize(2) - 5, header->height() / 2);
  QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
  // A header starts moving a section only once the mouse has gone the platform's drag distance
  // from the press, so a first move of 20 px begins the drag before the jump to the target.
  QTest::mouseMove(header->viewport(), from + QPoint(20, 0));
  QTest::mouseMove(header->viewport(), to);
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, to);
  // The drag changes only the visual position. Logical index 0 still names the same column, so
  // callers' column numbers stay valid after the user rearranges them.
  EXPECT_NE(header->visualIndex(0), 0) << "column 0 was not moved";
  EXPECT_EQ(m_list->GetColumnHeading(0),
            QByteArray("\xC9\xE8\xB1\xB8\xB1\xE0\xBA\xC5"));  // logical order kept
}

TEST_F(ListViewTest, DoubleClickReportsTheRowOrMinusOneOnEmptySpace) {
  m_list->SetExtendedStyle(0x31);
  AddRows(3);
  ASSERT_TRUE(controls_test::ShowActive(m_window));
  QSignalSpy spy(m_list, &ListViewControl::ItemDoubleClicked);
  for (int row = 0; row < 3; ++row) {
    const QRect rect = m_list->ItemRect(row);
    ASSERT_FALSE(rect.isEmpty());
    // ItemRect and ItemAt both work in the list's coordinates and must be inverses of each other:
    // the centre of a row's rectangle leads back to that row.
    EXPECT_EQ(m_list->ItemAt(rect.center()), row);
    QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {},
                       m_list->viewport()->mapFrom(m_list, rect.center()));
  }
  const QRect last = m_list->ItemRect(2);
  // Three row heights under the bottom of row 2, the last one, so the point lies on no row.
  const QPoint below(last.left() + 20, last.bottom() + 3 * last.height());
  // The viewport's geometry is in the list's coordinates, as `below` is. If the point fell outside
  // the viewport, the double click would not test empty space at all.
  ASSERT_LT(below.y(), m_list->viewport()->geometry().bottom());
  EXPECT_EQ(m_list->ItemAt(below), -1);
  QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, m_list->viewport()->mapFrom(m_list, below));
  // Three rows and one empty spot make four signals; the empty spot is reported too, with -1.
  ASSERT_EQ(spy.count(), 4);
  EXPECT_EQ(spy[0][0].toInt(), 0);
  EXPECT_EQ(spy[1][0].toInt(), 1);
  EXPECT_EQ(spy[2][0].toInt(), 2);
  EXPECT_EQ(spy[3][0].toInt(), -1);
  // The header is not a row.
  EXPECT_EQ(m_list->ItemAt(m_list->horizontalHeader()->geometry().center()), -1);
}

TEST_F(ListViewTest, CtrlAndShiftSelectSeveralRows) {
  m_list->SetExtendedStyle(0x31);
  AddRows(6);
  ASSERT_TRUE(controls_test::ShowActive(m_window));
  // This click sets the anchor, so Shift on row 3 selects 1 to 3. Ctrl then adds row 5 and takes
  // row 2 out again, and a plain click on row 0 replaces the whole selection.
  Click(1);
  Click(3, Qt::ShiftModifier);
  EXPECT_EQ(SelectedRows(), (QList<int>{1, 2, 3}));
  Click(5, Qt::ControlModifier);
  EXPECT_EQ(SelectedRows(), (QList<int>{1, 2, 3, 5}));
  Click(2, Qt::ControlModifier);
  EXPECT_EQ(SelectedRows(), (QList<int>{1, 3, 5}));
  Click(0);
  EXPECT_EQ(SelectedRows(), (QList<int>{0}));
}

TEST_F(ListViewTest, HeaderClickNeitherSortsNorSelects) {
  // Without full-row select a table view would select the column under a clicked heading.
  m_list->SetExtendedStyle(0x01);
  const QByteArray texts[] = {"3", "1", "2"};
  for (const QByteArray& t : texts) {
    m_list->InsertItem(m_list->GetItemCount(), t);
  }
  ASSERT_TRUE(controls_test::ShowActive(m_window));
  QHeaderView* header = m_list->horizontalHeader();
  // A sorting header would order the texts up on one click and down on the next. Neither "1 2 3"
  // nor "3 2 1" matches the inserted "3 1 2", so sorting after either click would be noticed.
  for (int i = 0; i < 2; ++i) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
  }
  EXPECT_FALSE(m_list->isSortingEnabled());
  EXPECT_FALSE(header->isSortIndicatorShown());
  EXPECT_TRUE(m_list->selectionModel()->selectedIndexes().isEmpty());
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(m_list->model()->index(r, 0).data().toString(), QString::fromLatin1(texts[r]));
  }
}

TEST_F(ListViewTest, CellsCannotBeEdited) {
  AddRows(1);
  ASSERT_TRUE(controls_test::ShowActive(m_window));
  // visualRect is already in viewport coordinates, so this point needs no mapping, unlike one
  // taken from ItemRect.
  const QPoint cell = m_list->visualRect(m_list->model()->index(0, 1)).center();
  QTest::mouseDClick(m_list->viewport(), Qt::LeftButton, {}, cell);
  // F2 and typed letters act on the current cell, so one has to be set for these two ways of
  // opening an editor to be tried.
  m_list->setCurrentIndex(m_list->model()->index(0, 1));
  QTest::keyClick(m_list, Qt::Key_F2);
  QTest::keyClicks(m_list, "zz");
  EXPECT_TRUE(m_list->viewport()->findChildren<QLineEdit*>().isEmpty()) << "an editor opened";
  EXPECT_EQ(m_list->GetItemText(0, 1), QByteArray("10.77.0.2"));
  EXPECT_FALSE(m_list->model()->flags(m_list->model()->index(0, 1)) & Qt::ItemIsEditable);
}

TEST_F(ListViewTest, TabLeavesTheListAndEnterReachesTheDialog) {
  AddRows(3);
  ASSERT_TRUE(controls_test::ShowActive(m_window));
  m_list->setFocus(Qt::TabFocusReason);
  // With a current cell set, a table view would by default use Tab to go to the next cell; here
  // Tab has to leave the list instead.
  m_list->setCurrentIndex(m_list->model()->index(1, 0));
  ASSERT_TRUE(m_list->hasFocus());
  QTest::keyClick(m_list, Qt::Key_Return);
  QTest::keyClick(m_list, Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(m_list, Qt::Key_Escape);
  QTest::keyClick(m_list, Qt::Key_F1);
  // Keys the list does not use travel on to its parent window. The recorder must hold exactly
  // these four in the order sent, which lets a dialog act on Enter, Escape and F1 while the list
  // has the focus.
  EXPECT_EQ(m_window.keys, (QList<int>{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_F1}));
  QTest::keyClick(m_list, Qt::Key_Tab);
  EXPECT_TRUE(m_after->hasFocus());
  QTest::keyClick(m_after, Qt::Key_Backtab);
  EXPECT_TRUE(m_list->hasFocus());
  QTest::keyClick(m_list, Qt::Key_Backtab);
  EXPECT_TRUE(m_before->hasFocus());
}

TEST_F(ListViewTest, ABatchReachesTheViewAsOneInsertion) {
  QSignalSpy inserted(m_list->model(), &QAbstractItemModel::rowsInserted);
  m_list->BeginBatch();
  m_list->BeginBatch();  // nested
  for (int i = 0; i < 10000; ++i) {
    const int row = m_list->InsertItem(m_list->GetItemCount(), QByteArray::number(i + 1));
    ASSERT_EQ(row, i);
    ASSERT_TRUE(m_list->SetItemText(row, 2, "SN" + QByteArray::number(i)));
  }
  // Inside a batch the control's own count and texts are up to date at once, while the model still
  // reports no rows until the outer EndBatch.
  EXPECT_EQ(m_list->GetItemCount(), 10000);
  EXPECT_EQ(m_list->GetItemText(9999, 2), QByteArray("SN9999"));
  m_list->EndBatch();
  EXPECT_EQ(inserted.count(), 0) << "announced before the outer batch ended";
  EXPECT_EQ(m_list->model()->rowCount(), 0);
  m_list->EndBatch();
  ASSERT_EQ(inserted.count(), 1);
  // Argument 0 of rowsInserted is the parent index; 1 and 2 are the first and last row, so 10000
  // rows are announced as 0 to 9999.
  EXPECT_EQ(inserted[0][1].toInt(), 0);
  EXPECT_EQ(inserted[0][2].toInt(), 9999);
  EXPECT_EQ(m_list->model()->rowCount(), 10000);
  EXPECT_EQ(m_list->model()->index(4321, 0).data().toString(), QStringLiteral("4322"));
  EXPECT_EQ(m_list->model()->index(4321, 2).data().toString(), QStringLiteral("SN4321"));
  m_list->EndBatch();  // an unmatched end is harmless
  // The insertion after the unmatched end must be announced at once, as the second signal, so that
  // end left nothing behind that delays later rows.
  EXPECT_EQ(m_list->InsertItem(10000, "x"), 10000);
  EXPECT_EQ(inserted.count(), 2);
}

// Batches that end within a frame of the view's last news reach it together at the end of
// that frame; an insertion outside a batch, or asking where a row is, does not wait.
TEST_F(ListViewTest, BatchesEndingWithinAFrameReachTheViewTogether) {
  QSignalSpy inserted(m_list->model(), &QAbstractItemModel::rowsInserted);
  auto batch = [this](int rows) {
    m_list->BeginBatch();
    AddRows(rows);
    m_list->EndBatch();
  };
  batch(5);
  ASSERT_EQ(inserted.count(), 1) << "the first batch waited";
  batch(3);
  batch(4);
  // The control counts 5 + 3 + 4 = 12 rows, while the view still knows only the first five. These
  // checks hold only while the code runs within a frame of the first announcement.
  EXPECT_EQ(m_list->GetItemCount(), 12) << "the rows are there for the control's callers at once";
  EXPECT_EQ(inserted.count(), 1) << "a batch within the frame reached the view at once";
  EXPECT_EQ(m_list->model()->rowCount(), 5);
  CatchUpView();
  // The batches of 3 and 4 arrive as one insertion of rows 5 to 11.
  ASSERT_EQ(inserted.count(), 2);
  EXPECT_EQ(inserted[1][1].toInt(), 5);
  EXPECT_EQ(inserted[1][2].toInt(), 11);

  batch(2);
  ASSERT_EQ(m_list->model()->rowCount(), 12);
  // Row 13 is the last of the two waiting rows (12 + 2 rows, counted from 0). Asking for its
  // rectangle must hand them to the view first, or there would be no rectangle to give.
  EXPECT_FALSE(m_list->ItemRect(13).isEmpty());
  EXPECT_EQ(m_list->model()->rowCount(), 14);

  batch(2);
  ASSERT_EQ(m_list->model()->rowCount(), 14);
  // Two rows are waiting here. A lone insertion brings them along, so the view goes from 14 to 14
  // + 2 + 1 = 17 rows. The loop below then checks that the row at 3 and the late ones ended up in
  // the same places in both.
  EXPECT_EQ(m_list->InsertItem(3, "lone"), 3);
  EXPECT_EQ(m_list->model()->rowCount(), 17);
  for (int r = 0; r < m_list->GetItemCount(); ++r) {
    EXPECT_EQ(m_list->model()->index(r, 0).data().toString().toLatin1(), m_list->GetItemText(r, 0))
        << "row " << r;
  }

  batch(2);
  m_list->DeleteAllItems();
  CatchUpView();
  EXPECT_EQ(m_list->model()->rowCount(), 0) << "rows deleted while they waited reached the view";
}

// Inserts at random places, inside and outside batches, against a plain list of the same
// operations: the control and its view must show the same rows in the same order.
TEST_F(ListViewTest, BatchesKeepRowsInOrderWhereverTheyGo) {
  // The fixed seed gives the same sequence in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<QByteArray> expected;
  for (int round = 0; round < 30; ++round) {
    // Rounds 0 and 1 of every three are batches and round 2 is not, so each way of inserting works
    // on rows left by the other.
    const bool batch = round % 3 != 2;
    if (batch) {
      m_list->BeginBatch();
    }
    const int n = 1 + static_cast<int>(random() % 20);
    for (int i = 0; i < n; ++i) {
      // The remainder runs from 0 to size + 1. With 5 rows, 6 is past the end and must be treated
      // as 5, which `where` works out for the reference list.
      const int at = static_cast<int>(random() % (expected.size() + 2));  // sometimes past the end
      const QByteArray text = QByteArray::number(round) + "/" + QByteArray::number(i);
      const int row = m_list->InsertItem(at, text);
      const int where = std::min(at, static_cast<int>(expected.size()));
      ASSERT_EQ(row, where);
      expected.insert(expected.begin() + where, text);
      // The text goes to the returned row, since `at` may lie past the end.
      ASSERT_TRUE(m_list->SetItemText(row, 1, text + "ip"));
      if (!expected.empty()) {
        // A random row is read back after every insertion, also in the middle of a batch, when
        // rows the view has and rows it lacks must be found by one numbering.
        const int probe = static_cast<int>(random() % expected.size());
        ASSERT_EQ(m_list->GetItemText(probe, 0), expected[probe]) << "round " << round;
      }
    }
    if (batch) {
      m_list->EndBatch();
    }
    CatchUpView();
    ASSERT_EQ(m_list->model()->rowCount(), static_cast<int>(expected.size()));
    for (int r = 0; r < static_cast<int>(expected.size()); ++r) {
      ASSERT_EQ(m_list->model()->index(r, 0).data().toString(), QString::fromLatin1(expected[r]))
          << "row " << r;
      ASSERT_EQ(m_list->model()->index(r, 1).data().toString(), QString::fromLatin1(expected[r] + "ip"));
    }
  }
}

// Edits of rows long after they were filled, growing and shrinking cells across the
// one-byte and the long length forms, cells set past the stored ones and a column put in
// between: every cell must read back exactly, through the control and through the view,
// however often rows had to move inside the list's storage.
TEST_F(ListViewTest, LaterEditsOfAnyRowKeepEveryCellExact) {
  std::mt19937 random(11);
  constexpr int kRows = 300;
  // The reference table: kRows rows of four cells, matching the columns from SetUp, with unset
  // cells empty as GetItemText reports them.
  std::vector<std::vector<QByteArray>> expected(kRows, std::vector<QByteArray>(4));
  m_list->BeginBatch();
  for (int i = 0; i < kRows; ++i) {
    expected[i][0] = QByteArray::number(i + 1);
    ASSERT_EQ(m_list->InsertItem(i, expected[i][0]), i);
    expected[i][1] = "10.77.0." + QByteArray::number(i % 250);
    ASSERT_TRUE(m_list->SetItemText(i, 1, expected[i][1]));
  }
  m_list->EndBatch();
  // 254, 255 and 256 sit on both sides of the largest one-byte length, and 0 empties a cell.
  const qsizetype lengths[] = {0, 1, 19, 254, 255, 256, 700};
  // Compares every cell through the control and through the model. A fatal failure returns from
  // the lambda only, so the edits after it still run.
  auto check = [&](const char* when) {
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < static_cast<int>(expected[r].size()); ++c) {
        ASSERT_EQ(m_list->GetItemText(r, c), expected[r][c]) << when << ": row " << r << " cell " << c;
        ASSERT_EQ(m_list->model()->index(r, c).data().toString(), QString::fromLatin1(expected[r][c]))
            << when << ": row " << r << " cell " << c;
      }
    }
  };
  // Enough edits that the storage is compacted several times over.
  for (int edit = 0; edit < 6000; ++edit) {
    // The edits before this leave rows of many shapes, and the new column must shift cells 2 and 3
    // in each of them. The reference gets the same empty cell at 2, so the checks before and after
    // tell a bad edit from a bad insertion.
    if (edit == 3000) {
      check("before the new column");
      ASSERT_EQ(m_list->InsertColumn(2, "new", ListViewControl::kFormatLeft, 40), 2);
      for (auto& row : expected) {
        row.insert(row.begin() + 2, QByteArray());
      }
      check("after the new column");
    }
    const int row = static_cast<int>(random() % kRows);
    // The range is the row's current size: 4 cells up to edit 2999 and 5 from edit 3000 on, so the
    // new column is edited as well.
    const int cell = static_cast<int>(random() % expected[row].size());
    const qsizetype length = lengths[random() % std::size(lengths)];
    // The letter changes with each edit and repeats after 26, so text left over from a
    // neighbouring edit does not pass for the new one.
    const QByteArray text(length, static_cast<char>('a' + edit % 26));
    ASSERT_TRUE(m_list->SetItemText(row, cell, text));
    expected[row][cell] = text;
    if (edit % 1000 == 999) {
      check("after some edits");
    }
  }
  check("at the end");
}

// Records the areas of the rows area that get painted.
class PaintRecorder : public QObject {
 public:
  explicit PaintRecorder(QWidget* watched) { watched->installEventFilter(this); }
  QRegion painted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      // Paint events can come in several pieces, so their regions are joined. They are in the
      // watched widget's own coordinates.
      painted += static_cast<QPaintEvent*>(event)->region();
    }
    // Returning false lets the event go on to the widget; true would swallow the painting that is
    // being measured.
    return false;
  }
};

class ListViewPaintTest : public ListViewTest {
 protected:
  void SetUp() override {
    // The base SetUp creates m_list and m_window, so it has to come before the lines that use
    // them.
    ListViewTest::SetUp();
    m_list->SetExtendedStyle(ListViewControl::kStyleGridLines | ListViewControl::kStyleFullRowSelect);
    ASSERT_TRUE(controls_test::ShowActive(m_window));
  }

  // What the screen shows of the list (headings, rows and scroll bars), and what a full
  // painting of it gives.
  QImage OnScreen() const {
    // Reads the pixels really on the screen at the list's place in the window, so leftovers from
    // earlier painting are included. Both images are converted to one format, so that a comparison
    // sees only colours.
    const QPoint at = m_list->mapTo(&m_window, QPoint(0, 0));
    return m_window.screen()
        ->grabWindow(m_window.winId(), at.x(), at.y(), m_list->width(), m_list->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  // grab() has the list and its children paint themselves afresh into an image. That sends paint
  // events of its own, so it must not be called while a PaintRecorder is watching.
  QImage FullyPainted() const { return m_list->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  // The division rounds down to whole rows. Row 0 must exist, because without it the row height is
  // 0.
  int VisibleRows() const { return m_list->viewport()->height() / m_list->rowHeight(0); }
};

// Rows added after the last one are painted where they appear, and nothing else of the
// rows area is: a burst of replies must not cost a repainting of every row in sight.
TEST_F(ListViewPaintTest, AddedRowsRepaintOnlyWhereTheyAppear) {
  AddRows(3);
  CatchUpView();
  const int rowHeight = m_list->rowHeight(0);
  {
    // Recording starts only after CatchUpView has finished painting the first three rows, and ends
    // with this block.
    PaintRecorder recorder(m_list->viewport());
    m_list->BeginBatch();
    AddRows(2);
    m_list->EndBatch();
    CatchUpView();
    ASSERT_FALSE(recorder.painted.isEmpty()) << "rows in sight were not painted";
    // Row 3 is the first added row, so nothing above its top edge may have been painted.
    EXPECT_GE(recorder.painted.boundingRect().top(), m_list->rowViewportPosition(3))
        << "rows shown before were painted again";
    EXPECT_TRUE(
        recorder.painted.contains(QRect(0, 3 * rowHeight, m_list->viewport()->width(), 2 * rowHeight)));
  }
  // Fill the rows area, then add rows out of sight below it.
  AddRows(VisibleRows());
  // Five rows plus as many as fit in the viewport are more than it can show, so everything added
  // from here on lies below the visible part.
  CatchUpView();
  {
    PaintRecorder recorder(m_list->viewport());
    m_list->BeginBatch();
    AddRows(500);
    m_list->EndBatch();
    CatchUpView();
    EXPECT_TRUE(recorder.painted.isEmpty())
        << "painted " << recorder.painted.boundingRect().height() << " px";
    // Nothing was painted, yet the scroll range must have grown, or the new rows could not be
    // reached.
    EXPECT_GT(m_list->verticalScrollBar()->maximum(), 0);
  }
  // Compared outside the block above, after its recorder is gone.
  EXPECT_EQ(OnScreen(), FullyPainted());
  // By now the slider is as short as it gets: more rows leave the scroll bar as it is.
  {
    PaintRecorder recorder(m_list->verticalScrollBar());
    const int maximum = m_list->verticalScrollBar()->maximum();
    m_list->BeginBatch();
    AddRows(500);
    m_list->EndBatch();
    CatchUpView();
    // The larger maximum proves the rows reached the view, so an unpainted scroll bar does not
    // just mean that nothing happened.
    EXPECT_GT(m_list->verticalScrollBar()->maximum(), maximum);
    EXPECT_TRUE(recorder.painted.isEmpty()) << "the scroll bar was painted again";
  }
  EXPECT_EQ(OnScreen(), FullyPainted());
}

// Whatever changed, what the screen shows afterwards is what a full painting shows: no
// row keeps the pixels of what stood there before.
TEST_F(ListViewPaintTest, TheScreenShowsTheRowsAfterEveryKindOfChange) {
  // The steps run in this order on one list, each starting from what the last one left: 4 rows,
  // then 5, then 305, and 308 after the late ones. Moving or removing a step changes what the
  // later ones test.
  const struct {
    const char* name;
    std::function<void(ListViewTest&, ListViewControl&)> change;
  } steps[] = {
      {"first rows",
       [](ListViewTest&, ListViewControl& list) {
         for (int i = 0; i < 4; ++i) {
           list.InsertItem(list.GetItemCount(), "row" + QByteArray::number(i));
         }
       }},
      {"a row put in at the top", [](ListViewTest&, ListViewControl& list) { list.InsertItem(0, "top"); }},
      {"a batch of rows past the view",
       [](ListViewTest&, ListViewControl& list) {
         list.BeginBatch();
         for (int i = 0; i < 300; ++i) {
           const int row = list.InsertItem(list.GetItemCount(), QByteArray::number(i));
           list.SetItemText(row, 1, "10.77.1." + QByteArray::number(i % 250));
         }
         list.EndBatch();
       }},
      {"a shown cell edited",
       [](ListViewTest&, ListViewControl& list) { list.SetItemText(1, 2, "changed"); }},
      {"scrolled to the end", [](ListViewTest&, ListViewControl& list) { list.scrollToBottom(); }},
      {"rows added while at the end",
       [](ListViewTest&, ListViewControl& list) {
         for (int i = 0; i < 3; ++i) {
           list.InsertItem(list.GetItemCount(), "late" + QByteArray::number(i));
         }
       }},
      {"a row put in inside a batch of added rows",
       [](ListViewTest&, ListViewControl& list) {
         // "a" goes in at 308, "b" at 2 pushes it to 309, and "c" lands at 310. The batch's rows
         // are not one run, so it cannot be shown as a plain append.
         list.BeginBatch();
         list.InsertItem(list.GetItemCount(), "a");
         list.InsertItem(2, "b");
         list.InsertItem(list.GetItemCount(), "c");
         list.EndBatch();
       }},
      {"all rows deleted and two added",
       [](ListViewTest&, ListViewControl& list) {
         // The list was last scrolled to its end, and now only two rows remain, so the old rows'
         // pixels and scroll position must both go.
         list.DeleteAllItems();
         list.InsertItem(0, "one");
         list.InsertItem(1, "two");
       }},
      {"a column put in",
       [](ListViewTest&, ListViewControl& list) {
         list.InsertColumn(1, "New", ListViewControl::kFormatRight, 40);
       }},
  };
  for (const auto& step : steps) {
    step.change(*this, *m_list);
    CatchUpView();
    // A fatal check ends the test at the first difference, since later steps would only build on a
    // wrong picture.
    ASSERT_EQ(OnScreen(), FullyPainted()) << "after " << step.name;
  }
}

TEST_F(ListViewTest, DeleteAllItemsInsideABatchDropsItsRows) {
  AddRows(2);
  m_list->BeginBatch();
  // This row is still unknown to the view when DeleteAllItems runs, while the two before the batch
  // are known to it. Both kinds must go.
  m_list->InsertItem(2, "3");
  EXPECT_TRUE(m_list->DeleteAllItems());
  EXPECT_EQ(m_list->GetItemCount(), 0);
  EXPECT_EQ(m_list->InsertItem(0, "1"), 0);
  // The deletion does not end the batch, so this call still belongs to BeginBatch above and
  // announces the single row added since.
  m_list->EndBatch();
  EXPECT_EQ(m_list->model()->rowCount(), 1);
  EXPECT_EQ(m_list->GetItemText(0, 0), QByteArray("1"));
}

TEST_F(ListViewTest, ExposesTableHeadersAndCellsToAssistiveTechnology) {
  AddRows(2);
  m_list->SetItemText(1, 2, kGbkDevice);
  ASSERT_TRUE(controls_test::ShowActive(m_window));
  // Qt keeps and frees the interfaces it returns, so none of them is deleted here.
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(m_list);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->role(), QAccessible::Table);
  QAccessibleTableInterface* grid = table->tableInterface();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->columnCount(), 4);
  QAccessibleInterface* cell = grid->cellAt(1, 2);
  ASSERT_NE(cell, nullptr);
  // Assistive technology must get the decoded text, not the GBK bytes that were stored.
  EXPECT_EQ(cell->text(QAccessible::Name), QString::fromUtf8("设备"));
  // The headings are the table's column header children, in column order.
  QStringList headings;
  for (int i = 0; i < table->childCount(); ++i) {
    QAccessibleInterface* child = table->child(i);
    // The table's children also include cells, and a child may be null, so both are filtered out
    // before the headings are collected.
    if (child != nullptr && child->role() == QAccessible::ColumnHeader) {
      headings.append(child->text(QAccessible::Name));
    }
  }
  EXPECT_EQ(headings, (QStringList{QString::fromUtf8("设备编号"), QStringLiteral("IP"),
                                   QStringLiteral("Serial"), QStringLiteral("Time")}));
  EXPECT_EQ(grid->columnDescription(0), QString::fromUtf8("设备编号"));
}

}  // namespace
