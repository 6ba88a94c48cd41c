#pragma once
// A non-blocking exclusive lock on a file, held while the object lives: two programs (or two parts
// of one) sharing a data directory never run the same work at once. Taken only if free.
#include <filesystem>

namespace lumbara {

class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace lumbara
