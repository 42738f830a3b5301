#pragma once

// Wire and resource text is bytes. On screen it shows as UTF-8 where it is valid UTF-8,
// else as GB18030 (which covers GBK), with undecodable bytes as U+FFFD. Controls keep the
// bytes they were given, so text put into a control reads back unchanged.

#include <QByteArray>
#include <QString>

namespace ui {

/// Bytes to display text: UTF-8 when valid, else GB18030, bad bytes as U+FFFD.
[[nodiscard]] QString DecodeText(const QByteArray& bytes);

/// Display text the user typed to bytes (UTF-8).
[[nodiscard]] QByteArray EncodeText(const QString& text);

}  // namespace ui
