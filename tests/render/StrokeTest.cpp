// The job's three images and the pen-stroke painter, on small images built
// here: flat ID regions, normal edges inside them and background borders.
//
// Most cases use colour chaos 1 (no colour deviation, no jitter), density 0
// (every pixel may start) and the largest lightness (every dark pixel does),
// so that the stroke of every pixel is known and each rule shows what it
// keeps and drops. The projection is the identity with a 2 x 2 viewport: a
// decoded normal (nx, ny) gives the stroke angle -atan2(nx, -ny).

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include <tbb/global_control.h>

#include "model/CVelmoraDoc.h"
#include "platform/gfx/CBitmap.h"
#include "platform/gfx/CDC.h"
#include "render/CLineArtRenderer.h"
#include "render/StrokePassReference.h"
#include "render/StrokePixelRandom.h"

namespace {

using platform::CBitmap;
using platform::CDC;

constexpr double kPi = 3.141592653589793;

// Normal bytes: (0, -1, 0) gives strokes to the right; kNormalZ differs from
// it only in z, which does not turn the stroke, by 127.
constexpr uint8_t kNormalRight[3] = {127, 0, 127};
constexpr uint8_t kNormalZ[3] = {127, 0, 254};

using Segment = std::tuple<int, int, int, int>;  // x0, y0, x1, y1

struct Params {
  int chaos = 1;
  int length = 9;  // collected strokes: 3 across, 6 down the rows
  int width = 1;
  double offset = 0.0;
  int density = 0;
  int lightness = INT_MAX;
};

template <class T>
void Apply(T& target, const Params& p) {
  target.m_strokeRedChaos = target.m_strokeGreenChaos = target.m_strokeBlueChaos = p.chaos;
  target.m_strokeLength = p.length;
  target.m_strokeWidth = p.width;
  target.m_strokeAngleOffset = p.offset;
  target.m_strokeDensity = p.density;
  target.m_strokeLightness = p.lightness;
}

class StrokeTest : public ::testing::Test {
protected:
  static constexpr int W = 40;
  static constexpr int H = 30;

  void SetUp() override { Resize(W, H); }

  void Resize(int width, int height) {
    m_job = std::make_unique<CLineArtRenderer>();
    m_job->m_pDoc = &m_doc;
    m_job->m_width = width;
    m_job->m_height = height;
    for (int i = 0; i < 16; ++i) m_job->m_modelview[i] = m_job->m_projection[i] = (i % 5 == 0) ? 1.0 : 0.0;
    const int viewport[4] = {0, 0, 2, 2};
    std::copy(viewport, viewport + 4, m_job->m_viewport);
    CDC dc;
    m_job->CreateBitmaps(dc, width, height);
    const size_t bytes = size_t(width) * height * 4;
    m_shade.assign(bytes, 0);
    m_ids.assign(bytes, 0);
    m_normals.assign(bytes, 0);
  }

  // Scenes of the given sizes, every object with the same parameters; the
  // document's defaults give no strokes.
  void MakeScenes(std::initializer_list<int> objectCounts, const Params& p = {}) {
    for (int count : objectCounts) {
      auto scene = std::make_unique<VMRScene>();
      for (int i = 0; i < count; ++i) {
        auto object = std::make_unique<VMRObject>();
        Apply(*object, p);
        scene->m_objects.push_back(std::move(object));
      }
      m_doc.m_scenes.push_back(std::move(scene));
    }
    Params none = p;
    none.lightness = 0;
    Apply(m_doc, none);
  }
  VMRObject& Object(int scene, int object) { return *m_doc.m_scenes[scene]->m_objects[object]; }

  uint8_t* Px(std::vector<uint8_t>& image, int x, int y) {
    return &image[(size_t(y) * m_job->m_width + x) * 4];
  }
  // The ID pixel as the ID pass writes it: scene, o / 255, o mod 255 with o
  // the object's index plus 1.
  void SetId(int x, int y, int scene, int object) {
    const int o = object + 1;
    SetIdBytes(x, y, uint8_t(scene), uint8_t(o / 255), uint8_t(o % 255));
  }
  void SetIdBytes(int x, int y, uint8_t b0, uint8_t b1, uint8_t b2) {
    uint8_t* p = Px(m_ids, x, y);
    p[0] = b0, p[1] = b1, p[2] = b2;
  }
  void SetNormal(int x, int y, const uint8_t n[3]) {
    uint8_t* p = Px(m_normals, x, y);
    p[0] = n[0], p[1] = n[1], p[2] = n[2];
  }
  void SetShade(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = Px(m_shade, x, y);
    p[0] = b, p[1] = g, p[2] = r;
  }
  // One rectangle of one object with one normal and one shade colour.
  void Fill(int x0, int y0, int x1, int y1, int scene, int object, const uint8_t normal[3], uint8_t grey = 0) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        SetId(x, y, scene, object);
        SetNormal(x, y, normal);
        SetShade(x, y, grey, grey, grey);
      }
  }
  void Upload() {
    m_job->m_pShadeBitmap->SetBitmapBits(m_shade.size(), m_shade.data());
    m_job->m_pIdBitmap->SetBitmapBits(m_ids.size(), m_ids.data());
    m_job->m_pNormalBitmap->SetBitmapBits(m_normals.size(), m_normals.data());
  }

  std::set<Segment> Collect() {
    Upload();
    m_job->m_strokes.clear();
    EXPECT_EQ(m_job->CollectStrokes(), 0);
    std::set<Segment> out;
    for (const auto& s : m_job->m_strokes) out.insert({s->m_x0, s->m_y0, s->m_x1, s->m_y1});
    return out;
  }

  // The collected stroke that starts at (x, y), null when there is none.
  const CStrokeSegment* StrokeFrom(int x, int y) const {
    for (const auto& s : m_job->m_strokes)
      if (s->m_x0 == x && s->m_y0 == y) return s.get();
    return nullptr;
  }

  CVelmoraDoc m_doc;
  std::unique_ptr<CLineArtRenderer> m_job;
  std::vector<uint8_t> m_shade, m_ids, m_normals;
};

