#include "tests/common/Lan.h"

#include <net/if.h>

#include <cstdlib>
#include <cstring>

namespace testutil {

bool InIsolatedLan() {
  const char* flag = std::getenv("TOVRASK_LAN");
  return flag != nullptr && std::strcmp(flag, "1") == 0 && ::if_nametoindex("va") != 0 &&
         ::if_nametoindex("vb") != 0;
}

std::string BinaryPath(const std::string& relative) {
  return std::string(TOVRASK_BINARY_DIR) + "/" + relative;
}

}  // namespace testutil
