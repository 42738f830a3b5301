/*
 * Lists the IPv4 unicast addresses of the Windows adapters through GetAdaptersAddresses, one
 * record per address, with the name, index and state of its adapter repeated in each. The system
 * fills one buffer with linked structures; the loops follow their pointers and copy the values
 * out, so the records outlive the buffer. A failed query gives an empty list.
 */
#include "platform/winsock/win32/Adapters.h"

#include <iphlpapi.h>
#include <windows.h>

#include <cwchar>

namespace winsock::win32 {

std::string Utf8FromWide(const wchar_t* text) {
  if (text == nullptr || *text == L'\0') {
    return {};
  }
  const int length = static_cast<int>(std::wcslen(text));
  // The length leaves out the terminator, so the size does too and the string gets no trailing
  // zero byte. A single U+00E9 measures 2 bytes here.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    (void)::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  }
  return out;
}

std::vector<AdapterAddress> ListAdapterAddresses() {
  std::vector<AdapterAddress> found;
  const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
  // The list's size is not known before; the first call says how much it needs, and an
  // adapter may appear between two calls, so try a few times.
  std::vector<unsigned char> buffer(16 * 1024);
  ULONG size = static_cast<ULONG>(buffer.size());
  // Starts as an overflow so that the loop makes its first call.
  ULONG result = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
    result = ::GetAdaptersAddresses(AF_INET, flags, nullptr,
                                    reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    if (result == ERROR_BUFFER_OVERFLOW) {
      // The call has put the needed size into the variable, so buffer and size agree again for the
      // next attempt.
      buffer.resize(size);
    }
  }
  // Also taken when the fourth attempt still overflows.
  if (result != NO_ERROR) {
    return found;
  }
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
       adapter = adapter->Next) {
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
      const SOCKADDR* sa = unicast->Address.lpSockaddr;
      if (sa == nullptr || sa->sa_family != AF_INET) {
        continue;
      }
      AdapterAddress a;
      a.name = Utf8FromWide(adapter->FriendlyName);
      a.index = adapter->IfIndex;
      a.address = reinterpret_cast<const sockaddr_in*>(sa)->sin_addr;
      a.prefixLength = unicast->OnLinkPrefixLength;
      a.up = adapter->OperStatus == IfOperStatusUp;
      a.loopback = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
      a.pointToPoint = adapter->IfType == IF_TYPE_TUNNEL || adapter->IfType == IF_TYPE_PPP;
      a.canBroadcast = !a.loopback && !a.pointToPoint;
      found.push_back(std::move(a));
    }
  }
  return found;
}

}  // namespace winsock::win32
