// Action records: writers, readers and round trips.
#include <gtest/gtest.h>

#include <memory>

#include "SwfTestBytes.h"
#include "swf/SwfAction.h"
#include "swf/SwfActionReader.h"

namespace {

// Writes the record into a fresh stream and returns its bytes as spaced upper-case hex, the form
// every expectation here is written in.
std::string ActionHex(SwfAction& a) {
  std::ostringstream os;
  a.Write(os);
  return HexOf(os);
}

// Reads one record from the bytes through the class its code selects.
std::unique_ptr<SwfAction> ReadOne(const std::string& hex, std::string* rest = nullptr) {
  // An empty hex string reaches the factory as code 0, since there is no first byte to pick a
  // class from.
  const Bytes b = Hex(hex);
  auto in = InputOf(b);
  auto action = CreateSwfAction(b.empty() ? 0 : b[0]);
  // The factory only looked at the first byte, and the stream still starts there, so Read takes
  // the whole record, code included; the test at 559 shows that bytes after it stay unread.
  action->Read(in);
  // Gives the caller the bytes the record left unread, so a test can check that a record stops
  // exactly at its end.
  if (rest) *rest = RestOf(in);
  return action;
}

}  // namespace

TEST(SwfAction, GoldenBytesOfWriters) {
  SwfActionGotoFrame gotoFrame(0);
  EXPECT_EQ(ActionHex(gotoFrame), "81 02 00 00 00");
  SwfActionPlay play;
  EXPECT_EQ(ActionHex(play), "06");
  SwfActionCall call;
  EXPECT_EQ(ActionHex(call), "9E 00 00");
  SwfActionWaitForFrame wait;
  wait.m_frame = 5;
  wait.m_skipCount = 2;
  // A code of 0x80 or above is followed by a two-byte length, low byte first: 03 00 counts the
  // frame 5 as 05 00 plus the skip count 2 as 02. Play (06) is below 0x80 and is its code alone.
  EXPECT_EQ(ActionHex(wait), "8A 03 00 05 00 02");
  SwfActionGetURL url;
  url.m_url = "a";
  EXPECT_EQ(ActionHex(url), "83 03 00 61 00 00");
  SwfActionSetTarget target;
  EXPECT_EQ(ActionHex(target), "8B 01 00 00");
  SwfActionGoToLabel label;
  label.m_label = "xy";
  EXPECT_EQ(ActionHex(label), "8C 03 00 78 79 00");
  SwfActionStoreRegister store;
  store.m_value = 3;
  EXPECT_EQ(ActionHex(store), "87 01 00 03");
  // 0xFFFE comes out low byte first, as FE FF.
  SwfActionJump jump(0xFFFE);
  EXPECT_EQ(ActionHex(jump), "99 02 00 FE FF");

  SwfActionConstantPool pool;
  pool.m_strings = {"x", "yz"};
  pool.m_poolSize = 5;
  // The payload is the string count 2 (02 00) plus the five string bytes 78 00 79 7A 00 that
  // m_poolSize gives, so the length is 7.
  EXPECT_EQ(ActionHex(pool), "88 07 00 02 00 78 00 79 7A 00");

  SwfActionDefineFunction empty;
  empty.m_functionName = "f";
  // Name f with its terminator (66 00), no parameters (00 00) and a body of size 0 (00 00) make a
  // length of 6.
  EXPECT_EQ(ActionHex(empty), "9B 06 00 66 00 00 00 00 00");
  SwfActionDefineFunction withBody;
  withBody.m_functionName = "f";
  withBody.m_paramCount = 1;
  withBody.m_params = {"p"};
  withBody.m_body = {&play};
  // The length 8 covers the name, the count 1, the parameter p and the body size 1; the body's own
  // byte 06 comes after the record and is not counted in it.
  EXPECT_EQ(ActionHex(withBody), "9B 08 00 66 00 01 00 70 00 01 00 06");

  SwfActionWith with;
  with.m_body = {&play};
  // With's length 2 holds only the body size 01 00; the body's Play follows outside it.
  EXPECT_EQ(ActionHex(with), "94 02 00 01 00 06");
}

