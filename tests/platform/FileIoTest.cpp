#include "platform/FileIo.h"

#include "tests/platform/SmallFileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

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
    const char* reason;
    std::set<std::string> names;
  };
  const Case cases[] = {
      {"disk full",
       [](const std::string& folder, const std::string&) {
         testfs::FillUp(folder);
         return std::string();
       },
       platform::WriteFailure::writeFailed, "The disk is full.", {"doc.lrdl", "filler"}},
      {"read-only folder",
       [](const std::string& folder, const std::string&) {
         ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k");
         return std::string();
       },
       platform::WriteFailure::cannotCreate, "The folder is read-only.", {"doc.lrdl"}},
      {"read-only file in a writable folder",
       [](const std::string& folder, const std::string& path) {
         ::chmod(path.c_str(), 0444);
         return testfs::ActAsUser(folder);
       },
       platform::WriteFailure::cannotCreate, "Permission to write there was denied.", {"doc.lrdl"}},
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
          platform::AtomicFileWriter writer;
          if (writer.Open(path) && writer.Write(saved.data(), saved.size()) && writer.Commit())
            return "the save claimed success";
          if (writer.Failure() != c.why) return "the failure was reported as " + std::to_string(int(writer.Failure()));
          if (writer.Reason() != c.reason) return "the reason given was " + writer.Reason();
          if (Contents(path) != old) return "the old file changed";
          if (testfs::Names(dir.Path()) != c.names) return "the folder holds " + testfs::Listed(testfs::Names(dir.Path()));
          return "";
        },
        failure, skip);
    if (!ran) GTEST_SKIP() << "needs a small file system of its own: " << skip;
    EXPECT_EQ(failure, "");
  }
}

// A file written in pieces, with its header patched at the end, is the
// same file as one written whole; until it is committed the old file is
// all there is, and a write given up on leaves nothing behind.
TEST(FileIo, PiecesAndPatchesMakeTheWholeFile) {
  const TempFolder dir("pieces");
  const std::string path = dir / "movie.swf";
  ASSERT_TRUE(platform::WriteFileAtomically(path, Bytes("old")));

  std::vector<uint8_t> expected(4, 0);
  {
    platform::AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Write(expected.data(), expected.size()));  // a header, patched below
    // Small pieces that gather, and one larger than the writer's buffer.
    for (int i = 0; i < 5000; ++i) {
      const uint8_t piece[3] = {uint8_t(i), uint8_t(i >> 8), 7};
      ASSERT_TRUE(writer.Write(piece, sizeof piece));
      expected.insert(expected.end(), piece, piece + 3);
    }
    const std::vector<uint8_t> large(200000, 'L');
    ASSERT_TRUE(writer.Write(large.data(), large.size()));
    expected.insert(expected.end(), large.begin(), large.end());
    const uint32_t length = uint32_t(expected.size());
    std::memcpy(expected.data(), &length, 4);
    ASSERT_TRUE(writer.WriteAt(0, &length, 4));
    EXPECT_FALSE(writer.WriteAt(expected.size() - 1, &length, 4)) << "a patch past the end";
    EXPECT_EQ(writer.Size(), expected.size());
    EXPECT_EQ(Contents(path), Bytes("old"));
    ASSERT_TRUE(writer.Commit());
  }
  EXPECT_EQ(Contents(path), expected);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"movie.swf"});

  for (const bool explicitly : {true, false}) {
    SCOPED_TRACE(explicitly ? "abandoned" : "destroyed");
    auto writer = std::make_unique<platform::AtomicFileWriter>();
    ASSERT_TRUE(writer->Open(path));
    ASSERT_TRUE(writer->Write("new", 3));
    EXPECT_EQ(Names(dir.Path()).size(), 2u) << "the temporary file beside it";
    if (explicitly) {
      writer->Abandon();
      EXPECT_FALSE(writer->Commit());
    }
    writer.reset();
    EXPECT_EQ(Contents(path), expected);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"movie.swf"});
  }
}