// A background border of 3 pixels. Top band: objects 0 and 1 side by side
// with one normal. Bottom band: object 0 across, its normal changing (in z
// only) at column 20. Strokes run 3 pixels to the right.
TEST_F(StrokeTest, EachRuleKeepsAndDrops) {
  MakeScenes({2});
  Fill(3, 3, 19, 14, 0, 0, kNormalRight);
  Fill(20, 3, 36, 14, 0, 1, kNormalRight);
  Fill(3, 15, 19, 26, 0, 0, kNormalRight);
  Fill(20, 15, 36, 26, 0, 0, kNormalZ);

  std::set<Segment> expected;
  for (int y = 3; y <= 26; ++y)
    for (int x = 3; x <= 36; ++x) {
      // The end must lie in the start's own part: the same object (top) or
      // the same side of the normal edge (bottom), and not on the border.
      const bool left = x <= 19;
      const int endX = x + 3;
      if ((left && endX <= 19) || (!left && endX <= 36)) expected.insert({x, y, endX, y});
    }
  EXPECT_EQ(Collect(), expected);

  for (const auto& s : m_job->m_strokes) {
    EXPECT_EQ(s->m_width, 1);
    EXPECT_EQ(s->m_red, 0);  // the shade colour, without deviation
  }
}

TEST_F(StrokeTest, NormalDifferenceOfEightyIsAnEdge) {
  MakeScenes({1});
  const struct { uint8_t z; bool across; } cases[] = {{206, true}, {207, false}, {48, true}, {47, false}};
  for (const auto& c : cases) {
    const uint8_t other[3] = {127, 0, c.z};
    Fill(3, 3, 19, 5, 0, 0, kNormalRight);
    Fill(20, 3, 36, 5, 0, 0, other);
    const bool crossed = Collect().count({18, 4, 21, 4}) == 1;
    EXPECT_EQ(crossed, c.across) << "z byte " << int(c.z);
  }
}

// Decoded normals and the angle offset turn the strokes; nz does not.
TEST_F(StrokeTest, DirectionFromTheNormalImage) {
  const struct {
    uint8_t normal[3];
    double offset;
    int dx, dy;
  } cases[] = {
      {{127, 0, 127}, 0.0, 3, 0},        // (0, -1, 0): to the right
      {{127, 0, 0}, 0.0, 3, 0},          // the same with another z
      {{254, 127, 127}, 0.0, 0, -6},     // (1, 0, 0): up the rows
      {{0, 127, 127}, 0.0, 0, 6},        // (-1, 0, 0): down the rows
      {{127, 0, 127}, kPi / 2, 0, -6},   // the offset is subtracted
      {{127, 0, 127}, -kPi / 2, 0, 6},
  };
  for (const auto& c : cases) {
    m_doc.m_scenes.clear();
    Params p;
    p.offset = c.offset;
    MakeScenes({1}, p);
    Fill(0, 0, W - 1, H - 1, 0, 0, c.normal);
    const auto strokes = Collect();
    ASSERT_FALSE(strokes.empty());
    const Segment inner{20, 15, 20 + c.dx, 15 + c.dy};
    EXPECT_EQ(strokes.count(inner), 1u) << "normal " << int(c.normal[0]) << "," << int(c.normal[1]) << " offset "
                                        << c.offset;
  }
}

TEST_F(StrokeTest, EndsAreClampedIntoTheImage) {
  MakeScenes({1});
  Fill(0, 0, W - 1, H - 1, 0, 0, kNormalRight);
  const auto strokes = Collect();
  EXPECT_EQ(strokes.count({W - 2, 7, W - 1, 7}), 1u);
  EXPECT_EQ(strokes.count({W - 1, 7, W - 1, 7}), 1u);
  // Every pixel but the first, whose seeds are all 0 and so its threshold.
  EXPECT_EQ(strokes.size(), size_t(W * H - 1));
  EXPECT_EQ(strokes.count({0, 0, 3, 0}), 0u);
}

TEST_F(StrokeTest, GetStrokeAngleProjectsWithTheJobsMatrices) {
  MakeScenes({1});
  // Identity and the 2 x 2 viewport: -atan2(nx, -ny).
  EXPECT_DOUBLE_EQ(m_job->GetStrokeAngle(0, -1, 0), 0.0);
  EXPECT_DOUBLE_EQ(m_job->GetStrokeAngle(1, 0, 0), -kPi / 2);
  EXPECT_DOUBLE_EQ(m_job->GetStrokeAngle(-1, 0, 0.7), kPi / 2);
  EXPECT_DOUBLE_EQ(m_job->GetStrokeAngle(0, 1, 0), -kPi);
  // A viewport of 200 x 100 stretches x twice as much as y.
  const int viewport[4] = {10, 20, 200, 100};
  std::copy(viewport, viewport + 4, m_job->m_viewport);
  EXPECT_NEAR(m_job->GetStrokeAngle(1, -1, 0), -std::atan2(5000.0, 10000.0), 1e-12);
  // A model-view turning 90 degrees about z turns the stroke with it.
  const double turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(turn, turn + 16, m_job->m_modelview);
  const int square[4] = {0, 0, 2, 2};
  std::copy(square, square + 4, m_job->m_viewport);
  EXPECT_NEAR(m_job->GetStrokeAngle(0, -1, 0), -kPi / 2, 1e-12);
}

