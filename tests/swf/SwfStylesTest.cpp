// Fill styles, gradients, line styles and the style arrays.
#include <gtest/gtest.h>

#include <memory>

#include "SwfTestBytes.h"
#include "swf/SwfStyleArrays.h"

namespace {

// Alpha 255 appears only as the trailing FF byte of styles written at version 3. At versions 1 and
// 2 only 11 22 33 is written.
const SwfRgba kColor{0x11, 0x22, 0x33, 255, 0};

// Writes the whole array, count first, and renders it as space-separated upper-case hex, the form
// every expectation here compares against.
std::string FillArrayHex(SwfFillStyleArray& a) {
  std::ostringstream os;
  WriteFillStyleArray(os, a);
  return HexOf(os);
}

std::string LineArrayHex(SwfLineStyleArray& a) {
  std::ostringstream os;
  WriteLineStyleArray(os, a);
  return HexOf(os);
}

// The first bytes of the written array (the count).
std::string CountHex(size_t n, int version) {
  // The array only borrows pointers into the local vector. The vector is therefore sized once and
  // never grows while those pointers are in use.
  SwfLineStyleArray a;
  std::vector<SwfLineStyle> styles(n);
  for (auto& s : styles) a.m_styles.push_back(&s);
  a.SetVersion(version);
  std::ostringstream os;
  WriteLineStyleArray(os, a);
  const Bytes b = StreamBytes(os);
  // Each style costs 2 width bytes plus 3 colour bytes, or 4 with alpha at version 3, so what is
  // left is the count. For 255 styles at version 2, 1278 - 255 * 5 = 3 bytes.
  const size_t countBytes = b.size() - n * (version == 3 ? 6 : 5);
  return ToHex(Bytes(b.begin(), b.begin() + static_cast<long>(countBytes)));
}

}  // namespace

// An empty array writes only its zero count byte and needs no index bits.
TEST(SwfStyles, EmptyArray) {
  SwfFillStyleArray a;
  EXPECT_EQ(FillArrayHex(a), "00");
  EXPECT_EQ(StyleArrayIndexBits(a), 0);
}

TEST(SwfStyles, SolidFillAndLineStyleByVersion) {
  SwfFillStyleSolid fill(kColor);
  SwfLineStyle line(20, kColor);
  struct Case {
    int version;
    const char* fill;
    const char* line;
  } cases[] = {{1, "01 00 11 22 33", "01 14 00 11 22 33"},
               {2, "01 00 11 22 33", "01 14 00 11 22 33"},
               {3, "01 00 11 22 33 FF", "01 14 00 11 22 33 FF"}};
  // Width 20 is written little-endian as 14 00 ahead of the colour, and fill type 00 marks a solid
  // fill. The same style objects serve every pass, so each pass also shows the array's version
  // reaching them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SwfFillStyleArray fills;
    fills.m_styles.push_back(&fill);
    fills.SetVersion(c.version);
    SwfLineStyleArray lines;
    lines.m_styles.push_back(&line);
    lines.SetVersion(c.version);
    EXPECT_EQ(FillArrayHex(fills), c.fill);
    EXPECT_EQ(LineArrayHex(lines), c.line);
    // The array passes its version on to a style made at version 1.
    EXPECT_EQ(fill.GetVersion(), c.version);
  }
}

// Up to 254 the count is one byte at every version. At version 1 the byte FF is a plain 255. From
// version 2 it is an escape followed by a little-endian 16-bit count: 300 = 0x012C gives FF 2C 01.
TEST(SwfStyles, CountForms) {
  EXPECT_EQ(CountHex(254, 1), "FE");
  EXPECT_EQ(CountHex(254, 3), "FE");
  EXPECT_EQ(CountHex(255, 1), "FF");
  EXPECT_EQ(CountHex(255, 2), "FF FF 00");
  EXPECT_EQ(CountHex(255, 3), "FF FF 00");
  EXPECT_EQ(CountHex(300, 3), "FF 2C 01");
}

TEST(SwfStyles, IndexBits) {
  // The bits are those needed to write the largest one-based index n: 3 fits in 2 bits (11), 4
  // needs 3 (100), 8 needs 4 and 255 needs 8.
  const std::pair<size_t, int> cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4}, {255, 8}};
  for (auto [n, bits] : cases) {
    SwfFillStyleArray a;
    std::vector<SwfFillStyle> styles(n);
    for (auto& s : styles) a.m_styles.push_back(&s);
    EXPECT_EQ(StyleArrayIndexBits(a), bits) << n;
  }
}

