/*
 * Reads errno and turns error codes into the C library's text.
 */
#include <cerrno>
#include <cstring>

#include "platform/winsock/Winsock.h"

namespace winsock {

int LastSocketError() {
  return errno;
}

std::string SocketErrorText(int error) {
  return std::strerror(error);
}

}  // namespace winsock