TEST_F(StrokeTest, LightnessAndBrightness) {
  Params p;
  p.lightness = 0;
  MakeScenes({1}, p);
  Fill(3, 3, 36, 26, 0, 0, kNormalRight);
  EXPECT_TRUE(Collect().empty()) << "lightness 0";

  // A brighter shade passes fewer pixels: a subset of the darker's strokes.
  Object(0, 0).m_strokeLightness = 200;
  const auto dark = Collect();
  Fill(3, 3, 36, 26, 0, 0, kNormalRight, 100);
  const auto bright = Collect();
  EXPECT_LT(bright.size(), dark.size());
  EXPECT_FALSE(bright.empty());
  for (const auto& s : bright) EXPECT_EQ(dark.count(s), 1u);
  // Brightness at or above the lightness: none.
  Fill(3, 3, 36, 26, 0, 0, kNormalRight, 200);
  EXPECT_TRUE(Collect().empty());
}

// A pixel passes the density test only where density * |cos| is below 3,
// so each greater density keeps a subset of the strokes of the smaller one.
TEST_F(StrokeTest, GreaterDensityGivesFewerStrokes) {
  MakeScenes({1});
  Fill(3, 3, 36, 26, 0, 0, kNormalRight);
  std::vector<std::set<Segment>> results;
  for (int density : {0, 5, 50, 500}) {
    Object(0, 0).m_strokeDensity = density;
    results.push_back(Collect());
  }
  for (size_t i = 1; i < results.size(); ++i) {
    for (const auto& s : results[i]) EXPECT_EQ(results[i - 1].count(s), 1u) << "step " << i;
  }
  EXPECT_GT(results[0].size(), results[1].size());
  EXPECT_GT(results[1].size(), results[2].size());
  EXPECT_GT(results[2].size(), 0u);
}

// Colour chaos spreads the colour around the shade; 0 (only from a damaged
// document) and negative values behave as 1: the shade colour itself.
TEST_F(StrokeTest, ColourChaos) {
  std::set<Segment> reference;
  for (int chaos : {1, 0, -1}) {
    m_doc.m_scenes.clear();
    Params p;
    p.chaos = chaos;
    MakeScenes({1}, p);
    Fill(3, 3, 36, 26, 0, 0, kNormalRight, 128);
    for (int y = 3; y <= 26; ++y)
      for (int x = 3; x <= 36; ++x) SetShade(x, y, 10, 128, 250);
    Object(0, 0).m_strokeLightness = INT_MAX;
    const auto strokes = Collect();
    if (chaos == 1) reference = strokes;
    EXPECT_EQ(strokes, reference) << "chaos " << chaos;
    for (const auto& s : m_job->m_strokes) {
      EXPECT_EQ(s->m_red, 10);
      EXPECT_EQ(s->m_green, 128);
      EXPECT_EQ(s->m_blue, 250);
    }
  }
  // Chaos 27: red = 128 + O - 13 with |O| < 27, never clamped here.
  Object(0, 0).m_strokeRedChaos = 27;
  for (int y = 3; y <= 26; ++y)
    for (int x = 3; x <= 36; ++x) SetShade(x, y, 128, 128, 128);
  Collect();
  std::set<int> reds;
  for (const auto& s : m_job->m_strokes) {
    EXPECT_GE(s->m_red, 128 - 13 - 26);
    EXPECT_LE(s->m_red, 128 - 13 + 26);
    EXPECT_EQ(s->m_green, 128);
    reds.insert(s->m_red);
  }
  EXPECT_GT(reds.size(), 10u);
  // Clamped at both ends of the byte.
  Object(0, 0).m_strokeRedChaos = 255;
  for (int y = 3; y <= 26; ++y)
    for (int x = 3; x <= 36; ++x) SetShade(x, y, x % 2 ? 0 : 255, 0, 0);
  Collect();
  reds.clear();
  for (const auto& s : m_job->m_strokes) reds.insert(s->m_red);
  EXPECT_TRUE(reds.count(0) && reds.count(255));
}

