#include "net/Interfaces.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <cstring>

namespace net {

std::vector<InterfaceAddress> ListInterfaceAddresses() {
  std::vector<InterfaceAddress> found;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    return found;
  }
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
      continue;
    }
    InterfaceAddress a;
    a.name = entry->ifa_name;
    a.index = ::if_nametoindex(entry->ifa_name);
    a.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    if (entry->ifa_netmask != nullptr) {
      a.netmask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr;
    }
    a.canBroadcast = (entry->ifa_flags & IFF_BROADCAST) != 0;
    if (a.canBroadcast && entry->ifa_broadaddr != nullptr) {
      // Without a broadcast address of its own the C library reports the interface's
      // address here; that is no broadcast address.
      const in_addr b = reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr;
      if (b.s_addr != 0 && b.s_addr != a.address.s_addr) {
        a.broadcast = b;
      }
    }
    a.up = (entry->ifa_flags & IFF_UP) != 0;
    a.running = (entry->ifa_flags & IFF_RUNNING) != 0;
    a.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    found.push_back(std::move(a));
  }
  ::freeifaddrs(list);
  return found;
}

std::vector<InterfaceAddress> BroadcastInterfaces() {
  std::vector<InterfaceAddress> chosen;
  for (InterfaceAddress& a : ListInterfaceAddresses()) {
    if (!a.up || a.loopback || !a.canBroadcast || a.index == 0) {
      continue;
    }
    bool seen = false;
    for (const InterfaceAddress& c : chosen) {
      seen = seen || c.index == a.index;
    }
    if (!seen) {
      chosen.push_back(std::move(a));
    }
  }
  return chosen;
}

std::string InterfaceName(unsigned index) {
  char name[IF_NAMESIZE + 1] = {};
  if (index == 0 || ::if_indextoname(index, name) == nullptr) {
    return {};
  }
  return name;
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
  cmsg->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  // The index picks the outgoing interface for the limited broadcast, which the routing
  // table alone would send out of the default route's interface only.
  in_pktinfo info{};
  info.ipi_ifindex = static_cast<int>(index);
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
    result.received.status = ReceiveStatus::TooLong;
    result.received.length = static_cast<std::size_t>(n);
  } else {
    result.received.status = ReceiveStatus::Datagram;
    result.received.length = static_cast<std::size_t>(n);
  }
  return result;
}

}  // namespace net
