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

namespace {

// What a writer killed half-way had written; a patch of its first byte
// puts it all in the file.
const std::vector<uint8_t> kHalfWritten(20000, 'h');

// Opens each of `paths` in a child process, writes to each and has the child
// killed before it commits, as a save killed half-way. Returns the child's
// process id, once it is gone, or -1.
pid_t KilledWriter(const std::vector<std::string>& paths) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    for (const std::string& path : paths) {
      auto* writer = new platform::AtomicFileWriter;  // never committed, never destroyed
      if (!writer->Open(path) || !writer->Write(kHalfWritten.data(), kHalfWritten.size()) ||
          !writer->WriteAt(0, "h", 1))
        ::_exit(1);
    }
    ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
    return -1;
  return child;
}

// A child process that opens `path`, writes to it and stays, its write
// uncommitted, until it is killed.
class RunningWriter {
public:
  explicit RunningWriter(const std::string& path) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    m_child = ::fork();
    if (m_child == 0) {
      ::close(fds[0]);
      platform::AtomicFileWriter writer;
      const bool written = writer.Open(path) &&
                           writer.Write(kHalfWritten.data(), kHalfWritten.size()) &&
                           writer.WriteAt(0, "h", 1);
      const char ready = written ? 'r' : 'f';
      (void)!::write(fds[1], &ready, 1);
      for (;;) ::pause();
    }
    ::close(fds[1]);
    char ready = 0;
    m_ready = m_child > 0 && ::read(fds[0], &ready, 1) == 1 && ready == 'r';
    ::close(fds[0]);
  }
  ~RunningWriter() { Kill(); }
  RunningWriter(const RunningWriter&) = delete;
  RunningWriter& operator=(const RunningWriter&) = delete;

  bool Ready() const { return m_ready; }
  pid_t Id() const { return m_child; }
  void Kill() {
    if (m_child <= 0) return;
    ::kill(m_child, SIGKILL);
    ::waitpid(m_child, nullptr, 0);
    m_child = -1;
  }

private:
  pid_t m_child = -1;
  bool m_ready = false;
};

// The names in `folder` that are not in `before`.
std::set<std::string> NewNames(const fs::path& folder, const std::set<std::string>& before) {
  std::set<std::string> names;
  for (const std::string& name : Names(folder))
    if (!before.count(name)) names.insert(name);
  return names;
}

// The one name in `names`, or "" when there are none or several.
std::string OnlyOne(const std::set<std::string>& names) {
  return names.size() == 1 ? *names.begin() : "";
}

// The temporary file a writer of `path` killed half-way leaves, or "";
// `writer` is set to the killed writer's process id.
std::string LeftBy(const std::string& path, pid_t* writer = nullptr) {
  const fs::path folder = fs::path(path).parent_path();
  const std::set<std::string> before = Names(folder);
  const pid_t killed = KilledWriter({path});
  if (writer != nullptr) *writer = killed;
  return killed > 0 ? OnlyOne(NewNames(folder, before)) : "";
}

}  // namespace

// A save killed half-way leaves its temporary file, named with the killed
// writer's process id; the next save of that file removes it and keeps
// the old file until then.
TEST(FileIo, TheNextSaveRemovesWhatAKilledWriterLeft) {
  const TempFolder dir("killed");
  const std::string path = dir / "doc.lrdl";
  ASSERT_TRUE(platform::WriteFileAtomically(path, Bytes("old")));

  pid_t killed = 0;
  const std::string left = LeftBy(path, &killed);
  ASSERT_NE(left, "") << testfs::Listed(Names(dir.Path()));
  EXPECT_EQ(left.rfind(".doc.lrdl.", 0), 0u) << left;
  EXPECT_NE(left.find("." + std::to_string(killed) + "."), std::string::npos) << left;
  EXPECT_EQ(fs::file_size(dir / left), kHalfWritten.size());
  EXPECT_EQ(Contents(path), Bytes("old"));

  ASSERT_TRUE(platform::WriteFileAtomically(path, Bytes("new")));
  EXPECT_EQ(Contents(path), Bytes("new"));
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"doc.lrdl"});

  // A writer killed after another removes the other's, as it opens; so do
  // those of a name of the longest length, whose temporary name is
  // shortened.
  const std::string longest = dir / kLongestName;
  ASSERT_TRUE(platform::WriteFileAtomically(longest, Bytes("old")));
  const std::set<std::string> saved = {"doc.lrdl", kLongestName};
  ASSERT_GT(KilledWriter({path, longest}), 0);
  const std::set<std::string> first = NewNames(dir.Path(), saved);
  EXPECT_EQ(first.size(), 2u);
  ASSERT_GT(KilledWriter({path, longest}), 0);
  const std::set<std::string> second = NewNames(dir.Path(), saved);
  EXPECT_EQ(second.size(), 2u);
  for (const std::string& name : first) EXPECT_EQ(second.count(name), 0u) << name;
  ASSERT_TRUE(platform::WriteFileAtomically(path, Bytes("newer")));
  EXPECT_EQ(NewNames(dir.Path(), saved).size(), 1u);
  ASSERT_TRUE(platform::WriteFileAtomically(longest, Bytes("long")));
  EXPECT_EQ(Names(dir.Path()), saved);
}

