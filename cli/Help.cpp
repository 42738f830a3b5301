/*
 * Keeps the usage texts as constant strings and prints one of them on stdout, followed by the
 * shared exit status list. A caller picks the text, and PrintHelp appends the list, so a command
 * text mentions exit codes just where it adds to that list. The texts state defaults and limits
 * that other code applies, such as base port 9876 or the table, json and csv formats, so a change
 * there needs the same change here.
 */
#include "cli/Help.h"

#include <cstdio>

namespace cli {

// PrintHelp writes this right after the chosen text, and it starts without an empty line. The
// command texts from kScanHelp on therefore end with one. The codes are a contract with scripts:
// the option parsers, for example, report a bad value as kExitUsage, which is listed here as 2.
const char* const kExitCodesHelp =
    "Exit status:\n"
    "  0  success: devices answered, the command was sent, or --verify says Confirmed\n"
    "  1  no device answered (the device named by set or a plan row included)\n"
    "  2  usage error: unknown option, bad value or address, invalid plan row\n"
    "  3  socket error: no free port from the base, a send or another socket call failed\n"
    "  4  Mismatch: with --verify, the device reports other settings than were sent\n"
    "  5  Timeout: with --verify, the device did not answer before --wait ran out\n"
    "     (or before an interrupt)\n";

// Adjacent literals are joined into one string, so each output line carries its own \n; leaving
// one out would run two lines together. A new command needs a line in this list as well as its own
// text.
const char* const kMainHelp =
    "usage: tovrask-cli COMMAND [OPTIONS]\n"
    "\n"
    "Finds devices on the LAN by a broadcast probe and gives them IP settings.\n"
    "\n"
    "Commands:\n"
    "  scan     broadcast the probe and print the devices that answer\n"
    "  listen   print replies that arrive without a probe\n"
    "  set      send a set-address command to one device\n"
    "  apply    send set-address commands from a CSV plan\n"
    "  doctor   look for reasons why no device answers\n"
    "\n"
    "'tovrask-cli COMMAND --help' describes each command.\n";

// BASE to BASE+10 are eleven ports: the default covers 9876 to 9886. ParseBasePort accepts at most
// 65525 so that the last of them still exists. The format defaults are those of ParseFormat, and
// the fields are named in the order of the CSV header. The backslash before u202E is doubled so
// that the escape is printed as text instead of becoming the character itself.
const char* const kScanHelp =
    "usage: tovrask-cli scan [--wait SECONDS] [--format table|json|csv] [--csv-formulas]\n"
    "                        [--port BASE] [--interface NAME ... | --default-route]\n"
    "\n"
    "Broadcasts \"hello gateway all\" to 255.255.255.255:8181 from the first free port of\n"
    "BASE to BASE+10 and prints every device that answers within the wait.\n"
    "\n"
    "  --wait SECONDS     how long to collect replies (default 2)\n"
    "  --format FORMAT    table (default on a terminal), json (default otherwise) or\n"
    "                     csv; each reply is printed as it arrives\n"
    "  --csv-formulas     leave CSV cells starting with = + - @ (or a tab or CR) as they\n"
    "                     are; by default they get a leading ' so that a spreadsheet\n"
    "                     does not run them as formulas\n"
    "  --port BASE        first local port to try (default 9876)\n"
    "  --interface NAME   send the probe out of this interface only; may be repeated\n"
    "  --default-route    send the probe once, as the routing table says\n"
    "\n"
    "By default the probe leaves through every interface that is up, can broadcast and\n"
    "has an IPv4 address (not loopback, not a point-to-point link such as a VPN), one\n"
    "datagram per subnet (--all-interfaces says so explicitly). It fails only when it\n"
    "could leave through none; an interface that refused is a warning.\n"
    "Fields: serial, serial_hex (json: only for a serial that is not ASCII), ip, mask,\n"
    "gateway, dns, received (ISO 8601), source_address, source_port, interface (the one\n"
    "the reply came in on), extra (the reply's fields after the fifth, in order: json an\n"
    "array, csv and the table joined by ':').\n"
    "The table shows control and invisible characters of device text as escapes\n"
    "such as \\u202E.\n"
    "\n";

// Nothing is sent here, so the options that choose a way out, --default-route and
// --all-interfaces, are not offered. --interface has another meaning than in scan: it filters
// replies by the interface they came in on, and ParseListenInterfaces checks the names. Without
// --wait there is no time limit, where scan has 2 seconds.
const char* const kListenHelp =
    "usage: tovrask-cli listen [--wait SECONDS] [--format table|json|csv] [--csv-formulas]\n"
    "                          [--port BASE] [--interface NAME ...]\n"
    "\n"
    "Opens the first free port from BASE and prints the replies that arrive, without\n"
    "sending a probe, until interrupted (Ctrl-C) or until --wait runs out.\n"
    "\n"
    "  --wait SECONDS     stop after this long (default: until interrupted)\n"
    "  --format FORMAT    table, json or csv, as for scan\n"
    "  --csv-formulas     CSV cells as they are, as for scan\n"
    "  --port BASE        first local port to try (default 9876)\n"
    "  --interface NAME   show only the replies that came in on this interface; may be\n"
    "                     repeated\n"
    "\n";

// The colons in SERIAL:IP:MASK:GATEWAY:DNS separate the fields, which is why SerialProblem refuses
// a serial that holds one. --serial-hex takes the form that scan prints as serial_hex for a serial
// that is not ASCII. The default wait is 5 seconds here and 2 for scan; ParseWait gets such a
// default from its caller, so the number is written both there and here.
const char* const kSetHelp =
    "usage: tovrask-cli set SERIAL | --serial-hex HEX\n"
    "                       [--ip A] [--mask M] [--gateway G] [--dns D]\n"
    "                       [--verify] [--dry-run] [--wait SECONDS] [--port BASE]\n"
    "                       [--interface NAME ... | --default-route]\n"
    "\n"
    "Broadcasts the set-address command SERIAL:IP:MASK:GATEWAY:DNS to 255.255.255.255:8181.\n"
    "Addresses are strict dotted decimal. A setting left out is taken from the device's\n"
    "current reply (a scan runs first; the device must answer). When the replies for the\n"
    "serial disagree on such a setting, nothing is sent (exit 2): give it explicitly.\n"
    "A non-contiguous mask, a gateway outside the subnet, or the network or broadcast\n"
    "address as IP give a warning.\n"
    "\n"
    "  --serial-hex HEX   the serial number as hex bytes (as scan --format json shows it)\n"
    "  --verify           probe until the device reports the new settings: prints\n"
    "                     Confirmed, Mismatch (field by field) or Timeout\n"
    "  --dry-run          print the command bytes (text, then hex) and send no command;\n"
    "                     a probe is still sent if settings must be taken from the device\n"
    "  --wait SECONDS     how long to wait for the device's reply, for the current\n"
    "                     settings and for --verify (default 5)\n"
    "  --port BASE        first local port to try (default 9876)\n"
    "  --interface NAME   send out of this interface only; may be repeated\n"
    "  --default-route    send once, as the routing table says; by default probes and\n"
    "                     the command leave through every interface, as for scan\n"
    "\n";

const char* const kApplyHelp =
    "usage: tovrask-cli apply PLAN.csv [--verify] [--wait SECONDS] [--port BASE]\n"
    "                         [--interface NAME ... | --default-route]\n"
    "\n"
    "Sends one set-address command per row of PLAN.csv, in order. Columns: serial, ip,\n"
    "mask, gateway, dns; an empty cell keeps the device's current value. A first row\n"
    "starting with \"serial\" is a header; \"serial_hex\" there means the first column is\n"
    "hex. Blank lines and lines starting with # are skipped. The file is strict RFC 4180\n"
    "CSV: quotes only around a whole cell, doubled inside it; CRLF, LF or CR line ends; a\n"
    "byte order mark is dropped. Every row is checked before anything is sent: one\n"
    "invalid row (a duplicate serial too) and nothing is sent; at most 20 are named.\n"
    "A result line per row follows.\n"
    "\n"
    "  --verify           verify each row as set --verify does\n"
    "  --wait SECONDS     how long to wait for replies (default 5)\n"
    "  --port BASE        first local port to try (default 9876)\n"
    "  --interface NAME   send out of this interface only; may be repeated\n"
    "  --default-route    send once, as the routing table says; by default probes and\n"
    "                     the command leave through every interface, as for scan\n"
    "\n"
    "When rows fail, the exit status is that of the first failing row.\n"
    "\n";

// The closing paragraph is needed because doctor departs from the shared list printed below it:
// there a missing free port is status 3, while here it is a finding of the report and gives 0. The
// ports named are the same eleven that --port stands for in the other commands.
const char* const kDoctorHelp =
    "usage: tovrask-cli doctor [--wait SECONDS] [--port BASE]\n"
    "\n"
    "Looks for the usual reasons why no device answers and prints what it finds:\n"
    "  - the IPv4 interfaces with their addresses and broadcast addresses\n"
    "  - whether 255.255.255.255 has a route, and out of which interface\n"
    "  - whether the reply ports BASE to BASE+10 are free, or which process holds them\n"
    "  - the receive buffer granted for 8 MiB asked (net.core.rmem_max caps it)\n"
    "  - firewall rules that drop or reject UDP to those ports (nftables, iptables;\n"
    "    read only, and only readable with enough privileges)\n"
    "  - a probe out of every segment, as scan sends it, with the replies counted per\n"
    "    interface, and the datagrams that came back but are no reply, with the reason\n"
    "\n"
    "  --wait SECONDS     how long to collect replies to the probe (default 2)\n"
    "  --port BASE        first reply port (default 9876)\n"
    "\n"
    "Exit status 0 when a device answered the probe or no reply port was free (a finding\n"
    "of the report), 1 when no device answered.\n"
    "\n";

// The text must be a valid string, since fputs does not accept null. fputs also takes a percent
// sign as it is, where printf would read it as a format, and it adds no line end, so the texts
// bring their own. A failed write is ignored.
void PrintHelp(const char* text) {
  (void)std::fputs(text, stdout);
  (void)std::fputs(kExitCodesHelp, stdout);
}

}  // namespace cli