// The type byte tells the kinds apart: 40 for a bitmap with m_repeat 1, 41 for one left at its
// default, 10 for a linear gradient. Each is followed by 02 00 for its untouched matrix. The
// gradient ends with 00, the same byte an empty SwfGradient writes alone below.
TEST(SwfStyles, BitmapAndGradientFills) {
  SwfFillStyleBitmap repeat;
  repeat.m_repeat = 1;
  repeat.m_bitmapId = 5;
  SwfFillStyleBitmap clipped;
  clipped.m_bitmapId = 5;
  SwfFillStyleGradient empty;
  empty.m_type = kSwfFillLinearGradient;
  SwfFillStyleArray a;
  a.m_styles = {&repeat, &clipped, &empty};
  EXPECT_EQ(FillArrayHex(a), "03 40 05 00 02 00 41 05 00 02 00 10 02 00 00");

  SwfGradient g;
  std::ostringstream os;
  WriteGradient(os, g);
  EXPECT_EQ(HexOf(os), "00");
}

TEST(SwfStyles, EveryFillKindRoundTripsAtVersion3) {
  SwfFillStyleSolid solid({1, 2, 3, 4, 0});
  SwfFillStyleGradient radial;
  radial.m_type = kSwfFillRadialGradient;
  radial.m_matrix.m_translateX = 7;
  radial.m_gradient.m_ratios = {0, 255};
  radial.m_gradient.m_colors = {SwfRgba{9, 8, 7, 6, 0}, SwfRgba{5, 4, 3, 2, 0}};
  SwfFillStyleBitmap bitmap;
  bitmap.m_repeat = 0;
  bitmap.m_bitmapId = 0x1234;
  SwfFillStyleArray a;
  a.m_styles = {&solid, &radial, &bitmap};
  a.SetVersion(3);
  const std::string hex = FillArrayHex(a);

  // A trailing EE that belongs to no style shows whether the reader stops exactly at the array's
  // end.
  auto in = InputOf(Hex(hex + " EE"));
  SwfFillStyleArray back;
  // The reader is given version 3 like the writer, so each colour is read with its alpha byte.
  back.SetVersion(3);
  ReadFillStyleArray(in, back);
  ASSERT_EQ(back.m_styles.size(), 3u);
  EXPECT_EQ(back.m_ownedStyles.size(), 3u);
  auto* s = dynamic_cast<SwfFillStyleSolid*>(back.m_styles[0]);
  auto* g = dynamic_cast<SwfFillStyleGradient*>(back.m_styles[1]);
  auto* b = dynamic_cast<SwfFillStyleBitmap*>(back.m_styles[2]);
  ASSERT_TRUE(s && g && b);
  EXPECT_EQ(s->m_color.m_alpha, 4);
  EXPECT_EQ(g->m_type, kSwfFillRadialGradient);
  EXPECT_EQ(g->m_matrix.m_translateX, 7);
  ASSERT_EQ(g->m_gradient.m_colors.size(), 2u);
  EXPECT_EQ(g->m_gradient.m_ratios[1], 255);
  EXPECT_EQ(g->m_gradient.m_colors[1].m_alpha, 2);
  // m_repeat 0 reads back as the clipped bitmap type, matching the 41 type byte above.
  EXPECT_EQ(b->m_type, kSwfFillClippedBitmap);
  EXPECT_EQ(b->m_repeat, 0);
  EXPECT_EQ(b->m_bitmapId, 0x1234);
  EXPECT_EQ(RestOf(in), "EE");
  EXPECT_EQ(FillArrayHex(back), hex);
}

