#pragma once

// Batch receive through io_uring (Linux): one receive request stays armed on the socket
// and the system fills datagrams into buffers of a ring it shares with this process, so
// a flood costs no system call per datagram and none of the per-message bookkeeping of
// recvmmsg. DatagramBatch uses it where the system offers it and recvmmsg elsewhere.

#include <cstddef>
#include <memory>
#include <span>

#include "net/UdpSocket.h"

namespace net {

class DatagramRing {
 public:
  /// Buffers the system may fill before this side takes them back: a few receives' worth.
  /// When all are taken the armed receive ends, the datagrams wait in the socket's buffer
  /// meanwhile, and the next Receive arms it again.
  static constexpr unsigned kBuffers = 256;

  /// A ring for receiving on `socket` (with each datagram's sender and arrival interface
  /// for `withOrigin`) with `buffers` buffers (a power of two), or nullptr when the system
  /// offers none (an older kernel, io_uring turned off or forbidden to this process).
  [[nodiscard]] static std::unique_ptr<DatagramRing> Open(SOCKET socket, bool withOrigin,
                                                          unsigned buffers = kBuffers);
  DatagramRing(const DatagramRing&) = delete;
  DatagramRing& operator=(const DatagramRing&) = delete;
  ~DatagramRing();

  [[nodiscard]] SOCKET Socket() const { return m_socket; }

  /// What one Receive found.
  struct Batch {
    std::span<Received> results;
    std::span<const char*> data;
    std::span<unsigned> interfaces;
  };
  /// Gives the buffers of the last receive back to the system, then takes up to
  /// results.size() datagrams in arrival order: waits for the first one with `wait`
  /// (as long as the socket's receive timeout, SO_RCVTIMEO, allows), else takes only
  /// what has arrived. Each datagram's bytes stay where data[i] points until the next
  /// call. Returns the number taken; 0 when nothing came or the receive failed.
  /// `unsupported` is set when the system turned the receive down for good; the caller
  /// receives another way then.
  [[nodiscard]] std::size_t Receive(bool wait, const Batch& out, bool& unsupported);

  /// Datagrams already taken from the socket that the next Receive returns without
  /// waiting; a poll on the socket does not see them.
  [[nodiscard]] bool HasWaiting() const;

 private:
  struct State;
  explicit DatagramRing(SOCKET socket, std::unique_ptr<State> state);

  SOCKET m_socket;
  std::unique_ptr<State> m_state;
};

}  // namespace net
