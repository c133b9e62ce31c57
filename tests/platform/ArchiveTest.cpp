#include "platform/Archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

using platform::ArchiveException;
using platform::CArchive;

namespace {

std::vector<uint8_t> Stored(const std::string& s) {
  CArchive ar;
  ar << s;
  return ar.Bytes();
}

}  // namespace

TEST(Archive, PrimitivesAreLittleEndianAndRoundTrip) {
  CArchive ar;
  ar << uint8_t{0xAB} << int32_t{-2} << 1.5f << 0.25 << uint16_t{0x1234};
  const std::vector<uint8_t> expected = {0xAB, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F,
                                         0,    0,    0,    0,    0,    0,    0xD0, 0x3F, 0x34, 0x12};
  EXPECT_EQ(ar.Bytes(), expected);

  CArchive in(ar.Bytes());
  uint8_t b = 0;
  int32_t i = 0;
  float f = 0;
  double d = 0;
  uint16_t w = 0;
  in >> b >> i >> f >> d >> w;
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(d, 0.25);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(in.Remaining(), 0u);
}

struct PrefixCase {
  size_t length;
  std::vector<uint8_t> prefix;
};

TEST(Archive, StringLengthPrefixHasOneThreeOrSevenBytes) {
  const PrefixCase cases[] = {
      {0, {0x00}},
      {8, {0x08}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {300, {0xFF, 0x2C, 0x01}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string s(c.length, 'x');
    const auto bytes = Stored(s);
    ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + c.prefix.size()), c.prefix);
    CArchive in(bytes);
    std::string back;
    in >> back;
    EXPECT_EQ(back, s);
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

TEST(Archive, MagicStringIsLengthByteAndCharacters) {
  const auto bytes = Stored("VMRF1010");
  EXPECT_EQ(bytes, (std::vector<uint8_t>{8, 'V', 'M', 'R', 'F', '1', '0', '1', '0'}));
}

TEST(Archive, WideStringIsReadAndConvertedToUtf8) {
  // 0xFF, 0xFFFE announces 16-bit characters; then the length 3 and "A", U+00E9, U+4E2D.
  const std::vector<uint8_t> bytes = {0xFF, 0xFE, 0xFF, 0x03, 'A', 0x00, 0xE9, 0x00, 0x2D, 0x4E};
  CArchive in(bytes);
  std::string s;
  in >> s;
  EXPECT_EQ(s, "A\xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(Archive, ASecondWideMarkerInOnePrefixIsRefused) {
  // The writer announces 16-bit characters at most once; repeated markers
  // are refused however many there are, without growing the stack.
  for (size_t markers : {size_t(2), size_t(3), size_t(200000)}) {
    SCOPED_TRACE(markers);
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < markers; ++i) bytes.insert(bytes.end(), {0xFF, 0xFE, 0xFF});
    bytes.insert(bytes.end(), {0x01, 'A', 0x00});
    CArchive in(bytes);
    std::string s = "kept";
    try {
      in >> s;
      ADD_FAILURE() << "read as a string";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.GetCause(), ArchiveException::badCount);
    }
    EXPECT_EQ(s, "kept");
  }
}

TEST(Archive, ReadsPastTheEndThrow) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty string prefix", {}},
      {"short string", {0x05, 'a', 'b'}},
      {"short 16-bit prefix", {0xFF, 0x2C}},
      {"long string claimed", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
      {"wide string claimed", {0xFF, 0xFE, 0xFF, 0x10, 'a', 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CArchive in(c.bytes);
    std::string s;
    EXPECT_THROW(in >> s, ArchiveException);
  }
  CArchive in(std::vector<uint8_t>{1, 2, 3});
  int32_t i = 0;
  EXPECT_THROW(in >> i, ArchiveException);
  double d = 0;
  CArchive in2(std::vector<uint8_t>(7, 0));
  EXPECT_THROW(in2 >> d, ArchiveException);
}

TEST(Archive, ReadCountRejectsCountsTheBufferCannotHold) {
  CArchive ar;
  ar << int32_t{3} << int32_t{1} << int32_t{2} << int32_t{3};
  CArchive ok(ar.Bytes());
  EXPECT_EQ(ok.ReadCount(4), 3);

  CArchive huge;
  huge << int32_t{0x7FFFFFFF};
  CArchive in(huge.Bytes());
  EXPECT_THROW(in.ReadCount(1), ArchiveException);

  CArchive negative;
  negative << int32_t{-5};
  CArchive in2(negative.Bytes());
  EXPECT_EQ(in2.ReadCount(100), -5);
}

namespace {

// The bytes written to a file of the test's own, for a file archive.
std::string FileOf(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = ::testing::TempDir() + "archive_" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f != nullptr) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// A mix of every kind of record, long enough to span several chunks, with
// strings and a 16-bit string placed across chunk boundaries.
std::vector<uint8_t> Mixed() {
  CArchive ar;
  for (int i = 0; i < 20000; ++i) ar << int32_t(i) << double(i) * 0.5 << uint8_t(i);
  ar << std::string(CArchive::kChunkBytes + 100, 'L');
  ar << int32_t(7);
  std::vector<uint8_t> bytes = ar.Bytes();
  // A 16-bit string of "A", U+1F600 (a surrogate pair) and "B" whose pair
  // straddles the end of a chunk.
  // The pad string's 7-byte prefix and characters, then 8 bytes up to the
  // low half of the pair, which starts a chunk.
  const size_t boundary = (bytes.size() / CArchive::kChunkBytes + 2) * CArchive::kChunkBytes;
  const size_t pad = boundary - bytes.size() - 7 - 8;
  bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF});
  const uint32_t padLength = uint32_t(pad);
  bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&padLength),
               reinterpret_cast<const uint8_t*>(&padLength) + 4);
  bytes.insert(bytes.end(), pad, 'p');
  // The marker, the length, "A", then the pair across the boundary.
  bytes.insert(bytes.end(), {0xFF, 0xFE, 0xFF, 0x04, 'A', 0x00, 0x3D, 0xD8, 0x00, 0xDE, 'B', 0x00});
  return bytes;
}