// Count 02 spans the unknown type 20, which takes no further bytes, and the solid fill 00 11 22
// 33. Only the solid fill is kept.
TEST(SwfStyles, ReaderCountsAndUnknownTypes) {
  // An unknown type byte is skipped and counts as one of the styles.
  auto in = InputOf(Hex("02 20 00 11 22 33"));
  SwfFillStyleArray a;
  ReadFillStyleArray(in, a);
  ASSERT_EQ(a.m_styles.size(), 1u);
  auto* s = dynamic_cast<SwfFillStyleSolid*>(a.m_styles[0]);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->m_color.m_blue, 0x33);

  // FF is a plain count at version 1 and announces a 16-bit count above.
  Bytes v1 = Hex("FF");
  for (int i = 0; i < 255; ++i) v1.insert(v1.end(), {0x14, 0x00, 0x01, 0x02, 0x03});
  auto in1 = InputOf(v1);
  SwfLineStyleArray lines1;
  ReadLineStyleArray(in1, lines1);
  EXPECT_EQ(lines1.m_styles.size(), 255u);

  // After the FF escape, 00 01 is the little-endian count 256, one more than a byte can hold. All
  // 256 five-byte styles must be consumed.
  Bytes v2 = Hex("FF 00 01");
  for (int i = 0; i < 256; ++i) v2.insert(v2.end(), {0x14, 0x00, 0x01, 0x02, 0x03});
  auto in2 = InputOf(v2);
  SwfLineStyleArray lines2;
  lines2.SetVersion(2);
  ReadLineStyleArray(in2, lines2);
  EXPECT_EQ(lines2.m_styles.size(), 256u);
  EXPECT_EQ(lines2.m_styles[255]->m_width, 20);
  EXPECT_EQ(RestOf(in2), "");
}

TEST(SwfStyles, ReaderStopsAtEndOfInput) {
  auto empty = InputOf(Bytes{});
  SwfLineStyleArray none;
  ReadLineStyleArray(empty, none);
  EXPECT_TRUE(none.m_styles.empty());
  // A count of 65535 over two styles' worth of bytes makes no more styles
  // than the input can hold.
  auto in = InputOf(Hex("FF FF FF 14 00 01 02 03 28 00 04 05 06"));
  SwfLineStyleArray lines;
  lines.SetVersion(2);
  ReadLineStyleArray(in, lines);
  // How much of the cut-off third style survives is left open. The second, width 28 00 = 40, must
  // be intact.
  EXPECT_LE(lines.m_styles.size(), 3u);
  ASSERT_GE(lines.m_styles.size(), 2u);
  EXPECT_EQ(lines.m_styles[1]->m_width, 40);
}

// Copy construction clones each style into m_ownedStyles instead of borrowing the source's
// pointers. It leaves the version at 1 rather than taking the source's 3.
TEST(SwfStyles, CopyClonesAndOwnsEveryStyle) {
  SwfFillStyleSolid solid(kColor);
  auto copy = std::make_unique<SwfFillStyleArray>();
  {
    SwfFillStyleArray source;
    source.m_styles.push_back(&solid);
    source.SetVersion(3);
    *copy = SwfFillStyleArray(source);
    EXPECT_EQ(copy->GetVersion(), 1);  // the owner sets the version before use
  }
  ASSERT_EQ(copy->m_ownedStyles.size(), 1u);
  EXPECT_NE(copy->m_styles[0], &solid);
  auto* clone = dynamic_cast<SwfFillStyleSolid*>(copy->m_styles[0]);
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->m_color.m_green, 0x22);

  // A copy of a copy survives the destruction of its source.
  SwfFillStyleArray second(*copy);
  // Destroying the first copy deletes its clones, so second can only still write the solid fill if
  // it holds clones of its own.
  copy.reset();
  EXPECT_EQ(FillArrayHex(second), "01 00 11 22 33");
}

// Unlike copy construction, assignment takes the source's version and keeps borrowed pointers as
// they are, owning nothing.
TEST(SwfStyles, AssignmentSharesBorrowedStylesAndClonesOwnedOnes) {
  SwfLineStyle line(20, kColor);
  SwfLineStyleArray borrowed;
  borrowed.m_styles.push_back(&line);
  borrowed.SetVersion(3);
  SwfLineStyleArray target;
  target = borrowed;
  EXPECT_EQ(target.GetVersion(), 3);
  ASSERT_EQ(target.m_styles.size(), 1u);
  EXPECT_EQ(target.m_styles[0], &line);
  EXPECT_TRUE(target.m_ownedStyles.empty());

  // Assigning from an array that owns its styles gives the target clones of
  // its own, so each style is deleted exactly once.
  auto owner = std::make_unique<SwfLineStyleArray>(borrowed);
  // owner was copy-constructed, so it owns a clone and is at version 1. Assigning from it clones
  // again and copies version 1, which is why the output below has no alpha byte.
  SwfLineStyleArray fromOwner;
  fromOwner = *owner;
  EXPECT_NE(fromOwner.m_styles[0], owner->m_styles[0]);
  owner.reset();
  EXPECT_EQ(LineArrayHex(fromOwner), "01 14 00 11 22 33");
}
