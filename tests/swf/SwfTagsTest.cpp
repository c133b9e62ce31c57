// SetBackgroundColor, End, ShowFrame, RemoveObject2 and PlaceObject2.
#include <gtest/gtest.h>

#include <memory>

#include "SwfTestBytes.h"
#include "swf/SwfControlTags.h"
#include "swf/SwfTagDefineShape.h"
#include "swf/SwfTagDoAction.h"
#include "swf/SwfTagPlaceObject2.h"

namespace {

// Writes the whole tag, its record header included.
template <typename Tag>
std::string WrittenHex(Tag& tag) {
  std::ostringstream os;
  tag.Write(os);
  return HexOf(os);
}

// The body after a record header of the short form.
Bytes BodyOf(const std::string& hex) {
  // Only valid where the header takes the two-byte short form. What is left is the body alone,
  // which is what Read expects.
  Bytes b = Hex(hex);
  return Bytes(b.begin() + 2, b.end());
}

}  // namespace

// A short header is a little-endian word holding the tag code above six bits of body length. For
// example, 43 02 is 0x0243: code 9 and length 3, followed by the three colour bytes.
TEST(SwfControlTags, GoldenBytes) {
  SwfTagSetBackgroundColor bg(239, 255, 255);
  EXPECT_EQ(WrittenHex(bg), "43 02 EF FF FF");
  SwfTagShowFrame show;
  EXPECT_EQ(WrittenHex(show), "40 00");
  SwfTagEnd end;
  EXPECT_EQ(WrittenHex(end), "00 00");
  SwfTagRemoveObject2 remove;
  remove.m_depth = 1;
  EXPECT_EQ(WrittenHex(remove), "02 07 01 00");
}

// Readers take the body with no header. ShowFrame has no body, so reading it leaves the stream at
// position 0.
TEST(SwfControlTags, ReadersRoundTripBodies) {
  auto bgIn = InputOf(Hex("12 34 56"));
  SwfTagSetBackgroundColor bg;
  bg.Read(bgIn);
  EXPECT_EQ(bg.m_red, 0x12);
  EXPECT_EQ(bg.m_green, 0x34);
  EXPECT_EQ(bg.m_blue, 0x56);
  auto rmIn = InputOf(Hex("02 01"));
  SwfTagRemoveObject2 rm;
  rm.Read(rmIn);
  EXPECT_EQ(rm.m_depth, 0x0102);
  auto nothing = InputOf(Hex("AA"));
  SwfTagShowFrame show;
  show.Read(nothing);
  EXPECT_EQ(nothing.tellg(), 0);
}

// Only ShowFrame reports IsShowFrame. SetBackgroundColor and DefineShape3 are the two that are not
// control tags.
TEST(SwfControlTags, KindAnswers) {
  std::vector<std::unique_ptr<SwfTagHeader>> tags;
  tags.push_back(std::make_unique<SwfTagSetBackgroundColor>());
  tags.push_back(std::make_unique<SwfTagEnd>());
  tags.push_back(std::make_unique<SwfTagShowFrame>());
  tags.push_back(std::make_unique<SwfTagPlaceObject2>());
  tags.push_back(std::make_unique<SwfTagRemoveObject2>());
  tags.push_back(std::make_unique<SwfTagDoAction>());
  tags.push_back(std::make_unique<SwfTagDefineShape3>(SwfShapeWithStyle()));
  const bool showFrame[] = {false, false, true, false, false, false, false};
  const bool control[] = {false, true, true, true, true, true, false};
  for (size_t i = 0; i < tags.size(); ++i) {
    EXPECT_EQ(tags[i]->IsShowFrame(), showFrame[i]) << i;
    EXPECT_EQ(tags[i]->IsControlTag(), control[i]) << i;
  }
}

