#pragma once

// Wire and resource text is bytes. On screen it shows as core::DisplayText shows it: UTF-8
// where it is valid, GB18030 (which covers GBK) where that reads, U+FFFD for undecodable
// bytes, and control and invisible formatting characters as visible escapes ("\u202E").
// Controls keep the bytes they were given, so text put into a control reads back unchanged.

#include <QByteArray>
#include <QString>

#include "core/DeviceText.h"

namespace ui {

/// Bytes to display text, by core::DisplayText. A tab shows as an escape like any other
/// control character, except in menu entries, whose shortcut follows one (Tabs::Keep).
[[nodiscard]] QString DecodeText(const QByteArray& bytes, core::Tabs tabs = core::Tabs::Escape);

/// Display text the user typed to bytes (UTF-8).
[[nodiscard]] QByteArray EncodeText(const QString& text);

}  // namespace ui