TEST_F(StrokeTest, ObjectIdEncodingAndDefaults) {
  MakeScenes({256});
  for (int i = 0; i < 256; ++i) Object(0, i).m_strokeLightness = 0;
  Object(0, 253).m_strokeLightness = INT_MAX;
  Object(0, 253).m_strokeWidth = 5;
  Object(0, 254).m_strokeLightness = INT_MAX;
  Object(0, 254).m_strokeWidth = 7;
  m_doc.m_strokeWidth = 9;

  const struct {
    uint8_t b0, b1, b2;
    bool defaults;  // no object of that name: the document's defaults
    int width;      // of the strokes when there are any
  } cases[] = {
      {0, 1, 0, false, 7},    // object 254: 1 * 255 + 0 - 1
      {0, 0, 254, false, 5},  // object 253
      {0, 0, 1, false, 0},    // object 0, lightness 0: none
      {0, 1, 2, true, 9},     // object 256 does not exist
      {3, 0, 1, true, 9},     // scene 3 does not exist
  };
  for (const auto& c : cases) {
    for (int lightness : {0, INT_MAX}) {
      m_doc.m_strokeLightness = lightness;
      for (int y = 3; y <= 26; ++y)
        for (int x = 3; x <= 36; ++x) {
          SetIdBytes(x, y, c.b0, c.b1, c.b2);
          SetNormal(x, y, kNormalRight);
        }
      Collect();
      const bool expectStrokes = c.defaults ? lightness != 0 : c.width != 0;
      EXPECT_EQ(!m_job->m_strokes.empty(), expectStrokes)
          << int(c.b0) << "," << int(c.b1) << "," << int(c.b2) << " default lightness " << lightness;
      for (const auto& s : m_job->m_strokes) EXPECT_EQ(s->m_width, c.width);
    }
  }
}

// The strokes of one fixture on which every rule of the pass shows: a 40 x
// 30 image that is all one object of grey 60, the object's stroke settings
// at their defaults (chaos 27, 25 and 29, length 11, width 1, density 20,
// lightness 160, no angle offset). Each row is the stroke of one pixel,
// worked out by hand from its seeds: the threshold, N and the remainders O,
// P and Q decide whether it starts, its colour, the jitter of the painted
// start and the length of the collected one. The pixels were chosen so that
// every value lies well away from where the last bits of sin or cos could
// turn it: 160 x the fraction of |sin| x 1e7 at least 1.7 from 61, the
// fraction itself at least 0.04 from an integer, 20 x |cos| at least 0.03
// from one, and the diagonal ends at least 0.2 from one. Some rows cover
// only the image's top rows with the object, the rest being background, or
// take another density.
class StrokeFixtureTest : public StrokeTest {
protected:
  void SetUpFixture(const uint8_t normal[3], int objectRows = H, int density = 20) {
    m_doc.m_scenes.clear();
    MakeScenes({1});
    VMRObject& o = Object(0, 0);
    o.m_strokeRedChaos = 27;
    o.m_strokeGreenChaos = 25;
    o.m_strokeBlueChaos = 29;
    o.m_strokeLength = 11;
    o.m_strokeWidth = 1;
    o.m_strokeAngleOffset = 0.0;
    o.m_strokeDensity = density;
    o.m_strokeLightness = 160;
    for (auto* image : {&m_shade, &m_ids, &m_normals}) std::fill(image->begin(), image->end(), uint8_t(0));
    Fill(0, 0, W - 1, objectRows - 1, 0, 0, normal, 60);
    Upload();
  }

  // The painted strokes in a target of the image's size, so shifted by one
  // pixel left and up.
  CBitmap& Paint() {
    m_target = std::make_unique<CBitmap>();
    EXPECT_TRUE(m_target->CreateBitmap(W, H));
    CDC dc;
    dc.SelectObject(m_target.get());
    m_job->PaintStrokes(dc, W, H, W, H);
    dc.SelectObject(nullptr);
    return *m_target;
  }

  std::unique_ptr<CBitmap> m_target;
};

// Normal bytes (0, 0, 127), the normal (-1, -1, 0): strokes run down the
// rows and to the right at 45 degrees, so the collected strokes' ends show
// both of their lengths.
constexpr uint8_t kNormalDiagonal[3] = {0, 0, 127};

