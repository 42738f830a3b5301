#pragma once

// What tovrask-cli needs from the system, one home per system (cli/posix, cli/win32):
// whether the output is a terminal, interrupts, waiting for a datagram, socket error
// texts, local time, and the doctor's look at port holders, the receive buffer and the
// firewall.

#include <ctime>
#include <string>
#include <vector>

#include "platform/winsock/Winsock.h"

namespace cli {

/// True when standard output is a terminal (a console on Windows).
[[nodiscard]] bool StdoutIsTerminal();

/// Waits up to timeoutMs for a datagram on the socket: true when one is there. An
/// interrupt ends the wait early (false).
[[nodiscard]] bool WaitReadable(SOCKET socket, int timeoutMs);

/// The last socket call's error as text.
[[nodiscard]] std::string LastSocketErrorText();

/// The calendar time in the local time zone.
[[nodiscard]] std::tm LocalTime(std::time_t seconds);

/// The local time zone's offset from UTC at that time, as "+hhmm" or "-hhmm".
[[nodiscard]] std::string UtcOffset(std::time_t seconds);

namespace doctor {

/// "name (pid N) on ADDRESS" for every local UDP socket on the port, as far as this user
/// may see.
[[nodiscard]] std::vector<std::string> PortHolders(int port);

/// Prints the receive buffer granted for the size asked, and what caps it.
void CheckReceiveBuffer(int asked, int granted);

/// Prints the firewall rules that drop replies to ports base to base + 10, as far as they
/// can be read.
void CheckFirewall(int base);

}  // namespace doctor
}  // namespace cli
