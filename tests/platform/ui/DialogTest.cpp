// Template dialogs: geometry from dialog units, font, tab order and first focus, the
// keyboard paths that end a dialog, and data exchange.

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/controls/IpAddressControl.h"
#include "platform/ui/controls/ListViewControl.h"
#include "tests/platform/ui/ExampleDialog.h"
#include "tests/platform/ui/ExampleResources.h"
#include "tests/platform/ui/UiTesting.h"

namespace {

using uitest::Key;
using uitest::RunModal;

// Kept as raw bytes so that the exchange tests can tell text that came back untouched from text
// that came back as UTF-8.
const char kGbkDevice[] = "\xC9\xE8\xB1\xB8";  // "设备" in GBK

// Gives the Qt widget behind a template id. Tests cast it with qobject_cast, which yields null for
// a widget of another class, so the cast also checks the control's kind.
QWidget* Control(CDialog& dialog, int id) {
  return ui::ControlWidget(&dialog, id);
}

// The native rule, computed here from the font on its own: the average width of the 52
// letters rounded, the font's height, and a * b / c rounded to nearest.
struct Units {
  // Pixels for 4 horizontal dialog units.
  int x;
  // Pixels for 8 vertical dialog units.
  int y;
};
Units UnitsOf(const QFont& font) {
  QFontMetrics metrics(font);
  const int width =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Dividing by 26 gives twice the average letter width, and adding 1 before halving rounds it to
  // nearest. For a width of 390 this is 15, then 16 / 2 = 8, where the exact average is 7.5.
  return {(width / 26 + 1) / 2, metrics.height()};
}
// Adding half the divisor before the integer division rounds halves up, for inputs that are not
// negative: Round(10, 7, 4) is (70 + 2) / 4 = 18 for the exact 17.5.
int Round(int a, int b, int c) {
  return (a * b + c / 2) / c;
}
// Both edges are rounded and the size is their difference, so controls that touch in dialog units
// also touch in pixels. With u.x = 7, x = 10 and cx = 50, the edges are 18 and 105 and the width
// is 87; rounding the width alone would give 88.
QRect Pixels(const Units& u, int x, int y, int cx, int cy) {
  const int left = Round(x, u.x, 4);
  const int top = Round(y, u.y, 8);
  return QRect(left, top, Round(x + cx, u.x, 4) - left, Round(y + cy, u.y, 8) - top);
}

TEST(DialogTemplate, SizesAndPositionsComeFromDialogUnitsOfTheDialogFont) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    // QFontInfo reports the font really in use, not the one asked for, so this fails when the
    // system has substituted another font and the measurements below would mean little.
    EXPECT_EQ(QFontInfo(window->font()).family(), QStringLiteral("Noto Serif CJK SC"));
    EXPECT_EQ(QFontInfo(window->font()).pointSize(), 9);
    const Units u = UnitsOf(window->font());
    // These lower bounds keep the geometry checks from passing on empty or degenerate font
    // metrics, where both sides might shrink together.
    EXPECT_GT(u.x, 3);
    EXPECT_GT(u.y, 8);
    EXPECT_EQ(window->size(), Pixels(u, 0, 0, 200, 120).size());
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "dialogs are of fixed size";
    const res::DialogTemplate* tmpl = res::FindDialog(uitest::kExampleDialog);
    ASSERT_NE(tmpl, nullptr);
    for (const res::ControlTemplate& c : tmpl->controls) {
      // Controls with id -1 share that number, so none of them can be looked up by it.
      if (c.id == -1) {
        continue;
      }
      SCOPED_TRACE(c.id);
      QWidget* w = Control(dialog, c.id);
      ASSERT_NE(w, nullptr);
      EXPECT_EQ(w->geometry(), Pixels(u, c.x, c.y, c.cx, c.cy));
    }
    // The mapping function must follow the same edge rule as the layout, or rectangles computed at
    // run time would be a pixel off the template's controls.
    EXPECT_EQ(ui::MapDialogRect(&dialog, QRect(10, 100, 50, 14)), Pixels(u, 10, 100, 50, 14));
    Key(window, Qt::Key_Escape);
  });
}