TEST_F(StrokeFixtureTest, EveryRuleShowsInTheStrokeOfAPixel) {
  enum class Output { collected, painted };
  const struct {
    const char* what;
    Output output;
    const uint8_t* normal;
    int x, y;  // the pixel
    bool starts;
    int red, green, blue;
    int x0, y0, x1, y1;  // painted: before the one-pixel shift
    int objectRows = H;  // the object covers rows 0 to objectRows - 1
    int density = 20;
  } rows[] = {
      // The first five strokes of the image, in the order collected.
      {"N 1", Output::collected, kNormalRight, 9, 0, true, 57, 63, 66, 9, 0, 24, 0},
      {"N 2, O 3", Output::collected, kNormalRight, 10, 0, true, 50, 60, 53, 10, 0, 18, 0},
      {"end clamped to the last column", Output::collected, kNormalRight, 28, 0, true, 66, 61, 60, 28, 0, 39, 0},
      {"first of row 1", Output::collected, kNormalRight, 7, 1, true, 50, 61, 56, 7, 1, 15, 1},
      {"second of row 1", Output::collected, kNormalRight, 26, 1, true, 61, 61, 52, 26, 1, 34, 1},
      // Dark enough, but density 20 x |cos| gives N = 3.
      {"N 3", Output::collected, kNormalRight, 27, 0, false, 0, 0, 0, 0, 0, 0, 0},
      // N = 2, but the threshold 57 is not above the brightness 60.
      {"threshold 57", Output::collected, kNormalRight, 6, 1, false, 0, 0, 0, 0, 0, 0, 0},
      {"O 26, P 0", Output::collected, kNormalRight, 8, 22, true, 73, 48, 57, 8, 22, 17, 22},
      {"O 15, P 22, Q 24", Output::collected, kNormalRight, 26, 15, true, 62, 70, 70, 26, 15, 35, 15},
      // Down and to the right: x by (O mod 11 + 5) and y by (O mod 6 + 8)
      // times cos 45 degrees.
      {"diagonal, O 3, P 12", Output::collected, kNormalDiagonal, 10, 0, true, 50, 60, 53, 10, 0, 15, 7},
      {"diagonal, O 18", Output::collected, kNormalDiagonal, 14, 5, true, 65, 69, 68, 14, 5, 22, 10},
      {"diagonal, O 3, P 16", Output::collected, kNormalDiagonal, 10, 7, true, 50, 64, 47, 10, 7, 15, 14},
      {"diagonal, O 6", Output::collected, kNormalDiagonal, 1, 10, true, 53, 70, 59, 1, 10, 8, 15},
      // Painted: the start moved by O mod 5 and P mod 7, the plain length.
      // These strokes are not drawn over by later ones.
      {"painted, O 18, P 21", Output::painted, kNormalRight, 14, 5, true, 65, 69, 68, 17, 5, 28, 5},
      {"painted, O 14, P 15", Output::painted, kNormalRight, 20, 3, true, 61, 63, 58, 24, 4, 35, 4},
      {"painted, O 3, P 16", Output::painted, kNormalRight, 10, 7, true, 50, 64, 47, 13, 9, 24, 9},
      {"painted, O 26, P 0", Output::painted, kNormalRight, 8, 22, true, 73, 48, 57, 9, 22, 20, 22},
      // The object covers rows 0 to 2 only, and P mod 7 moves the painted
      // start onto the background below it: no stroke, although a stroke
      // from there would end on the background too, with the same ID and
      // normal bytes.
      {"painted, P 12 moves row 0 onto the background", Output::painted, kNormalRight, 10, 0, false, 50, 60, 53,
       0, 0, 0, 0, 3},
      {"painted, P 13 moves row 1 onto the background", Output::painted, kNormalRight, 7, 1, false, 50, 61, 56,
       0, 0, 0, 0, 3},
      {"painted, P 13 moves row 2 onto the background", Output::painted, kNormalRight, 23, 2, false, 60, 61, 54,
       0, 0, 0, 0, 3},
      // A density of -2000000000 makes N, and so O, negative: O mod 5 moves
      // the painted start left of column 0, where it is clamped. The object
      // ends at the pixel's row, so that no later stroke is drawn over it.
      {"painted, O -19 clamped at column 0", Output::painted, kNormalRight, 1, 2, true, 28, 27, 18, 0, 2, 11, 2, 3,
       -2000000000},
      {"painted, O -19 clamped at column 0, row 12", Output::painted, kNormalRight, 2, 12, true, 28, 48, 26, 0, 12,
       11, 12, 13, -2000000000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    SetUpFixture(row.normal, row.objectRows, row.density);
    if (row.output == Output::collected) {
      m_job->m_strokes.clear();
      m_job->CollectStrokes();
      const CStrokeSegment* found = StrokeFrom(row.x, row.y);
      if (!row.starts) {
        EXPECT_EQ(found, nullptr);
        continue;
      }
      ASSERT_NE(found, nullptr);
      EXPECT_EQ((std::tuple{int(found->m_red), int(found->m_green), int(found->m_blue)}),
                (std::tuple{row.red, row.green, row.blue}));
      EXPECT_EQ((Segment{found->m_x0, found->m_y0, found->m_x1, found->m_y1}),
                (Segment{row.x0, row.y0, row.x1, row.y1}));
      EXPECT_EQ(found->m_width, 1);
    } else {
      ASSERT_EQ(row.y0, row.y1) << "painted rows run along the image rows";
      const CBitmap& target = Paint();
      // The stroke's pixels, from its start up to its end, one pixel left and
      // up, as far as they lie in the target.
      std::set<std::pair<int, int>> expected, painted, onBackground;
      for (int x = row.x0; x < row.x1; ++x)
        if (x >= 1 && row.y0 >= 1) expected.insert({x - 1, row.y0 - 1});
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const QRgb pixel = target.Image().pixel(x, y) & 0xFFFFFF;
          if (pixel == (qRgb(row.red, row.green, row.blue) & 0xFFFFFF)) painted.insert({x, y});
          // Target row y shows image row y + 1.
          if (pixel != 0 && y + 1 >= row.objectRows) onBackground.insert({x, y});
        }
      EXPECT_EQ(painted, expected);
      EXPECT_TRUE(onBackground.empty()) << onBackground.size() << " pixels painted on the background";
    }
  }
}

// Both collected images give 64 strokes, appended in the order of their
// pixels.
TEST_F(StrokeFixtureTest, CollectsSixtyFourStrokesInPixelOrder) {
  for (const uint8_t* normal : {kNormalRight, kNormalDiagonal}) {
    SetUpFixture(normal);
    m_job->m_strokes.clear();
    m_job->CollectStrokes();
    EXPECT_EQ(m_job->m_strokes.size(), 64u);
    for (size_t n = 1; n < m_job->m_strokes.size(); ++n) {
      const CStrokeSegment& a = *m_job->m_strokes[n - 1];
      const CStrokeSegment& b = *m_job->m_strokes[n];
      EXPECT_LT(a.m_y0 * W + a.m_x0, b.m_y0 * W + b.m_x0) << n;
    }
  }
}

