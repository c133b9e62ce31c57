#include "platform/FileIo.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

namespace platform {

namespace {
// Symbolic links followed before a save gives up, as the kernel's limit.
constexpr int kMaxLinkHops = 40;
}  // namespace

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, uint64_t maxBytes) {
  out.clear();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > maxBytes) return false;
  in.seekg(0, std::ios::beg);
  try {
    out.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;  // no room for the bytes: as a file that cannot be read
  }
  if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
    out.clear();
    return false;
  }
  return true;
}

namespace {

// Where a save writes: the path itself, or the file at the end of its chain
// of symbolic links (which may not exist yet), so that the links stay.
bool ResolveSaveTarget(const std::string& path, std::string& target) {
  std::string current = path;
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    struct stat st;
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      target = current;  // a new file
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      target = current;
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
    link.resize(static_cast<size_t>(n));
    if (link[0] == '/') {
      current = link;
    } else {
      const size_t slash = current.rfind('/');
      current = slash == std::string::npos ? link : current.substr(0, slash + 1) + link;
    }
  }
  return false;  // a loop of links
}

std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return file.substr(0, slash);
}

std::string NameOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The process's file-creation mask, read without changing it (umask(2)
// would, for every thread at once).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

// The permission bits the saved file gets: those of the file it replaces,
// or those a newly created file would get.
mode_t SaveMode(const std::string& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  return 0666 & ~CurrentUmask();
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Makes the rename itself durable; a folder that cannot be synced does not
// undo a save that has already replaced the file.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The temporary file's name: a dot, the start of the file's own name (so
// that a file left by a crash still says whose it was) and the unique part.
// Kept short, so that beside a name of the longest length the file system
// allows there is still a name to be had.
std::string TemporaryName(const std::string& name) {
  constexpr size_t kKeptNameBytes = 24;
  size_t kept = std::min(name.size(), kKeptNameBytes);
  // Never half a UTF-8 character.
  while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  return "." + name.substr(0, kept) + ".XXXXXX";
}

bool WriteInPlace(const std::string& target, const std::vector<uint8_t>& bytes, WriteFailure* failure) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    if (failure != nullptr) *failure = WriteFailure::cannotCreate;
    return false;
  }
  bool ok = WriteAll(fd, bytes);
  ok = (::close(fd) == 0) && ok;
  if (!ok && failure != nullptr) *failure = WriteFailure::writeFailed;
  return ok;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         WriteFailure* failure) {
  auto fail = [failure](WriteFailure why) {
    if (failure != nullptr) *failure = why;
    return false;
  };
  if (failure != nullptr) *failure = WriteFailure::none;
  std::string target;
  if (path.empty() || !ResolveSaveTarget(path, target)) return fail(WriteFailure::cannotCreate);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    // A device or pipe takes the bytes itself; renaming over it would put
    // a file in its place. A folder takes none.
    if (S_ISDIR(st.st_mode)) return fail(WriteFailure::cannotCreate);
    if (!S_ISREG(st.st_mode)) return WriteInPlace(target, bytes, failure);
    // A file the user could not write in place is not replaced behind
    // their back, though its folder would allow the rename.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return fail(WriteFailure::cannotCreate);
  }
  const std::string folder = FolderOf(target);

  // A temporary file of its own in the target's folder, so that the rename
  // stays on one file system and never meets another file.
  std::string temp = folder + "/" + TemporaryName(NameOf(target));
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return fail(WriteFailure::cannotCreate);

  bool ok = ::fchmod(fd, SaveMode(target)) == 0;
  ok = ok && WriteAll(fd, bytes);
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
    // The old file was never touched; only the temporary goes.
    ::unlink(temp.c_str());
    return fail(ok ? WriteFailure::cannotCreate : WriteFailure::writeFailed);
  }
  SyncFolder(folder);
  return true;
}

}  // namespace platform
