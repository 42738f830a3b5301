#include "net/DatagramRing.h"

#if defined(TOVRASK_HAVE_URING)
#include <liburing.h>
#include <sys/mman.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace net {

#if defined(TOVRASK_HAVE_URING)

namespace {

constexpr unsigned kGroup = 0;
// Room for more completions than there are buffers, so that completions never overflow.
constexpr unsigned kCompletions = 1024;
constexpr unsigned kMaxBuffers = 32768;
// Room for an IP_PKTINFO message and whatever else the system adds.
constexpr std::size_t kControlBytes = 128;
// What each request's completions carry, to tell them apart.
constexpr std::uint64_t kReceiveRequest = 1;
constexpr std::uint64_t kCancelRequest = 2;

}  // namespace

struct DatagramRing::State {
  io_uring ring{};
  bool ringOpen = false;
  io_uring_buf_ring* buffers = nullptr;
  std::size_t buffersBytes = 0;
  std::unique_ptr<char[]> slots;
  std::size_t slotBytes = 0;
  bool withOrigin = false;
  unsigned bufferCount = 0;
  // The shape of each received message with origin: room for the sender's address and
  // the control messages before the datagram.
  msghdr shape{};
  bool armed = false;
  bool everReceived = false;
  // Buffers of the last receive, given back at the next.
  std::array<unsigned, DatagramBatch::kMaxDatagrams> held{};
  std::size_t heldCount = 0;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (ringOpen) {
      Disarm();
      io_uring_queue_exit(&ring);
      if (armed) {
        // The receive did not end: the system may still write into the buffers, which
        // therefore stay.
        (void)slots.release();
      }
    }
    if (buffers != nullptr) {
      (void)::munmap(buffers, buffersBytes);
    }
  }

  char* Slot(unsigned id) const { return slots.get() + static_cast<std::size_t>(id) * slotBytes; }

  void GiveBack(unsigned id, int offset) {
    io_uring_buf_ring_add(buffers, Slot(id), static_cast<unsigned>(slotBytes),
                          static_cast<unsigned short>(id), io_uring_buf_ring_mask(bufferCount), offset);
  }

  // Ends the armed receive and waits until it has ended. The ring itself goes away in the
  // background, and with it any request still holding the socket, which would keep the
  // socket's port taken for a moment after it was closed.
  void Disarm() {
    for (int tries = 0; armed && tries < 100; ++tries) {
      if (io_uring_sqe* sqe = io_uring_get_sqe(&ring); sqe != nullptr) {
        io_uring_prep_cancel64(sqe, kReceiveRequest, 0);
        io_uring_sqe_set_data64(sqe, kCancelRequest);
      }
      (void)io_uring_submit_and_wait(&ring, 1);
      unsigned head = 0;
      unsigned seen = 0;
      io_uring_cqe* cqe = nullptr;
      io_uring_for_each_cqe(&ring, head, cqe) {
        ++seen;
        if (cqe->user_data == kReceiveRequest && (cqe->flags & IORING_CQE_F_MORE) == 0) {
          armed = false;
        }
      }
      io_uring_cq_advance(&ring, seen);
    }
  }

  bool Arm(SOCKET socket) {
    io_uring_sqe* sqe = io_uring_get_sqe(&ring);
    if (sqe == nullptr) {
      return false;
    }
    // MSG_TRUNC: each datagram's real length comes back, so one that did not fit its
    // buffer is seen.
    if (withOrigin) {
      io_uring_prep_recvmsg_multishot(sqe, socket, &shape, MSG_TRUNC);
    } else {
      io_uring_prep_recv_multishot(sqe, socket, nullptr, 0, MSG_TRUNC);
    }
    sqe->flags |= IOSQE_BUFFER_SELECT;
    sqe->buf_group = kGroup;
    io_uring_sqe_set_data64(sqe, kReceiveRequest);
    armed = true;
    return true;
  }
};

