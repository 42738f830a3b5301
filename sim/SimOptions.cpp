/*
 * Turns command-line arguments into a SimConfig. ParseOptions builds a table from option name to
 * setter, derives from that table the rules core::ParseArgs works by, then runs the matching
 * setter on each value that came back. A setter either stores its value and returns nothing, or
 * returns the text of the error. The first bad value ends the parse, so the caller gets a message
 * and no half-filled config. Checks that need several options at once, such as the length of a
 * finished serial number, are left to BuildDevices.
 */
#include "sim/SimOptions.h"

#include <functional>
#include <map>

#include "core/Args.h"
#include "core/Hex.h"
#include "protocol/AddressText.h"

namespace sim {

namespace {

// BuildDevices compares each serial with all earlier ones, so this limit also bounds that work:
// 10000 devices take about 50 million comparisons.
constexpr int kMaxDevices = 10000;
// Ten minutes. It bounds the delay and the jitter separately, so one reply can wait up to 1200000
// ms, which still fits an int.
constexpr int kMaxDelayMs = 600000;

}  // namespace

// The --also-send setter matches its value against these names, so changing one changes what the
// command line accepts. The help text and the setter's error message spell them out again and have
// to follow.
const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::Short:
      return "short";
    case Fault::Oversize:
      return "oversize";
    case Fault::Nul:
      return "nul";
    case Fault::Garbage:
      return "garbage";
  }
  // Reached only by a value that is none of the enumerators, such as a cast integer.
  return "?";
}

