// Dialog units and the dialog font: the base units a template's sizes are measured in, and
// "宋体" as the CJK Song face.

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFontMetrics>

#include <mutex>

#include "platform/ui/Internal.h"
#include "platform/ui/controls/TextCodec.h"

namespace ui::detail {
namespace {

constexpr const char* kSongFamily = "Noto Serif CJK SC";

bool IsSongName(const QString& name) {
  return name == QStringLiteral("宋体") || name.compare(QStringLiteral("SimSun"), Qt::CaseInsensitive) == 0 ||
         name.compare(QStringLiteral("NSimSun"), Qt::CaseInsensitive) == 0 ||
         name == QStringLiteral("新宋体");
}

// The dialogs ask for "宋体"; on this system its place is taken by the CJK Song face. Tell
// fontconfig (for everything that resolves fonts through it) and Qt's own font matching.
void InstallFontAliases() {
  static std::once_flag once;
  std::call_once(once, [] {
    static const char kAliases[] =
        "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
        "<alias binding=\"same\"><family>宋体</family><prefer><family>Noto Serif CJK "
        "SC</family></prefer></alias>"
        "<alias binding=\"same\"><family>新宋体</family><prefer><family>Noto Serif CJK "
        "SC</family></prefer></alias>"
        "<alias binding=\"same\"><family>SimSun</family><prefer><family>Noto Serif CJK "
        "SC</family></prefer></alias>"
        "<alias binding=\"same\"><family>NSimSun</family><prefer><family>Noto Serif CJK "
        "SC</family></prefer></alias>"
        "</fontconfig>";
    if (FcConfig* config = FcConfigGetCurrent(); config != nullptr) {
      FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases), FcFalse);
    }
    const QStringList song{QString::fromLatin1(kSongFamily), QStringLiteral("Noto Serif CJK"),
                           QStringLiteral("serif")};
    for (const char* name : {"宋体", "新宋体", "SimSun", "NSimSun"}) {
      QFont::insertSubstitutions(QString::fromUtf8(name), song);
    }
  });
}

}  // namespace

BaseUnits BaseUnitsOf(const QFont& font) {
  static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  const QFontMetrics metrics(font);
  BaseUnits units;
  // The average of the 52 letters, rounded, as the native dialog manager takes it.
  units.x = (metrics.horizontalAdvance(kLetters) / 26 + 1) / 2;
  units.y = metrics.height();
  if (units.x <= 0) {
    units.x = 1;
  }
  if (units.y <= 0) {
    units.y = 1;
  }
  return units;
}

namespace {

// a * b / c rounded to nearest, halves away from zero.
int MulDiv(int a, int b, int c) {
  const long long product = static_cast<long long>(a) * b;
  const long long half = c / 2;
  return static_cast<int>(product >= 0 ? (product + half) / c : -((-product + half) / c));
}

}  // namespace

QRect DialogUnitsToPixels(const BaseUnits& units, const QRect& du) {
  const int left = MulDiv(du.x(), units.x, 4);
  const int top = MulDiv(du.y(), units.y, 8);
  const int right = MulDiv(du.x() + du.width(), units.x, 4);
  const int bottom = MulDiv(du.y() + du.height(), units.y, 8);
  return QRect(left, top, right - left, bottom - top);
}

QFont DialogFont(const res::DialogTemplate& dialog) {
  InstallFontAliases();
  QFont font = QApplication::font();
  const QString name = ui::DecodeText(QByteArray(dialog.fontName != nullptr ? dialog.fontName : ""));
  if (!name.isEmpty()) {
    if (IsSongName(name)) {
      font.setFamilies({QString::fromLatin1(kSongFamily), name});
      font.setStyleHint(QFont::Serif);
    } else {
      font.setFamilies({name});
    }
  }
  if (dialog.pointSize > 0) {
    font.setPointSize(dialog.pointSize);
  }
  return font;
}

}  // namespace ui::detail