// A write still going on, in another process or in this one, keeps its
// temporary file however often the same file is saved meanwhile.
TEST(FileIo, RunningWritersKeepTheirTemporaries) {
  const TempFolder dir("running");
  const std::string path = dir / "doc.lrdl";
  ASSERT_TRUE(platform::WriteFileAtomically(path, Bytes("old")));

  RunningWriter other(path);
  ASSERT_TRUE(other.Ready());
  const std::string others = OnlyOne(NewNames(dir.Path(), {"doc.lrdl"}));
  ASSERT_NE(others, "");
  EXPECT_NE(others.find("." + std::to_string(other.Id()) + "."), std::string::npos) << others;

  platform::AtomicFileWriter mine;
  ASSERT_TRUE(mine.Open(path));
  ASSERT_TRUE(mine.Write(kHalfWritten.data(), kHalfWritten.size()));
  ASSERT_TRUE(mine.WriteAt(0, "h", 1));
  const std::string my = OnlyOne(NewNames(dir.Path(), {"doc.lrdl", others}));
  ASSERT_NE(my, "");

  ASSERT_TRUE(platform::WriteFileAtomically(path, Bytes("meanwhile")));
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"doc.lrdl", others, my}));
  EXPECT_EQ(fs::file_size(dir / others), kHalfWritten.size());
  ASSERT_TRUE(mine.Commit()) << mine.Reason();
  EXPECT_EQ(Contents(path), kHalfWritten);

  // Once it is killed, its file is one to remove.
  other.Kill();
  ASSERT_TRUE(platform::WriteFileAtomically(path, Bytes("last")));
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"doc.lrdl"});
}

// Only the exact temporary names of the file saved, in its folder, by a
// writer of this program that is gone, and only regular files, are removed:
// those of other files or other machines, names only alike, links, folders
// and pipes stay.
TEST(FileIo, OnlyTheSavedFilesAbandonedTemporariesAreRemoved) {
  const TempFolder dir("neighbours");
  const std::string path = dir / "doc.lrdl";
  fs::create_directories(dir.Path() / "sub");

  // A killed writer of the saved file shows the pattern of its names: the
  // prefix ends with the machine's tag and a dot.
  pid_t killed = 0;
  const std::string left = LeftBy(path, &killed);
  const std::string pid = std::to_string(killed);
  const size_t at = left.rfind("." + pid + ".");
  ASSERT_NE(at, std::string::npos) << left;
  const std::string prefix = left.substr(0, at + 1);
  ASSERT_GT(prefix.size(), 10u) << prefix;
  const std::string tag = prefix.substr(prefix.size() - 9, 8);
  std::string otherTag = prefix;
  otherTag[otherTag.size() - 2] = otherTag[otherTag.size() - 2] == '0' ? '1' : '0';

  // Killed writers of other files: names that start alike, one that holds
  // the tag, the same name in another folder, and a long name whose start is
  // that of another one.
  const std::string longA = std::string(40, 'a') + "-one.lrdl";
  const std::string longB = std::string(40, 'a') + "-two.lrdl";
  std::vector<std::string> others;  // in the folder, not in "sub"
  for (const std::string& name :
       std::vector<std::string>{"doc.lrdl.1", "doc.lrdl." + tag, "oc.lrdl", "doc.lrd", longB}) {
    others.push_back(LeftBy(dir / name));
    ASSERT_NE(others.back(), "") << name;
  }
  ASSERT_NE(LeftBy(dir / "sub/doc.lrdl"), "");
  const std::string leftOfA = LeftBy(dir / longA);
  ASSERT_NE(leftOfA, "");

  const std::vector<std::string> alike = {
      prefix + pid + ".ABCDE",
      prefix + pid + ".ABCDEFG",
      prefix + pid + ".ABC-EF",
      prefix + "0" + pid + ".ABCDEF",
      prefix + pid + "x.ABCDEF",
      prefix + "99999999999.ABCDEF",
      prefix + ".ABCDEF",
      prefix.substr(1) + pid + ".ABCDEF",
      otherTag + pid + ".ABCDEF",
      ".doc.lrdl.ABCDEF",
      ".doc.lrdl.swp",
      ".doc.lrdl",
  };
  for (const std::string& name : alike) std::ofstream(dir / name) << "keep";
  std::ofstream(dir / "victim") << "keep";
  const std::string link = prefix + pid + ".SYMLNK";
  const std::string folder = prefix + pid + ".FOLDER";
  fs::create_symlink(dir / "victim", dir / link);
  fs::create_directories(dir.Path() / folder);
  std::ofstream(dir / (folder + "/inside")) << "keep";
  ASSERT_EQ(::mkfifo((dir / (prefix + pid + ".FIFO00")).c_str(), 0600), 0);
  // A regular file of the exact pattern counts as one of ours.
  const std::string madeAlike = prefix + pid + ".AbCd09";
  std::ofstream(dir / madeAlike) << "remove";

  std::set<std::string> expected = Names(dir.Path());
  const std::set<std::string> inSub = Names(dir.Path() / "sub");
  ASSERT_EQ(inSub.size(), 1u);
  ASSERT_TRUE(platform::WriteFileAtomically(path, Bytes("saved")));
  expected.erase(left);
  expected.erase(madeAlike);
  expected.insert("doc.lrdl");
  EXPECT_EQ(Names(dir.Path()), expected);
  EXPECT_EQ(Names(dir.Path() / "sub"), inSub);
  EXPECT_TRUE(fs::is_symlink(dir / link));
  EXPECT_EQ(Contents(dir / "victim"), Bytes("keep"));
  EXPECT_EQ(Contents(dir / (folder + "/inside")), Bytes("keep"));

  // Of the two long names alike in their start, only the saved one's goes.
  ASSERT_TRUE(platform::WriteFileAtomically(dir / longA, Bytes("a")));
  expected.erase(leftOfA);
  expected.insert(longA);
  EXPECT_EQ(Names(dir.Path()), expected);
  for (const std::string& name : others) EXPECT_EQ(expected.count(name), 1u) << name;
}

