#pragma once

// The IP address control: four fields of 0 to 255 with dots between, typed the way the
// native control is typed. The whole control is one tab stop; inside it, a full field
// moves on by itself, "." or space moves to the next field, Backspace at a field's start
// and the arrow keys cross to the neighbouring field, Home and End go to the start of the
// first and the end of the last field. Enter and Esc are left to the dialog.

#include <QByteArray>
#include <QLineEdit>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <array>

class QPaintEvent;
class QResizeEvent;

namespace ui {

class IpAddressControl : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kFieldCount = 4;

  explicit IpAddressControl(QWidget* parent = nullptr);

  /// Fills the fields from dotted text. The first four dot-separated parts are read in
  /// order; a part of one to three decimal digits fills its field (a value over 255 as
  /// 255), any other part leaves its field blank, and parts after the fourth are ignored.
  /// So "10.0.0.7" fills all four, "" and "abc" blank all four, "1.2.x.4" leaves field 3
  /// blank.
  void SetText(const QByteArray& text);
  /// The address as "a.b.c.d" in plain decimal, a blank field as "0" ("0.0.0.0" when all
  /// are blank), as the native control's window text reads.
  [[nodiscard]] QByteArray GetText() const;
  /// The four fields, first field first; a blank field reads 0. Returns the number of
  /// fields that are not blank.
  int GetAddress(std::array<quint8, 4>& fields) const;
  void SetAddress(const std::array<quint8, 4>& fields);
  /// Blanks all four fields.
  void ClearAddress();
  [[nodiscard]] bool IsBlank() const;
  /// Field 0 to 3, or nullptr for another index.
  [[nodiscard]] QLineEdit* Field(int index) const;

  /// Room for four three-digit fields and the dots inside a line-edit frame.
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 signals:
  /// The text of a field changed, by typing or by a setter (once per setter call).
  void AddressChanged();

 protected:
  bool focusNextPrevChild(bool next) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class IpField;

  // Called by the fields as the user types.
  void FocusField(int index, bool selectAll, bool atEnd);
  // True once if the field was entered by a full field moving on and no key was pressed
  // since; any call clears the mark.
  bool TakeAutoAdvance(int index);
  void FieldTextChanged();

  void SetFields(const std::array<QString, 4>& texts);

  void LayOut();

  std::array<QLineEdit*, kFieldCount> m_fields{};
  std::array<QRect, kFieldCount - 1> m_dots{};
  bool m_quiet = false;
  int m_autoAdvancedTo = -1;
};

}  // namespace ui
