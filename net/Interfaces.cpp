/*
 * Sends one broadcast per subnet and receives datagrams together with the interface they arrived
 * on. A send works in stages: the host's addresses are listed, reduced to one entry per usable
 * interface, grouped by overlapping subnet, and each group is tried until one of its interfaces
 * takes the datagram. The result of every try goes into a report that the caller reads afterwards.
 * No state is kept here between calls, so each send sees the interfaces as they are then.
 * Selection, grouping and retrying are plain logic shared by all systems, while the functions
 * built on IP_PKTINFO are compiled only outside Windows.
 */
#include "net/Interfaces.h"

#if !defined(_WIN32)
#include <net/if.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace net {

std::vector<InterfaceAddress> BroadcastCapable(const std::vector<InterfaceAddress>& all) {
  std::vector<InterfaceAddress> chosen;
  for (const InterfaceAddress& a : all) {
    if (!a.up || a.loopback || a.pointToPoint || !a.canBroadcast || a.index == 0) {
      continue;
    }
    // An interface with several addresses is listed several times. The first usable one stands for
    // it, so its later addresses play no part in the grouping by subnet.
    const bool seen = std::any_of(chosen.begin(), chosen.end(),
                                  [&](const InterfaceAddress& c) { return c.index == a.index; });
    if (!seen) {
      chosen.push_back(a);
    }
  }
  return chosen;
}

std::vector<InterfaceAddress> BroadcastInterfaces() {
  return BroadcastCapable(ListInterfaceAddresses());
}

namespace {

bool SubnetsOverlap(const InterfaceAddress& a, const InterfaceAddress& b) {
  // The shorter of the two masks covers both subnets when one lies inside the other.
  const std::uint32_t common = ntohl(a.netmask.s_addr) & ntohl(b.netmask.s_addr);
  return (ntohl(a.address.s_addr) & common) == (ntohl(b.address.s_addr) & common);
}

}  // namespace

std::vector<std::vector<InterfaceAddress>> GroupBySubnet(const std::vector<InterfaceAddress>& interfaces) {
  std::vector<std::vector<InterfaceAddress>> groups;
  for (const InterfaceAddress& a : interfaces) {
    const auto group =
        std::find_if(groups.begin(), groups.end(),
                     [&](const std::vector<InterfaceAddress>& g) { return SubnetsOverlap(g.front(), a); });
    if (group == groups.end()) {
      groups.push_back({a});
    } else {
      group->push_back(a);
    }
  }
  return groups;
}

bool BroadcastReport::AnySent() const {
  return std::any_of(attempts.begin(), attempts.end(), [](const SendAttempt& a) { return a.sent; });
}

BroadcastReport BroadcastOutOfEach(SOCKET socket, const void* data, std::size_t length,
                                   const std::vector<std::vector<InterfaceAddress>>& groups,
                                   std::uint16_t port) {
  BroadcastReport report;
  if (groups.empty()) {
    errno = 0;
    const bool sent = SendToBroadcast(socket, data, length, port);
    report.attempts.push_back({std::string(), sent, sent ? 0 : winsock::LastSocketError()});
    return report;
  }
  for (const std::vector<InterfaceAddress>& group : groups) {
    // An interface without carrier (a cable pulled, its address kept) takes a send and
    // drops it, so of one subnet the interfaces with carrier are tried first.
    std::vector<const InterfaceAddress*> order;
    // Two passes keep the list order within each half: a group of eth0 without carrier and eth1
    // with it is tried as eth1, eth0.
    for (const bool running : {true, false}) {
      for (const InterfaceAddress& a : group) {
        if (a.running == running) {
          order.push_back(&a);
        }
      }
    }
    for (const InterfaceAddress* a : order) {
      // A send that goes out short returns false without setting errno; clearing it first keeps an
      // older error out of the report.
      errno = 0;
      const bool sent = SendToBroadcastVia(socket, data, length, a->index, a->address, port);
      report.attempts.push_back({a->name, sent, sent ? 0 : winsock::LastSocketError()});
      // Failed tries stay in the report ahead of the one that worked, and a group in which all
      // fail does not stop the next group.
      if (sent) {
        break;
      }
    }
  }
  return report;
}

