#include "platform/ui/controls/IpAddressControl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

#include "platform/ui/controls/TextCodec.h"

namespace ui {

namespace {

constexpr int kMaxFieldValue = 255;
constexpr int kFieldDigits = 3;

// Plain decimal of one to three digits, as the fields hold it; -1 for anything else.
int ParseField(const QByteArray& part) {
  if (part.isEmpty() || part.size() > kFieldDigits) {
    return -1;
  }
  int value = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') {
      return -1;
    }
    value = value * 10 + (c - '0');
  }
  return std::min(value, kMaxFieldValue);
}

// The control as a screen reader sees it: a group of four edit fields whose value is the
// dotted address.
class IpAddressAccessible : public QAccessibleWidget {
 public:
  explicit IpAddressAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) {
      return QString::fromLatin1(static_cast<const IpAddressControl*>(widget())->GetText());
    }
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* IpAddressAccessibleFactory(const QString& key, QObject* object) {
  if (key == QLatin1String(IpAddressControl::staticMetaObject.className()) && object != nullptr &&
      object->isWidgetType()) {
    return new IpAddressAccessible(static_cast<QWidget*>(object));
  }
  return nullptr;
}

}  // namespace

// One field: digits only, at most three, with the keys that move between fields.
class IpField : public QLineEdit {
 public:
  IpField(IpAddressControl* owner, int index) : QLineEdit(owner), m_owner(owner), m_index(index) {
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setMaxLength(kFieldDigits);
    // Pasted text must be digits too.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
    setAccessibleName(QStringLiteral("Field %1 of %2").arg(index + 1).arg(IpAddressControl::kFieldCount));
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    // Enter and Esc belong to the dialog (default button, cancel).
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      event->ignore();
      return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
      QLineEdit::keyPressEvent(event);
      return;
    }
    const bool plain = mods == Qt::NoModifier;
    const bool last = m_index == IpAddressControl::kFieldCount - 1;
    const bool afterAutoAdvance = m_owner->TakeAutoAdvance(m_index);
    switch (key) {
      case Qt::Key_Period:
      case Qt::Key_Space:
        // Typing "192.168.1.20" must not skip a field: the dot after a field that moved
        // on by itself is the same step, as the native control takes it.
        if (!last && !afterAutoAdvance) {
          m_owner->FocusField(m_index + 1, true, false);
        }
        event->accept();
        return;
      case Qt::Key_Backspace:
        if (m_index > 0 && !hasSelectedText() && cursorPosition() == 0) {
          m_owner->FocusField(m_index - 1, false, true);
          event->accept();
          return;
        }
        break;
      case Qt::Key_Left:
        if (plain && m_index > 0 && !hasSelectedText() && cursorPosition() == 0) {
          m_owner->FocusField(m_index - 1, false, true);
          event->accept();
          return;
        }
        break;
      case Qt::Key_Right:
        if (plain && !last && !hasSelectedText() && cursorPosition() == text().size()) {
          m_owner->FocusField(m_index + 1, false, false);
          event->accept();
          return;
        }
        break;
      case Qt::Key_Home:
        if (plain) {
          m_owner->FocusField(0, false, false);
          event->accept();
          return;
        }
        break;
      case Qt::Key_End:
        if (plain) {
          m_owner->FocusField(IpAddressControl::kFieldCount - 1, false, true);
          event->accept();
          return;
        }
        break;
      default:
        break;
    }
    const QString typed = event->text();
    if (typed.isEmpty() || !typed.front().isPrint()) {
      QLineEdit::keyPressEvent(event);  // editing and movement keys
      return;
    }
    event->accept();
    if (typed.size() != 1 || typed.front() < QLatin1Char('0') || typed.front() > QLatin1Char('9')) {
      return;  // anything but a digit is ignored
    }
    if (!hasSelectedText() && text().size() >= kFieldDigits) {
      return;  // a full field takes no more digits
    }
    QLineEdit::keyPressEvent(event);
    AfterDigit();
  }

  void focusOutEvent(QFocusEvent* event) override {
    QLineEdit::focusOutEvent(event);
    Normalize();
  }

 private:
  void AfterDigit() {
    const int value = text().toInt();
    const bool atEnd = cursorPosition() == text().size();
    const bool full = text().size() >= kFieldDigits || value * 10 > kMaxFieldValue;
    if (value > kMaxFieldValue) {
      setText(QString::number(kMaxFieldValue));
    }
    if (full && atEnd && m_index < IpAddressControl::kFieldCount - 1) {
      m_owner->FocusField(m_index + 1, true, false);
      m_owner->m_autoAdvancedTo = m_index + 1;
    }
  }

  // A field left behind reads as plain decimal within 0 to 255 ("007" becomes "7").
  void Normalize() {
    if (text().isEmpty()) {
      return;
    }
    const QString plain = QString::number(std::min(text().toInt(), kMaxFieldValue));
    if (plain != text()) {
      setText(plain);
    }
  }

  IpAddressControl* m_owner;
  int m_index;
};

IpAddressControl::IpAddressControl(QWidget* parent) : QWidget(parent) {
  static const bool factoryInstalled = (QAccessible::installFactory(&IpAddressAccessibleFactory), true);
  (void)factoryInstalled;

  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  for (int i = 0; i < kFieldCount; ++i) {
    auto* field = new IpField(this, i);
    // The control is one tab stop: Tab reaches the first field only, the others take the
    // focus by a click or by the keys that move between fields.
    field->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
    connect(field, &QLineEdit::textChanged, this, &IpAddressControl::FieldTextChanged);
    m_fields[i] = field;
  }
  setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(m_fields[0]);
  setAccessibleName(QStringLiteral("IP address"));
  LayOut();
}

