#include "peers/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace fpbench::peers {
namespace {

// The file a path names: the target of a symbolic link, else the path.
bool ResolvedPath(const std::string& path, std::string* resolved, std::string* error) {
  struct stat link;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
    *resolved = path;
    return true;
  }
  char target[PATH_MAX];
  if (realpath(path.c_str(), target) == nullptr) {
    *error = path + ": a link to nothing that can be written (" + std::strerror(errno) + ")";
    return false;
  }
  *resolved = target;
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }  // npos + 1 is 0

std::string Reason(const std::string& path, int error) { return path + ": " + std::strerror(error); }

bool WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<size_t>(n);
  }
  return true;
}

// The permissions a new file gets: the replaced file's, else what the
// umask leaves of rw for all, as an ordinary open would give.
mode_t PermissionsFor(const std::string& path) {
  struct stat existing;
  if (stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A new temporary file beside `path`, open for writing, its name in
// `temporary`; -1 with errno where the folder takes no new file.
int CreateTemporaryBeside(const std::string& path, std::string* temporary) {
  *temporary = FolderOf(path) + "/." + NameOf(path) + ".XXXXXX";
  return mkstemp(temporary->data());
}

std::string WriteAndRename(const std::string& path, const std::string& text) {
  std::string temporary;
  const int fd = CreateTemporaryBeside(path, &temporary);
  if (fd < 0) return Reason(FolderOf(path), errno);
  std::string error;
  if (fchmod(fd, PermissionsFor(path)) != 0 || !WriteAll(fd, text) || fsync(fd) != 0) error = Reason(path, errno);
  if (close(fd) != 0 && error.empty()) error = Reason(path, errno);
  if (error.empty() && rename(temporary.c_str(), path.c_str()) != 0) error = Reason(path, errno);
  if (!error.empty()) unlink(temporary.c_str());
  return error;
}

}  // namespace

std::string CheckReplaceable(const std::string& path) {
  std::string target, error;
  if (!ResolvedPath(path, &target, &error)) return error;
  struct stat file;
  if (stat(target.c_str(), &file) == 0) {
    if (!S_ISREG(file.st_mode)) return path + ": not a regular file";
    if (access(target.c_str(), W_OK) != 0) return Reason(path, errno);
  } else if (errno != ENOENT) {
    return Reason(path, errno);
  }
  const std::string folder = FolderOf(target);
  struct stat folder_status;
  if (stat(folder.c_str(), &folder_status) != 0) return Reason(folder, errno);
  if (!S_ISDIR(folder_status.st_mode)) return Reason(folder, ENOTDIR);
  if (access(folder.c_str(), W_OK | X_OK) != 0) return Reason(folder, errno);
  // The rights say yes to root everywhere, and some folders (/proc, a
  // read-only mount) take no new file whatever they say: make the very
  // temporary file the final write will make.
  std::string temporary;
  const int fd = CreateTemporaryBeside(target, &temporary);
  if (fd < 0) return Reason(folder, errno);
  close(fd);
  unlink(temporary.c_str());
  return "";
}

std::string ReplaceWhole(const std::string& path, const std::string& text) {
  std::string target, error;
  if (!ResolvedPath(path, &target, &error)) return error;
  sigset_t every, before;
  sigfillset(&every);
  sigprocmask(SIG_BLOCK, &every, &before);
  error = WriteAndRename(target, text);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return error;
}

}  // namespace fpbench::peers
