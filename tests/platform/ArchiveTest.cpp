#include "platform/Archive.h"

#include <gtest/gtest.h>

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
