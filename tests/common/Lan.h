#pragma once

// Whether a test runs inside the isolated LAN, and where the built programs are.

#include <gtest/gtest.h>

#include <string>

namespace testutil {

/// True when the process runs inside tests/lan/run (the runner sets TOVRASK_LAN=1 and
/// the namespace has the veth pair). Tests that open sockets skip otherwise, so nothing
/// is ever sent onto a real network.
[[nodiscard]] bool InIsolatedLan();

/// Put at the top of every test that opens a socket.
#define TOVRASK_REQUIRE_LAN()                                               \
  do {                                                                      \
    if (!::testutil::InIsolatedLan()) {                                     \
      GTEST_SKIP() << "needs the isolated LAN: run it under tests/lan/run"; \
    }                                                                       \
  } while (0)

/// Path of a built program (TOVRASK_BINARY_DIR/<relative>).
[[nodiscard]] std::string BinaryPath(const std::string& relative);

}  // namespace testutil
