#pragma once

// On Windows the Winsock names are the system's own: Winsock 2 from ws2_32. This header
// adds the few POSIX spellings the program's shared network code uses: in_addr_t, and
// option and buffer pointers of any type (Winsock declares them as char pointers).

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>
#include <cstdint>

using in_addr_t = std::uint32_t;

// Templates, so that they win over Winsock's own declarations whenever the arguments are
// not exactly Winsock's types, and never make a call ambiguous.
template <class T>
int setsockopt(SOCKET s, int level, int name, const T* value, std::size_t length) {
  return ::setsockopt(s, level, name, static_cast<const char*>(static_cast<const void*>(value)),
                      static_cast<int>(length));
}

template <class T>
int getsockopt(SOCKET s, int level, int name, T* value, int* length) {
  return ::getsockopt(s, level, name, static_cast<char*>(static_cast<void*>(value)), length);
}

template <class T>
int sendto(SOCKET s, const T* data, std::size_t length, int flags, const sockaddr* to, std::size_t toLength) {
  return ::sendto(s, static_cast<const char*>(static_cast<const void*>(data)), static_cast<int>(length),
                  flags, to, static_cast<int>(toLength));
}

template <class T>
int recvfrom(SOCKET s, T* buffer, std::size_t capacity, int flags, sockaddr* from, int* fromLength) {
  return ::recvfrom(s, static_cast<char*>(static_cast<void*>(buffer)), static_cast<int>(capacity), flags,
                    from, fromLength);
}
