#pragma once
// File systems of a test's own for the savers' failure tests: a small tmpfs
// in a child process's own mount namespace (fillable to a full disk, able
// to be remounted read-only), and a way for that child to give up root's
// right to write any file, so that a read-only file is one for it too.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace testfs {

// Runs `body` in a child process with its own mount namespace and a small
// tmpfs at `mountPoint`; `body` returns "" on success or what went wrong.
// Returns false with `skip` set when this machine cannot give the test a
// file system of its own.
inline bool RunOnSmallFilesystem(const std::string& mountPoint, const std::function<std::string()>& body,
                          std::string& failure, std::string& skip) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    skip = "no pipe";
    return false;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    skip = "cannot fork";
    return false;
  }
  if (child == 0) {
    ::close(pipeFds[0]);
    auto report = [&](const std::string& text, int code) {
      (void)!::write(pipeFds[1], text.data(), text.size());
      ::_exit(code);
    };
    if (::unshare(CLONE_NEWNS) != 0) {
      // Without the right to make mounts, a user namespace may still give it.
      const uid_t uid = ::getuid();
      const gid_t gid = ::getgid();
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        report(std::string("no mount namespace: ") + std::strerror(errno), 2);
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      report(std::string("cannot make mounts private: ") + std::strerror(errno), 2);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
      report(std::string("cannot mount a small tmpfs: ") + std::strerror(errno), 2);
    const std::string result = body();
    report(result, result.empty() ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
    skip = text;
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failure = text.empty() ? "child ended abnormally" : text;
  return true;
}

// Fills the file system holding `folder` until a write fails.
inline void FillUp(const std::string& folder) {
  const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::vector<char> block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // The last partial block as well.
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

// In the child of RunOnSmallFilesystem: lets every user make files in
// `folder` and goes on as the unprivileged user "nobody" when running as
// root, so that permission bits bind as they do for a desktop user. Returns
// "" or what went wrong.
inline std::string ActAsUser(const std::string& folder) {
  if (::geteuid() != 0) return "";
  if (::chmod(folder.c_str(), 0777) != 0) return std::string("cannot open the folder: ") + std::strerror(errno);
  constexpr uid_t kNobody = 65534;
  if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)
    return std::string("cannot become an unprivileged user: ") + std::strerror(errno);
  return "";
}

// The names in a folder.
inline std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

inline std::string Listed(const std::set<std::string>& names) {
  std::string text;
  for (const auto& n : names) text += n + " ";
  return text;
}

}  // namespace testfs
