#pragma once

// Window-free UDP helpers shared by the desktop program, the CLI and the simulator.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <array>

#if !defined(_WIN32)
#include <netinet/in.h>
#endif
#if defined(__linux__)
#include <sys/socket.h>
#endif

#include "platform/winsock/Winsock.h"
#include "protocol/DeviceProtocol.h"

namespace net {

/// A datagram socket that closes itself. Move-only.
class UdpSocket {
 public:
  UdpSocket() = default;
  explicit UdpSocket(SOCKET handle) : m_handle(handle) {}
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  UdpSocket(UdpSocket&& other) noexcept : m_handle(other.Release()) {}
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  ~UdpSocket();

  [[nodiscard]] SOCKET Handle() const { return m_handle; }
  [[nodiscard]] bool IsOpen() const { return m_handle != INVALID_SOCKET; }
  /// Gives the handle up; the caller now owns it.
  [[nodiscard]] SOCKET Release();
  void Close();

 private:
  SOCKET m_handle = INVALID_SOCKET;
};

/// What OpenFirstFreePort found: the bound socket, or none, and the attempt at which the
/// search stopped (the count of attempts when every one failed).
struct OpenResult {
  UdpSocket socket;
  int attempt = 0;
  /// base + attempt: the bound port, or one past the last port tried.
  int port = 0;
  [[nodiscard]] bool Ok() const { return socket.IsOpen(); }
};

/// Tries ports base, base + 1, ... (tries in all): creates a datagram socket, allows it to
/// broadcast and binds it to the port on all interfaces. A socket of a failed attempt is
/// closed before the next. With reuse set, SO_REUSEADDR is set too (the simulator wants
/// port 8181 beside other listeners on a test bench).
[[nodiscard]] OpenResult OpenFirstFreePort(int base, int tries = 11, bool reuse = false);

/// The same for one port on one local address (INADDR_ANY for all).
[[nodiscard]] UdpSocket OpenBound(in_addr_t address, std::uint16_t port, bool reuse = false);

/// The port a socket is bound to, or 0.
[[nodiscard]] std::uint16_t LocalPort(SOCKET socket);

/// Asks for a receive buffer of the given size and returns what the kernel granted, as
/// getsockopt reports it (Linux reports double the usable size it books for itself), or
/// -1 on error. The kernel caps the request at net.core.rmem_max.
[[nodiscard]] int SetReceiveBuffer(SOCKET socket, int bytes);

/// The receive buffer size as getsockopt reports it, or -1.
[[nodiscard]] int ReceiveBufferSize(SOCKET socket);

/// The address of a broadcast: 255.255.255.255 at the given port.
[[nodiscard]] sockaddr_in BroadcastDestination(std::uint16_t port);

/// Sends bytes to 255.255.255.255 at the given port. Returns false when sendto failed or
/// sent less than all.
[[nodiscard]] bool SendToBroadcast(SOCKET socket, const void* data, std::size_t length,
                                   std::uint16_t port = protocol::kDevicePort);

/// Sends bytes to one address and port.
[[nodiscard]] bool SendTo(SOCKET socket, const void* data, std::size_t length, const sockaddr_in& to);

enum class ReceiveStatus {
  Datagram,  // a datagram of 1 to capacity bytes is in the buffer
  Empty,     // an empty datagram
  TooLong,   // longer than the capacity: dropped whole, the buffer holds nothing useful
  Error,     // the receive failed (errno tells why); a shut-down socket reports this too
};

struct Received {
  ReceiveStatus status = ReceiveStatus::Error;
  std::size_t length = 0;  // bytes in the buffer for Datagram; the real length for TooLong
  sockaddr_in from{};
};

/// What a receive found for a datagram of `length` bytes (its real length) received into
/// room for `capacity`: Empty, TooLong or Datagram, with that length (from not filled in).
[[nodiscard]] Received ReceivedOf(std::size_t length, std::size_t capacity);

/// One blocking receive of at most capacity bytes. A longer datagram is recognised
/// (MSG_TRUNC gives its real length) and reported as TooLong, never cut and kept.
[[nodiscard]] Received ReceiveDatagram(SOCKET socket, char* buffer, std::size_t capacity);

class DatagramRing;

/// Room for the datagrams of one batch receive, each in a buffer of its own of at most
/// 256 bytes. It lives where its receiver does (on the receiving thread's stack, or held
/// by its owner); the receive's bookkeeping is set up once, not for every datagram. A
/// batch receives from one socket on one thread.
class DatagramBatch {
 public:
  /// The most datagrams one receive takes.
  static constexpr std::size_t kMaxDatagrams = 64;
  static constexpr std::size_t kCapacity = protocol::kMaxDatagram;

