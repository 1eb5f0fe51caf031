// A socket bound to a path of the file system, for tests of what a reader or a save does with a
// name that is no regular file.
#pragma once

#include <string>

namespace core::testing {

class BoundSocket {
public:
  // Binds a new socket to `path`; throws std::runtime_error naming the path when it cannot.
  explicit BoundSocket(const std::string& path);
  ~BoundSocket();
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

private:
  int fd_ = -1;
};

}  // namespace core::testing