void ReadMixed(CArchive& in) {
  for (int i = 0; i < 20000; ++i) {
    int32_t n = 0;
    double d = 0;
    uint8_t b = 0;
    in >> n >> d >> b;
    ASSERT_EQ(n, i);
    ASSERT_EQ(d, double(i) * 0.5);
    ASSERT_EQ(b, uint8_t(i));
  }
  std::string s;
  in >> s;
  EXPECT_EQ(s, std::string(CArchive::kChunkBytes + 100, 'L'));
  int32_t seven = 0;
  in >> seven;
  EXPECT_EQ(seven, 7);
  in >> s;
  EXPECT_EQ(s.find_first_not_of('p'), std::string::npos);
  in >> s;
  EXPECT_EQ(s,
            "A\xF0\x9F\x98\x80"
            "B");
  EXPECT_EQ(in.Remaining(), 0u);
}

}  // namespace

// A file is read a chunk at a time and gives what the same bytes in memory give.
TEST(Archive, AFileReadInChunksGivesWhatMemoryGives) {
  const std::vector<uint8_t> bytes = Mixed();
  ASSERT_GT(bytes.size(), 3 * CArchive::kChunkBytes);
  {
    CArchive in(bytes);
    ReadMixed(in);
  }
  CArchive in;
  ASSERT_TRUE(in.OpenFile(FileOf("mixed", bytes)));
  EXPECT_TRUE(in.IsLoading());
  EXPECT_EQ(in.Size(), bytes.size());
  ReadMixed(in);
  uint8_t past = 0;
  EXPECT_THROW(in >> past, ArchiveException);
}

// Counts and lengths are checked against what the file still holds, so a
// tiny file naming huge counts is refused before anything is taken for them.
TEST(Archive, AFilesCountsAndLengthsAreCheckedAgainstItsRest) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    ArchiveException::Cause cause;
  };
  CArchive huge;
  huge << int32_t{0x7FFFFFFF} << int32_t{1};
  CArchive longString;
  longString << uint8_t(0xFF) << uint16_t(0xFFFF) << uint32_t(0xFFFFFFF0) << uint8_t('a');
  const Case cases[] = {
      {"a huge count", huge.Bytes(), ArchiveException::badCount},
      {"a huge string length", longString.Bytes(), ArchiveException::endOfFile},
      {"an int cut short", {1, 2, 3}, ArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CArchive in;
    ASSERT_TRUE(in.OpenFile(FileOf("counts", c.bytes)));
    try {
      if (c.cause == ArchiveException::badCount) {
        in.ReadCount(8);
      } else if (c.bytes.size() > 3) {
        std::string s;
        in >> s;
      } else {
        int32_t i = 0;
        in >> i;
      }
      ADD_FAILURE() << "read";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.GetCause(), c.cause);
    }
  }
  // A count the rest of the file can hold is taken.
  CArchive fits;
  fits << int32_t{2} << double(1) << double(2);
  CArchive in;
  ASSERT_TRUE(in.OpenFile(FileOf("fits", fits.Bytes())));
  EXPECT_EQ(in.ReadCount(8), 2);
}

TEST(Archive, OnlyARegularFileOpensForReading) {
  int error = 0;
  CArchive in;
  EXPECT_FALSE(in.OpenFile(::testing::TempDir() + "archive_no_such_file", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(in.OpenFile(::testing::TempDir(), &error));
  EXPECT_EQ(error, EISDIR);
  // A pipe without a writer is refused at once, not waited for.
  const std::string fifo = ::testing::TempDir() + "archive_pipe";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(in.OpenFile(fifo, &error));
  EXPECT_EQ(error, EINVAL);
  ::unlink(fifo.c_str());
}

// A sink archive hands over chunks and the rest at Flush: the same bytes
// as one in memory. A sink that refuses stops the storing there.
TEST(Archive, ASinkGetsTheBytesInChunksAndCanStopTheStoring) {
  const auto store = [](CArchive& ar) {
    for (int i = 0; i < 30000; ++i) ar << int32_t(i) << std::string(i % 300, 'x');
  };
  CArchive memory;
  store(memory);
  std::vector<uint8_t> got;
  size_t pieces = 0;
  CArchive sink([&](const uint8_t* data, size_t size) {
    EXPECT_LE(size, CArchive::kChunkBytes);
    got.insert(got.end(), data, data + size);
    ++pieces;
    return true;
  });
  store(sink);
  EXPECT_LT(got.size(), memory.Bytes().size());
  sink.Flush();
  EXPECT_EQ(got, memory.Bytes());
  EXPECT_GT(pieces, 10u);

  size_t calls = 0;
  CArchive refusing([&](const uint8_t*, size_t) { return ++calls < 3; });
  try {
    store(refusing);
    refusing.Flush();
    ADD_FAILURE() << "stored";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.GetCause(), ArchiveException::writeFailed);
  }
  EXPECT_EQ(calls, 3u);
}
