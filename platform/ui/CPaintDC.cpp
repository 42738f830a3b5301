/*
 * Draws icons and backgrounds through a QPainter that exists only when the context was made during
 * the dialog's paint event. LoadIconObject turns an icon resource into an IconObject with a 32 and
 * a 16 pixel image plus larger PNG drawings, and keeps it for later calls. The CPaintDC
 * constructor puts the dialog and the painter into the Impl it shares with CDC, whose drawing
 * methods do nothing without them. DrawIcon asks the icon for a pixmap that suits the pixel ratio
 * of the device.
 */
#include "platform/ui/CPaintDC.h"

#include <QDir>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/ui/CWnd.h"
#include "platform/ui/Internal.h"
#include "platform/ui/QtBridge.h"

namespace ui::detail {
namespace {

QImage ToImage(const res::IconImage& image) {
  const std::vector<std::uint32_t> pixels = res::DecodeIconImage(image);
  if (pixels.empty()) {
    return QImage();
  }
  QImage out(image.width, image.height, QImage::Format_ARGB32);
  for (int y = 0; y < image.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < image.width; ++x) {
      // The decoded pixels lie row after row without gaps, so row y starts at y * width.
      line[x] = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                       static_cast<std::size_t>(x)];
    }
  }
  return out;
}

// The image of the wanted size, else the nearest one scaled.
QImage ImageOfSize(const res::IconResource& icon, int size) {
  const res::IconImage* best = nullptr;
  for (const res::IconImage& image : icon.images) {
    if (image.width == size && image.height == size) {
      best = &image;
      break;
    }
    // Nearness is judged by width alone, and a tie keeps the earlier image: for size 32, widths 24
    // and 40 are both 8 away, so the one listed first stays.
    if (best == nullptr || std::abs(image.width - size) < std::abs(best->width - size)) {
      best = &image;
    }
  }
  if (best == nullptr) {
    return QImage();
  }
  QImage image = ToImage(*best);
  if (!image.isNull() && image.size() != QSize(size, size)) {
    image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  return image;
}

}  // namespace

IconObject* LoadIconObject(UINT id) {
  // The map owns the icons and never drops one, so the returned pointers stay valid while other
  // icons are added. A failed load is not stored and is tried again on the next call.
  static std::map<UINT, std::unique_ptr<IconObject>> icons;
  auto it = icons.find(id);
  if (it != icons.end()) {
    return it->second.get();
  }
  const res::IconResource* resource = res::FindIcon(id);
  if (resource == nullptr) {
    return nullptr;
  }
  auto icon = std::make_unique<IconObject>();
  icon->big = ImageOfSize(*resource, 32);
  icon->small = ImageOfSize(*resource, 16);
  const QDir drawings(QStringLiteral(":/tovrask/icons/%1").arg(id));
  for (const QString& name : drawings.entryList({QStringLiteral("*.png")}, QDir::Files)) {
    QImage image(drawings.filePath(name));
    // Drawings up to 32 pixels wide are left out, as big and small already cover those sizes.
    if (!image.isNull() && image.width() > 32) {
      icon->larger.push_back(image.convertToFormat(QImage::Format_ARGB32));
    }
  }
  // Pixmap takes the first drawing that is wide enough, so it needs them in ascending order of
  // width.
  std::sort(icon->larger.begin(), icon->larger.end(),
            [](const QImage& a, const QImage& b) { return a.width() < b.width(); });
  if (icon->big.isNull() && icon->small.isNull()) {
    Fail("icon resource %u has no usable image", id);
    return nullptr;
  }
  return icons.emplace(id, std::move(icon)).first->second.get();
}

}  // namespace ui::detail

QIcon IconObject::WindowIcon() const {
  QIcon icon;
  for (const QImage* image : {&small, &big}) {
    if (!image->isNull()) {
      icon.addPixmap(QPixmap::fromImage(*image));
    }
  }
  for (const QImage& image : larger) {
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

QPixmap IconObject::Pixmap(int size, qreal devicePixelRatio) const {
  // The size is in logical pixels: 32 at a ratio of 1.5 needs 48 device pixels. With drawings of
  // 64 and 128 the 64 one is chosen and scaled down to 48.
  const int pixels = static_cast<int>(std::lround(size * devicePixelRatio));
  const QImage& own = size <= 16 ? small : big;
  if (pixels <= own.width() || larger.empty()) {
    return QPixmap::fromImage(own);
  }
  // When no drawing reaches the wanted width, the widest one is scaled up.
  const QImage* source = &larger.back();
  for (const QImage& image : larger) {
    if (image.width() >= pixels) {
      source = &image;
      break;
    }
  }
  QPixmap pixmap =
      QPixmap::fromImage(source->scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  // The ratio makes Qt treat the 48 pixels as 32 logical ones again.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}

CDC::CDC() : m_impl(std::make_unique<Impl>()) {}

CDC::~CDC() = default;

HDC CDC::GetSafeHdc() const {
  // The handle is the address of the context itself, so it must not be used after the context is
  // destroyed.
  return m_impl->painter ? reinterpret_cast<HDC>(const_cast<CDC*>(this)) : nullptr;
}

CDC* CDC::FromHandle(HDC dc) {
  return reinterpret_cast<CDC*>(dc);
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  if (!m_impl->painter || icon == nullptr || icon->big.isNull()) {
    return FALSE;
  }
  m_impl->painter->drawPixmap(QRect(x, y, 32, 32),
                              icon->Pixmap(32, m_impl->painter->device()->devicePixelRatioF()));
  return TRUE;
}

void CDC::FillBackground(const RECT& rect) {
  if (!m_impl->painter || m_impl->widget == nullptr) {
    return;
  }
  // RECT excludes its right and bottom edges while a QRect built from two points includes them,
  // hence the -1: a rectangle from 0 to 100 covers pixels 0 to 99.
  m_impl->painter->fillRect(QRect(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1)),
                            m_impl->widget->palette().color(m_impl->widget->backgroundRole()));
}

CPaintDC::CPaintDC(CWnd* window) {
  auto* dialog = dynamic_cast<ui::detail::DialogWidget*>(ui::WidgetOf(window));
  // Qt paints a widget only inside its paint event; elsewhere this context draws nothing.
  if (dialog != nullptr && dialog->Painting()) {
    m_impl->widget = dialog;
    m_impl->painter = std::make_unique<QPainter>(dialog);
    m_impl->painter->translate(dialog->ClientOrigin());  // client coordinates
  }
}

CPaintDC::~CPaintDC() = default;

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    default:
      return 0;
  }
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  CDC* context = CDC::FromHandle(dc);
  return context != nullptr ? context->DrawIcon(x, y, icon) : FALSE;
}
