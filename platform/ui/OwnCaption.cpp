// The caption a window draws itself where nothing frames it as the program asks (under
// Wayland, where the toolkit's own frame offers minimise and maximise on every window):
// the icon, the title, the close box and a one-pixel border. A press on the caption moves
// the window through the compositor, the icon and a right click open the system menu
// where the window has one, the close box closes as the window's own close box does.

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "platform/ui/Internal.h"

namespace ui::detail {

bool OwnCaption::Wanted() {
  return QGuiApplication::platformName() == QLatin1String("wayland");
}

int OwnCaption::HeightFor(const QWidget* window) {
  return std::max(window->fontMetrics().height() + 10, 22);
}

OwnCaption::OwnCaption(QWidget* window, Actions actions)
    : QObject(window), m_window(window), m_actions(std::move(actions)), m_height(HeightFor(window)) {
  window->installEventFilter(this);
}

QRect OwnCaption::CloseBox() const {
  const int side = m_height - 8;
  return QRect(m_window->width() - 4 - side, 4, side, side);
}

QRect OwnCaption::Icon() const {
  return QRect(4, (m_height - 16) / 2, 16, 16);
}

void OwnCaption::Paint() {
  QPainter painter(m_window);
  const QPalette& palette = m_window->palette();
  const bool active = m_window->isActiveWindow();
  const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
  const QColor ground =
      active ? palette.color(group, QPalette::Highlight) : palette.color(group, QPalette::Mid);
  const QColor ink =
      active ? palette.color(group, QPalette::HighlightedText) : palette.color(group, QPalette::Text);
  painter.fillRect(QRect(0, 0, m_window->width(), m_height), ground);

  if (const QIcon icon = m_window->windowIcon(); !icon.isNull()) {
    icon.paint(&painter, Icon());
  }
  const QRect close = CloseBox();
  if (m_actions.close) {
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
  // The title centred between the icon and the close box, shortened only when it cannot fit.
  const int left = Icon().right() + 6;
  const QRect room(left, 0, close.left() - 6 - left, m_height);
  painter.setPen(ink);
  painter.setFont(m_window->font());
  painter.drawText(room, Qt::AlignCenter,
                   m_window->fontMetrics().elidedText(m_window->windowTitle(), Qt::ElideRight, room.width()));

  // The border in whole device pixels on any scale: a cosmetic pen.
  painter.setPen(QPen(palette.color(QPalette::Dark), 0));
  const qreal pixel = 1.0 / m_window->devicePixelRatioF();
  painter.drawRect(QRectF(m_window->rect()).adjusted(0, 0, -pixel, -pixel));
}

bool OwnCaption::Press(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (at.y() >= m_height) {
    return false;
  }
  if (m_actions.menu && (event->button() == Qt::RightButton ||
                         (event->button() == Qt::LeftButton && Icon().adjusted(-4, -4, 4, 4).contains(at)))) {
    m_actions.menu(event->globalPosition().toPoint());
    return true;
  }
  if (event->button() != Qt::LeftButton) {
    return true;
  }
  if (m_actions.close && CloseBox().contains(at)) {
    m_actions.close();
    return true;
  }
  if (m_window->windowHandle() != nullptr) {
    m_window->windowHandle()->startSystemMove();
  }
  return true;
}

bool OwnCaption::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_window) {
    return false;
  }
  switch (event->type()) {
    case QEvent::Paint:
      Paint();  // the window's own painting goes on below the caption
      return false;
    case QEvent::MouseButtonPress:
      return Press(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonDblClick:
      // A fixed-size window does not maximise.
      return static_cast<QMouseEvent*>(event)->position().y() < m_height;
    case QEvent::ActivationChange:
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange:
      m_window->update(QRect(0, 0, m_window->width(), m_height));
      return false;
    default:
      return false;
  }
}

}  // namespace ui::detail