// Chaos values near the int limits (only from a damaged or hand-made
// document) put the colour sums far outside an int; the colour is the clamp
// of the true sum. Grey 255, lightness INT_MAX, one channel's chaos INT_MAX.
TEST_F(StrokeTest, ColourSumsBeyondTheIntRangeAreClamped) {
  const struct {
    const char* what;
    int width, height, x, y;
    int chaos[3];
    int density;
    int red, green, blue;
  } rows[] = {
      // N = -1971772980 and a red sum of -3045513881.
      {"red below", 2, 1, 1, 0, {INT_MAX, 25, 29}, -2000000000, 0, 234, 235},
      {"green below", 2, 1, 1, 0, {27, INT_MAX, 29}, -2000000000, 237, 0, 235},
      {"blue below", 2, 1, 1, 0, {27, 25, INT_MAX}, -2000000000, 237, 234, 0},
      // Pixel 3288643: its blue seed wraps to -2147483417; with N = -359 the
      // dividend wraps back to Q = 2147483520, and 255 + Q exceeds an int.
      {"blue above", 2000, 1645, 643, 1644, {27, 25, INT_MAX}, -1820, 219, 241, 255},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    m_doc.m_scenes.clear();
    Resize(row.width, row.height);
    MakeScenes({1});
    VMRObject& o = Object(0, 0);
    o.m_strokeRedChaos = row.chaos[0];
    o.m_strokeGreenChaos = row.chaos[1];
    o.m_strokeBlueChaos = row.chaos[2];
    o.m_strokeLength = 11;
    o.m_strokeDensity = row.density;
    o.m_strokeLightness = INT_MAX;
    Fill(std::max(row.x - 15, 0), row.y, std::min(row.x + 15, row.width - 1), row.y, 0, 0, kNormalRight, 255);
    Upload();
    m_job->CollectStrokes();
    const CStrokeSegment* found = StrokeFrom(row.x, row.y);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ((std::tuple{int(found->m_red), int(found->m_green), int(found->m_blue)}),
              (std::tuple{row.red, row.green, row.blue}));
  }
}

TEST_F(StrokeTest, CollectingTwiceAppendsTwice) {
  MakeScenes({1});
  Fill(3, 3, 10, 10, 0, 0, kNormalRight);
  Upload();
  m_job->CollectStrokes();
  const size_t once = m_job->m_strokes.size();
  ASSERT_GT(once, 0u);
  m_job->CollectStrokes();
  EXPECT_EQ(m_job->m_strokes.size(), 2 * once);
}

TEST_F(StrokeTest, NothingWithoutABitmapOrAScene) {
  Fill(3, 3, 10, 10, 0, 0, kNormalRight);
  Upload();
  EXPECT_EQ(m_job->CollectStrokes(), 0);  // no scene
  EXPECT_TRUE(m_job->m_strokes.empty());
  MakeScenes({1});
  delete m_job->m_pNormalBitmap;
  m_job->m_pNormalBitmap = nullptr;
  EXPECT_EQ(m_job->CollectStrokes(), 0);
  EXPECT_TRUE(m_job->m_strokes.empty());
  m_job->m_pDoc = nullptr;
  EXPECT_EQ(m_job->CollectStrokes(), 0);
}

// An angle offset that is not a number (from a damaged document) gives
// strokes nowhere and takes nothing down.
TEST_F(StrokeTest, AngleOffsetThatIsNotANumber) {
  for (double offset : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    m_doc.m_scenes.clear();
    Params p;
    p.offset = offset;
    MakeScenes({1}, p);
    Fill(3, 3, 36, 26, 0, 0, kNormalRight);
    EXPECT_TRUE(Collect().empty()) << offset;
  }
}

// Pixel numbers beyond 2^31 / 673 make the seeds wrap; the pass goes on.
TEST_F(StrokeTest, LargeImagesWrapTheSeeds) {
  Resize(5000, 700);
  MakeScenes({1});
  for (int x = 0; x < 5000; ++x)
    for (int y = 698; y < 700; ++y) {
      SetId(x, y, 0, 0);
      SetNormal(x, y, kNormalRight);
    }
  const auto strokes = Collect();
  EXPECT_GT(strokes.size(), 9000u);
  for (const auto& [x0, y0, x1, y1] : strokes) {
    EXPECT_GE(y0, 698);
    EXPECT_LE(x1, 4999);
  }

  // Painted with colour chaos: the wrapped seeds make O and P negative, so
  // the jitter moves starts left (some beyond column 0, where they are
  // clamped) and up (some onto the background above the object, which
  // draws nothing). A target 10 pixels larger than the image shows it 4
  // pixels in from the left and the top: every painted pixel lies on the
  // object's two rows there.
  VMRObject& o = Object(0, 0);
  o.m_strokeRedChaos = 27;
  o.m_strokeGreenChaos = 25;
  o.m_strokeBlueChaos = 29;
  for (int x = 0; x < 5000; ++x)
    for (int y = 698; y < 700; ++y) SetShade(x, y, 128, 128, 128);
  Upload();
  CBitmap target;
  ASSERT_TRUE(target.CreateBitmap(5010, 710));
  CDC dc;
  dc.SelectObject(&target);
  m_job->PaintStrokes(dc, 5010, 710, 5000, 700);
  dc.SelectObject(nullptr);
  size_t painted = 0, outside = 0;
  for (int y = 0; y < 710; ++y)
    for (int x = 0; x < 5010; ++x) {
      if ((target.Image().pixel(x, y) & 0xFFFFFF) == 0) continue;
      ++painted;
      if (x < 4 || x >= 5004 || y < 4 + 698 || y >= 4 + 700) ++outside;
    }
  EXPECT_GT(painted, 5000u);
  EXPECT_EQ(outside, 0u);
}

