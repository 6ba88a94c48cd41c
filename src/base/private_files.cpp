/*
 * Creates directories and files with owner-only permissions, tightens those that already exist,
 * and picks the default data directory from the environment.
 */
#include "base/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace lumbara {

void ensurePrivateDir(const std::filesystem::path& dir) {
  std::error_code ec;
  // An error here is dropped because mkdir below fails and reports it if the parent is still
  // missing.
  if (!dir.parent_path().empty()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::system_error(errno, std::generic_category(), "cannot create " + dir.string());
  // An existing directory keeps its old mode through mkdir, so the mode is set in either case.
  if (::chmod(dir.c_str(), 0700) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot restrict " + dir.string());
}

void ensurePrivateFile(const std::filesystem::path& file) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + file.string());
  int rc = ::fchmod(fd, 0600);
  // close() may overwrite errno, so it is saved for the message.
  int savedErrno = errno;
  ::close(fd);
  if (rc != 0) throw std::system_error(savedErrno, std::generic_category(), "cannot restrict " + file.string());
}

std::filesystem::path defaultDataDir() {
  // A relative XDG_DATA_HOME is ignored and HOME is used instead.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::filesystem::path(xdg) / "lumbara";
  const char* home = std::getenv("HOME");
  if (!home || !*home) throw std::runtime_error("HOME is not set; pass a data directory");
  return std::filesystem::path(home) / ".local" / "share" / "lumbara";
}

}  // namespace lumbara
