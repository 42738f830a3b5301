/*
 * Decides whether a test may open sockets, needing both the runner's flag and the LAN's own
 * interfaces or address, and builds paths to the programs under test.
 */
#include "tests/common/Lan.h"

#if defined(_WIN32)
#include "platform/winsock/win32/Adapters.h"
#else
#include <net/if.h>
#endif

#include <cstdlib>
#include <cstring>

namespace testutil {

bool InIsolatedLan() {
  const char* flag = std::getenv("TOVRASK_LAN");
  if (flag == nullptr || std::strcmp(flag, "1") != 0) {
    return false;
  }
#if defined(_WIN32)
  // Under Wine the adapters are the namespace's; va holds the LAN's first address.
  for (const winsock::win32::AdapterAddress& a : winsock::win32::ListAdapterAddresses()) {
    if (a.address.s_addr == ::inet_addr("10.77.0.1")) {
      return true;
    }
  }
  return false;
#else
  // if_nametoindex returns 0 for an unknown name, so both ends of the pair must exist.
  return ::if_nametoindex("va") != 0 && ::if_nametoindex("vb") != 0;
#endif
}

std::string BinaryPath(const std::string& relative) {
  return std::string(TOVRASK_BINARY_DIR) + "/" + relative;
}

}  // namespace testutil