core::Result<SimConfig> ParseOptions(const std::vector<std::string>& args) {
  SimConfig config;
  // Each option with a value: how to take it, or the reason it is bad.
  using Setter = std::function<std::optional<std::string>(const std::string&)>;
  // Makes a setter for an integer option. The field is held by reference and its type picks the
  // type parsed, so --port is read as a std::uint16_t. The limits are inclusive and copied into
  // the setter; `what` is kept as a bare pointer, so it has to be a string literal or live as
  // long.
  const auto number = [](auto& field, auto low, auto high, const char* what) {
    return [&field, low, high, what](const std::string& value) -> std::optional<std::string> {
      const auto parsed = core::ParseInteger<std::remove_reference_t<decltype(field)>>(value, low, high);
      if (!parsed) {
        // For example, --devices 0 gives "--devices must be a whole number from 1 to 10000, not
        // '0'".
        return std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
               std::to_string(high) + ", not '" + value + "'";
      }
      field = *parsed;
      return std::nullopt;
    };
  };
  const auto address = [](std::string& field, const char* what) {
    return [&field, what](const std::string& value) -> std::optional<std::string> {
      // The parsed number is used only as a check. The text itself is stored, because replies
      // carry these addresses as text.
      if (!protocol::ParseAddress(value)) {
        return std::string(what) + " must be a dotted decimal IPv4 address, not '" + value + "'";
      }
      field = value;
      return std::nullopt;
    };
  };
  // One of a few named values.
  const auto choice = [](auto& field,
                         std::vector<std::pair<std::string, std::remove_reference_t<decltype(field)>>> names,
                         const char* what) {
    // The setter outlives this call, so it takes the list of names over instead of referring to
    // the parameter.
    return [&field, names = std::move(names), what](const std::string& value) -> std::optional<std::string> {
      for (const auto& [name, choice] : names) {
        if (value == name) {
          field = choice;
          return std::nullopt;
        }
      }
      // Here `what` is the start of the whole sentence, not just the option name as in the two
      // helpers above: "--apply takes full or partial, not 'half'".
      return std::string(what) + ", not '" + value + "'";
    };
  };
  // Starts as the default, so the copy back at the end changes nothing when --bind is absent.
  std::string bind = config.bind;
  // The setters refer to `config` and `bind`, so the table must not outlive this function. Its
  // keys also back the option names handed to ParseArgs.
  const std::map<std::string, Setter> withValue = {
      {"--devices", number(config.devices, 1, kMaxDevices, "--devices")},
      {"--serial-prefix",
       [&](const std::string& value) -> std::optional<std::string> {
         config.serialPrefix = value;
         return std::nullopt;
       }},
      {"--serial-start", number(config.serialStart, 0u, 999999999u, "--serial-start")},
      {"--serial-width", number(config.serialWidth, 1, 19, "--serial-width")},
      {"--serial-hex",
       [&](const std::string& value) -> std::optional<std::string> {
         // The value c9e8b1b8 becomes four raw bytes. An empty result is refused separately, since
         // it would give device 1 an empty serial.
         const auto bytes = core::BytesFromHex(value);
         if (!bytes || bytes->empty()) {
           return "--serial-hex must be an even number of hex digits, not '" + value + "'";
         }
         // Replaces the serial of device 1 only; device 2 still gets the prefix and serialStart +
         // 1.
         config.firstSerial = *bytes;
         return std::nullopt;
       }},
      {"--first-ip",
       [&](const std::string& value) -> std::optional<std::string> {
         const auto parsed = protocol::ParseAddress(value);
         if (!parsed) {
           return "--first-ip must be a dotted decimal IPv4 address, not '" + value + "'";
         }
         // Kept as a number, unlike the other addresses, because BuildDevices adds the device
         // index to it.
         config.firstIp = *parsed;
         return std::nullopt;
       }},
      {"--mask", address(config.mask, "--mask")},
      {"--gateway", address(config.gateway, "--gateway")},
      {"--dns", address(config.dns, "--dns")},
      {"--model",
       [&](const std::string& value) -> std::optional<std::string> {
         // Any text is taken here; the limit on the reply length in BuildDevices is what bounds
         // it.
         config.model = value;
         return std::nullopt;
       }},
      {"--delay-ms", number(config.delayMs, 0, kMaxDelayMs, "--delay-ms")},
      {"--jitter-ms", number(config.jitterMs, 0, kMaxDelayMs, "--jitter-ms")},
      {"--seed",
       [&](const std::string& value) -> std::optional<std::string> {
         const auto parsed = core::ParseInteger<std::uint32_t>(value, 0u, 0xFFFFFFFFu);
         if (!parsed) {
           return "--seed must be a whole number from 0 to 4294967295, not '" + value + "'";
         }
         config.seed = *parsed;
         // Tells --seed 0 apart from no seed at all, since the field is 0 in both cases.
         config.seedGiven = true;
         return std::nullopt;
       }},
      {"--also-send",
       [&](const std::string& value) -> std::optional<std::string> {
         // A new fault has to be added to this list as well as to FaultName before the option can
         // select it.
         for (const Fault fault : {Fault::Short, Fault::Oversize, Fault::Nul, Fault::Garbage}) {
           if (value == FaultName(fault)) {
             // Repeats add up here instead of replacing each other: giving short twice sends two
             // short datagrams per probe.
             config.faults.push_back(fault);
             return std::nullopt;
           }
         }
         return "--also-send takes short, oversize, nul or garbage, not '" + value + "'";
       }},
      {"--apply", choice(config.apply, {{"full", ApplyMode::Full}, {"partial", ApplyMode::Partial}},
                         "--apply takes full or partial")},
      {"--reply-to", choice(config.replyTo, {{"source", ReplyTo::Source}, {"broadcast", ReplyTo::Broadcast}},
                            "--reply-to takes source or broadcast")},
      {"--exit-after",
       [&](const std::string& value) -> std::optional<std::string> {
         const auto seconds = core::ParseDecimal(value, 0, 86400);
         if (!seconds) {
           return "--exit-after must be a number of seconds from 0 to 86400, not '" + value + "'";
         }
         // A value of 0 is stored too and ends the run on the first pass of the main loop; an
         // unset optional means no time limit.
         config.exitAfterSeconds = *seconds;
         return std::nullopt;
       }},
      {"--port", number(config.port, std::uint16_t{1}, std::uint16_t{65535}, "--port")},
      {"--bind", address(bind, "--bind")},
  };

  // Every option may be given again; the last value counts, as each one is checked.
  std::vector<core::OptionRule> known = {{"--events", false}};
  // Taking the rules from the table means that an option added there is known to the parser
  // without a second list.
  for (const auto& [name, setter] : withValue) {
    // The pointer refers to the key inside the map. The loop therefore binds by reference; a
    // copied name would be gone after each turn.
    known.push_back({name.c_str(), true, true});
  }
  TOVRASK_TRY_ASSIGN(const core::Args parsed, core::ParseArgs(args, known));
  // No option takes a bare word, so the first one found is reported. This comes before the help
  // test, so a stray word wins over --help.
  if (!parsed.positional.empty()) {
    return core::Error{"unknown option '" + parsed.positional.front() + "'"};
  }
  // Returns before any setter runs, so a bad value next to --help goes unreported and the other
  // fields keep their defaults.
  if (parsed.help) {
    config.help = true;
    return config;
  }
  config.events = parsed.Has("--events");
  for (const auto& [name, values] : parsed.values) {
    const auto setter = withValue.find(name);
    // A name without a setter, as --events would be, is handled elsewhere and skipped here.
    if (setter == withValue.end()) {
      continue;
    }
    // Values run in the order held, so --port 9000 --port 9001 leaves 9001, while a bad first
    // value fails even if a good one follows.
    for (const std::string& value : values) {
      if (auto error = setter->second(value)) {
        return core::Error{*error};
      }
    }
  }
  config.bind = bind;
  return config;
}

