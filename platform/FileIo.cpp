#include "platform/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <string_view>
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
  errno = ELOOP;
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

// Makes the rename itself durable; a folder that cannot be synced does not
// undo a save that has already replaced the file.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Hexadecimal digits of a 32-bit FNV-1a hash: the same for the same bytes
// in every process and every build.
std::string HashText(std::string_view bytes) {
  uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08x", hash);
  return text;
}

// Which system's process ids a temporary file's number counts in: this
// machine's (its machine id, or its host name) and this process's pid
// namespace. Another machine sharing the folder, or a container, makes a
// different tag, and its files are left alone.
std::string ProcessIdTag() {
  std::string id;
  std::ifstream("/etc/machine-id") >> id;
  if (id.empty()) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0) id = host;
  }
  char space[64];
  const ssize_t n = ::readlink("/proc/self/ns/pid", space, sizeof space);
  if (n > 0) id.append(space, static_cast<size_t>(n));
  return HashText(id);
}

// The temporary file's name, up to its writer's process id: a dot, the
// start of the file's own name (so that a file left by a crash still says
// whose it was), a hash of the whole name when it was shortened (so that
// two long names alike in their start are told apart) and the process id
// tag. Kept short, so that beside a name of the longest length the file
// system allows there is still a name to be had.
std::string TemporaryPrefix(const std::string& name) {
  constexpr size_t kKeptNameBytes = 24;
  size_t kept = std::min(name.size(), kKeptNameBytes);
  // Never half a UTF-8 character.
  while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  std::string prefix = "." + name.substr(0, kept) + ".";
  if (kept < name.size()) prefix += HashText(name) + ".";
  return prefix + ProcessIdTag() + ".";
}

// The letters mkstemp() puts in place of the X's of a temporary name.
constexpr size_t kUniqueBytes = 6;

// The temporary file's whole name, as mkstemp() takes it: the prefix, the
// writer's process id and the unique part.
std::string TemporaryName(const std::string& prefix) {
  return prefix + std::to_string(::getpid()) + "." + std::string(kUniqueBytes, 'X');
}

// The process that wrote the temporary file `entry` of the name whose
// prefix is `prefix`, or 0 when `entry` is not exactly such a name: the
// prefix, a process id as TemporaryName() writes it and mkstemp()'s letters.
pid_t TemporaryWriter(std::string_view entry, std::string_view prefix) {
  constexpr size_t kMaxIdDigits = 10;
  if (entry.size() < prefix.size() + 2 + kUniqueBytes || entry.substr(0, prefix.size()) != prefix)
    return 0;
  const std::string_view unique = entry.substr(entry.size() - kUniqueBytes);
  const auto isUnique = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  if (!std::all_of(unique.begin(), unique.end(), isUnique) ||
      entry[entry.size() - kUniqueBytes - 1] != '.')
    return 0;
  const std::string_view digits =
      entry.substr(prefix.size(), entry.size() - kUniqueBytes - 1 - prefix.size());
  if (digits.empty() || digits.size() > kMaxIdDigits || digits[0] == '0') return 0;
  uint64_t id = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    id = id * 10 + static_cast<uint64_t>(c - '0');
  }
  return id <= static_cast<uint64_t>(std::numeric_limits<pid_t>::max()) ? static_cast<pid_t>(id)
                                                                        : 0;
}

// Whether the process may still be running: one that exists, though it is
// another's (EPERM), or another program that was given the same number,
// counts as running.
bool ProcessRuns(pid_t id) { return ::kill(id, 0) == 0 || errno != ESRCH; }

// Removes the temporary files of `prefix` (a file's) in `folder` left by
// writers that no longer run (killed half-way), which no later write would
// otherwise ever meet again. Only regular files of exactly its pattern go; a
// file of a running writer, this process's own among them, stays. A folder
// that cannot be read is left as it is.
void RemoveAbandonedTemporaries(const std::string& folder, const std::string& prefix) {
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return;
  DIR* listing = ::fdopendir(folderFd);
  if (listing == nullptr) {
    ::close(folderFd);
    return;
  }
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(listing)) {
    const pid_t writer = TemporaryWriter(entry->d_name, prefix);
    if (writer <= 0 || writer == self || ProcessRuns(writer)) continue;
    // unlinkat() never follows a link; a link or a folder of that name stays.
    struct stat st;
    if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(folderFd, entry->d_name, 0);
  }
  ::closedir(listing);
}

// Pieces smaller than this are gathered before they are written.
constexpr size_t kBufferBytes = size_t(1) << 16;

