// The job's three images and the pen-stroke painter: strokes start at
// pseudo-randomly chosen dark pixels of the shaded image, take the object's
// colour with a random deviation, run across the surface in a direction
// taken from the normal image, and stay on one object (ID image) and off
// sharp edges (normal image).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include <GL/gl.h>
#include <GL/glu.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "model/CVelmoraDoc.h"
#include "platform/gfx/CBitmap.h"
#include "platform/gfx/CBitmapPool.h"
#include "platform/gfx/CDC.h"
#include "render/CLineArtRenderer.h"
#include "render/StrokePassReference.h"
#include "render/StrokePixelRandom.h"

namespace {

// Pseudo-random seed multipliers, per pixel number k = row * width + column.
constexpr int32_t kLightnessSeed = 673;
constexpr int32_t kDensitySeed = 773;
constexpr int32_t kRedSeed = 667;
constexpr int32_t kGreenSeed = 671;
constexpr int32_t kBlueSeed = 653;
// Scale that spreads |sin| of the lightness seed into a fraction.
constexpr double kLightnessSpread = 1.0e7;
// A pixel starts a stroke only where density * |cos| is below this.
constexpr int kDensityLimit = 3;
// Strokes whose ends' normal bytes differ by this much in sum cross an edge.
constexpr int kNormalEdgeLimit = 80;
// A normal byte b stands for the component b / 127 - 1.
constexpr double kNormalScale = 0.007874015748031496;
// Length of the world-space direction whose screen angle gives the stroke's.
constexpr double kAngleProbe = 100.0;

// Seed = multiplier * k as a 32-bit signed integer that wraps.
int32_t Seed(int32_t multiplier, int64_t k) {
  return int32_t(uint32_t(multiplier) * uint32_t(k));
}

// (n + seed) mod chaos as a 32-bit remainder with the sign of the dividend.
// A chaos of 0 (possible only from a damaged document) behaves as 1: no
// colour deviation.
int ChaosRemainder(int n, int32_t seed, int chaos) {
  const int32_t dividend = int32_t(uint32_t(n) + uint32_t(seed));
  if (chaos == 0) return 0;
  return int(int64_t(dividend) % int64_t(chaos));
}

// A shade byte moved by its chaos remainder and centred by half the chaos,
// clamped to a byte. The sum is taken in 64 bits: a damaged or hand-made
// document's chaos near the int limits puts it far outside an int.
uint8_t DeviatedByte(int shade, int remainder, int chaos) {
  return uint8_t(std::clamp<int64_t>(int64_t(shade) + remainder - chaos / 2, 0, 255));
}

// Truncates towards zero and clamps into lo..hi; false for a value that is
// not a number at all.
bool TruncClamp(double v, int lo, int hi, int& out) {
  if (std::isnan(v)) return false;
  out = int(std::clamp(std::trunc(v), double(lo), double(hi)));
  return true;
}

// The stroke parameters that apply to one pixel.
struct StrokeParameters {
  int redChaos, greenChaos, blueChaos;
  int length, width;
  double angleOffset;
  int density, lightness;
};

template <class Source>
StrokeParameters ParametersOf(const Source& s) {
  return {s.m_strokeRedChaos, s.m_strokeGreenChaos, s.m_strokeBlueChaos, s.m_strokeLength,
          s.m_strokeWidth,    s.m_strokeAngleOffset, s.m_strokeDensity,  s.m_strokeLightness};
}

// The object's parameters when the ID pixel names an existing object,
// otherwise the document's defaults.
StrokeParameters ParametersFor(const CVelmoraDoc& doc, int scene, int object) {
  if (scene < int(doc.m_scenes.size()) && doc.m_scenes[scene] != nullptr) {
    const VMRScene& s = *doc.m_scenes[scene];
    if (object >= 0 && object < int(s.m_objects.size()) && s.m_objects[object] != nullptr)
      return ParametersOf(*s.m_objects[object]);
  }
  return ParametersOf(doc);
}

// One of the job's images as width x height pixels of 4 bytes. A bitmap of
// the job's size is read in place; any other is copied into a block of that
// size, the part it does not cover left as background.
class ImageView {
public:
  ImageView(const platform::CBitmap& bitmap, int width, int height) {
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (bitmap.Width() == width && bitmap.Height() == height) {
      m_data = bitmap.Bits();
    } else {
      m_copy.assign(bytes, 0);
      bitmap.GetBitmapBits(bytes, m_copy.data());
      m_data = m_copy.data();
    }
  }
  const uint8_t* At(int64_t pixel) const { return m_data + pixel * 4; }

private:
  const uint8_t* m_data = nullptr;
  std::vector<uint8_t> m_copy;
};

bool IsBackground(const uint8_t* id) { return id[0] + id[1] + id[2] == 0; }

bool SameId(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

int NormalDifference(const uint8_t* a, const uint8_t* b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

struct Stroke {
  uint8_t red, green, blue;
  int x0, y0, x1, y1;
  int width;
};

// Where the two outputs place a stroke: the painter jitters the start and
// draws strokes of the plain length, the collector starts at the pixel and
// varies the length.
enum class Placement { paint, collect };

// What the pass reads of a job, the same for every pixel.
struct StrokeSource {
  const CLineArtRenderer& job;
  const CVelmoraDoc& doc;
  int W, H;
  ImageView shade, ids, normals;

  explicit StrokeSource(const CLineArtRenderer& j)
      : job(j),
        doc(*j.m_pDoc),
        W(j.m_width),
        H(j.m_height),
        shade(*j.m_pShadeBitmap, j.m_width, j.m_height),
        ids(*j.m_pIdBitmap, j.m_width, j.m_height),
        normals(*j.m_pNormalBitmap, j.m_width, j.m_height) {}
};

// The two pseudo-random values of pixel k: the fraction that sets its
// lightness threshold and |cos| of its density seed. They depend on k alone
// and cost most of the pass: the seeds reach 2e9, where sin and cos take
// their slow argument reduction.
struct PixelRandom {
  double lightnessFraction;
  double densityCos;
};

PixelRandom RandomOfPixel(int64_t k) {
  const double v = std::fabs(std::sin(double(Seed(kLightnessSeed, k)))) * kLightnessSpread;
  return {v - std::trunc(v), std::fabs(std::cos(double(Seed(kDensitySeed, k))))};
}

// The values of pixel k kept in a store: taken once, then read. The pass's
// bands own rows of their own, so no two tasks touch one pixel's values.
struct KeptRandom {
  StrokePixelRandom& store;
  PixelRandom operator()(int64_t k) const {
    double* kept = store.m_values.data() + 2 * k;
    if (std::isnan(kept[0])) {
      const PixelRandom r = RandomOfPixel(k);
      kept[0] = r.lightnessFraction;
      kept[1] = r.densityCos;
      return r;
    }
    return {kept[0], kept[1]};
  }
};

// The stroke parameters of a pixel's ID bytes, looked up for each pixel.
struct LookedUpParameters {
  const CVelmoraDoc& doc;
  StrokeParameters operator()(const uint8_t* id) const { return ParametersFor(doc, id[0], id[1] * 255 + id[2] - 1); }
};

// The same, kept from the pixel before while the ID bytes stay: an object
// covers runs of pixels. One for each band of the pass.
class KeptParameters {
public:
  explicit KeptParameters(const CVelmoraDoc& doc) : m_doc(doc) {}
  const StrokeParameters& operator()(const uint8_t* id) {
    if (!m_any || !SameId(id, m_id)) {
      m_parameters = ParametersFor(m_doc, id[0], id[1] * 255 + id[2] - 1);
      std::copy(id, id + 3, m_id);
      m_any = true;
    }
    return m_parameters;
  }

private:
  const CVelmoraDoc& m_doc;
  uint8_t m_id[3] = {0, 0, 0};
  bool m_any = false;
  StrokeParameters m_parameters{};
};

// The rules of the pass for pixel (j, i): true with the stroke it starts.
// `random` gives the pixel's PixelRandom and `parameters` the stroke
// parameters of its ID bytes; both are asked only for pixels of an object.
template <class Random, class Parameters>
bool StrokeOfPixel(const StrokeSource& src, Placement placement, int i, int j, Random random, Parameters& parameters,
                   Stroke& s) {
  const int W = src.W, H = src.H;
  const int64_t k = int64_t(i) * W + j;
  const uint8_t* id = src.ids.At(k);
  if (IsBackground(id)) return false;
  const uint8_t* colour = src.shade.At(k);
  const int brightness = (colour[0] + colour[1] + colour[2]) / 3;
  const StrokeParameters p = parameters(id);

  const PixelRandom r = random(k);
  const int threshold = int(std::trunc(p.lightness * r.lightnessFraction));
  const int n = int(std::trunc(p.density * r.densityCos));
  if (!(brightness < threshold && n < kDensityLimit)) return false;
  // The remainders (three divisions) only for the pixels that start a stroke.
  const int O = ChaosRemainder(n, Seed(kRedSeed, k), p.redChaos);
  const int P = ChaosRemainder(n, Seed(kGreenSeed, k), p.greenChaos);
  const int Q = ChaosRemainder(n, Seed(kBlueSeed, k), p.blueChaos);

  s.red = DeviatedByte(colour[2], O, p.redChaos);
  s.green = DeviatedByte(colour[1], P, p.greenChaos);
  s.blue = DeviatedByte(colour[0], Q, p.blueChaos);
  s.width = p.width;

  if (placement == Placement::paint) {
    s.x0 = std::clamp(j + O % 5, 0, W - 1);
    s.y0 = std::clamp(i + P % 7, 0, H - 1);
  } else {
    s.x0 = j;
    s.y0 = i;
  }
  const int64_t start = int64_t(s.y0) * W + s.x0;
  const uint8_t* normal = src.normals.At(start);
  const double a = src.job.GetStrokeAngle(normal[0] * kNormalScale - 1.0, normal[1] * kNormalScale - 1.0,
                                          normal[2] * kNormalScale - 1.0) -
                   p.angleOffset;
  const double lengthX = placement == Placement::paint ? p.length : double(O % 11) + p.length - 6;
  const double lengthY = placement == Placement::paint ? p.length : double(O % 6) + p.length - 3;
  if (!TruncClamp(lengthX * std::cos(a) + s.x0, 0, W - 1, s.x1) ||
      !TruncClamp(lengthY * std::sin(a) + s.y0, 0, H - 1, s.y1))
    return false;

  const int64_t end = int64_t(s.y1) * W + s.x1;
  const uint8_t* startId = src.ids.At(start);
  const uint8_t* endId = src.ids.At(end);
  if (IsBackground(startId) || IsBackground(endId) || !SameId(startId, endId)) return false;
  if (NormalDifference(normal, src.normals.At(end)) >= kNormalEdgeLimit) return false;
  return true;
}

// The stroke pass one pixel after another, the random values taken on the
// spot: the reference of the pass below.
template <class Output>
void RunStrokePassInPixelOrder(const CLineArtRenderer& job, Placement placement, Output output) {
  if (job.m_width <= 0 || job.m_height <= 0) return;
  const StrokeSource src(job);
  LookedUpParameters parameters{src.doc};
  Stroke s;
  for (int i = 0; i < src.H; ++i)
    for (int j = 0; j < src.W; ++j)
      if (StrokeOfPixel(src, placement, i, j, RandomOfPixel, parameters, s)) output(s);
}

// Rows per task of the pass: enough pixels to outweigh the task.
constexpr int kStrokeRowsPerTask = 8;
// Strokes drawn between two looks at the cancel flag.
constexpr size_t kStrokesPerCancelCheck = 256;

// The stroke pass over bands of rows side by side, each band's strokes in
// a slot of its own; `output` receives them in pixel order, as from the
// pass in pixel order, whatever the number of threads. With `cancelled`
// set the bands not yet begun are skipped and the output stops.
template <class Output, class Random = PixelRandom (*)(int64_t)>
void RunStrokePass(const CLineArtRenderer& job, Placement placement, Output output,
                   Random random = RandomOfPixel, const std::atomic<bool>* cancelled = nullptr) {
  if (job.m_width <= 0 || job.m_height <= 0) return;
  const StrokeSource src(job);
  const int bands = (src.H + kStrokeRowsPerTask - 1) / kStrokeRowsPerTask;
  std::vector<std::vector<Stroke>> found(static_cast<size_t>(bands));
  tbb::parallel_for(tbb::blocked_range<int>(0, bands), [&](const tbb::blocked_range<int>& r) {
    for (int band = r.begin(); band != r.end(); ++band) {
      if (IsCancelled(cancelled)) return;
      std::vector<Stroke>& slot = found[static_cast<size_t>(band)];
      const int last = std::min(src.H, (band + 1) * kStrokeRowsPerTask);
      KeptParameters parameters(src.doc);
      Stroke s;
      for (int i = band * kStrokeRowsPerTask; i < last; ++i)
        for (int j = 0; j < src.W; ++j)
          if (StrokeOfPixel(src, placement, i, j, random, parameters, s)) slot.push_back(s);
    }
  });
  size_t drawn = 0;
  for (const auto& slot : found)
    for (const Stroke& s : slot) {
      if (++drawn % kStrokesPerCancelCheck == 0 && IsCancelled(cancelled)) return;
      output(s);
    }
}

bool HasAllBitmaps(const CLineArtRenderer& job) {
  return job.m_pShadeBitmap != nullptr && job.m_pIdBitmap != nullptr && job.m_pNormalBitmap != nullptr;
}

bool HasScene(const CLineArtRenderer& job) { return job.m_pDoc != nullptr && !job.m_pDoc->m_scenes.empty(); }

}  // namespace

void CLineArtRenderer::CreateBitmaps(platform::CDC& dc, int width, int height) {
  platform::CBitmap** fields[3] = {&m_pShadeBitmap, &m_pIdBitmap, &m_pNormalBitmap};
  const bool pooled = m_bitmapPool != nullptr && m_bitmapPool->Width() == width &&
                      m_bitmapPool->Height() == height;
  for (unsigned i = 0; i < 3; ++i) {
    platform::CBitmap*& field = *fields[i];
    if (field != nullptr) continue;
    // A borrowed bitmap holds what an earlier frame left: the passes that
    // fill the images overwrite it, or blacken it when they cannot.
    bool stale = false;
    std::unique_ptr<platform::CBitmap> borrowed = pooled ? m_bitmapPool->Lend(stale) : nullptr;
    if (borrowed != nullptr) {
      field = borrowed.release();
      m_pooledBitmaps |= 1u << i;
      continue;
    }
    auto* bitmap = new platform::CBitmap;
    bitmap->CreateCompatibleBitmap(&dc, width, height);
    field = bitmap;
  }
}

void CLineArtRenderer::DeleteBitmaps() {
  platform::CBitmap** fields[3] = {&m_pShadeBitmap, &m_pIdBitmap, &m_pNormalBitmap};
  for (unsigned i = 0; i < 3; ++i) {
    std::unique_ptr<platform::CBitmap> bitmap(*fields[i]);
    *fields[i] = nullptr;
    if (bitmap != nullptr && (m_pooledBitmaps & (1u << i)) != 0 && m_bitmapPool != nullptr)
      m_bitmapPool->GiveBack(std::move(bitmap));
  }
  m_pooledBitmaps = 0;
}

double CLineArtRenderer::GetStrokeAngle(double nx, double ny, double /*nz*/) const {
  // The normal's x-y projection turned by a right angle, seen on screen.
  GLdouble x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  gluProject(-kAngleProbe * ny, kAngleProbe * nx, 0.0, m_modelview, m_projection, m_viewport, &x1, &y1, &z1);
  gluProject(0.0, 0.0, 0.0, m_modelview, m_projection, m_viewport, &x0, &y0, &z0);
  // Window y points up, image rows down: the angle is turned over.
  return -std::atan2(y1 - y0, x1 - x0);
}

namespace {

// The collector's and the painter's use of the strokes of a pass; `inPixelOrder`
// chooses the reference pass, `kept` a store of the pixels' random values.
void CollectStrokesOf(CLineArtRenderer& job, bool inPixelOrder, StrokePixelRandom* kept = nullptr) {
  if (!HasAllBitmaps(job) || !HasScene(job)) return;
  auto keep = [&job](const Stroke& s) {
    auto segment = std::make_unique<CStrokeSegment>(s.red, s.green, s.blue);
    segment->m_x0 = s.x0;
    segment->m_y0 = s.y0;
    segment->m_x1 = s.x1;
    segment->m_y1 = s.y1;
    segment->m_width = s.width;
    job.m_strokes.push_back(std::move(segment));
  };
  if (inPixelOrder)
    RunStrokePassInPixelOrder(job, Placement::collect, keep);
  else if (kept != nullptr && job.m_width > 0 && job.m_height > 0 &&
           size_t(job.m_width) * size_t(job.m_height) <= kept->Pixels())
    RunStrokePass(job, Placement::collect, keep, KeptRandom{*kept});
  else
    RunStrokePass(job, Placement::collect, keep);
}

void PaintStrokesOf(CLineArtRenderer& job, platform::CDC& dc, int targetWidth, int targetHeight,
                    int imageWidth, int imageHeight, bool inPixelOrder,
                    const std::atomic<bool>* cancelled = nullptr) {
  if (!HasScene(job)) return;
  // Without its images the painter has no strokes to offer; the polylines
  // are drawn all the same.
  if (HasAllBitmaps(job)) {
    const int xo = (job.m_width - targetWidth) / 2 + 1;
    const int yo = (job.m_height - targetHeight) / 2 + 1;
    auto paint = [&](const Stroke& s) {
      const platform::CPen previous = dc.SelectPen(platform::RGB(s.red, s.green, s.blue), s.width);
      dc.MoveTo(s.x0 - xo, s.y0 - yo);
      dc.LineTo(s.x1 - xo, s.y1 - yo);
      dc.SelectPen(previous);
    };
    if (inPixelOrder)
      RunStrokePassInPixelOrder(job, Placement::paint, paint);
    else
      RunStrokePass(job, Placement::paint, paint, RandomOfPixel, cancelled);
  }
  if (IsCancelled(cancelled)) return;
  job.DrawPolylines(dc, targetWidth, targetHeight, imageWidth, imageHeight, cancelled);
}

}  // namespace

int CLineArtRenderer::CollectStrokes() {
  CollectStrokesOf(*this, false);
  return 0;
}

StrokePixelRandom::StrokePixelRandom(size_t pixels)
    : m_values(2 * pixels, std::numeric_limits<double>::quiet_NaN()) {}

void CollectStrokesKeepingRandom(CLineArtRenderer& job, StrokePixelRandom& random) {
  CollectStrokesOf(job, false, &random);
}

void CLineArtRenderer::PaintStrokes(platform::CDC& dc, int targetWidth, int targetHeight,
                                    int imageWidth, int imageHeight,
                                    const std::atomic<bool>* cancelled) {
  PaintStrokesOf(*this, dc, targetWidth, targetHeight, imageWidth, imageHeight, false, cancelled);
}

namespace reference {

void CollectStrokesInPixelOrder(CLineArtRenderer& job) { CollectStrokesOf(job, true); }

void PaintStrokesInPixelOrder(CLineArtRenderer& job, platform::CDC& dc, int targetWidth, int targetHeight,
                              int imageWidth, int imageHeight) {
  PaintStrokesOf(job, dc, targetWidth, targetHeight, imageWidth, imageHeight, true);
}

}  // namespace reference
