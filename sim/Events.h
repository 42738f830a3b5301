#pragma once

// The JSON lines of --events, one object per line without the newline. Bytes appear as
// "hex" always and as "text" when every byte is printable ASCII (else "text" is null), so
// a line is valid UTF-8 JSON whatever the wire carried.

#include <string>
#include <string_view>

#include "sim/Simulator.h"

namespace sim {

/// A JSON string of the bytes when all are printable ASCII, else null.
[[nodiscard]] std::string TextOrNull(std::string_view bytes);

/// {"event":"ready","port":P,"bind":"A","devices":N,"pid":ID}
[[nodiscard]] std::string ReadyEvent(std::uint16_t port, const std::string& bind, int devices, long pid);

/// {"event":"received","kind":"probe|command|other","from":"A","port":P,"length":L,
///  "hex":"..","text":..} and, for a command, "serial", "serial_hex" and "applied".
[[nodiscard]] std::string ReceivedEvent(const Outcome& outcome, std::string_view datagram,
                                        const Endpoint& from);

/// {"event":"state","device":N,"serial":..,"serial_hex":"..","old":{"ip":..,"mask":..,
///  "gateway":..,"dns":..},"new":{...}}
[[nodiscard]] std::string StateEvent(const StateChange& change);

/// {"event":"reply","device":N,"serial":..,"to":"A","port":P,"length":L,"hex":..,"text":..},
/// or "event":"fault" with "fault":"short|oversize|nul|garbage" instead of device and
/// serial; a failed send adds "error":"reason".
[[nodiscard]] std::string SentEvent(const Outgoing& sent, const std::string& serial,
                                    const std::string& error);

/// {"event":"exit","reason":"signal|exit-after","status":0}
[[nodiscard]] std::string ExitEvent(const std::string& reason);

}  // namespace sim
