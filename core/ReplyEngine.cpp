#include "core/ReplyEngine.h"

#include <algorithm>
#include <cstring>

namespace core {

namespace {

// Drained chunks kept for the receiver: 1 MiB, some 12,000 replies.
constexpr std::size_t kSpareChunks = 16;

// Tries before a thread that finds the lock taken goes to sleep on it. The two threads
// hold it for a few microseconds at most (a batch's copy, a swap), far less than falling
// asleep and being woken again costs both of them.
constexpr int kSpins = 200;

// Takes the lock, first trying it a while without sleeping.
void LockSpinning(std::mutex& lock) {
  for (int i = 0; i < kSpins; ++i) {
    if (lock.try_lock()) {
      return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  lock.lock();
}

std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

}  // namespace

void ReplyQueue::Push(std::string_view text, std::string_view time, Storage* spare) {
  Push(std::span<const std::string_view>(&text, 1), time, spare);
}

void ReplyQueue::Push(std::span<const std::string_view> texts, std::string_view time, Storage* spare) {
  // A chunk bounds what one reply may take (far above a datagram's 256 bytes).
  constexpr std::size_t kRoom = kChunkBytes - 3;
  time = UpToNul(time);
  // The time text goes in only when it differs from the one before in the chunk: during
  // a flood one second's replies share it, and the queue carries a fifth fewer bytes.
  // Replies received together share one time text, so it is compared once for them all.
  bool timeWritten = m_lastTime != nullptr && std::string_view(m_lastTime) == time;
  for (std::string_view text : texts) {
    text = UpToNul(text);
    text = text.substr(0, std::min(text.size(), kRoom));
    const std::string_view ownTime = time.substr(0, std::min(time.size(), kRoom - text.size()));
    bool withTime = !timeWritten || ownTime.size() != time.size();
    const std::size_t size = 1 + text.size() + 1 + (withTime ? ownTime.size() + 1 : 0);
    if (m_chunks.empty() || kChunkBytes - m_chunks.back().used < size) {
      if (spare != nullptr && !spare->empty()) {
        m_chunks.push_back(Chunk{std::move(spare->back()), 0});
        spare->pop_back();
      } else {
        m_chunks.push_back(Chunk{std::make_unique_for_overwrite<char[]>(kChunkBytes), 0});
      }
      // Every chunk starts with a time text, so it can be read on its own (a fresh chunk
      // has room for any reply).
      withTime = true;
    }
    Chunk& chunk = m_chunks.back();
    char* out = chunk.bytes.get() + chunk.used;
    *out++ = withTime ? kWithTime : kSameTime;
    out = std::copy(text.begin(), text.end(), out);
    *out++ = '\0';
    if (withTime) {
      m_lastTime = out;
      out = std::copy(ownTime.begin(), ownTime.end(), out);
      *out++ = '\0';
      // A shortened time text is not the batch's: the next reply writes its own.
      timeWritten = ownTime.size() == time.size();
    }
    chunk.used = static_cast<std::size_t>(out - chunk.bytes.get());
  }
  m_count += texts.size();
}

bool ReplyQueue::Next(Position& at, const char*& text, const char*& time) const {
  while (at.chunk < m_chunks.size() && at.offset >= m_chunks[at.chunk].used) {
    ++at.chunk;
    at.offset = 0;
  }
  if (at.chunk >= m_chunks.size()) {
    return false;
  }
  const char* bytes = m_chunks[at.chunk].bytes.get();
  const char* entry = bytes + at.offset;
  text = entry + 1;
  const char* end = text + std::strlen(text) + 1;
  if (*entry == kWithTime) {
    at.time = end;
    end += std::strlen(end) + 1;
  }
  time = at.time;
  at.offset = static_cast<std::size_t>(end - bytes);
  return true;
}

void ReplyQueue::ClearInto(Storage& storage) {
  for (Chunk& chunk : m_chunks) {
    storage.push_back(std::move(chunk.bytes));
  }
  Clear();
}

void ReplyQueue::Clear() {
  std::vector<Chunk>().swap(m_chunks);
  m_count = 0;
  m_lastTime = nullptr;
}

std::size_t ReplyEngine::AdmitLocked(std::size_t count) {
  const std::size_t room = m_admitted < m_maxRows ? m_maxRows - m_admitted : 0;
  const std::size_t admitted = std::min(count, room);
  m_admitted += admitted;
  return admitted;
}

bool ReplyEngine::HandOver(std::string_view text, std::string_view time) {
  return HandOver(std::span<const std::string_view>(&text, 1), time);
}

bool ReplyEngine::HandOver(std::span<const std::string_view> texts, std::string_view time) {
  LockSpinning(m_lock);
  const std::lock_guard<std::mutex> lock(m_lock, std::adopt_lock);
  // Beyond the cap a reply is dropped here, before it takes any memory.
  const std::size_t admitted = AdmitLocked(texts.size());
  m_pending.Push(texts.first(admitted), time, &m_spare);
  if (admitted == 0 || m_drainOnItsWay) {
    return false;
  }
  m_drainOnItsWay = true;
  return true;
}

bool ReplyEngine::Take(bool mayRest) {
  // The chunks the last drains used go back to the receiver, as many as a steady flood
  // keeps in use; a backlog's storage beyond that is freed, outside the lock.
  ReplyQueue::Storage drained;
  m_draining.ClearInto(drained);
  m_drainAt = {};
  m_drainRead = 0;
  LockSpinning(m_lock);
  const std::lock_guard<std::mutex> lock(m_lock, std::adopt_lock);
  while (!drained.empty() && m_spare.size() < kSpareChunks) {
    m_spare.push_back(std::move(drained.back()));
    drained.pop_back();
  }
  m_pending.swap(m_draining);
  if (m_draining.empty() && mayRest) {
    // Nothing came since the last two looks: the next reply asks for a drain again.
    m_drainOnItsWay = false;
    return true;
  }
  return false;
}

void ReplyEngine::GiveBackRejected() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_admitted -= std::min(m_admitted, m_rejected);
  m_rejected = 0;
}

void ReplyEngine::Reset() {
  m_rows = 0;
  m_rejected = 0;
  const std::size_t left = m_draining.size() - m_drainRead;
  if (left == 0) {
    m_draining.Clear();
    m_drainAt = {};
    m_drainRead = 0;
  }
  ReplyQueue::Storage spare;
  std::lock_guard<std::mutex> lock(m_lock);
  m_admitted = m_pending.size() + left;
  // After a Scan nothing of a flood's storage stays.
  spare.swap(m_spare);
}

std::size_t ReplyEngine::PendingCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_pending.size();
}

std::size_t ReplyEngine::ByteCapacity() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_pending.ByteCapacity() + m_draining.ByteCapacity() + m_spare.size() * ReplyQueue::kChunkBytes;
}

}  // namespace core