// Writes all of `data`, at `offset` when it is given, else where the file
// stands.
bool WriteAllTo(int fd, const uint8_t* data, size_t size, int& error, int64_t offset = -1) {
  while (size > 0) {
    const ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    if (offset >= 0) offset += n;
  }
  return true;
}

// An unlinked file in the temporary folder, for what a pipe or a device
// takes at the end.
int OpenStagingFile(int& error) {
  std::error_code ec;
  std::string folder = std::filesystem::temp_directory_path(ec).string();
  if (ec || folder.empty()) folder = "/tmp";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/.lorindel.XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  ::unlink(name.c_str());
  return fd;
}

// What a failed write says, as one sentence.
std::string WriteFailureReason(WriteFailure failure, int error, const std::string& path,
                               bool folderGone, bool fileGone) {
  if (folderGone) return "The folder no longer exists.";
  if (fileGone) return "The partly written file was removed before it could be put in its place.";
  switch (failure) {
    case WriteFailure::none:
      return {};
    case WriteFailure::noReader:
      return "No program is reading " + path + ".";
    case WriteFailure::notAFile:
      return path + (error == EISDIR ? " is a folder." : " is a disk device, not a file.");
    case WriteFailure::cannotCreate:
    case WriteFailure::writeFailed:
      break;
  }
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return "The disk is full.";
    case EROFS:
      return "The folder is read-only.";
    case EACCES:
    case EPERM:
      return "Permission to write there was denied.";
    case ENAMETOOLONG:
      return "The file name is too long.";
    case ENOENT:
      return "The folder does not exist.";
    case ENOTDIR:
      return "A part of the path is not a folder.";
    case EISDIR:
      return path + " is a folder.";
    case ELOOP:
      return "Its symbolic links lead round in a loop.";
    case EPIPE:
      return "The program reading it stopped before the end.";
    case EFBIG:
      return "The file is too large for its disk.";
    case EIO:
      return "The disk reported an input/output error.";
    case 0:
      return failure == WriteFailure::writeFailed ? "Not all of it could be written." : "It could not be created.";
    default: {
      std::string text = std::strerror(error);
      return text + ".";
    }
  }
}

}  // namespace

std::string ReadFailureReason(int error, const std::string& path) {
  switch (error) {
    case EISDIR:
      return path + " is a folder.";
    case EINVAL:
      return path + " is not a regular file.";
    case ENOENT:
      return "The file does not exist.";
    case EACCES:
    case EPERM:
      return "Permission to read it was denied.";
    case ENOTDIR:
      return "A part of the path is not a folder.";
    case ENAMETOOLONG:
      return "The file name is too long.";
    case ELOOP:
      return "Its symbolic links lead round in a loop.";
    case EIO:
      return "The disk reported an input/output error.";
    case EMFILE:
    case ENFILE:
      return "Too many files are open.";
    default: {
      std::string text = std::strerror(error);
      return text + ".";
    }
  }
}

AtomicFileWriter::~AtomicFileWriter() { Abandon(); }

std::string AtomicFileWriter::Reason() const {
  return WriteFailureReason(m_failure, m_error, m_path, m_folderGone, m_fileGone);
}

bool AtomicFileWriter::Fail(WriteFailure why, int error) {
  if (m_failure == WriteFailure::none) {
    m_failure = why;
    m_error = error;
  }
  Abandon();
  return false;
}

void AtomicFileWriter::Abandon() {
  if (m_fd >= 0) ::close(m_fd);
  if (m_device >= 0) ::close(m_device);
  m_fd = -1;
  m_device = -1;
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
  m_temp.clear();
  m_buffer.clear();
  m_buffer.shrink_to_fit();
}