// The defaults and limits in this text are typed by hand. A change to an initialiser in SimConfig,
// to kMaxDevices or to an exit status in main.cpp has to be repeated here.
std::string HelpText() {
  return R"(usage: tovrask-sim [OPTIONS]

Simulates devices on one UDP socket (port 8181 by default). Every device answers each
probe "hello gateway all" with one reply "serial:ip:mask:gateway:dns:MAC:MODEL:" and obeys
a set-address command "serial:ip:mask:gateway:dns" naming its serial number.

On a development machine run it only inside the isolated LAN, tests/lan/run
(for example: tests/lan/run build/sim/tovrask-sim --devices 3 --events); it replies to
whoever probes it and so must never face a real network there. On a real bench network it
is a legitimate stand-in for devices.

Devices:
  --devices N          number of devices (default 8, at most 10000)
  --serial-prefix TEXT serial numbers TEXT followed by a number (default SN)
  --serial-start N     number of device 1 (default 1)
  --serial-width N     digits of the number, zero-padded (default 4): SN0001, SN0002, ...
  --serial-hex HEX     device 1's serial as raw bytes, e.g. c9e8b1b8 for GBK text
  --first-ip ADDRESS   IP of device 1, counting up (default 10.77.0.101)
  --mask ADDRESS       subnet mask of every device (default 255.255.255.0)
  --gateway ADDRESS    default gateway (default 10.77.0.1)
  --dns ADDRESS        DNS server (default 10.77.0.1)
  --model TEXT         model text after the MAC in replies (default TVK-SIM)
  A field over 19 characters or a colon in a serial is refused at start-up.

Behaviour:
  --reply-to source|broadcast
                       send replies to the probe's source (default), or to
                       255.255.255.255 at the probe's source port
  --delay-ms N         each device waits N ms before replying (default 0)
  --jitter-ms N        and a random 0 to N ms more; with 0, replies keep device order
  --apply full|partial a command sets all four addresses (default), or only the IP
  --also-send FAULT    after the replies to a probe also send (repeatable):
                         short     a reply-looking text of 60 characters
                         oversize  a reply-looking datagram of 300 bytes
                         nul       a reply-looking datagram with a NUL at byte 55
                         garbage   32 to 256 random bytes without ':'
  --seed N             seed for jitter and garbage (default: random)

Running:
  --port P             UDP port (default 8181)
  --bind ADDRESS       local address (default 0.0.0.0, all interfaces)
  --events             one JSON line per datagram received, state change and datagram
                       sent, on stdout; the first is {"event":"ready","port":P,...}
  --exit-after SECONDS exit with status 0 after that time
  --help               this text

A probe is exactly the 17 bytes "hello gateway all"; the same with one trailing NUL is
taken too. Anything else that is not a well-formed command for a known serial is ignored.
Exit status: 0 on SIGINT, SIGTERM or --exit-after; 2 for bad options or devices; 3 when the
port cannot be bound.
)";
}

}  // namespace sim
