// Any bytes a device can send, through the decoding and display of device text: the
// result is valid UTF-8 and holds no character that would be obeyed instead of seen.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/DeviceText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string decoded = core::DecodeDeviceText(bytes);
  if (!core::IsValidUtf8(decoded)) {
    std::abort();
  }
  if (core::IsValidUtf8(bytes) && decoded != bytes) {
    std::abort();  // valid UTF-8 is shown as it is
  }
  const std::string display = core::DisplayText(bytes);
  std::string_view shown = display;
  while (!shown.empty()) {
    const core::Utf8Char c = core::FirstUtf8Char(shown);
    if (c.length == 0 || (c.codePoint != 0 && core::IsEscapedForDisplay(c.codePoint))) {
      std::abort();
    }
    shown.remove_prefix(c.length);
  }
  return 0;
}