  /// How a batch takes datagrams on Linux. Best: through io_uring, with a receive armed
  /// on the socket that fills buffers shared with the system (no system call and no
  /// message bookkeeping per datagram), where the system allows it, else recvmmsg.
  /// Recvmmsg: always recvmmsg. Other systems take one datagram per call either way.
  enum class Method { Best, Recvmmsg };

  /// With `withOrigin`, each datagram's sender address and the interface it came in on
  /// (for a socket with IP_PKTINFO on) are kept too; without, they are not asked for.
  explicit DatagramBatch(bool withOrigin = false, Method method = Method::Best);
  DatagramBatch(const DatagramBatch&) = delete;
  DatagramBatch& operator=(const DatagramBatch&) = delete;
  ~DatagramBatch();

  /// Datagrams the last receive took, in arrival order.
  [[nodiscard]] std::size_t Count() const { return m_count; }
  /// What the last receive found for datagram `i`: its status and length, as
  /// ReceiveDatagram reports them, and its sender with `withOrigin`.
  [[nodiscard]] const Received& Result(std::size_t i) const { return m_results[i]; }
  /// The bytes of datagram `i` (Result(i).length of them for a Datagram; not
  /// NUL-terminated, and what an earlier datagram left may follow them), valid until the
  /// next receive.
  [[nodiscard]] const char* Data(std::size_t i) const { return m_data[i]; }
  /// The index of the interface datagram `i` came in on; 0 when unknown.
  [[nodiscard]] unsigned Interface(std::size_t i) const { return m_interfaces[i]; }
  /// The receives go through io_uring (from the first receive on, where the system
  /// allows it).
  [[nodiscard]] bool UsedRing() const { return m_ring != nullptr; }
  /// Datagrams already taken from the socket that the next receive returns without
  /// waiting: a poll on the socket does not see them, so look here before waiting on it.
  [[nodiscard]] bool HasWaiting() const;

 private:
  friend std::size_t ReceiveDatagrams(SOCKET socket, DatagramBatch& batch, bool wait);

  // Datagrams are received into m_buffers (not through io_uring).
  void UseOwnBuffers();

  std::array<std::array<char, kCapacity>, kMaxDatagrams> m_buffers;
  std::array<const char*, kMaxDatagrams> m_data{};
  std::array<Received, kMaxDatagrams> m_results;
  std::array<unsigned, kMaxDatagrams> m_interfaces{};
  std::size_t m_count = 0;
  bool m_withOrigin;
  // Becomes Recvmmsg for good when the system refuses io_uring.
  Method m_method;
  // The io_uring receive, opened at the first receive (on the receiving thread).
  std::unique_ptr<DatagramRing> m_ring;
#if defined(__linux__)
  // Room for an IP_PKTINFO message and whatever else the system adds.
  static constexpr std::size_t kControlBytes = 128;
  struct alignas(cmsghdr) Control {
    char bytes[kControlBytes];
  };
  std::array<mmsghdr, kMaxDatagrams> m_headers;
  std::array<iovec, kMaxDatagrams> m_vectors;
  std::array<Control, kMaxDatagrams> m_controls;
#endif
};

/// One blocking receive of several datagrams: waits for the first, then takes what else
/// has already arrived, up to kMaxDatagrams, in arrival order (one recvmmsg on Linux; one
/// datagram per call where the system has nothing of the kind). Each datagram is judged
/// alone, as ReceiveDatagram does: one over 256 bytes is reported TooLong, never cut and
/// kept. Returns the number of datagrams (batch.Count()), 0 when the receive failed.
/// Without `wait` it takes only what has already arrived and returns 0 at once when
/// nothing has.
[[nodiscard]] std::size_t ReceiveDatagrams(SOCKET socket, DatagramBatch& batch, bool wait = true);

/// Makes every receive blocked on the socket return now, and every later one at once.
/// Sending still works. This is how a receive loop is woken to see its stop request.
void WakeReceivers(SOCKET socket);

/// A receive loop that a stop request ends promptly: Run blocks, handing each datagram of
/// 1 to 256 bytes to the handler; Stop may be called from any thread.
class ReceiveLoop {
 public:
  using Handler = std::function<void(std::string_view datagram, const sockaddr_in& from)>;

  explicit ReceiveLoop(SOCKET socket) : m_socket(socket) {}
  void Run(const Handler& handler);
  void Stop();
  [[nodiscard]] bool StopRequested() const { return m_stop.load(std::memory_order_acquire); }

 private:
  SOCKET m_socket;
  std::atomic<bool> m_stop{false};
};

}  // namespace net
