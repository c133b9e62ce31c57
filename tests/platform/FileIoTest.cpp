#include "platform/FileIo.h"

#include <gtest/gtest.h>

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

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class TempFolder {
public:
  explicit TempFolder(const std::string& name)
      : m_path(fs::temp_directory_path() / ("lorindel_fileio_" + name + "_" + std::to_string(::getpid()))) {
    fs::remove_all(m_path);
    fs::create_directories(m_path);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const fs::path& Path() const { return m_path; }
  std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
  fs::path m_path;
};

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> Contents(const std::string& path) {
  std::vector<uint8_t> bytes;
  platform::ReadFileBytes(path, bytes);
  return bytes;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST(FileIo, WriteThenReadGivesTheSameBytesAndLeavesNoTemporary) {
  const TempFolder dir("roundtrip");
  const std::string path = dir / "a.bin";
  const std::vector<uint8_t> bytes = {0, 1, 2, 255, 13, 10};
  ASSERT_TRUE(platform::WriteFileAtomically(path, bytes));
  std::vector<uint8_t> back;
  ASSERT_TRUE(platform::ReadFileBytes(path, back));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"a.bin"});
  EXPECT_FALSE(platform::ReadFileBytes(path, back, 3));  // over the limit
  EXPECT_TRUE(back.empty());
}

TEST(FileIo, MissingFilesAndFoldersAreRefused) {
  std::vector<uint8_t> back{1};
  EXPECT_FALSE(platform::ReadFileBytes("/nonexistent/lorindel/file", back));
  EXPECT_TRUE(back.empty());
  EXPECT_FALSE(platform::ReadFileBytes(fs::temp_directory_path().string(), back));
  EXPECT_FALSE(platform::WriteFileAtomically("/nonexistent/lorindel/file", {1, 2}));
}

// Saving over a file keeps what the user's file was: links, permissions and
// the files beside it.
TEST(FileIo, SavingKeepsLinksPermissionsAndNeighbours) {
  struct Case {
    const char* what;
    // Sets up the folder and returns the path the save is given.
    std::function<std::string(const TempFolder&)> prepare;
    const char* savedFile;  // where the new bytes must end up
    mode_t mode;            // its permission bits afterwards
    std::set<std::string> names;
    std::set<std::string> links;  // names that must still be symbolic links
  };
  const mode_t created = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mode_t(0666 & ~mask);
  }();
  auto file = [](const TempFolder& d, const char* name, mode_t mode) {
    const std::string path = d / name;
    std::ofstream(path) << "old bytes";
    fs::permissions(path, fs::perms(mode));
  };
  const Case cases[] = {
      {"absolute symbolic link",
       [&](const TempFolder& d) {
         file(d, "real.lrdl", 0644);
         fs::create_symlink(d / "real.lrdl", d / "link.lrdl");
         return d / "link.lrdl";
       },
       "real.lrdl", 0644, {"real.lrdl", "link.lrdl"}, {"link.lrdl"}},
      {"relative link to a link",
       [&](const TempFolder& d) {
         fs::create_directories(d.Path() / "sub");
         file(d, "sub/real.lrdl", 0640);
         fs::create_symlink("sub/real.lrdl", d / "inner.lrdl");
         fs::create_symlink("inner.lrdl", d / "outer.lrdl");
         return d / "outer.lrdl";
       },
       "sub/real.lrdl", 0640, {"sub", "inner.lrdl", "outer.lrdl"}, {"inner.lrdl", "outer.lrdl"}},
      {"link to a file not yet there",
       [&](const TempFolder& d) {
         fs::create_symlink("new.lrdl", d / "link.lrdl");
         return d / "link.lrdl";
       },
       "new.lrdl", created, {"new.lrdl", "link.lrdl"}, {"link.lrdl"}},
      {"mode 0600",
       [&](const TempFolder& d) {
         file(d, "doc.lrdl", 0600);
         return d / "doc.lrdl";
       },
       "doc.lrdl", 0600, {"doc.lrdl"}, {}},
      {"mode 0755",
       [&](const TempFolder& d) {
         file(d, "doc.lrdl", 0755);
         return d / "doc.lrdl";
       },
       "doc.lrdl", 0755, {"doc.lrdl"}, {}},
      {"a .part file beside it",
       [&](const TempFolder& d) {
         file(d, "doc.lrdl", 0644);
         file(d, "doc.lrdl.part", 0644);
         return d / "doc.lrdl";
       },
       "doc.lrdl", 0644, {"doc.lrdl", "doc.lrdl.part"}, {}},
      {"a new file",
       [&](const TempFolder& d) { return d / "fresh.lrdl"; },
       "fresh.lrdl", created, {"fresh.lrdl"}, {}},
  };
  const std::vector<uint8_t> saved = Bytes("new bytes, longer than the old");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder dir("save");
    const std::string path = c.prepare(dir);
    ASSERT_TRUE(platform::WriteFileAtomically(path, saved));
    EXPECT_EQ(Contents(dir / c.savedFile), saved);
    EXPECT_EQ(Contents(path), saved);
    EXPECT_FALSE(fs::is_symlink(dir / c.savedFile));
    EXPECT_EQ(ModeOf(dir / c.savedFile), c.mode);
    EXPECT_EQ(Names(dir.Path()), c.names);
    for (const std::string& name : c.links) EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
    if (c.names.count("doc.lrdl.part")) {
      EXPECT_EQ(Contents(dir / "doc.lrdl.part"), Bytes("old bytes"));
    }
  }
}

namespace {

// Runs `body` in a child process with its own mount namespace and a small
// tmpfs at `mountPoint`; `body` returns "" on success or what went wrong.
// Returns false with `skip` set when this machine cannot give the test a
// file system of its own.
bool RunOnSmallFilesystem(const std::string& mountPoint, const std::function<std::string()>& body,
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
void FillUp(const std::string& folder) {
  const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::vector<char> block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // The last partial block as well.
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

}  // namespace

// A save that cannot be completed leaves the old file byte for byte and no
// temporary file behind.
TEST(FileIo, FailedSavesLeaveTheOldFile) {
  struct Case {
    const char* what;
    // Makes the folder refuse the save after the old file is in place.
    std::function<void(const std::string& folder)> spoil;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {"disk full", [](const std::string& folder) { FillUp(folder); }, {"doc.lrdl", "filler"}},
      {"read-only folder",
       [](const std::string& folder) {
         ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k");
       },
       {"doc.lrdl"}},
  };
  const std::vector<uint8_t> old(6000, 'o');
  const std::vector<uint8_t> saved(40000, 'n');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder dir("full");
    const std::string folder = dir.Path().string();
    const std::string path = dir / "doc.lrdl";
    std::string failure, skip;
    const bool ran = RunOnSmallFilesystem(
        folder,
        [&]() -> std::string {
          if (!platform::WriteFileAtomically(path, old)) return "the first save failed";
          c.spoil(folder);
          if (platform::WriteFileAtomically(path, saved)) return "the save claimed success";
          if (Contents(path) != old) return "the old file changed";
          if (Names(dir.Path()) != c.names) {
            std::string names;
            for (const auto& n : Names(dir.Path())) names += n + " ";
            return "the folder holds " + names;
          }
          return "";
        },
        failure, skip);
    if (!ran) GTEST_SKIP() << "needs a small file system of its own: " << skip;
    EXPECT_EQ(failure, "");
  }
}
