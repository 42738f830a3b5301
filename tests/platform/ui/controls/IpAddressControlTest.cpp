/*
 * Drives the address control by keyboard, clipboard and calls, and compares the raw field texts
 * with what GetText and GetAddress report. The fixture puts the control between two buttons in an
 * active window and starts with the focus in field 0. Type and Press look up the focused widget
 * for each key, so the control's own focus moves decide where the next key lands. Two tables cover
 * typed input and SetText; the other tests follow editing keys, tab order, change notices and
 * accessibility.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QPushButton>
#include <QSignalSpy>

#include <array>
#include <string>

#include "platform/ui/controls/IpAddressControl.h"
#include "tests/platform/ui/controls/QtTestApp.h"

namespace {

using controls_test::App;
using ui::IpAddressControl;

// A dialog-like window: a button, the control, another button, in that tab order.
class IpAddressTest : public ::testing::Test {
 protected:
  // Has to run before the first fixture object exists: m_window is a widget member, and Qt allows
  // no widget before its application object. SetUp would be too late.
  static void SetUpTestSuite() { App(); }

  // Creation order gives the tab order, so the three widgets must be made in this sequence.
  // m_window is their parent and deletes them, which is why the members are plain pointers.
  void SetUp() override {
    m_window.resize(300, 100);
    m_before = new QPushButton(QStringLiteral("before"), &m_window);
    m_before->setGeometry(10, 10, 80, 24);
    m_ip = new IpAddressControl(&m_window);
    m_ip->setGeometry(10, 40, 160, 24);
    m_after = new QPushButton(QStringLiteral("after"), &m_window);
    m_after->setGeometry(180, 40, 80, 24);
    // A widget has the keyboard focus only in an active window, so this comes before the focus is
    // set.
    ASSERT_TRUE(controls_test::ShowActive(m_window));
    // Focus given to the control itself must end up in its first field.
    m_ip->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(m_ip->Field(0)->hasFocus());
  }

  // The field that has the focus, or -1.
  int FocusedField() const {
    for (int i = 0; i < IpAddressControl::kFieldCount; ++i) {
      if (m_ip->Field(i)->hasFocus()) {
        return i;
      }
    }
    return -1;
  }

  // Each key goes to whichever widget has the focus at that moment, as typing does.
  void Type(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
      QTest::keyClick(QApplication::focusWidget(), *c);
    }
  }
  void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, mods);
  }

  // The texts as shown, with blank fields empty; GetText writes those as 0.
  std::array<QString, 4> FieldTexts() const {
    return {m_ip->Field(0)->text(), m_ip->Field(1)->text(), m_ip->Field(2)->text(), m_ip->Field(3)->text()};
  }

  // Its keys list collects the key presses that reach the window, for the test of Enter, Esc and
  // F1.
  controls_test::KeyRecorder m_window;
  QPushButton* m_before = nullptr;
  IpAddressControl* m_ip = nullptr;
  QPushButton* m_after = nullptr;
};

struct TypingCase {
  const char* name;
  const char* typed;
  const char* text;  // GetText afterwards
  int filled;        // GetAddress's count
  int focus;         // the field with the focus afterwards
};

// Every case gets a fresh control from SetUp, blank and with the focus in field 0.
class IpTypingTest : public IpAddressTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(IpTypingTest, TypedKeysFillFieldsAndMoveOn) {
  const TypingCase& c = GetParam();
  Type(c.typed);
  EXPECT_EQ(m_ip->GetText(), QByteArray(c.text));
  std::array<quint8, 4> fields{};
  EXPECT_EQ(m_ip->GetAddress(fields), c.filled);
  EXPECT_EQ(FocusedField(), c.focus);
}

INSTANTIATE_TEST_SUITE_P(
    Typing, IpTypingTest,
    ::testing::Values(TypingCase{"DotsMoveOn", "10.0.0.7", "10.0.0.7", 4, 3},
                      TypingCase{"SpacesMoveOn", "1 2 3 4", "1.2.3.4", 4, 3},
                      TypingCase{"ThreeDigitsMoveOn", "192168001001", "192.168.1.1", 4, 3},
                      TypingCase{"ValueThatCannotGrowMovesOn", "265", "26.5.0.0", 2, 1},
                      TypingCase{"ZeroWaitsForMore", "0", "0.0.0.0", 1, 0},
                      TypingCase{"ValueOver255Becomes255", "256", "255.0.0.0", 1, 1},
                      TypingCase{"NonDigitsIgnored", "1a2-b,", "12.0.0.0", 1, 0},
                      TypingCase{"FullLastFieldTakesNoMore", "1.2.3.4567", "1.2.3.255", 4, 3},
                      TypingCase{"DotInLastFieldStays", "1.2.3.4.", "1.2.3.4", 4, 3},
                      TypingCase{"DotOnEmptyFieldSkipsIt", "1..3.4", "1.0.3.4", 3, 3},
                      TypingCase{"DotAfterFullFieldIsTheSameStep", "192.168.1.20", "192.168.1.20", 4, 3},
                      TypingCase{"SecondDotAfterFullFieldSkips", "192..1.20", "192.0.1.20", 3, 3}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

TEST_F(IpAddressTest, AFullFieldSelectsTheNextSoTypingReplacesIt) {
  m_ip->SetText("1.2.3.4");
  // Without the selection, the digits would be added to the 1 already there instead of replacing
  // it.
  m_ip->Field(0)->selectAll();
  Type("200");
  EXPECT_EQ(FocusedField(), 1);
  // The old 2 is selected on arrival, so the 9 typed next gives 9 and not 29 or 92.
  EXPECT_EQ(m_ip->Field(1)->selectedText(), QStringLiteral("2"));
  Type("9");
  EXPECT_EQ(m_ip->GetText(), QByteArray("200.9.3.4"));
}

TEST_F(IpAddressTest, BackspaceAtAFieldsStartGoesToThePreviousFieldsEnd) {
  // The dot is needed: 12 could still grow to 120, so the focus would stay in field 0.
  Type("12.");
  ASSERT_EQ(FocusedField(), 1);
  Press(Qt::Key_Backspace);
  EXPECT_EQ(FocusedField(), 0);
  // The first Backspace just crosses the border: the caret lands after the 2 and both digits
  // remain. The following two presses remove the 2 and then the 1.
  EXPECT_EQ(m_ip->Field(0)->cursorPosition(), 2);
  EXPECT_FALSE(m_ip->Field(0)->hasSelectedText());
  Press(Qt::Key_Backspace);  // now it deletes
  EXPECT_EQ(m_ip->Field(0)->text(), QStringLiteral("1"));
  Press(Qt::Key_Backspace);
  Press(Qt::Key_Backspace);  // at the first field's start: nothing to go to
  EXPECT_EQ(FocusedField(), 0);
  EXPECT_TRUE(m_ip->IsBlank());
}

TEST_F(IpAddressTest, ArrowsCrossFieldBordersAndHomeEndReachTheEnds) {
  m_ip->SetText("10.20.30.40");
  // The caret sits between the 1 and the 0, so one Right reaches position 2, the field's end, and
  // the next one crosses into field 1.
  m_ip->Field(0)->setCursorPosition(1);
  Press(Qt::Key_Right);  // inside the field
  EXPECT_EQ(FocusedField(), 0);
  Press(Qt::Key_Right);  // at its end: into the next
  EXPECT_EQ(FocusedField(), 1);
  EXPECT_EQ(m_ip->Field(1)->cursorPosition(), 0);
  Press(Qt::Key_Left);
  EXPECT_EQ(FocusedField(), 0);
  EXPECT_EQ(m_ip->Field(0)->cursorPosition(), 2);
  Press(Qt::Key_End);
  EXPECT_EQ(FocusedField(), 3);
  // End goes to the last field of the control, not the end of the current one, with the caret
  // behind both digits of 40.
  EXPECT_EQ(m_ip->Field(3)->cursorPosition(), 2);
  Press(Qt::Key_Right);  // nothing after the last field
  EXPECT_EQ(FocusedField(), 3);
  Press(Qt::Key_Home);
  EXPECT_EQ(FocusedField(), 0);
  EXPECT_EQ(m_ip->Field(0)->cursorPosition(), 0);
  Press(Qt::Key_Left);
  EXPECT_EQ(FocusedField(), 0);
  EXPECT_EQ(m_ip->GetText(), QByteArray("10.20.30.40"));
}

TEST_F(IpAddressTest, TheControlIsOneTabStop) {
  Press(Qt::Key_Tab);
  EXPECT_TRUE(m_after->hasFocus());
  Press(Qt::Key_Backtab);
  // Entering backwards also lands in field 0, not in the field nearest to the button.
  EXPECT_EQ(FocusedField(), 0) << "Backtab from the next control enters the control";
  Press(Qt::Key_Backtab);
  EXPECT_TRUE(m_before->hasFocus());
  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusedField(), 0);

  // From a field inside, Tab and Backtab leave the control too.
  QTest::mouseClick(m_ip->Field(2), Qt::LeftButton);
  ASSERT_EQ(FocusedField(), 2);
  Press(Qt::Key_Tab);
  EXPECT_TRUE(m_after->hasFocus());
  QTest::mouseClick(m_ip->Field(2), Qt::LeftButton);
  ASSERT_EQ(FocusedField(), 2);
  Press(Qt::Key_Backtab);
  EXPECT_TRUE(m_before->hasFocus());
}

TEST_F(IpAddressTest, EnterEscapeAndF1ReachTheDialog) {
  Type("10.0");
  Press(Qt::Key_Return);
  Press(Qt::Key_Enter, Qt::KeypadModifier);
  Press(Qt::Key_Escape);
  Press(Qt::Key_F1);
  // Return on the main keys and Enter on the keypad are different key codes, so both are sent. The
  // list also proves the order and that no key arrived twice.
  EXPECT_EQ(m_window.keys, (QList<int>{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_F1}));
  // None of the four keys may alter the address; the two blank fields read as 0.
  EXPECT_EQ(m_ip->GetText(), QByteArray("10.0.0.0"));
}

TEST_F(IpAddressTest, AValueOver255Becomes255WhenTheFieldIsLeft) {
  // Pasting skips the typing rules; leaving the field still clamps it.
  QApplication::clipboard()->setText(QStringLiteral("300"));
  Press(Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(m_ip->Field(0)->text(), QStringLiteral("300"));
  std::array<quint8, 4> fields{};
  // GetAddress limits the value it hands out but leaves the field's text at 300; the text is
  // rewritten when the field is left.
  m_ip->GetAddress(fields);
  EXPECT_EQ(fields[0], 255);  // reads clamped even before
  // Space moves on to field 1, and leaving field 0 is what turns 300 into 255.
  Press(Qt::Key_Space);
  EXPECT_EQ(m_ip->Field(0)->text(), QStringLiteral("255"));
  QApplication::clipboard()->setText(QStringLiteral("1x"));
  // Field 1 has the focus now. The paste is refused as a whole; the 1 in "1x" is not kept.
  Press(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(m_ip->Field(1)->text(), QString()) << "pasted non-digits";
}

TEST_F(IpAddressTest, LeadingZerosAreDroppedWhenTheFieldIsLeft) {
  // The third digit fills the field and moves the focus, so no dot is needed for the zeros to go.
  Type("007");
  EXPECT_EQ(FocusedField(), 1);
  EXPECT_EQ(m_ip->Field(0)->text(), QStringLiteral("7"));
}

struct SetTextCase {
  const char* name;
  QByteArray text;
  std::array<const char*, 4> fields;
  const char* read;
  int filled;
};

class IpSetTextTest : public IpAddressTest, public ::testing::WithParamInterface<SetTextCase> {};

TEST_P(IpSetTextTest, DottedTextFillsWhatParses) {
  const SetTextCase& c = GetParam();
  // Fills all four fields first, so a part that does not parse must blank its field; one merely
  // left alone would still show 9.
  m_ip->SetText("9.9.9.9");
  m_ip->SetText(c.text);
  const std::array<QString, 4> texts = FieldTexts();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(texts[i], QString::fromLatin1(c.fields[i])) << "field " << i;
  }
  EXPECT_EQ(m_ip->GetText(), QByteArray(c.read));
  std::array<quint8, 4> fields{1, 1, 1, 1};
  EXPECT_EQ(m_ip->GetAddress(fields), c.filled);
  // Blank means that no field is filled; an address of four zeros would not count as blank.
  EXPECT_EQ(m_ip->IsBlank(), c.filled == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, IpSetTextTest,
    ::testing::Values(SetTextCase{"Plain", "10.77.0.254", {"10", "77", "0", "254"}, "10.77.0.254", 4},
                      SetTextCase{
                          "AllOnes", "255.255.255.255", {"255", "255", "255", "255"}, "255.255.255.255", 4},
                      SetTextCase{"Empty", "", {"", "", "", ""}, "0.0.0.0", 0},
                      SetTextCase{"NotAnAddress", "abc", {"", "", "", ""}, "0.0.0.0", 0},
                      SetTextCase{"OneBadPart", "1.2.x.4", {"1", "2", "", "4"}, "1.2.0.4", 3},
                      SetTextCase{"EmptyPart", "1..3.4", {"1", "", "3", "4"}, "1.0.3.4", 3},
                      SetTextCase{"OverRange", "300.1.1.1", {"255", "1", "1", "1"}, "255.1.1.1", 4},
                      SetTextCase{"TooManyDigits", "0012.1.1.1", {"", "1", "1", "1"}, "0.1.1.1", 3},
                      SetTextCase{"Short", "1.2", {"1", "2", "", ""}, "1.2.0.0", 2},
                      SetTextCase{"ExtraParts", "1.2.3.4.5", {"1", "2", "3", "4"}, "1.2.3.4", 4},
                      SetTextCase{"Signs", "-1.+2. 3.4", {"", "", "", "4"}, "0.0.0.4", 1}),
    [](const ::testing::TestParamInfo<SetTextCase>& info) { return std::string(info.param.name); });

TEST_F(IpAddressTest, SetAddressGetAddressAndClear) {
  QSignalSpy changed(m_ip, &IpAddressControl::AddressChanged);
  m_ip->SetAddress({192, 168, 0, 1});
  // Four fields change, but the notice comes once for the address as a whole.
  EXPECT_EQ(changed.count(), 1) << "one notice per call";
  std::array<quint8, 4> fields{};
  EXPECT_EQ(m_ip->GetAddress(fields), 4);
  EXPECT_EQ(fields, (std::array<quint8, 4>{192, 168, 0, 1}));
  EXPECT_FALSE(m_ip->IsBlank());
  m_ip->SetAddress({192, 168, 0, 1});
  EXPECT_EQ(changed.count(), 1) << "nothing changed";

  m_ip->Field(2)->setFocus();
  m_ip->Field(2)->selectAll();
  Press(Qt::Key_Backspace);  // a field blanked by the user reads 0 and is not counted
  // The field held 0 and still reads 0 when empty, so the address is the same as before. The
  // notice is sent all the same, and the count falls from 4 to 3.
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(m_ip->GetAddress(fields), 3);
  EXPECT_EQ(fields, (std::array<quint8, 4>{192, 168, 0, 1}));
  EXPECT_EQ(m_ip->GetText(), QByteArray("192.168.0.1"));

  m_ip->ClearAddress();
  EXPECT_EQ(changed.count(), 3);
  EXPECT_TRUE(m_ip->IsBlank());
  EXPECT_EQ(m_ip->GetAddress(fields), 0);
  EXPECT_EQ(fields, (std::array<quint8, 4>{0, 0, 0, 0}));
  // Valid indexes run from 0 to 3; outside them Field returns null.
  EXPECT_EQ(m_ip->Field(4), nullptr);
  EXPECT_EQ(m_ip->Field(-1), nullptr);
}

TEST_F(IpAddressTest, TypingAnnouncesChanges) {
  QSignalSpy changed(m_ip, &IpAddressControl::AddressChanged);
  Type("1x");
  // The 1 changes the text and gives one notice; the ignored x must not give a second.
  EXPECT_EQ(changed.count(), 1);
}

TEST_F(IpAddressTest, ExposesRoleNameAndFieldsToAssistiveTechnology) {
  m_ip->SetText("10.77.0.1");
  QAccessibleInterface* control = QAccessible::queryAccessibleInterface(m_ip);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->role(), QAccessible::Grouping);
  EXPECT_EQ(control->text(QAccessible::Name), QStringLiteral("IP address"));
  EXPECT_EQ(control->text(QAccessible::Value), QStringLiteral("10.77.0.1"));
  // The built-in name is a default that an explicit accessible name replaces, even after the
  // interface has been obtained.
  m_ip->setAccessibleName(QStringLiteral("DNS"));
  EXPECT_EQ(control->text(QAccessible::Name), QStringLiteral("DNS"));
  EXPECT_EQ(control->childCount(), 4) << "the four fields and nothing else";
  const char* values[] = {"10", "77", "0", "1"};
  for (int i = 0; i < 4; ++i) {
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(m_ip->Field(i));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    // Names count from 1 while indexes count from 0, so Field(0) is "Field 1 of 4".
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Field %1 of 4").arg(i + 1));
    EXPECT_EQ(field->text(QAccessible::Value), QString::fromLatin1(values[i]));
    // Qt caches one interface per object, so the parent can be compared by pointer.
    EXPECT_EQ(field->parent(), control);
  }
}

}  // namespace
