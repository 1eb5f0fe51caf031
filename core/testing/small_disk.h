// A file system of a few kilobytes mounted for one test (a tmpfs), to show what a save does when
// the disk is full or read-only without filling the machine's disk. Mounting needs root.
#pragma once

#include <cstddef>
#include <string>

#include "core/testing/temp_dir.h"

namespace core::testing {

// Empty when a small disk can be mounted here; otherwise why not.
std::string SmallDiskUnavailable();

class SmallDisk {
public:
  // Mounts a tmpfs of `bytes` (rounded up to pages); throws std::runtime_error when it cannot.
  explicit SmallDisk(std::size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  const std::filesystem::path& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  // Remounts it read-only: what is there stays readable, nothing more can be written.
  void MakeReadOnly();

private:
  TempDir dir_;
  std::size_t bytes_;
  bool mounted_ = false;
};

}  // namespace core::testing
