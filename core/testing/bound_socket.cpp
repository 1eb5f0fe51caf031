/*
 * Binds a Unix stream socket to a path, which creates an entry there, and holds the descriptor
 * until the object goes. Closing it does not remove the entry.
 */
#include "core/testing/bound_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace core::testing {

BoundSocket::BoundSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The last byte of sun_path stays free for the terminating zero, already there from the zeroed
  // address.
  if (path.size() >= sizeof address.sun_path)
    throw std::runtime_error("cannot bind a socket to " + path + ": the name is too long for a socket");
  std::copy(path.begin(), path.end(), address.sun_path);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd_ < 0) throw std::runtime_error("cannot make a socket for " + path + ": " + std::strerror(errno));
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // close may change errno, and no destructor runs after a throwing constructor.
    const int error = errno;
    ::close(fd_);
    throw std::runtime_error("cannot bind a socket to " + path + ": " + std::strerror(error));
  }
}

BoundSocket::~BoundSocket() { ::close(fd_); }

}  // namespace core::testing
