#pragma once

// Wire and resource text is bytes. On screen it shows as UTF-8 where it is valid UTF-8,
// else as GB18030 (which covers GBK), with undecodable bytes as U+FFFD. Controls keep the
// bytes they were given, so text put into a control reads back unchanged. The conversion
// never goes through the system's ANSI code page.

#include <string>
#include <string_view>

#include "core/DeviceText.h"

namespace ui {

/// Bytes to display text (UTF-16): UTF-8 when valid, else GB18030, bad bytes as U+FFFD,
/// and characters that would be obeyed rather than seen as escapes (core::DisplayText).
/// A tab shows as an escape too, except in menu entries, whose shortcut follows one
/// (Tabs::Keep).
[[nodiscard]] std::wstring DecodeText(std::string_view bytes, core::Tabs tabs = core::Tabs::Escape);

/// Display text the user typed to bytes (UTF-8).
[[nodiscard]] std::string EncodeText(std::wstring_view text);

}  // namespace ui