TEST_F(StrokeTest, BitmapsSmallerThanTheJobAreReadAsFarAsTheyGo) {
  m_job->DeleteBitmaps();
  CDC dc;
  m_job->CreateBitmaps(dc, 10, 10);
  MakeScenes({1});
  Fill(0, 0, W - 1, H - 1, 0, 0, kNormalRight);
  const auto strokes = Collect();
  // The 400 bytes of each bitmap cover the first 100 pixels of the job's rows.
  EXPECT_FALSE(strokes.empty());
  for (const auto& [x0, y0, x1, y1] : strokes) EXPECT_LT(y0 * W + x0, 100);
}

TEST_F(StrokeTest, CreateBitmapsKeepsExistingOnesAndDeleteEmpties) {
  CBitmap* shade = m_job->m_pShadeBitmap;
  ASSERT_NE(shade, nullptr);
  EXPECT_EQ(shade->Width(), W);
  CDC dc;
  m_job->CreateBitmaps(dc, 7, 3);
  EXPECT_EQ(m_job->m_pShadeBitmap, shade);
  EXPECT_EQ(m_job->m_pShadeBitmap->Width(), W);

  delete m_job->m_pIdBitmap;
  m_job->m_pIdBitmap = nullptr;
  m_job->CreateBitmaps(dc, 7, 3);
  ASSERT_NE(m_job->m_pIdBitmap, nullptr);
  EXPECT_EQ(m_job->m_pIdBitmap->Width(), 7);
  EXPECT_EQ(m_job->m_pIdBitmap->Height(), 3);
  EXPECT_EQ(m_job->m_pShadeBitmap, shade);

  m_job->DeleteBitmaps();
  EXPECT_EQ(m_job->m_pShadeBitmap, nullptr);
  EXPECT_EQ(m_job->m_pIdBitmap, nullptr);
  EXPECT_EQ(m_job->m_pNormalBitmap, nullptr);
  m_job->DeleteBitmaps();  // nothing left to delete
}

// Painted strokes: one row of one object, 3 pixels long, each line drawn
// without its end pixel, shifted by the centring offsets.
class PaintStrokesTest : public StrokeTest {
protected:
  void SetUpRow() {
    Params p;
    p.length = 3;
    MakeScenes({1}, p);
    for (int x = 10; x <= 20; ++x) {
      SetId(x, 10, 0, 0);
      SetNormal(x, 10, kNormalRight);
      SetShade(x, 10, 50, 100, 150);
    }
    Upload();
  }

  static std::set<std::pair<int, int>> Painted(const CBitmap& b) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x)
        if ((b.Image().pixel(x, y) & 0xFFFFFF) != 0) out.insert({x, y});
    return out;
  }
};

TEST_F(PaintStrokesTest, StrokesAreCentredInTheTarget) {
  SetUpRow();
  const struct { int tw, th, firstX, row; } cases[] = {
      {40, 30, 9, 9},    // the image's own size: one pixel left and up
      {41, 31, 9, 9},    // halves truncate towards zero
      {60, 50, 19, 19},  // a larger target
      {30, 20, 4, 4},    // a smaller one
  };
  for (const auto& c : cases) {
    CBitmap target;
    ASSERT_TRUE(target.CreateBitmap(c.tw, c.th));
    CDC dc;
    dc.SelectObject(&target);
    const platform::CPen before = dc.SelectPen(platform::RGB(1, 1, 1), 3);
    m_job->PaintStrokes(dc, c.tw, c.th, W, H);
    EXPECT_EQ(dc.GetPen(), (platform::CPen{platform::RGB(1, 1, 1), 3})) << "the pen is restored";
    dc.SelectPen(before);
    dc.SelectObject(nullptr);

    // Starts 10..17 (their ends reach 13..20), each drawn over 3 pixels.
    std::set<std::pair<int, int>> expected;
    for (int x = c.firstX; x < c.firstX + 10; ++x) expected.insert({x, c.row});
    EXPECT_EQ(Painted(target), expected) << c.tw << " x " << c.th;
    EXPECT_EQ(target.Image().pixel(c.firstX, c.row), qRgb(50, 100, 150));
    EXPECT_TRUE(m_job->m_strokes.empty()) << "painting collects nothing";
  }
}

TEST_F(PaintStrokesTest, PolylinesAreDrawnOverTheStrokes) {
  SetUpRow();
  auto mesh = std::make_unique<CRenderMesh>();
  // Window y 21 is row 9 of a 40 x 30 target.
  mesh->AddVertex(5, 21, 0, 0, 0, 0);
  mesh->AddVertex(25, 21, 0, 0, 0, 0);
  CPolyline polyline;
  polyline.m_indices = {0, 1};
  mesh->m_polylines.push_back(std::move(polyline));
  mesh->m_outlineColor = int(platform::RGB(255, 0, 0));
  mesh->m_outlineWidth = 1;
  m_job->m_meshes.push_back(std::move(mesh));

  CBitmap target;
  ASSERT_TRUE(target.CreateBitmap(W, H));
  CDC dc;
  dc.SelectObject(&target);
  m_job->PaintStrokes(dc, W, H, W, H);
  dc.SelectObject(nullptr);
  for (int x = 5; x < 25; ++x) EXPECT_EQ(target.Image().pixel(x, 9), qRgb(255, 0, 0)) << x;

  // Without a scene nothing at all is drawn, not even the polylines.
  m_doc.m_scenes.clear();
  CBitmap empty;
  ASSERT_TRUE(empty.CreateBitmap(W, H));
  dc.SelectObject(&empty);
  m_job->PaintStrokes(dc, W, H, W, H);
  dc.SelectObject(nullptr);
  EXPECT_TRUE(Painted(empty).empty());

  // Without its images the painter still draws the polylines.
  MakeScenes({1});
  m_job->DeleteBitmaps();
  dc.SelectObject(&empty);
  m_job->PaintStrokes(dc, W, H, W, H);
  dc.SelectObject(nullptr);
  EXPECT_EQ(Painted(empty).size(), 20u);
}

}  // namespace