DatagramRing::DatagramRing(SOCKET socket, std::unique_ptr<State> state)
    : m_socket(socket), m_state(std::move(state)) {}

DatagramRing::~DatagramRing() = default;

std::unique_ptr<DatagramRing> DatagramRing::Open(SOCKET socket, bool withOrigin, unsigned buffers) {
  if (buffers == 0 || (buffers & (buffers - 1)) != 0 || buffers > kMaxBuffers) {
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->bufferCount = buffers;
  // One thread receives, and the receive work runs when it asks for completions, on its
  // own processor, not whenever a datagram arrives.
  io_uring_params params{};
  params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN | IORING_SETUP_CQSIZE;
  params.cq_entries = std::max(kCompletions, 2 * buffers);
  if (io_uring_queue_init_params(8, &state->ring, &params) < 0) {
    return nullptr;
  }
  state->ringOpen = true;
  state->buffersBytes = buffers * sizeof(io_uring_buf);
  void* memory =
      ::mmap(nullptr, state->buffersBytes, PROT_READ | PROT_WRITE, MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
  if (memory == MAP_FAILED) {
    return nullptr;
  }
  state->buffers = static_cast<io_uring_buf_ring*>(memory);
  io_uring_buf_ring_init(state->buffers);
  io_uring_buf_reg registration{};
  registration.ring_addr = reinterpret_cast<std::uintptr_t>(state->buffers);
  registration.ring_entries = buffers;
  registration.bgid = kGroup;
  if (io_uring_register_buf_ring(&state->ring, &registration, 0) < 0) {
    return nullptr;
  }
  state->withOrigin = withOrigin;
  // A datagram of up to 256 bytes fits its buffer exactly; a longer one is cut there and
  // reported with its real length.
  state->slotBytes = DatagramBatch::kCapacity;
  if (withOrigin) {
    state->shape.msg_namelen = sizeof(sockaddr_in);
    state->shape.msg_controllen = kControlBytes;
    state->slotBytes += sizeof(io_uring_recvmsg_out) + sizeof(sockaddr_in) + kControlBytes;
  }
  state->slots = std::make_unique_for_overwrite<char[]>(buffers * state->slotBytes);
  for (unsigned id = 0; id < buffers; ++id) {
    state->GiveBack(id, static_cast<int>(id));
  }
  io_uring_buf_ring_advance(state->buffers, static_cast<int>(buffers));
  return std::unique_ptr<DatagramRing>(new DatagramRing(socket, std::move(state)));
}

bool DatagramRing::HasWaiting() const {
  return io_uring_cq_ready(&m_state->ring) > 0;
}

std::size_t DatagramRing::Receive(bool wait, const Batch& out, bool& unsupported) {
  State& s = *m_state;
  unsupported = false;
  for (std::size_t k = 0; k < s.heldCount; ++k) {
    s.GiveBack(s.held[k], static_cast<int>(k));
  }
  io_uring_buf_ring_advance(s.buffers, static_cast<int>(s.heldCount));
  s.heldCount = 0;
  if (!s.armed && !s.Arm(m_socket)) {
    return 0;
  }
  // Completions are made when asked for: first without waiting (during a flood there is
  // always something), then, with `wait`, for the first datagram.
  if (io_uring_cq_ready(&s.ring) == 0) {
    (void)io_uring_submit_and_get_events(&s.ring);
  }
  if (io_uring_cq_ready(&s.ring) == 0) {
    if (!wait) {
      return 0;
    }
    // The socket's receive timeout holds here as for any other receive on it.
    timeval timeout{};
    socklen_t length = sizeof timeout;
    io_uring_cqe* first = nullptr;
    int result = 0;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, &length) == 0 &&
        (timeout.tv_sec != 0 || timeout.tv_usec != 0)) {
      __kernel_timespec limit{timeout.tv_sec, static_cast<long long>(timeout.tv_usec) * 1000};
      result = io_uring_submit_and_wait_timeout(&s.ring, &first, 1, &limit, nullptr);
    } else {
      result = io_uring_submit_and_wait(&s.ring, 1);
    }
    if (io_uring_cq_ready(&s.ring) == 0) {
      errno = result == -ETIME || result >= 0 ? EAGAIN : -result;
      return 0;
    }
  }
  std::size_t count = 0;
  unsigned seen = 0;
  unsigned head = 0;
  io_uring_cqe* cqe = nullptr;
  const std::size_t most =
      std::min({out.results.size(), out.data.size(), out.interfaces.size(), s.held.size()});
  io_uring_for_each_cqe(&s.ring, head, cqe) {
    if (count == most || s.heldCount == s.held.size()) {
      break;
    }
    ++seen;
    if (cqe->user_data != kReceiveRequest) {
      continue;
    }
    // A completion without "more" ends the armed receive; the next Receive arms it again.
    if ((cqe->flags & IORING_CQE_F_MORE) == 0) {
      s.armed = false;
    }
    const bool hasBuffer = (cqe->flags & IORING_CQE_F_BUFFER) != 0;
    const unsigned id = cqe->flags >> IORING_CQE_BUFFER_SHIFT;
    if (cqe->res < 0) {
      if (hasBuffer) {
        s.GiveBack(id, 0);
        io_uring_buf_ring_advance(s.buffers, 1);
      }
      // A system without this kind of receive says so on the first one.
      if (!s.everReceived && (cqe->res == -EINVAL || cqe->res == -EOPNOTSUPP)) {
        unsupported = true;
      }
      continue;
    }
    s.everReceived = true;
    Received& result = out.results[count];
    result = Received{};
    out.interfaces[count] = 0;
    out.data[count] = "";
    std::size_t length = static_cast<std::size_t>(cqe->res);
    bool cut = false;
    if (hasBuffer) {
      s.held[s.heldCount++] = id;
      char* slot = s.Slot(id);
      out.data[count] = slot;
      if (s.withOrigin) {
        io_uring_recvmsg_out* message = io_uring_recvmsg_validate(slot, cqe->res, &s.shape);
        if (message == nullptr) {
          continue;
        }
        length = message->payloadlen;
        cut = (message->flags & MSG_TRUNC) != 0;
        if (message->namelen >= sizeof(sockaddr_in)) {
          std::memcpy(&result.from, io_uring_recvmsg_name(message), sizeof result.from);
        }
        for (cmsghdr* c = io_uring_recvmsg_cmsg_firsthdr(message, &s.shape); c != nullptr;
             c = io_uring_recvmsg_cmsg_nexthdr(message, &s.shape, c)) {
          if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            out.interfaces[count] = static_cast<unsigned>(info.ipi_ifindex);
          }
        }
        out.data[count] = static_cast<const char*>(io_uring_recvmsg_payload(message, &s.shape));
      }
    }
    // Without a buffer the receive found nothing: an empty datagram, or the socket was
    // shut down for reading.
    const Received found = ReceivedOf(hasBuffer ? length : 0, DatagramBatch::kCapacity);
    result.status = found.status;
    result.length = found.length;
    if (result.status == ReceiveStatus::Datagram && cut) {
      result.status = ReceiveStatus::TooLong;
    }
    ++count;
  }
  io_uring_cq_advance(&s.ring, seen);
  return count;
}

#else

// Built without io_uring (another system, or no liburing): there is no ring to open.
struct DatagramRing::State {};

DatagramRing::DatagramRing(SOCKET socket, std::unique_ptr<State> state)
    : m_socket(socket), m_state(std::move(state)) {}

DatagramRing::~DatagramRing() = default;

std::unique_ptr<DatagramRing> DatagramRing::Open(SOCKET, bool, unsigned) {
  return nullptr;
}

bool DatagramRing::HasWaiting() const {
  return false;
}

std::size_t DatagramRing::Receive(bool, const Batch&, bool& unsupported) {
  unsupported = true;
  return 0;
}

#endif

}  // namespace net