BroadcastReport BroadcastOutOfEveryInterface(SOCKET socket, const void* data, std::size_t length,
                                             std::uint16_t port) {
  return BroadcastOutOfEach(socket, data, length, GroupBySubnet(BroadcastInterfaces()), port);
}

#if !defined(_WIN32)
// Windows: net/win32/Interfaces.cpp.
std::string InterfaceName(unsigned index) {
  char name[IF_NAMESIZE + 1] = {};
  if (index == 0 || ::if_indextoname(index, name) == nullptr) {
    return {};
  }
  return name;
}

unsigned InterfaceIndex(const std::string& name) {
  return name.empty() ? 0 : ::if_nametoindex(name.c_str());
}

bool EnablePacketInfo(SOCKET socket) {
  const int on = 1;
  return ::setsockopt(socket, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0;
}

bool SendToBroadcastVia(SOCKET socket, const void* data, std::size_t length, unsigned index, in_addr source,
                        std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ::inet_addr(protocol::kBroadcastAddress);
  to.sin_port = htons(port);

  iovec iov{const_cast<void*>(data), length};
  // The buffer is accessed as a cmsghdr, which a plain char array would not be aligned for.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr msg{};
  msg.msg_name = &to;
  msg.msg_namelen = sizeof to;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
  cmsg->cmsg_level = IPPROTO_IP;
  cmsg->cmsg_type = IP_PKTINFO;
  // CMSG_LEN leaves out the trailing padding that CMSG_SPACE counted for the buffer.
  cmsg->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  // The index picks the outgoing interface for the limited broadcast, which the routing
  // table alone would send out of the default route's interface only.
  in_pktinfo info{};
  info.ipi_ifindex = static_cast<int>(index);
  // On a send, ipi_spec_dst sets the source address, despite its name.
  info.ipi_spec_dst = source;
  std::memcpy(CMSG_DATA(cmsg), &info, sizeof info);

  const ssize_t sent = ::sendmsg(socket, &msg, 0);
  return sent != SOCKET_ERROR && static_cast<std::size_t>(sent) == length;
}

ReceivedOn ReceiveDatagramOn(SOCKET socket, char* buffer, std::size_t capacity) {
  ReceivedOn result;
  iovec iov{buffer, capacity};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo)) + 64] = {};
  msghdr msg{};
  msg.msg_name = &result.received.from;
  msg.msg_namelen = sizeof result.received.from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  // MSG_TRUNC makes recvmsg return the datagram's real length, so one that did not fit is
  // recognised and dropped rather than silently kept cut.
  const ssize_t n = ::recvmsg(socket, &msg, MSG_TRUNC);
  // This must come before the control messages are read, since a failed recvmsg does not fill them
  // in.
  if (n < 0) {
    result.received.status = ReceiveStatus::Error;
    return result;
  }
  for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg != nullptr; cmsg = CMSG_NXTHDR(&msg, cmsg)) {
    if (cmsg->cmsg_level == IPPROTO_IP && cmsg->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(cmsg), sizeof info);
      result.index = static_cast<unsigned>(info.ipi_ifindex);
    }
  }
  if (n == 0) {
    result.received.status = ReceiveStatus::Empty;
  } else if (static_cast<std::size_t>(n) > capacity || (msg.msg_flags & MSG_TRUNC) != 0) {
    // With a capacity of 256, a datagram of 300 bytes gives n = 300: the length reports 300 while
    // the buffer holds only the first 256.
    result.received.status = ReceiveStatus::TooLong;
    result.received.length = static_cast<std::size_t>(n);
  } else {
    result.received.status = ReceiveStatus::Datagram;
    result.received.length = static_cast<std::size_t>(n);
  }
  return result;
}
#endif  // !_WIN32

}  // namespace net
