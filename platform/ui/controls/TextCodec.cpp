#include "platform/ui/controls/TextCodec.h"

#include <iconv.h>

#include <QStringDecoder>

namespace ui {
namespace {

bool IsValidUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  return !decoder.hasError();
}

// GB18030 through the C library's iconv; a byte sequence it cannot take becomes U+FFFD
// and decoding goes on with the next byte.
QString DecodeGb18030(const QByteArray& bytes) {
  iconv_t cd = ::iconv_open("UTF-8", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return QString::fromLatin1(bytes);
  }
  QByteArray out;
  out.reserve(bytes.size() * 3 + 4);
  char* in = const_cast<char*>(bytes.constData());
  size_t inLeft = static_cast<size_t>(bytes.size());
  char chunk[256];
  while (inLeft > 0) {
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    const size_t r = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(chunk, static_cast<qsizetype>(outPtr - chunk));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      out.append("\xEF\xBF\xBD");  // U+FFFD for the byte that could not be taken
      ++in;
      --inLeft;
      ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  ::iconv_close(cd);
  return QString::fromUtf8(out);
}

}  // namespace

QString DecodeText(const QByteArray& bytes) {
  if (IsValidUtf8(bytes)) {
    return QString::fromUtf8(bytes);
  }
  return DecodeGb18030(bytes);
}

QByteArray EncodeText(const QString& text) {
  return text.toUtf8();
}

}  // namespace ui