// Flags 02 mark only a character id, and depth and id follow as little-endian 01 00 each. In the
// second tag, flags 21 combine the name bit 20 with move 01, and the name ends with a zero byte.
TEST(SwfPlaceObject2, GoldenBytes) {
  SwfTagPlaceObject2 place;
  place.m_hasCharacter = 1;
  place.m_depth = 1;
  place.m_characterId = 1;
  EXPECT_EQ(WrittenHex(place), "85 06 02 01 00 01 00");

  SwfTagPlaceObject2 named;
  named.m_hasName = 1;
  named.m_move = 1;
  named.m_depth = 3;
  named.m_name = "ab";
  EXPECT_EQ(WrittenHex(named), "86 06 21 03 00 61 62 00");
}

// All seven flags give 7F, leaving only the top bit clear. Header 94 06 is 0x0694, a body of 20
// bytes.
TEST(SwfPlaceObject2, AllFieldsInOrderAndRoundTrip) {
  SwfTagPlaceObject2 all;
  all.m_hasName = all.m_hasCharacter = all.m_move = all.m_hasMatrix = 1;
  all.m_hasColorTransform = all.m_hasRatio = all.m_hasClipDepth = 1;
  all.m_depth = 0x0203;
  all.m_characterId = 0x0405;
  all.m_matrix.m_translateX = 100;
  all.m_matrix.m_translateY = -50;
  all.m_colorTransform.m_hasAddTerms = 1;  // version 1 before: written with alpha all the same
  all.m_colorTransform.m_addTerms = {1, 2, 3, 4, 0};
  all.m_ratio = 0x0607;
  all.m_name = "n";
  all.m_clipDepth = 0x0809;
  // flags 7F; depth; id; matrix 10 C9 9C; cxform with alpha: HasAdd 1, HasMult 0,
  // Nbits 9 (alpha 255 of the absent multiply terms), 4 x 9 bits; ratio; name; clip depth.
  EXPECT_EQ(WrittenHex(all), "94 06 7F 03 02 05 04 10 C9 9C A4 02 02 01 81 00 07 06 6E 00 09 08");

  auto in = InputOf(BodyOf(WrittenHex(all)));
  SwfTagPlaceObject2 back;
  back.Read(in);
  EXPECT_EQ(back.m_hasName + back.m_hasCharacter + back.m_move + back.m_hasMatrix + back.m_hasColorTransform +
                back.m_hasRatio + back.m_hasClipDepth,
            7);
  EXPECT_EQ(back.m_depth, 0x0203);
  EXPECT_EQ(back.m_characterId, 0x0405);
  EXPECT_EQ(back.m_matrix.m_translateY, -50);
  EXPECT_EQ(back.m_colorTransform.m_addTerms.m_blue, 3);
  EXPECT_EQ(back.m_colorTransform.m_addTerms.m_alpha, 4);
  EXPECT_EQ(back.m_ratio, 0x0607);
  EXPECT_EQ(back.m_name, "n");
  EXPECT_EQ(back.m_clipDepth, 0x0809);
  EXPECT_EQ(RestOf(in), "");
}

// Flags 80 set only the clip-actions bit. The reader takes depth 01 00 and nothing more, leaving
// FF unread, and resets m_ratio from 9 because its flag is off.
TEST(SwfPlaceObject2, ClipActionsBitIsIgnoredAndNameStopsAtEnd) {
  auto in = InputOf(Hex("80 01 00 FF"));
  SwfTagPlaceObject2 clip;
  clip.m_ratio = 9;
  clip.Read(in);
  EXPECT_EQ(clip.m_hasCharacter + clip.m_hasName + clip.m_hasMatrix, 0);
  EXPECT_EQ(clip.m_depth, 1);
  EXPECT_EQ(clip.m_ratio, 0);
  EXPECT_EQ(RestOf(in), "FF");

  // With no zero byte, the name runs to the end of the input.
  auto cut = InputOf(Hex("20 03 00 61 62"));
  SwfTagPlaceObject2 named;
  named.Read(cut);
  EXPECT_EQ(named.m_name, "ab");
}