// A save whose folder, or whose partly written file, is removed while it is
// written fails at the end, says which, and keeps saying it once the writer
// is abandoned.
TEST(FileIo, AFolderOrFileRemovedDuringTheWriteIsTheReason) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> remove;
    const char* reason;
  };
  const auto removeTemporaries = [](const fs::path& folder) {
    for (const std::string& name : Names(folder))
      if (name != "doc.lrdl") fs::remove(folder / name);
  };
  const Case cases[] = {
      {"the folder", [](const fs::path& folder) { fs::remove_all(folder); },
       "The folder no longer exists."},
      {"the partly written file", removeTemporaries,
       "The partly written file was removed before it could be put in its place."},
      {"the folder, made anew",
       [](const fs::path& folder) {
         fs::remove_all(folder);
         fs::create_directories(folder);
       },
       "The partly written file was removed before it could be put in its place."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder dir("removed");
    const fs::path folder = dir.Path() / "sub";
    fs::create_directories(folder);
    const std::string path = (folder / "doc.lrdl").string();
    ASSERT_TRUE(platform::WriteFileAtomically(path, Bytes("old")));
    platform::AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Write(kHalfWritten.data(), kHalfWritten.size()));
    c.remove(folder);
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(writer.Failure(), platform::WriteFailure::cannotCreate);
    EXPECT_EQ(writer.Error(), ENOENT);
    EXPECT_EQ(writer.Reason(), c.reason);
    writer.Abandon();
    EXPECT_EQ(writer.Reason(), c.reason);
    if (fs::exists(folder / "doc.lrdl")) {
      EXPECT_EQ(Contents(path), Bytes("old"));
      EXPECT_EQ(Names(folder), std::set<std::string>{"doc.lrdl"});
    }
  }
}

// A folder that cannot be listed keeps what is in it, and the save goes on.
TEST(FileIo, AFolderThatCannotBeListedIsSavedIn) {
  const TempFolder dir("unlisted");
  const std::string folder = dir.Path().string();
  std::string failure, skip;
  const bool ran = testfs::RunOnSmallFilesystem(
      folder,
      [&]() -> std::string {
        if (const std::string acting = testfs::ActAsUser(folder); !acting.empty()) return acting;
        const std::string locked = folder + "/locked";
        if (::mkdir(locked.c_str(), 0700) != 0) return "cannot make the folder";
        if (LeftBy(locked + "/doc.lrdl").empty()) return "the killed writer left nothing";
        if (::chmod(locked.c_str(), 0300) != 0) return "cannot lock the folder";
        if (::open(locked.c_str(), O_RDONLY | O_DIRECTORY) >= 0)
          return "the folder can still be listed";
        if (!platform::WriteFileAtomically(locked + "/doc.lrdl", Bytes("saved")))
          return "the save failed";
        ::chmod(locked.c_str(), 0700);
        if (Contents(locked + "/doc.lrdl") != Bytes("saved")) return "the file was not saved";
        if (Names(locked).size() != 2) return "the folder holds " + testfs::Listed(Names(locked));
        return "";
      },
      failure, skip);
  if (!ran) GTEST_SKIP() << "needs a small file system of its own: " << skip;
  EXPECT_EQ(failure, "");
}