// Targets that are no plain file: each is written in place, or refused
// with the reason, without waiting and without ending the program.
TEST(FileIo, PipesDevicesAndFoldersAsTargets) {
  // As the program does: a reader that goes away makes the write fail.
  std::signal(SIGPIPE, SIG_IGN);
  const TempFolder dir("targets");
  std::vector<uint8_t> movie(300000);
  for (size_t i = 0; i < movie.size(); ++i) movie[i] = uint8_t(i * 7);

  struct Result {
    bool committed = false;
    platform::WriteFailure failure = platform::WriteFailure::none;
    std::string reason;
  };
  auto write = [&](const std::string& path) {
    platform::AtomicFileWriter writer;
    Result r;
    r.committed = writer.Open(path) && writer.Write(movie.data(), movie.size()) && writer.Commit();
    r.failure = writer.Failure();
    r.reason = writer.Reason();
    return r;
  };

  // A pipe that nobody reads is refused at once.
  const std::string fifo = dir / "pipe.swf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Result r = write(fifo);
  EXPECT_FALSE(r.committed);
  EXPECT_EQ(r.failure, platform::WriteFailure::noReader);
  EXPECT_EQ(r.reason, "No program is reading " + fifo + ".");

  // A reader that was waiting gets the whole file, not an early end.
  {
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    platform::AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(fifo));
    std::vector<uint8_t> got;
    std::thread drain([&] {
      uint8_t buffer[4096];
      for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.insert(got.end(), buffer, buffer + n);
    });
    const bool ok = writer.Write(movie.data(), movie.size()) && writer.Commit();
    drain.join();
    ::close(reader);
    EXPECT_TRUE(ok) << writer.Reason();
    EXPECT_EQ(got, movie);
  }

  // A reader that stops after 100 bytes is a failed write.
  {
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    platform::AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(fifo));
    std::thread early([&] {
      uint8_t buffer[100];
      size_t read = 0;
      for (ssize_t n; read < sizeof buffer && (n = ::read(reader, buffer + read, sizeof buffer - read)) > 0;)
        read += size_t(n);
      ::close(reader);
    });
    const bool ok = writer.Write(movie.data(), movie.size()) && writer.Commit();
    early.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(writer.Failure(), platform::WriteFailure::writeFailed);
    EXPECT_EQ(writer.Reason(), "The program reading it stopped before the end.");
  }

  r = write("/dev/null");
  EXPECT_TRUE(r.committed) << r.reason;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  if (fs::exists("/dev/full")) {
    r = write("/dev/full");
    EXPECT_FALSE(r.committed);
    EXPECT_EQ(r.failure, platform::WriteFailure::writeFailed);
    EXPECT_EQ(r.reason, "The disk is full.");
  }

  r = write(dir.Path().string());
  EXPECT_FALSE(r.committed);
  EXPECT_EQ(r.failure, platform::WriteFailure::notAFile);
  EXPECT_EQ(r.reason, dir.Path().string() + " is a folder.");

  r = write(dir / (std::string(256, 'n')));
  EXPECT_FALSE(r.committed);
  EXPECT_EQ(r.reason, "The file name is too long.");

  // A disk is never written over: a block device node of our own (the
  // first loop device's numbers) stands for one.
  const std::string disk = dir / "disk";
  if (::mknod(disk.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0) {
    r = write(disk);
    EXPECT_FALSE(r.committed);
    EXPECT_EQ(r.failure, platform::WriteFailure::notAFile);
    EXPECT_EQ(r.reason, disk + " is a disk device, not a file.");
    EXPECT_TRUE(fs::is_block_file(disk));
  }
  // Nothing was left beside the targets.
  std::set<std::string> names = Names(dir.Path());
  names.erase("disk");
  EXPECT_EQ(names, std::set<std::string>{"pipe.swf"});
}