TEST(SwfAction, EveryClassKeepsItsCode) {
  // Each code with a class of its own reads into that class and writes
  // itself back byte for byte.
  const char* records[] = {"04", "06", "07", "26", "3D", "52", "65", "9E 00 00", "81 02 00 07 00", "99 02 00 10 00",
                           "9D 02 00 F0 FF", "87 01 00 02", "8D 01 00 04", "9A 01 00 40", "9F 01 00 01",
                           "8A 03 00 05 00 02", "8B 02 00 61 00", "8C 02 00 62 00", "83 04 00 61 00 62 00",
                           "96 04 00 00 61 62 00", "88 07 00 02 00 78 00 79 7A 00",
                           "9B 08 00 66 00 01 00 70 00 01 00 06", "94 02 00 01 00 06"};
  for (const char* hex : records) {
    SCOPED_TRACE(hex);
    std::string rest;
    auto a = ReadOne(hex, &rest);
    // The code kept must be the first byte read, and the object must be a subclass rather than the
    // base record, so a class that fell back to the base would fail here.
    EXPECT_EQ(a->m_code, Hex(hex)[0]);
    EXPECT_NE(typeid(*a), typeid(SwfAction));
    EXPECT_EQ(rest, "");
    EXPECT_EQ(ActionHex(*a), hex);
  }
}

// Codes the factory has no class for are read into the base SwfAction, which keeps the payload as
// raw bytes and writes it back unchanged, whether the code is below or above 0x80.
TEST(SwfAction, CodesWithoutClassAreRawRecords) {
  for (const char* hex : {"43", "8E 03 00 01 02 03", "80 02 00 AA BB", "01"}) {
    SCOPED_TRACE(hex);
    auto a = ReadOne(hex);
    EXPECT_EQ(typeid(*a), typeid(SwfAction));
    EXPECT_EQ(ActionHex(*a), hex);
  }
  // A raw record built by hand points at a buffer it does not own; the length 2 written comes from
  // m_length, not from the buffer.
  SwfAction raw(0x80);
  uint8_t payload[2] = {1, 2};
  raw.m_payload = payload;
  raw.m_length = 2;
  EXPECT_EQ(ActionHex(raw), "80 02 00 01 02");
}

TEST(SwfAction, ReadersKeepTheirFields) {
  auto push = ReadOne("96 04 00 00 61 62 00");
  auto* p = dynamic_cast<SwfActionPush*>(push.get());
  ASSERT_TRUE(p);
  // The payload's first byte is the type, 0 here; the three bytes after it are the data.
  EXPECT_EQ(p->m_type, 0);
  EXPECT_EQ(p->GetDataLength(), 3);
  EXPECT_EQ(ToHex(Bytes(p->GetData(), p->GetData() + 3)), "61 62 00");

  auto pool = ReadOne("88 07 00 02 00 78 00 79 7A 00");
  auto* cp = dynamic_cast<SwfActionConstantPool*>(pool.get());
  ASSERT_TRUE(cp);
  EXPECT_EQ(cp->m_poolSize, 5);
  EXPECT_EQ(cp->m_strings, (std::vector<std::string>{"x", "yz"}));

  std::string rest;
  auto with = ReadOne("94 02 00 01 00 06 42", &rest);
  auto* w = dynamic_cast<SwfActionWith*>(with.get());
  ASSERT_TRUE(w);
  ASSERT_EQ(w->m_body.size(), 1u);
  EXPECT_EQ(w->m_body[0]->m_code, 0x06);
  // The reader creates the body's records itself and keeps them in m_ownedBody, while m_body
  // points at them; the 42 after the one-byte body is not read.
  EXPECT_EQ(w->m_ownedBody.size(), 1u);
  EXPECT_EQ(rest, "42");

  auto fn = ReadOne("9B 08 00 66 00 01 00 70 00 01 00 06");
  auto* f = dynamic_cast<SwfActionDefineFunction*>(fn.get());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->m_functionName, "f");
  EXPECT_EQ(f->m_paramCount, 1);
  EXPECT_EQ(f->m_params, (std::vector<std::string>{"p"}));
  ASSERT_EQ(f->m_body.size(), 1u);
}

