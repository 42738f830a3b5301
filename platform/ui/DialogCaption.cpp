// The caption a dialog window draws itself where nothing else frames it as its template
// says (under Wayland): the icon, the title, the close box, a one-pixel border. A press on
// the caption moves the window through the compositor, the icon and a right click open
// the system menu, the close box is the system menu's Close. A template without a
// minimise or maximise box gets none, so the title keeps the room.

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include "platform/ui/CDialog.h"
#include "platform/ui/Internal.h"

namespace ui::detail {

bool DialogWidget::DrawsOwnCaption(const res::DialogTemplate& tmpl) {
  return (tmpl.style & WS_CAPTION) == WS_CAPTION && (tmpl.style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) == 0 &&
         QGuiApplication::platformName() == QLatin1String("wayland");
}

int DialogWidget::CaptionHeight() const {
  return std::max(fontMetrics().height() + 10, 22);
}

QRect DialogWidget::CloseBoxRect() const {
  const int side = m_captionHeight - 8;
  return QRect(width() - 4 - side, 4, side, side);
}

QRect DialogWidget::CaptionIconRect() const {
  return QRect(4, (m_captionHeight - 16) / 2, 16, 16);
}

void DialogWidget::PaintCaption() {
  QPainter painter(this);
  const bool active = isActiveWindow();
  const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
  const QColor ground =
      active ? palette().color(group, QPalette::Highlight) : palette().color(group, QPalette::Mid);
  const QColor ink =
      active ? palette().color(group, QPalette::HighlightedText) : palette().color(group, QPalette::Text);
  const QRect caption(0, 0, width(), m_captionHeight);
  painter.fillRect(caption, ground);

  const QIcon icon = windowIcon();
  if (!icon.isNull()) {
    icon.paint(&painter, CaptionIconRect());
  }
  const QRect close = CloseBoxRect();
  if ((m_template.style & WS_SYSMENU) != 0) {
    QPen pen(ink, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect cross =
        close.adjusted(close.width() / 4, close.height() / 4, -close.width() / 4, -close.height() / 4);
    painter.drawLine(cross.topLeft(), cross.bottomRight() + QPoint(1, 1));
    painter.drawLine(cross.topRight() + QPoint(1, 0), cross.bottomLeft() + QPoint(0, 1));
    painter.setRenderHint(QPainter::Antialiasing, false);
  }
  // The title centred in the room between the icon and the close box, shortened with an
  // ellipsis only when it cannot fit.
  const QRect room(CaptionIconRect().right() + 6, 0, close.left() - 6 - CaptionIconRect().right() - 6,
                   m_captionHeight);
  painter.setPen(ink);
  painter.setFont(font());
  painter.drawText(room, Qt::AlignCenter,
                   fontMetrics().elidedText(windowTitle(), Qt::ElideRight, room.width()));

  // The border, whole pixels on any scale: a cosmetic pen one device pixel wide.
  QPen border(palette().color(QPalette::Dark), 0);
  painter.setPen(border);
  painter.drawRect(QRectF(rect()).adjusted(0, 0, -1.0 / devicePixelRatioF(), -1.0 / devicePixelRatioF()));
}

bool DialogWidget::CaptionPress(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (m_captionHeight == 0 || at.y() >= m_captionHeight) {
    return false;
  }
  if (event->button() == Qt::RightButton ||
      (event->button() == Qt::LeftButton && CaptionIconRect().adjusted(-4, -4, 4, 4).contains(at))) {
    ShowSystemMenu(event->globalPosition().toPoint());
    return true;
  }
  if (event->button() != Qt::LeftButton) {
    return true;
  }
  if ((m_template.style & WS_SYSMENU) != 0 && CloseBoxRect().contains(at)) {
    CWnd::Impl::Dispatch(m_dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    return true;
  }
  if (windowHandle() != nullptr) {
    windowHandle()->startSystemMove();
  }
  return true;
}

void DialogWidget::mousePressEvent(QMouseEvent* event) {
  if (CaptionPress(event)) {
    event->accept();
    return;
  }
  QDialog::mousePressEvent(event);
}

void DialogWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (m_captionHeight > 0 && event->position().y() < m_captionHeight) {
    event->accept();  // a fixed-size window does not maximise
    return;
  }
  QDialog::mouseDoubleClickEvent(event);
}

void DialogWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ActivationChange && m_captionHeight > 0) {
    update(QRect(0, 0, width(), m_captionHeight));
  }
  // A dialog without a minimise box that a window manager minimised anyway (openbox offers
  // the box on every window, and takes the owner along) comes back at once: hidden, it
  // would leave the program without a window to use.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && windowType() == Qt::Dialog &&
      (m_template.style & WS_MINIMIZEBOX) == 0) {
    QTimer::singleShot(0, this, [this] {
      showNormal();
      raise();
      activateWindow();
    });
  }
  QDialog::changeEvent(event);
}

}  // namespace ui::detail
