#include "platform/FileIo.h"

#include "tests/platform/SmallFileSystem.h"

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

using testfs::Names;

// Names at the file system's limit of 255 bytes, and 248 bytes of
// two-byte characters.
const std::string kLongestName = std::string(250, 'n') + ".lrdl";
const std::string kLongName = [] {
  std::string name;
  while (name.size() < 248) name += "\xc3\xa9";  // é
  return name;
}();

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
      // The longest names a file system takes leave no room for a temporary
      // name made by lengthening them.
      {"a name of 255 bytes",
       [&](const TempFolder& d) {
         file(d, kLongestName.c_str(), 0644);
         return d / kLongestName;
       },
       kLongestName.c_str(), 0644, {kLongestName}, {}},
      {"a name of 248 bytes, new",
       [&](const TempFolder& d) { return d / kLongName; },
       kLongName.c_str(), created, {kLongName}, {}},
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


// A save that cannot be completed, or that would replace a file the user
// could not write in place, leaves the old file byte for byte and no
// temporary file behind, and says why.
TEST(FileIo, FailedSavesLeaveTheOldFile) {
  struct Case {
    const char* what;
    // Makes the folder or the file refuse the save after the old file is in
    // place; returns "" or what went wrong.
    std::function<std::string(const std::string& folder, const std::string& path)> spoil;
    platform::WriteFailure why;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {"disk full",
       [](const std::string& folder, const std::string&) {
         testfs::FillUp(folder);
         return std::string();
       },
       platform::WriteFailure::writeFailed, {"doc.lrdl", "filler"}},
      {"read-only folder",
       [](const std::string& folder, const std::string&) {
         ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k");
         return std::string();
       },
       platform::WriteFailure::cannotCreate, {"doc.lrdl"}},
      {"read-only file in a writable folder",
       [](const std::string& folder, const std::string& path) {
         ::chmod(path.c_str(), 0444);
         return testfs::ActAsUser(folder);
       },
       platform::WriteFailure::cannotCreate, {"doc.lrdl"}},
  };
  const std::vector<uint8_t> old(6000, 'o');
  const std::vector<uint8_t> saved(40000, 'n');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder dir("full");
    const std::string folder = dir.Path().string();
    const std::string path = dir / "doc.lrdl";
    std::string failure, skip;
    const bool ran = testfs::RunOnSmallFilesystem(
        folder,
        [&]() -> std::string {
          if (!platform::WriteFileAtomically(path, old)) return "the first save failed";
          if (const std::string spoiled = c.spoil(folder, path); !spoiled.empty()) return spoiled;
          platform::WriteFailure why = platform::WriteFailure::none;
          if (platform::WriteFileAtomically(path, saved, &why)) return "the save claimed success";
          if (why != c.why) return "the failure was reported as " + std::to_string(int(why));
          if (Contents(path) != old) return "the old file changed";
          if (testfs::Names(dir.Path()) != c.names) return "the folder holds " + testfs::Listed(testfs::Names(dir.Path()));
          return "";
        },
        failure, skip);
    if (!ran) GTEST_SKIP() << "needs a small file system of its own: " << skip;
    EXPECT_EQ(failure, "");
  }
}
