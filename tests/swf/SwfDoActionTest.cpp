// The DoAction tag and the action list and block readers.
#include <gtest/gtest.h>

#include "SwfTestBytes.h"
#include "swf/SwfActionReader.h"
#include "swf/SwfTagDoAction.h"

namespace {

// Actions come back in reading order; owned is handed to the reader with them, so whatever it puts
// there lives as long as the result. rest is the unread input in hex, and out is what the reader
// printed.
struct ReadResult {
  std::vector<SwfAction*> actions;
  std::vector<std::unique_ptr<SwfAction>> owned;
  std::string rest;
  std::string out;
};

ReadResult ReadList(const std::string& hex) {
  ReadResult r;
  auto in = InputOf(Hex(hex));
  SwfActionReader().ReadActionList(in, r.actions, r.owned);
  r.rest = RestOf(in);
  return r;
}

ReadResult ReadBlock(const std::string& hex, uint16_t size) {
  ReadResult r;
  auto in = InputOf(Hex(hex));
  // The reader reports a block size mismatch on standard output, so output is captured for the
  // tests to compare.
  testing::internal::CaptureStdout();
  SwfActionReader().ReadActionBlock(in, r.actions, r.owned, size);
  r.out = testing::internal::GetCapturedStdout();
  r.rest = RestOf(in);
  return r;
}

std::vector<int> Codes(const ReadResult& r) {
  std::vector<int> codes;
  for (SwfAction* a : r.actions) codes.push_back(a->m_code);
  return codes;
}

// An action that counts its destructions, to check who deletes what.
struct CountedPlay : SwfActionPlay {
  explicit CountedPlay(int& deaths) : m_deaths(deaths) {}
  ~CountedPlay() override { ++m_deaths; }
  int& m_deaths;
};

}  // namespace

TEST(SwfDoAction, GoldenBytes) {
  SwfActionGotoFrame gotoFrame(0);
  SwfActionPlay play;
  SwfTagDoAction tag;
  tag.AddAction(&gotoFrame);
  tag.AddAction(&play);
  std::ostringstream os;
  WriteDoAction(os, tag);
  // 0x0307, read little-endian, holds tag code 12 in its top ten bits and body length 7 in its low
  // six. The body is the 5-byte GotoFrame record, the Play byte and the end byte 00.
  EXPECT_EQ(HexOf(os), "07 03 81 02 00 00 00 06 00");

  SwfTagDoAction none;
  std::ostringstream empty;
  none.Write(empty);
  // A tag with no actions still writes its end byte, so its length is 1.
  EXPECT_EQ(HexOf(empty), "01 03 00");
}

TEST(SwfDoAction, LongHeaderFromBodyOf62Bytes) {
  std::vector<std::unique_ptr<SwfActionPlay>> plays(62);
  SwfTagDoAction tag;
  for (auto& p : plays) {
    p = std::make_unique<SwfActionPlay>();
    tag.AddAction(p.get());
  }
  std::ostringstream os;
  WriteDoAction(os, tag);
  const Bytes b = StreamBytes(os);
  // 62 Play bytes plus the end byte make a 63-byte body, too long for the six low bits. The header
  // becomes 0x3F in those bits followed by a 32-bit length.
  ASSERT_EQ(b.size(), 6u + 62u + 1u);
  EXPECT_EQ(ToHex(Bytes(b.begin(), b.begin() + 6)), "3F 03 3F 00 00 00");
  EXPECT_EQ(b[6], 0x06);
  EXPECT_EQ(b.back(), 0x00);
}

TEST(SwfDoAction, ReadTagOwnsWhatItReadAndAddedActionsStayCallers) {
  int deaths = 0;
  {
    CountedPlay play(deaths);
    SwfTagDoAction tag;
    // Leaving the scope destroys the tag first and then play, which is destroyed exactly once.
    tag.AddAction(&play);
  }
  EXPECT_EQ(deaths, 1);  // only the caller's own destruction

  auto in = InputOf(Hex("81 02 00 00 00 06 00 FF"));
  SwfTagDoAction read;
  read.Read(in);
  ASSERT_EQ(read.m_actions.size(), 2u);
  // Actions the tag reads itself go into m_ownedActions as well as m_actions, and reading stops
  // after the end byte, leaving FF.
  EXPECT_EQ(read.m_ownedActions.size(), 2u);
  EXPECT_EQ(static_cast<SwfActionGotoFrame*>(read.m_actions[0])->m_value, 0);
  EXPECT_EQ(RestOf(in), "FF");
  std::ostringstream os;
  read.Write(os);
  EXPECT_EQ(HexOf(os), "07 03 81 02 00 00 00 06 00");
}