TEST(DialogTemplate, ControlsShowTheirTemplateTextsDecoded) {
  CExampleDlg dialog;
  // Set before the dialog opens, because the members are loaded into the controls while it starts.
  dialog.m_strSerial = "A&B";
  RunModal(dialog, [&](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("示例对话框"));
    EXPECT_EQ(qobject_cast<QPushButton*>(Control(dialog, IDOK))->text(), QStringLiteral("确定"));
    EXPECT_EQ(qobject_cast<QPushButton*>(Control(dialog, uitest::kApply))->text(),
              QStringLiteral("应用(&A)"));
    QStringList labels;
    // Only direct children are searched, so a label nested inside a composite control is not taken
    // for one of the template's texts.
    for (QLabel* label : window->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      labels << label->text();
    }
    // On failure the joined list shows which label texts were found instead.
    EXPECT_TRUE(labels.contains(QStringLiteral("名称："))) << labels.join(u'|').toStdString();
    // SS_NOPREFIX shows the text as it is.
    EXPECT_EQ(qobject_cast<QLabel*>(Control(dialog, uitest::kSerial))->text(), QStringLiteral("A&B"));
    EXPECT_NE(qobject_cast<ui::ListViewControl*>(Control(dialog, uitest::kList)), nullptr);
    EXPECT_NE(qobject_cast<ui::IpAddressControl*>(Control(dialog, uitest::kAddress)), nullptr);
    Key(window, Qt::Key_Escape);
  });
}