TEST(SwfAction, LengthsThatDoNotFitTheirForm) {
  // A GotoFrame with length 4 consumes its own two bytes and is written
  // back with length 2.
  std::string rest;
  auto g = ReadOne("81 04 00 05 00 EE EE", &rest);
  EXPECT_EQ(rest, "EE EE");
  EXPECT_EQ(ActionHex(*g), "81 02 00 05 00");
  // A Call read with a payload keeps it but writes none.
  auto call = ReadOne("9E 02 00 01 02", &rest);
  // The Call's two payload bytes are consumed, so nothing is left.
  EXPECT_EQ(rest, "");
  EXPECT_EQ(call->m_length, 2);
  EXPECT_EQ(ActionHex(*call), "9E 00 00");
  // A Push of length 0 has neither type nor data.
  auto push = ReadOne("96 00 00 07", &rest);
  // With no payload the 07 after the header belongs to the next record and stays in the stream.
  EXPECT_EQ(static_cast<SwfActionPush*>(push.get())->GetDataLength(), 0);
  EXPECT_EQ(rest, "07");
}

TEST(SwfAction, RecordsCutShortKeepWhatWasRead) {
  // A payload announced longer than the input keeps the bytes there are and
  // allocates nothing more.
  auto raw = ReadOne("8E FF FF 01 02");
  // The length FF FF is cut down to the two bytes actually there, so writing it back gives length
  // 2.
  EXPECT_EQ(raw->m_length, 2);
  EXPECT_EQ(ActionHex(*raw), "8E 02 00 01 02");
  auto push = ReadOne("96 FF FF 07 61");
  auto* p = static_cast<SwfActionPush*>(push.get());
  // The type 7 is read from the first byte, and only the single 61 is left as data.
  EXPECT_EQ(p->m_type, 7);
  EXPECT_EQ(p->GetDataLength(), 1);
  auto pool = ReadOne("88 10 00 FF FF 61 00 62");
  auto* cp = static_cast<SwfActionConstantPool*>(pool.get());
  // The count FF FF is not trusted: reading stops when the bytes end, with the unterminated b kept
  // as the last string.
  EXPECT_EQ(cp->m_strings, (std::vector<std::string>{"a", "b"}));
  auto url = ReadOne("83 09 00 61");
  EXPECT_EQ(static_cast<SwfActionGetURL*>(url.get())->m_url, "a");
  // The length 9 promises more than the input has, so the target after a is left empty.
  EXPECT_EQ(static_cast<SwfActionGetURL*>(url.get())->m_target, "");
  auto gotoFrame = ReadOne("81 02");
  // A header with no length bytes and no payload leaves the frame at 0.
  EXPECT_EQ(static_cast<SwfActionGotoFrame*>(gotoFrame.get())->m_value, 0);
}

TEST(SwfAction, DeeplyNestedBodiesStopTheReader) {
  // Each With claims a body of the largest size and holds the next With.
  Bytes b;
  // 10000 copies of a With whose payload is only a body size of 0xFFFF, so each body is the next
  // With.
  for (int i = 0; i < 10000; ++i) b.insert(b.end(), {0x94, 0x02, 0x00, 0xFF, 0xFF});
  auto in = InputOf(b);
  SwfActionWith outer;
  outer.Read(in);
  // The reader gives up at its nesting limit and marks the stream as failed instead of recursing
  // 10000 deep.
  EXPECT_TRUE(in.fail());
  int depth = 0;
  // Walks down the first body record of each With to count how deep the reader actually went.
  for (SwfAction* a = &outer; a && a->m_code == 0x94; ++depth) {
    auto* w = static_cast<SwfActionWith*>(a);
    a = w->m_body.empty() ? nullptr : w->m_body[0];
  }
  // The outer With is counted too, hence the one over the limit.
  EXPECT_LE(depth, SwfActionReader::kMaxNesting + 1);
}
