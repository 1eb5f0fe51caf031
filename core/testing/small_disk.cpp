/*
 * Mounts a tmpfs over a temporary folder and undoes both in reverse order: the destructor unmounts
 * first, then the member dir_ removes the bare folder.
 */
#include "core/testing/small_disk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace core::testing {
namespace {

std::string MountOptions(std::size_t bytes) { return "size=" + std::to_string(bytes) + ",mode=0755"; }

}  // namespace

std::string SmallDiskUnavailable() {
  if (::geteuid() != 0)
    return "mounting a small tmpfs to fill needs root; the test runs as uid " + std::to_string(::geteuid());
  // Root alone may not be enough, as in a container without the right to mount, so a trial mount
  // of 4096 bytes decides.
  TempDir probe("thc_disk_probe");
  if (::mount("tmpfs", probe.path().c_str(), "tmpfs", 0, MountOptions(4096).c_str()) != 0)
    return std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
  ::umount2(probe.path().c_str(), MNT_DETACH);
  return {};
}

SmallDisk::SmallDisk(std::size_t bytes) : dir_("thc_small_disk"), bytes_(bytes) {
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, MountOptions(bytes).c_str()) != 0)
    throw std::runtime_error(std::string("cannot mount a small tmpfs: ") + std::strerror(errno));
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH takes the mount out of the tree even while a file on it is open.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

void SmallDisk::MakeReadOnly() {
  // The remount passes the same size again, which is why bytes_ is kept.
  if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, MountOptions(bytes_).c_str()) != 0)
    throw std::runtime_error(std::string("cannot remount the small tmpfs read-only: ") + std::strerror(errno));
}

}  // namespace core::testing