// The pass on bands of rows side by side gives the strokes of the pass one
// pixel after another, stroke for stroke and pixel for pixel, on 1 and 8
// threads: a 320 x 240 image of three objects in two scenes and background
// holes, shades and normals varying from pixel to pixel, each object with
// its own chaos, density, lightness, width and angle offset.
class StrokePassTest : public StrokeTest {
protected:
  void SetUpScene() {
    Resize(320, 240);
    Params a;
    a.chaos = 27, a.length = 11, a.density = 20, a.lightness = 160;
    MakeScenes({2, 1}, a);
    Object(0, 1).m_strokeRedChaos = 5;
    Object(0, 1).m_strokeWidth = 3;
    Object(0, 1).m_strokeAngleOffset = 0.4;
    Object(1, 0).m_strokeDensity = 4;
    Object(1, 0).m_strokeLightness = 240;
    Object(1, 0).m_strokeLength = 25;
    std::mt19937 random(19);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        if ((x / 16 + y / 16) % 7 == 3) continue;  // background
        const int scene = x + y < 200 ? 1 : 0;
        SetId(x, y, scene, scene == 1 ? 0 : (x > 160 ? 1 : 0));
        const uint8_t normal[3] = {uint8_t(byte(random)), uint8_t(y), uint8_t(x / 2)};
        SetNormal(x, y, normal);
        SetShade(x, y, uint8_t(byte(random) / 2), uint8_t(x % 200), uint8_t(y));
      }
    Upload();
  }

  using Strokes = std::vector<std::tuple<int, int, int, int, int, int, int, int>>;
  Strokes Collected(bool reference) {
    m_job->m_strokes.clear();
    if (reference)
      reference::CollectStrokesInPixelOrder(*m_job);
    else
      m_job->CollectStrokes();
    Strokes out;
    for (const auto& s : m_job->m_strokes)
      out.emplace_back(s->m_red, s->m_green, s->m_blue, s->m_x0, s->m_y0, s->m_x1, s->m_y1, s->m_width);
    return out;
  }
  Strokes CollectedKeeping(StrokePixelRandom& kept) {
    m_job->m_strokes.clear();
    CollectStrokesKeepingRandom(*m_job, kept);
    Strokes out;
    for (const auto& s : m_job->m_strokes)
      out.emplace_back(s->m_red, s->m_green, s->m_blue, s->m_x0, s->m_y0, s->m_x1, s->m_y1,
                       s->m_width);
    return out;
  }
  std::vector<uint8_t> Painted(bool reference) {
    CBitmap target;
    EXPECT_TRUE(target.CreateBitmap(300, 250));
    CDC dc;
    dc.SelectObject(&target);
    if (reference)
      reference::PaintStrokesInPixelOrder(*m_job, dc, 300, 250, 320, 240);
    else
      m_job->PaintStrokes(dc, 300, 250, 320, 240);
    dc.SelectObject(nullptr);
    const uint8_t* bits = target.Bits();
    return std::vector<uint8_t>(bits, bits + target.ByteCount());
  }
};

TEST_F(StrokePassTest, BandsGiveThePixelOrderStrokesOnAnyThreadCount) {
  SetUpScene();
  const Strokes expected = Collected(true);
  const std::vector<uint8_t> expectedImage = Painted(true);
  ASSERT_GT(expected.size(), 500u);
  for (size_t threads : {size_t(1), size_t(8)}) {
    SCOPED_TRACE(threads);
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, threads);
    EXPECT_EQ(Collected(false), expected);
    EXPECT_EQ(Painted(false), expectedImage);
  }
}

// Random values kept from one frame for the next give each frame the strokes
// of the pass in pixel order: a store used by three frames whose objects
// cover other pixels each time (values taken by one frame and read by the
// next), on 1 and 8 threads, and a store too small for the image.
TEST_F(StrokePassTest, KeptRandomValuesGiveThePixelOrderStrokesFrameAfterFrame) {
  SetUpScene();
  for (size_t threads : {size_t(1), size_t(8)}) {
    SCOPED_TRACE(threads);
    tbb::global_control control(tbb::global_control::max_allowed_parallelism, threads);
    StrokePixelRandom kept(320 * 240);
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(frame);
      // Each frame moves the background holes, so that its objects ask for
      // pixels the earlier frames did not.
      for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
          if (((x + 5 * frame) / 16 + y / 16) % 7 == 3)
            SetIdBytes(x, y, 0, 0, 0);
          else
            SetId(x, y, x + y < 200 ? 1 : 0, x + y < 200 || x <= 160 ? 0 : 1);
        }
      Upload();
      const Strokes expected = Collected(true);
      ASSERT_GT(expected.size(), 500u);
      EXPECT_EQ(CollectedKeeping(kept), expected);
    }
    StrokePixelRandom tooSmall(100);
    EXPECT_EQ(CollectedKeeping(tooSmall), Collected(true));
  }
}
