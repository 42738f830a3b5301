// The Windows pieces of net/Interfaces: interface names from the IP helper API, IP_PKTINFO
// through WSASendMsg and WSARecvMsg.

#include "net/Interfaces.h"

#include <iphlpapi.h>
#include <mswsock.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/winsock/win32/Adapters.h"

namespace net {
namespace {

// The IPv4 limit: 65535 less the IP and UDP headers.
constexpr std::size_t kLargestDatagram = 65507;

LPFN_WSARECVMSG RecvMsgOf(SOCKET socket) {
  // WSARecvMsg is an extension function: its address comes from the provider.
  LPFN_WSARECVMSG function = nullptr;
  GUID id = WSAID_WSARECVMSG;
  DWORD bytes = 0;
  if (::WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &function, sizeof function,
                 &bytes, nullptr, nullptr) != 0) {
    return nullptr;
  }
  return function;
}

}  // namespace

std::string InterfaceName(unsigned index) {
  if (index == 0) {
    return {};
  }
  NET_LUID luid{};
  wchar_t alias[NDIS_IF_MAX_STRING_SIZE + 1] = {};
  if (::ConvertInterfaceIndexToLuid(index, &luid) != NO_ERROR ||
      ::ConvertInterfaceLuidToAlias(&luid, alias, NDIS_IF_MAX_STRING_SIZE + 1) != NO_ERROR) {
    return {};
  }
  return winsock::win32::Utf8FromWide(alias);
}

unsigned InterfaceIndex(const std::string& name) {
  if (name.empty()) {
    return 0;
  }
  // Interface names are the adapters' friendly names (aliases), UTF-8 here.
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                         static_cast<int>(name.size()), nullptr, 0);
  if (size <= 0) {
    return 0;
  }
  std::wstring alias(static_cast<std::size_t>(size), L'\0');
  (void)::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), alias.data(), size);
  NET_LUID luid{};
  NET_IFINDEX index = 0;
  if (::ConvertInterfaceAliasToLuid(alias.c_str(), &luid) != NO_ERROR ||
      ::ConvertInterfaceLuidToIndex(&luid, &index) != NO_ERROR) {
    return 0;
  }
  return index;
}

bool EnablePacketInfo(SOCKET socket) {
  const DWORD on = 1;
  return ::setsockopt(socket, IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*>(&on), sizeof on) == 0;
}

bool SendToBroadcastVia(SOCKET socket, const void* data, std::size_t length, unsigned index, in_addr source,
                        std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ::inet_addr(protocol::kBroadcastAddress);
  to.sin_port = htons(port);

  WSABUF buffer{static_cast<ULONG>(length), static_cast<CHAR*>(const_cast<void*>(data))};
  alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
  WSAMSG msg{};
  msg.name = reinterpret_cast<sockaddr*>(&to);
  msg.namelen = sizeof to;
  msg.lpBuffers = &buffer;
  msg.dwBufferCount = 1;
  msg.Control.buf = control;
  msg.Control.len = sizeof control;
  WSACMSGHDR* cmsg = WSA_CMSG_FIRSTHDR(&msg);
  cmsg->cmsg_level = IPPROTO_IP;
  cmsg->cmsg_type = IP_PKTINFO;
  cmsg->cmsg_len = WSA_CMSG_LEN(sizeof(IN_PKTINFO));
  // The index picks the outgoing interface for the limited broadcast, which the routing
  // table alone would send out of the best route's interface only.
  IN_PKTINFO info{};
  info.ipi_ifindex = index;
  info.ipi_addr = source;
  std::memcpy(WSA_CMSG_DATA(cmsg), &info, sizeof info);

  // Windows may take the outgoing interface of a limited broadcast from the routing table
  // whatever the control data says; IP_UNICAST_IF names it for the socket, for this send.
  const DWORD interfaceOrder = htonl(index);
  const bool pinned =
      ::setsockopt(socket, IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&interfaceOrder),
                   sizeof interfaceOrder) == 0;
  DWORD sent = 0;
  const bool ok = ::WSASendMsg(socket, &msg, 0, &sent, nullptr, nullptr) == 0;
  const int error = ::WSAGetLastError();
  if (pinned) {
    const DWORD any = 0;
    (void)::setsockopt(socket, IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&any), sizeof any);
  }
  ::WSASetLastError(error);
  return ok && sent == length;
}

ReceivedOn ReceiveDatagramOn(SOCKET socket, char* buffer, std::size_t capacity) {
  ReceivedOn result;
  const LPFN_WSARECVMSG recvMsg = RecvMsgOf(socket);
  if (recvMsg == nullptr) {
    result.received.status = ReceiveStatus::Error;
    return result;
  }
  // No MSG_TRUNC here either: room for the largest datagram keeps its real length.
  thread_local std::vector<char> whole(kLargestDatagram);
  char* into = capacity >= whole.size() ? buffer : whole.data();
  const std::size_t room = capacity >= whole.size() ? capacity : whole.size();

  WSABUF data{static_cast<ULONG>(room), into};
  alignas(WSACMSGHDR) char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO)) + 64] = {};
  WSAMSG msg{};
  msg.name = reinterpret_cast<sockaddr*>(&result.received.from);
  msg.namelen = sizeof result.received.from;
  msg.lpBuffers = &data;
  msg.dwBufferCount = 1;
  msg.Control.buf = control;
  msg.Control.len = sizeof control;
  DWORD n = 0;
  if (recvMsg(socket, &msg, &n, nullptr, nullptr) != 0) {
    result.received.status = ReceiveStatus::Error;
    if (::WSAGetLastError() == WSAEMSGSIZE) {
      result.received.status = ReceiveStatus::TooLong;
      result.received.length = room + 1;
    }
    return result;
  }
  for (WSACMSGHDR* cmsg = WSA_CMSG_FIRSTHDR(&msg); cmsg != nullptr; cmsg = WSA_CMSG_NXTHDR(&msg, cmsg)) {
    if (cmsg->cmsg_level == IPPROTO_IP && cmsg->cmsg_type == IP_PKTINFO) {
      IN_PKTINFO info{};
      std::memcpy(&info, WSA_CMSG_DATA(cmsg), sizeof info);
      result.index = info.ipi_ifindex;
    }
  }
  if (n == 0) {
    result.received.status = ReceiveStatus::Empty;
  } else if (n > capacity || (msg.dwFlags & MSG_TRUNC) != 0) {
    result.received.status = ReceiveStatus::TooLong;
    result.received.length = n;
  } else {
    if (into != buffer) {
      std::memcpy(buffer, into, n);
    }
    result.received.status = ReceiveStatus::Datagram;
    result.received.length = n;
  }
  return result;
}

}  // namespace net
