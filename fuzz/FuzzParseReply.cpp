// Any bytes as a reply text: the parser must stay inside its bounds, and what it accepts
// must be five fields of at most 19 characters found in order in the first 127.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/DeviceProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto record = protocol::ParseReply(bytes);

  // The NUL-terminated entry point must agree with the sized one.
  const std::string copy(bytes);
  if (protocol::ParseReply(copy.c_str()) != record) {
    std::abort();
  }
  if (!record) {
    return 0;
  }
  const char* fields[] = {record->serial, record->ip, record->mask, record->gateway, record->dns};
  std::string rebuilt;
  for (const char* field : fields) {
    const std::size_t n = ::strnlen(field, protocol::kFieldSize);
    if (n > protocol::kMaxFieldLength || std::strchr(field, ':') != nullptr) {
      std::abort();
    }
    rebuilt += field;
    rebuilt += ':';
  }
  const std::string_view text = protocol::TextOf(bytes.data(), bytes.size());
  if (text.substr(0, rebuilt.size()) != rebuilt || rebuilt.size() > protocol::kMaxParsedLength) {
    std::abort();
  }
  return 0;
}
