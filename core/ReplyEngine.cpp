#include "core/ReplyEngine.h"

#include <algorithm>
#include <cstring>

namespace core {

namespace {

std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

}  // namespace

void ReplyQueue::Push(std::string_view text, std::string_view time) {
  text = UpToNul(text);
  time = UpToNul(time);
  const std::size_t size = text.size() + time.size() + 2;
  if (m_chunks.empty() || kChunkBytes - m_chunks.back().used < size) {
    m_chunks.push_back(Chunk{std::make_unique_for_overwrite<char[]>(kChunkBytes), 0});
  }
  // A chunk bounds what one reply may take (far above a datagram's 256 bytes).
  const std::size_t room = kChunkBytes - 2;
  text = text.substr(0, std::min(text.size(), room));
  time = time.substr(0, std::min(time.size(), room - text.size()));
  Chunk& chunk = m_chunks.back();
  char* out = chunk.bytes.get() + chunk.used;
  out = std::copy(text.begin(), text.end(), out);
  *out++ = '\0';
  out = std::copy(time.begin(), time.end(), out);
  *out++ = '\0';
  chunk.used = static_cast<std::size_t>(out - chunk.bytes.get());
  ++m_count;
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
  text = bytes + at.offset;
  time = text + std::strlen(text) + 1;
  at.offset = static_cast<std::size_t>(time + std::strlen(time) + 1 - bytes);
  return true;
}

void ReplyQueue::Clear() {
  std::vector<Chunk>().swap(m_chunks);
  m_count = 0;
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
  std::lock_guard<std::mutex> lock(m_lock);
  // Beyond the cap a reply is dropped here, before it takes any memory.
  const std::size_t admitted = AdmitLocked(texts.size());
  for (std::size_t i = 0; i < admitted; ++i) {
    m_pending.Push(texts[i], time);
  }
  if (admitted == 0 || m_drainOnItsWay) {
    return false;
  }
  m_drainOnItsWay = true;
  return true;
}

bool ReplyEngine::Take() {
  // What the last drains used is given back before the lock is taken, so a backlog's
  // storage does not outlive it.
  m_draining.Clear();
  m_drainAt = {};
  m_drainRead = 0;
  std::lock_guard<std::mutex> lock(m_lock);
  m_pending.swap(m_draining);
  if (m_draining.empty()) {
    // Nothing came since the last look: the next reply asks for a drain again.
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
  std::lock_guard<std::mutex> lock(m_lock);
  m_admitted = m_pending.size() + left;
}

std::size_t ReplyEngine::PendingCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_pending.size();
}

std::size_t ReplyEngine::ByteCapacity() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_pending.ByteCapacity() + m_draining.ByteCapacity();
}

}  // namespace core
