// The program's one UDP socket: opened on the first free port from 9876, allowed to
// broadcast, and used both by the receiver thread and for every probe and command, so the
// devices see the bound port as the source of everything the program sends. A probe or a
// command leaves once out of every segment the computer is on, since a broadcast to
// 255.255.255.255 would otherwise leave through the default route's interface only.

#include <cstdlib>
#include <cstring>

#include "mainwnd/DeviceListDlg.h"
#include "net/Interfaces.h"
#include "net/UdpSocket.h"
#include "protocol/AddressText.h"

namespace {

constexpr int kPortAttempts = 11;
constexpr const char* kSocketMessage = "套接字创建失败,请检查收否有端口占用情况";
constexpr const char* kSendFailedMessage = "扫描失败，请重试！";

// The interfaces are taken anew for every send, so a cable plugged in while the program
// runs counts from the next Scan on. Only a send that left through no interface at all
// is the user's problem.
bool BroadcastFromSocket(SOCKET sock, const void* data, std::size_t length) {
  return net::BroadcastOutOfEveryInterface(sock, data, length).AnySent();
}

}  // namespace

CString CDeviceListDlg::LookupLocalAddress() {
  char hostName[500];
  std::memset(hostName, 0, sizeof hostName);
  if (::gethostname(hostName, sizeof hostName) != 0) {
    return CString();
  }
  const winsock::HostEntry* host = winsock::gethostbyname(hostName);
  if (host == nullptr || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr) {
    return CString();
  }
  in_addr address{};
  std::memcpy(&address, host->h_addr_list[0], sizeof address);
  return CString(protocol::FormatAddress(ntohl(address.s_addr)));
}

int CDeviceListDlg::OpenSocket() {
  WSADATA wsaData;
  (void)WSAStartup(MAKEWORD(2, 2), &wsaData);

  CString baseText;
  GetDlgItemText(IDC_PORT, baseText);
  const int base = std::atoi(baseText);

  net::OpenResult opened = net::OpenFirstFreePort(base, kPortAttempts);
  CString portText;
  portText.Format("%d", opened.port);
  SetDlgItemText(IDC_PORT, portText);
  if (!opened.Ok()) {
    m_sock = INVALID_SOCKET;
    return -1;
  }
  m_sock = opened.socket.Release();
  // The kernel's default buffer holds only a few hundred small datagrams; a rack of
  // devices answering one probe at once would overflow it.
  m_receiveBufferGranted = net::SetReceiveBuffer(m_sock, kReceiveBufferRequest);
  return 0;
}

void CDeviceListDlg::SendProbe() {
  if (m_sock == INVALID_SOCKET) {
    MessageBox(kSocketMessage, nullptr, MB_OK);
    return;
  }
  if (!BroadcastFromSocket(m_sock, protocol::kProbe.data(), protocol::kProbe.size())) {
    MessageBox(kSendFailedMessage, nullptr, MB_OK);
  }
}

void CDeviceListDlg::SendSetCommand(const CString& command) {
  if (m_sock == INVALID_SOCKET) {
    MessageBox(kSocketMessage, nullptr, MB_OK);
    return;
  }
  if (!BroadcastFromSocket(m_sock, command.GetString(), static_cast<std::size_t>(command.GetLength()))) {
    MessageBox(kSendFailedMessage, nullptr, MB_OK);
  }
}