TEST(DialogFocus, OpensOnTheFirstTabStopAndTabsInCreationOrder) {
  CExampleDlg dialog;
  RunModal(dialog, [&](QWidget* window) {
    auto* ip = qobject_cast<ui::IpAddressControl*>(Control(dialog, uitest::kAddress));
    // The address control is represented by its first field. The list follows it directly, so one
    // Tab leaves the whole control and does not walk through its four fields.
    const std::vector<QWidget*> order = {
        Control(dialog, IDOK), Control(dialog, IDCANCEL),      Control(dialog, uitest::kEditName),
        ip->Field(0),          Control(dialog, uitest::kList), Control(dialog, uitest::kApply)};
    EXPECT_EQ(uitest::Focused(window), order[0]);
    // The loop runs one step past the last control, where i % order.size() is 0, so it also checks
    // that the sixth Tab wraps to the first control. Shift+Tab from there must then wrap the other
    // way.
    for (std::size_t i = 1; i <= order.size(); ++i) {
      Key(window, Qt::Key_Tab);
      EXPECT_EQ(uitest::Focused(window), order[i % order.size()]) << "after " << i << " tabs";
    }
    Key(window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(uitest::Focused(window), order.back());
    Key(window, Qt::Key_Escape);
  });
}

TEST(DialogFocus, OnInitDialogReturningFalseKeepsTheFocusItSet) {
  CExampleDlg dialog;
  // Makes the dialog's OnInitDialog set the focus itself and return FALSE; without it the dialog
  // would open on the OK button, its first tab stop.
  dialog.m_focusEdit = true;
  RunModal(dialog, [&](QWidget* window) {
    EXPECT_EQ(uitest::Focused(window), Control(dialog, uitest::kEditName));
    Key(window, Qt::Key_Escape);
  });
}

// Each way of ending a dialog: where the focus is, which key (or the close box), and what
// must happen.
struct EndCase {
  const char* name;
  UINT templateId;
  int focus;  // control id to focus first; 0 leaves the first tab stop
  enum Action { kEnter, kEsc, kCloseBox, kSystemClose } action;
  INT_PTR result;  // DoModal's result; 0 = still open (then Esc ends it)
  // Expected handler calls in order, without OnInitDialog and OnPaint. When the dialog stays open,
  // the OnCancel of the closing Escape belongs to the list as well.
  std::vector<std::string> calls;
};

class DialogEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(DialogEnd, ReachesTheRightHandler) {
  const EndCase& c = GetParam();
  CExampleDlg example(c.templateId);
  CPlainDlg plain;
  // Both dialogs are constructed but only one runs. The cast gives the two branches the common
  // type CDialog, which two sibling classes do not have by themselves.
  CDialog& dialog = c.templateId == uitest::kExampleDialog ? static_cast<CDialog&>(example) : plain;
  const INT_PTR result = RunModal(dialog, [&](QWidget* window) {
    if (c.focus != 0) {
      QWidget* target = Control(dialog, c.focus);
      ASSERT_NE(target, nullptr);
      target->setFocus(Qt::TabFocusReason);
    }
    switch (c.action) {
      case EndCase::kEnter:
        Key(window, Qt::Key_Return);
        break;
      case EndCase::kEsc:
        Key(window, Qt::Key_Escape);
        break;
      case EndCase::kCloseBox:
        window->close();  // what the window manager's close box does
        break;
      case EndCase::kSystemClose:
        dialog.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
    // The action should have left the dialog open, so that is checked first and Escape then ends
    // it; this is why the result below is expected to be IDCANCEL.
    if (c.result == 0) {
      EXPECT_TRUE(window->isVisible());
      Key(window, Qt::Key_Escape);
    }
  });
  EXPECT_EQ(result, c.result == 0 ? IDCANCEL : c.result);
  std::vector<std::string> calls = c.templateId == uitest::kExampleDialog ? example.m_calls : plain.m_calls;
  // Painting depends on when the system asks for it and initialising happens in every case, so
  // both are dropped before the logs are compared.
  calls.erase(std::remove_if(calls.begin(), calls.end(),
                             [](const std::string& s) { return s == "OnInitDialog" || s == "OnPaint"; }),
              calls.end());
  EXPECT_EQ(calls, c.calls);
}

// Enter on a focused button clicks that button, while Enter in another control goes to the default
// button, which in the example dialog leads to OnCancel. The plain dialog has no default button,
// so Enter in its list ends in OnOK. Closing the example dialog logs the system command before
// OnCancel, whether it comes from the close box or from a sent message.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogEnd,
    ::testing::Values(
        EndCase{"EnterOnOkButton", uitest::kExampleDialog, IDOK, EndCase::kEnter, IDOK, {"OnOK"}},
        EndCase{"EnterOnOtherButtonClicksIt",
                uitest::kExampleDialog,
                uitest::kApply,
                EndCase::kEnter,
                0,
                {"OnApply", "OnCancel"}},
        EndCase{"EnterInEditUsesDefaultButton",
                uitest::kExampleDialog,
                uitest::kEditName,
                EndCase::kEnter,
                IDCANCEL,
                {"OnCancel"}},
        EndCase{"EnterInAddressUsesDefaultButton",
                uitest::kExampleDialog,
                uitest::kAddress,
                EndCase::kEnter,
                IDCANCEL,
                {"OnCancel"}},
        EndCase{"EnterInListUsesDefaultButton",
                uitest::kExampleDialog,
                uitest::kList,
                EndCase::kEnter,
                IDCANCEL,
                {"OnCancel"}},
        EndCase{
            "EscCancels", uitest::kExampleDialog, uitest::kEditName, EndCase::kEsc, IDCANCEL, {"OnCancel"}},
        EndCase{"CloseBoxGoesThroughSysCommand",
                uitest::kExampleDialog,
                0,
                EndCase::kCloseBox,
                IDCANCEL,
                {"OnSysCommand 0xF060", "OnCancel"}},
        EndCase{"SystemMenuClose",
                uitest::kExampleDialog,
                0,
                EndCase::kSystemClose,
                IDCANCEL,
                {"OnSysCommand 0xF060", "OnCancel"}},
        EndCase{"NoDefaultEnterOnButtonClicksIt",
                uitest::kPlainDialog,
                uitest::kScan,
                EndCase::kEnter,
                0,
                {"OnScan", "OnCancel"}},
        EndCase{"NoDefaultEnterInListSendsOk",
                uitest::kPlainDialog,
                uitest::kMainList,
                EndCase::kEnter,
                IDOK,
                {"OnOK"}},
        EndCase{"NoDefaultEsc", uitest::kPlainDialog, 0, EndCase::kEsc, IDCANCEL, {"OnCancel"}},
        EndCase{"NoDefaultCloseBox", uitest::kPlainDialog, 0, EndCase::kCloseBox, IDCANCEL, {"OnCancel"}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(DialogEnd, EndDialogInOnInitDialogNeverShowsTheWindow) {
  uitest::App();
  struct CQuickDlg : CDialog {
    CQuickDlg() : CDialog(uitest::kExampleDialog) {}
    BOOL OnInitDialog() override {
      CDialog::OnInitDialog();
      // Ending the dialog this early must still carry the 42 through to DoModal, although the
      // modal loop never shows a window.
      EndDialog(42);
      return TRUE;
    }
  } dialog;
  bool shown = false;
  // The hook would run if a modal window opened, so the flag staying false shows that none did.
  ui::testing::SetModalHook([&](const ui::testing::ModalInfo&) { shown = true; });
  EXPECT_EQ(dialog.DoModal(), 42);
  // The hook outlives this statement and holds a reference to a local variable, so it must be
  // removed before the test returns.
  ui::testing::SetModalHook(nullptr);
  EXPECT_FALSE(shown);
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

TEST(DialogEnd, UnknownTemplateFailsDoModal) {
  uitest::App();
  CDialog dialog(9999);
  // In a debug build the statement must abort with this message. In a release build the macro just
  // runs it, and the inner check demands -1.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(dialog.DoModal(), -1), "no dialog template 9999");
}

TEST(DialogControls, UnknownIdsGiveNothing) {
  CExampleDlg dialog;
  EXPECT_EQ(dialog.GetDlgItem(IDOK), nullptr) << "no window yet";
  RunModal(dialog, [&](QWidget* window) {
    EXPECT_EQ(dialog.GetDlgItem(4711), nullptr);
    dialog.SetDlgItemText(4711, "x");
    // The starting text makes the check meaningful: a failed read has to empty the string, not
    // leave the caller's old value in it.
    CString text("unchanged");
    EXPECT_EQ(dialog.GetDlgItemText(4711, text), 0);
    EXPECT_TRUE(text.IsEmpty());
    CWnd* ok = dialog.GetDlgItem(IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetDlgCtrlID(), IDOK);
    // Callers may keep the pointer while the dialog is open, so a second lookup must not create
    // another wrapper.
    EXPECT_EQ(dialog.GetDlgItem(IDOK), ok) << "the same wrapper while the window lives";
    ok->SetWindowText("好");
    EXPECT_EQ(qobject_cast<QPushButton*>(Control(dialog, IDOK))->text(), QStringLiteral("好"));
    Key(window, Qt::Key_Escape);
  });
}

TEST(DataExchange, LoadsMembersIntoControlsAndSavesThemBackOnOk) {
  CExampleDlg dialog;
  dialog.m_strName = "first";
  dialog.m_strSerial = "SN-0042";
  const INT_PTR result = RunModal(dialog, [&](QWidget* window) {
    auto* edit = qobject_cast<QLineEdit*>(Control(dialog, uitest::kEditName));
    EXPECT_EQ(edit->text(), QStringLiteral("first"));
    EXPECT_EQ(qobject_cast<QLabel*>(Control(dialog, uitest::kSerial))->text(), QStringLiteral("SN-0042"));
    edit->setFocus();
    // Selecting everything first makes the typed word replace "first" instead of being added to
    // it.
    edit->selectAll();
    uitest::Type(window, QStringLiteral("second"));
    // Enter in the edit field would go to the default button and cancel the dialog, so the focus
    // moves to OK before the key is sent.
    Control(dialog, IDOK)->setFocus();
    Key(window, Qt::Key_Return);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.m_strName, "second");
  EXPECT_EQ(dialog.m_strSerial, "SN-0042");
}

TEST(DataExchange, CancelKeepsTheMembers) {
  CExampleDlg dialog;
  dialog.m_strName = "kept";
  RunModal(dialog, [&](QWidget* window) {
    auto* edit = qobject_cast<QLineEdit*>(Control(dialog, uitest::kEditName));
    edit->setFocus();
    uitest::Type(window, QStringLiteral("typed"));
    // Escape ends the dialog without saving, so the typed text stays in the control and is lost
    // with it.
    Key(window, Qt::Key_Escape);
  });
  EXPECT_EQ(dialog.m_strName, "kept");
}

TEST(DataExchange, GbkBytesShowAsChineseAndComeBackUnchanged) {
  CExampleDlg dialog;
  dialog.m_strName = kGbkDevice;
  dialog.m_strSerial = kGbkDevice;
  RunModal(dialog, [&](QWidget* window) {
    EXPECT_EQ(qobject_cast<QLineEdit*>(Control(dialog, uitest::kEditName))->text(), QStringLiteral("设备"));
    EXPECT_EQ(qobject_cast<QLabel*>(Control(dialog, uitest::kSerial))->text(), QStringLiteral("设备"));
    // Reads the text while the dialog is still open; the members are checked after OK. Both ways
    // must return the original GBK bytes as long as nobody has edited the text.
    CString text;
    dialog.GetDlgItemText(uitest::kEditName, text);
    EXPECT_EQ(text, kGbkDevice);
    Control(dialog, IDOK)->setFocus();
    Key(window, Qt::Key_Return);
  });
  EXPECT_EQ(dialog.m_strName, kGbkDevice);
  EXPECT_EQ(dialog.m_strSerial, kGbkDevice);
}

TEST(DataExchange, EditedTextComesBackAsUtf8) {
  CExampleDlg dialog;
  dialog.m_strName = kGbkDevice;
  RunModal(dialog, [&](QWidget* window) {
    auto* edit = qobject_cast<QLineEdit*>(Control(dialog, uitest::kEditName));
    edit->setFocus();
    // Moves the cursor to the end without selecting, so that the A is appended and the old
    // characters remain.
    edit->end(false);
    uitest::Type(window, QStringLiteral("A"));
    Control(dialog, IDOK)->setFocus();
    Key(window, Qt::Key_Return);
  });
  // Once edited, the text no longer matches the stored bytes and is saved as UTF-8 as a whole: the
  // two Chinese characters also change their encoding, not just the new letter.
  EXPECT_EQ(dialog.m_strName, "设备A");
}

TEST(DataExchange, WrongControlIdFailsLoudly) {
  uitest::App();
  struct CWrongDlg : CDialog {
    CWrongDlg() : CDialog(uitest::kExampleDialog) {}
    CListCtrl m_list;
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 4711, m_list); }
  } dialog;
  // A debug build must abort with the message, which names the dialog and the missing id. A
  // release build runs the block instead, and there UpdateData has to return FALSE.
  EXPECT_DEBUG_DEATH(
      {
        RunModal(dialog, [&](QWidget* window) {
          EXPECT_FALSE(dialog.UpdateData(TRUE));
          Key(window, Qt::Key_Escape);
        });
      },
      "DDX_Control: dialog 200 has no control 4711");
}

TEST(DataExchange, WrapperOfTheWrongKindFailsLoudly) {
  uitest::App();
  struct CWrongDlg : CDialog {
    CWrongDlg() : CDialog(uitest::kExampleDialog) {}
    CListCtrl m_list;
    // The id exists but belongs to an edit field, so the lookup succeeds and only the check of the
    // control's kind can refuse the list wrapper.
    void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, uitest::kEditName, m_list); }
  } dialog;
  EXPECT_DEBUG_DEATH(
      {
        RunModal(dialog, [&](QWidget* window) {
          // Reached only where the failure does not abort: the wrapper must then stay unattached
          // and not point at a widget of another class.
          EXPECT_EQ(ui::WidgetOf(&dialog.m_list), nullptr);
          Key(window, Qt::Key_Escape);
        });
      },
      "control 1101 of dialog 200 is not of the wrapper's kind");
}

}  // namespace