bool AtomicFileWriter::Open(const std::string& path) {
  Abandon();
  m_path = path;
  m_target.clear();
  m_size = 0;
  m_failure = WriteFailure::none;
  m_error = 0;
  m_folderGone = false;
  m_fileGone = false;
  if (path.empty()) return Fail(WriteFailure::cannotCreate, ENOENT);
  errno = 0;
  if (!ResolveSaveTarget(path, m_target)) return Fail(WriteFailure::cannotCreate, errno != 0 ? errno : ELOOP);

  struct stat st;
  if (::stat(m_target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(WriteFailure::notAFile, EISDIR);
    if (S_ISBLK(st.st_mode)) return Fail(WriteFailure::notAFile, 0);
    if (!S_ISREG(st.st_mode)) {
      // A pipe or device takes the bytes itself; renaming over it would put
      // a file in its place. Opened without waiting: a pipe that nobody
      // reads says so at once, and is opened only this once, so that a
      // waiting reader never sees an early end.
      m_device = ::open(m_target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (m_device < 0) {
        const int error = errno;
        return Fail(error == ENXIO && S_ISFIFO(st.st_mode) ? WriteFailure::noReader : WriteFailure::cannotCreate,
                    error);
      }
      const int flags = ::fcntl(m_device, F_GETFL);
      if (flags < 0 || ::fcntl(m_device, F_SETFL, flags & ~O_NONBLOCK) != 0) return Fail(WriteFailure::cannotCreate, errno);
      int error = 0;
      m_fd = OpenStagingFile(error);
      if (m_fd < 0) return Fail(WriteFailure::cannotCreate, error);
      return true;
    }
    // A file the user could not write in place is not replaced behind
    // their back, though its folder would allow the rename.
    if (::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0) return Fail(WriteFailure::cannotCreate, errno);
  }

  // A temporary file of its own in the target's folder, so that the rename
  // stays on one file system and never meets another file.
  // Those a killed writer left of this file go first, making room.
  const std::string folder = FolderOf(m_target);
  const std::string prefix = TemporaryPrefix(NameOf(m_target));
  RemoveAbandonedTemporaries(folder, prefix);
  const mode_t mode = SaveMode(m_target);
  m_temp = folder + "/" + TemporaryName(prefix);
  m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
  if (m_fd < 0) {
    const int error = errno;
    m_temp.clear();
    return Fail(WriteFailure::cannotCreate, error);
  }
  if (::fchmod(m_fd, mode) != 0) return Fail(WriteFailure::cannotCreate, errno);
  return true;
}

bool AtomicFileWriter::Flush() {
  if (m_buffer.empty()) return true;
  int error = 0;
  if (!WriteAllTo(m_fd, m_buffer.data(), m_buffer.size(), error)) return Fail(WriteFailure::writeFailed, error);
  m_buffer.clear();
  return true;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
  if (m_fd < 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (m_buffer.size() + size > kBufferBytes) {
    if (!Flush()) return false;
    if (size >= kBufferBytes) {
      int error = 0;
      if (!WriteAllTo(m_fd, bytes, size, error)) return Fail(WriteFailure::writeFailed, error);
      m_size += size;
      return true;
    }
  }
  if (m_buffer.capacity() < kBufferBytes) m_buffer.reserve(kBufferBytes);
  m_buffer.insert(m_buffer.end(), bytes, bytes + size);
  m_size += size;
  return true;
}

bool AtomicFileWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (m_fd < 0 || offset > m_size || size > m_size - offset) return false;
  if (!Flush()) return false;
  int error = 0;
  if (!WriteAllTo(m_fd, static_cast<const uint8_t*>(data), size, error, static_cast<int64_t>(offset)))
    return Fail(WriteFailure::writeFailed, error);
  return true;
}

bool AtomicFileWriter::CopyStagedTo(int fd) {
  std::vector<uint8_t> chunk(kBufferBytes);
  uint64_t offset = 0;
  while (offset < m_size) {
    const ssize_t n = ::pread(m_fd, chunk.data(), chunk.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(WriteFailure::writeFailed, n < 0 ? errno : EIO);
    int error = 0;
    if (!WriteAllTo(fd, chunk.data(), static_cast<size_t>(n), error)) return Fail(WriteFailure::writeFailed, error);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

bool AtomicFileWriter::Commit() {
  if (m_fd < 0) return false;
  if (!Flush()) return false;
  if (m_device >= 0) {
    if (!CopyStagedTo(m_device)) return false;
    const int device = m_device;
    m_device = -1;
    if (::close(device) != 0 && errno != EINTR) return Fail(WriteFailure::writeFailed, errno);
    Abandon();
    return true;
  }
  if (::fsync(m_fd) != 0) return Fail(WriteFailure::writeFailed, errno);
  // Nothing may fail once the file is in its place: the folder's name is
  // made before.
  const std::string folder = FolderOf(m_target);
  const int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) return Fail(WriteFailure::writeFailed, errno);
  if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
    const int error = errno;
    // Something removed the folder, or the file being written in it, while
    // the bytes were written.
    if (error == ENOENT) {
      struct stat st;
      m_folderGone = ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
      m_fileGone = !m_folderGone;
    }
    return Fail(WriteFailure::cannotCreate, error);
  }
  m_temp.clear();
  SyncFolder(folder);
  Abandon();
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, WriteFailure* failure) {
  AtomicFileWriter writer;
  const bool ok = writer.Open(path) && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
  if (failure != nullptr) *failure = ok ? WriteFailure::none : writer.Failure();
  return ok;
}

}  // namespace platform
