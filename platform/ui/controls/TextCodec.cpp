/*
 * Turns stored bytes into display text through core::DisplayText, and typed text into UTF-8 bytes,
 * keeping no state between calls.
 */
#include "platform/ui/controls/TextCodec.h"

#include <string_view>

#include "core/DeviceText.h"

namespace ui {

QString DecodeText(const QByteArray& bytes, core::Tabs tabs) {
  const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return QString::fromStdString(core::DisplayText(view, tabs));
}

QByteArray EncodeText(const QString& text) {
  return text.toUtf8();
}

}  // namespace ui