void IpAddressControl::SetText(const QByteArray& text) {
  const QList<QByteArray> parts = text.split('.');
  std::array<QString, kFieldCount> texts;
  for (int i = 0; i < kFieldCount && i < parts.size(); ++i) {
    const int value = ParseField(parts[i]);
    if (value >= 0) {
      texts[i] = QString::number(value);
    }
  }
  SetFields(texts);
}

QByteArray IpAddressControl::GetText() const {
  std::array<quint8, 4> fields{};
  GetAddress(fields);
  return QByteArray::number(fields[0]) + '.' + QByteArray::number(fields[1]) + '.' +
         QByteArray::number(fields[2]) + '.' + QByteArray::number(fields[3]);
}

int IpAddressControl::GetAddress(std::array<quint8, 4>& fields) const {
  int filled = 0;
  for (int i = 0; i < kFieldCount; ++i) {
    const QString text = m_fields[i]->text();
    if (text.isEmpty()) {
      fields[i] = 0;
      continue;
    }
    fields[i] = static_cast<quint8>(std::clamp(text.toInt(), 0, kMaxFieldValue));
    ++filled;
  }
  return filled;
}

void IpAddressControl::SetAddress(const std::array<quint8, 4>& fields) {
  std::array<QString, kFieldCount> texts;
  for (int i = 0; i < kFieldCount; ++i) {
    texts[i] = QString::number(fields[i]);
  }
  SetFields(texts);
}

void IpAddressControl::ClearAddress() {
  SetFields({});
}

bool IpAddressControl::IsBlank() const {
  return std::all_of(m_fields.begin(), m_fields.end(),
                     [](const QLineEdit* f) { return f->text().isEmpty(); });
}

QLineEdit* IpAddressControl::Field(int index) const {
  return index >= 0 && index < kFieldCount ? m_fields[index] : nullptr;
}

bool IpAddressControl::focusNextPrevChild(bool next) {
  // Backtab from the second to fourth field must leave the control, not land on the first
  // field (the control's tab stop): continue the search from the first field.
  if (!next) {
    QWidget* focused = QApplication::focusWidget();
    if (focused != m_fields[0] && isAncestorOf(focused)) {
      m_fields[0]->setFocus(Qt::OtherFocusReason);
    }
  }
  return QWidget::focusNextPrevChild(next);
}

void IpAddressControl::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  QStyleOptionFrame frame;
  frame.initFrom(this);
  frame.rect = rect();
  frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Sunken;
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
  // The fields cover the inside of the frame but for the dots between them; fill the
  // inside whole, so that the style's inner shading shows nowhere rather than in gaps at
  // the dots along the top border.
  const int border = frame.lineWidth;
  painter.fillRect(rect().adjusted(border, border, -border, -border),
                   palette().brush(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base));
  // The dots are painted rather than child labels, so a screen reader meets only the fields.
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  for (const QRect& dot : m_dots) {
    painter.drawText(dot, Qt::AlignCenter, QStringLiteral("."));
  }
}

QSize IpAddressControl::sizeHint() const {
  QStyleOptionFrame frame;
  frame.initFrom(this);
  const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
  const QFontMetrics metrics = fontMetrics();
  const int fieldWidth = metrics.horizontalAdvance(QStringLiteral("000")) + 4;
  const int dotWidth = std::max(metrics.horizontalAdvance(QLatin1Char('.')), 2);
  return {kFieldCount * fieldWidth + (kFieldCount - 1) * dotWidth + 2 * border,
          metrics.height() + 4 + 2 * border};
}

QSize IpAddressControl::minimumSizeHint() const {
  const QSize full = sizeHint();
  return {full.width() / 2, full.height()};
}

void IpAddressControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

void IpAddressControl::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    LayOut();
    update();
  }
}

void IpAddressControl::FocusField(int index, bool selectAll, bool atEnd) {
  QLineEdit* field = m_fields[index];
  field->setFocus(Qt::OtherFocusReason);
  if (selectAll) {
    field->selectAll();
  } else {
    field->setCursorPosition(atEnd ? static_cast<int>(field->text().size()) : 0);
  }
}

bool IpAddressControl::TakeAutoAdvance(int index) {
  const bool advanced = m_autoAdvancedTo == index;
  m_autoAdvancedTo = -1;
  return advanced;
}

void IpAddressControl::FieldTextChanged() {
  if (!m_quiet) {
    emit AddressChanged();
  }
}

void IpAddressControl::SetFields(const std::array<QString, 4>& texts) {
  bool changed = false;
  m_quiet = true;
  for (int i = 0; i < kFieldCount; ++i) {
    if (m_fields[i]->text() != texts[i]) {
      m_fields[i]->setText(texts[i]);
      changed = true;
    }
  }
  m_quiet = false;
  if (changed) {
    emit AddressChanged();
  }
}

// Four equal fields with a dot between each pair, inside the frame.
void IpAddressControl::LayOut() {
  QStyleOptionFrame frame;
  frame.initFrom(this);
  const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
  const QRect inner = rect().adjusted(border, border, -border, -border);
  const int dotWidth = std::max(fontMetrics().horizontalAdvance(QLatin1Char('.')), 2);
  const int fieldWidth = std::max(0, (inner.width() - dotWidth * (kFieldCount - 1)) / kFieldCount);
  int x = inner.left();
  for (int i = 0; i < kFieldCount; ++i) {
    m_fields[i]->setGeometry(x, inner.top(), fieldWidth, inner.height());
    x += fieldWidth;
    if (i < kFieldCount - 1) {
      m_dots[i] = QRect(x, inner.top(), dotWidth, inner.height());
      x += dotWidth;
    }
  }
}

}  // namespace ui