TEST(SwfActionReader, ListEndsAtZeroOrEndOfInput) {
  EXPECT_TRUE(ReadList("00").actions.empty());
  auto play = ReadList("06 00 07");
  EXPECT_EQ(Codes(play), std::vector<int>{0x06});
  EXPECT_EQ(play.rest, "07");
  // 0x43 is below 0x80, so it has no length field, and it comes back as a plain SwfAction.
  auto raw = ReadList("43 00");
  ASSERT_EQ(raw.actions.size(), 1u);
  EXPECT_EQ(typeid(*raw.actions[0]), typeid(SwfAction));
  EXPECT_EQ(Codes(ReadList("06")), std::vector<int>{0x06});
  EXPECT_TRUE(ReadList("").actions.empty());
  // A record cut short at the end of input ends the list.
  EXPECT_EQ(Codes(ReadList("06 81 02")), (std::vector<int>{0x06, 0x81}));
}

TEST(SwfActionReader, BlockOfGivenSize) {
  auto none = ReadBlock("06", 0);
  EXPECT_TRUE(none.actions.empty());
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.rest, "06");

  // The 5-byte GotoFrame record is read whole despite a block size of 1, and 1 - 5 = -4 is
  // printed.
  auto over = ReadBlock("81 02 00 05 00", 1);
  EXPECT_EQ(Codes(over), std::vector<int>{0x81});
  EXPECT_EQ(over.out, "ActionBlock Size Discrepancy: -4\n");

  // Inside a block a zero byte does not end reading; it becomes an action of code 0.
  auto zero = ReadBlock("06 00", 2);
  EXPECT_EQ(Codes(zero), (std::vector<int>{0x06, 0x00}));
  EXPECT_EQ(zero.out, "");
  std::ostringstream os;
  zero.actions[1]->Write(os);
  EXPECT_EQ(HexOf(os), "00");

  auto exact = ReadBlock("06 07 08", 2);
  EXPECT_EQ(Codes(exact), (std::vector<int>{0x06, 0x07}));
  EXPECT_EQ(exact.rest, "08");
  EXPECT_EQ(exact.out, "");
}

TEST(SwfActionReader, BlockCutShortByEndOfInputReportsNothing) {
  // Input that runs out before the block size is reached, even inside a record header, ends the
  // block with nothing printed.
  auto cut = ReadBlock("06 07", 100);
  EXPECT_EQ(Codes(cut), (std::vector<int>{0x06, 0x07}));
  EXPECT_EQ(cut.out, "");
  auto inside = ReadBlock("81 02", 1);
  EXPECT_EQ(Codes(inside), std::vector<int>{0x81});
  EXPECT_EQ(inside.out, "");
}

TEST(SwfActionReader, EveryPrefixOfAListEndsReading) {
  const Bytes list = Hex(
      "81 02 00 00 00 06 96 04 00 00 61 62 00 88 07 00 02 00 78 00 79 7A 00 9B 08 00 66 00 01 00 70 00 01 00 06 "
      "94 02 00 01 00 06 83 03 00 61 00 00 8A 03 00 05 00 02 8E 03 00 01 02 03 9E 00 00 43 00");
  for (size_t n = 0; n <= list.size(); ++n) {
    // A fresh copy of the prefix, so that the address sanitizer sees its end.
    auto in = InputOf(Bytes(list.begin(), list.begin() + static_cast<long>(n)));
    std::vector<SwfAction*> actions;
    std::vector<std::unique_ptr<SwfAction>> owned;
    SwfActionReader().ReadActionList(in, actions, owned);
    // Each action takes at least one byte, so n bytes give at most n actions.
    EXPECT_LE(actions.size(), n);
    std::ostringstream os;
    for (SwfAction* a : actions) a->Write(os);
    // Whole records come back as they were.
    if (n == list.size()) {
      // The actions' writes leave out the list's end byte, so it is appended before comparing.
      EXPECT_EQ(HexOf(os) + " 00", ToHex(list));
    }
  }
}
