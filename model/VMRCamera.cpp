/*
 * Keeps a camera's keys and turns them into per-frame sample paths for its position and its view
 * target. BuildPath fits a spline through one triple of key coordinates and samples each span.
 * PathFits asks the memory budget before any rebuild, and OrUndo puts key or path edits back when
 * a rebuild is refused or throws. DeleteKey and PlaceTargetsAtOnePoint change the keys first and
 * then rebuild, so on failure the keys return to what they were. Serialize stores the keys
 * together with the already-sampled paths and reads them back as they are, without rebuilding.
 */
#include "model/VMRCamera.h"

#include <algorithm>

#include "model/ArchiveLists.h"
#include "model/CSplineSegment.h"
#include "model/CSplineSolver.h"
#include "model/MemoryBudget.h"
#include "platform/MessageBox.h"

using model_detail::ReadList;
using model_detail::WriteList;

namespace {

// Smallest number of bytes one stored key takes, passed to ReadList so the key count can be
// checked against what the archive still holds.
constexpr size_t kCameraKeyRecordBytes = 8 * 4 + 1 + 4;
// Each stored path sample is six doubles: position x, y, z, then target x, y, z.
constexpr size_t kPathSampleBytes = 6 * 8;
// AddKey places a new key's target this far from its position along x and y, at the same z.
constexpr double kTargetOffset = 2000.0;
constexpr float kDefaultFov = 50.0f;
// PlaceTargetsAtOnePoint scales key i's target by 1 + i times this, so key 2 with a reference
// target (10, 0, 0) gets (10.00002, 0, 0).
constexpr double kTargetSpread = 0.000001;

using KeyCoord = float VMRCameraKey::*;

// One path from the keys' coordinates: spline samples of every span, then
// the last key itself. Built beside the old path, which it replaces only
// once it is complete: memory that runs out on the way leaves the old one.
void BuildPath(const std::vector<std::unique_ptr<VMRCameraKey>>& keys, KeyCoord cx, KeyCoord cy,
               KeyCoord cz, std::vector<double>& oldX, std::vector<double>& oldY,
               std::vector<double>& oldZ) {
  // The new path is filled here, and only the final swap makes it the camera's.
  std::vector<double> px, py, pz;
  const auto replace = [&] {
    oldX.swap(px);
    oldY.swap(py);
    oldZ.swap(pz);
  };
  const int n = static_cast<int>(keys.size());
  // Without keys, swapping in the empty locals clears the old path.
  if (n == 0) {
    replace();
    return;
  }
  // A single key has no span, so its path is that key alone.
  if (n > 1) {
    CSplineSolver solver;
    solver.Allocate(n);
    for (int i = 0; i < n; ++i) {
      solver.m_pointX[i] = (*keys[i]).*cx;
      solver.m_pointY[i] = (*keys[i]).*cy;
      solver.m_pointZ[i] = (*keys[i]).*cz;
      // Span i lasts as many frames as key i's continuance, so the last key's continuance plays no
      // part in the path.
      solver.m_frames[i] = keys[i]->m_frameContinuance;
    }
    solver.Solve();
    // Every span gives at least one sample, and the last key one more: the
    // path is sized once for all of them.
    size_t total = 1;
    // Spans of zero or fewer frames still count one sample; for example, continuances 5 and 3 on
    // the first two of three keys give 1 + 5 + 3 = 9.
    for (int i = 0; i + 1 < n; ++i) total += static_cast<size_t>(std::max(1, solver.m_frames[i]));
    px.reserve(total);
    py.reserve(total);
    pz.reserve(total);
    for (int i = 0; i + 1 < n; ++i) {
      CSplineSegment span;
      span.Set(solver.m_deltaX[i], solver.m_deltaY[i], solver.m_deltaZ[i], solver.m_tangentX[i],
               solver.m_tangentY[i], solver.m_tangentZ[i], solver.m_endTangentX[i],
               solver.m_endTangentY[i], solver.m_endTangentZ[i], solver.m_frames[i]);
      const int count = span.GetFrameCount();
      std::vector<float> x(count), y(count), z(count);
      // Each span samples into its own buffers from index 0, and those samples are then appended
      // to the path.
      int index = 0;
      span.Sample(solver.m_pointX[i], solver.m_pointY[i], solver.m_pointZ[i], x.data(), y.data(),
                  z.data(), index);
      px.insert(px.end(), x.begin(), x.end());
      py.insert(py.end(), y.begin(), y.end());
      pz.insert(pz.end(), z.begin(), z.end());
    }
    solver.Free();
  }
  // The last key closes the path; with one key it is the whole path.
  const VMRCameraKey& last = *keys.back();
  px.push_back(last.*cx);
  py.push_back(last.*cy);
  pz.push_back(last.*cz);
  replace();
}

// The samples BuildPath makes from the keys.
uint64_t PathSamples(const std::vector<std::unique_ptr<VMRCameraKey>>& keys) {
  if (keys.empty()) return 0;
  uint64_t total = 1;
  // This must count the way BuildPath sizes its path, or the budget would weigh a different number
  // of samples than are built.
  for (size_t i = 0; i + 1 < keys.size(); ++i) total += uint64_t(std::max(1, keys[i]->m_frameContinuance));
  return total;
}

// Whether the path named `which` may be rebuilt within the budget; a path
// that may not is reported and kept.
bool PathFits(const VMRCamera& camera, const char* which) {
  // An empty refusal text means the path fits the budget.
  const std::string refusal = model::CameraPathRefusal(camera, which, PathSamples(camera.m_keys));
  if (refusal.empty()) return true;
  // The refusal is shown to the user as a warning.
  platform::AfxMessageBox(refusal, platform::MB_OK | platform::MB_ICONWARNING);
  return false;
}

// Runs `step`; when it fails (false) or throws, `undo` puts back what was
// changed before it.
template <typename Step, typename Undo>
bool OrUndo(Step step, Undo undo) {
  try {
    if (step()) return true;
  } catch (...) {
    undo();
    // The exception still reaches the caller, but only after the earlier change has been put back.
    throw;
  }
  // A plain false result is undone as well.
  undo();
  return false;
}

// Reads one coordinate of a key, the index clamped to the keys.
double KeyValue(const std::vector<std::unique_ptr<VMRCameraKey>>& keys, int index, KeyCoord c) {
  if (keys.empty()) return 0.0;
  const int last = static_cast<int>(keys.size()) - 1;
  // With 4 keys, index -3 reads key 0 and index 10 reads key 3.
  return (*keys[std::clamp(index, 0, last)]).*c;
}

// Reads one path sample, the frame clamped to the samples.
double PathValue(const std::vector<double>& path, int frame) {
  if (path.empty()) return 0.0;
  const int last = static_cast<int>(path.size()) - 1;
  // Frames before 0 read the first sample, and frames past the end read the last.
  return path[std::clamp(frame, 0, last)];
}

}  // namespace

VMRCamera::VMRCamera() = default;
VMRCamera::~VMRCamera() = default;

void VMRCamera::AddKey(double x, double y, double z, int frameContinuance) {
  auto key = std::make_unique<VMRCameraKey>();
  key->m_posX = static_cast<float>(x);
  key->m_posY = static_cast<float>(y);
  key->m_posZ = static_cast<float>(z);
  // A key at (0, 0, 5) looks at (2000, 2000, 5).
  key->m_targetX = static_cast<float>(x + kTargetOffset);
  key->m_targetY = static_cast<float>(y + kTargetOffset);
  key->m_targetZ = static_cast<float>(z);
  key->m_fov = kDefaultFov;
  key->m_roll = 0.0f;
  key->m_frameContinuance = frameContinuance;
  m_keys.push_back(std::move(key));
}

bool VMRCamera::DeleteKey(int index) {
  // Index 0 is refused as well as out-of-range indices, so the first key always stays.
  if (index < 1 || index >= static_cast<int>(m_keys.size())) return false;
  // The key goes back to its place (which the list still has room for)
  // when the paths without it cannot be built.
  std::unique_ptr<VMRCameraKey> removed = std::move(m_keys[size_t(index)]);
  m_keys.erase(m_keys.begin() + index);
  // Both paths are rebuilt without the key; a refusal or a throw reinserts it.
  return OrUndo([this] { return BuildPaths(); },
                [&] { m_keys.insert(m_keys.begin() + index, std::move(removed)); });
}

void VMRCamera::DeleteKeys() { m_keys.clear(); }

// Removes the keys and empties both paths.
void VMRCamera::Clear() {
  DeleteKeys();
  ClearPositionPath();
  ClearTargetPath();
}

bool VMRCamera::BuildPositionPath() {
  // The budget is checked before any sampling, so a refused path is left untouched.
  if (!PathFits(*this, "position")) return false;
  BuildPath(m_keys, &VMRCameraKey::m_posX, &VMRCameraKey::m_posY, &VMRCameraKey::m_posZ,
            m_positionPathX, m_positionPathY, m_positionPathZ);
  return true;
}

bool VMRCamera::BuildTargetPath() {
  if (!PathFits(*this, "target")) return false;
  BuildPath(m_keys, &VMRCameraKey::m_targetX, &VMRCameraKey::m_targetY, &VMRCameraKey::m_targetZ,
            m_targetPathX, m_targetPathY, m_targetPathZ);
  return true;
}

bool VMRCamera::BuildPaths() {
  // Only the position check is made here; BuildTargetPath makes its own, for the same keys and so
  // the same sample count.
  if (!PathFits(*this, "position")) return false;
  std::vector<double> x, y, z;
  BuildPath(m_keys, &VMRCameraKey::m_posX, &VMRCameraKey::m_posY, &VMRCameraKey::m_posZ, x, y, z);
  // The new position path takes its place; the old one is kept aside until
  // the target path has followed, and goes back when it cannot.
  const auto swapPosition = [&] {
    m_positionPathX.swap(x);
    m_positionPathY.swap(y);
    m_positionPathZ.swap(z);
  };
  // From here on, the local vectors hold the previous position path.
  swapPosition();
  // When the target path is refused or throws, swapping again restores the old position path.
  return OrUndo([this] { return BuildTargetPath(); }, swapPosition);
}

void VMRCamera::AppendPositionSample(double x, double y, double z) {
  m_positionPathX.push_back(x);
  m_positionPathY.push_back(y);
  m_positionPathZ.push_back(z);
}

void VMRCamera::AppendTargetSample(double x, double y, double z) {
  m_targetPathX.push_back(x);
  m_targetPathY.push_back(y);
  m_targetPathZ.push_back(z);
}

void VMRCamera::ClearPositionPath() {
  m_positionPathX.clear();
  m_positionPathY.clear();
  m_positionPathZ.clear();
}

void VMRCamera::ClearTargetPath() {
  m_targetPathX.clear();
  m_targetPathY.clear();
  m_targetPathZ.clear();
}

double VMRCamera::GetKeyPositionX(int index) const { return KeyValue(m_keys, index, &VMRCameraKey::m_posX); }
double VMRCamera::GetKeyPositionY(int index) const { return KeyValue(m_keys, index, &VMRCameraKey::m_posY); }
double VMRCamera::GetKeyPositionZ(int index) const { return KeyValue(m_keys, index, &VMRCameraKey::m_posZ); }
double VMRCamera::GetKeyTargetX(int index) const { return KeyValue(m_keys, index, &VMRCameraKey::m_targetX); }
double VMRCamera::GetKeyTargetY(int index) const { return KeyValue(m_keys, index, &VMRCameraKey::m_targetY); }
double VMRCamera::GetKeyTargetZ(int index) const { return KeyValue(m_keys, index, &VMRCameraKey::m_targetZ); }

double VMRCamera::GetPathPositionX(int frame) const { return PathValue(m_positionPathX, frame); }
double VMRCamera::GetPathPositionY(int frame) const { return PathValue(m_positionPathY, frame); }
double VMRCamera::GetPathPositionZ(int frame) const { return PathValue(m_positionPathZ, frame); }
double VMRCamera::GetPathTargetX(int frame) const { return PathValue(m_targetPathX, frame); }
double VMRCamera::GetPathTargetY(int frame) const { return PathValue(m_targetPathY, frame); }
double VMRCamera::GetPathTargetZ(int frame) const { return PathValue(m_targetPathZ, frame); }

double VMRCamera::GetFovAt(int frame) const {
  // Without keys, the default field of view of 50 is returned.
  if (m_keys.empty()) return kDefaultFov;
  if (frame < 0) return m_keys.front()->m_fov;
  // The limit is the position path's size, so with an empty path every frame from 0 on takes the
  // last key's value.
  const long long lastSample = static_cast<long long>(m_positionPathX.size()) - 1;
  if (frame > lastSample) return m_keys.back()->m_fov;
  // The field of view runs in a straight line within each span.
  long long end = 0;
  for (size_t i = 0; i + 1 < m_keys.size(); ++i) {
    const int continuance = m_keys[i]->m_frameContinuance;
    end += continuance;
    if (frame < end) {
      const double from = m_keys[i]->m_fov;
      const double to = m_keys[i + 1]->m_fov;
      // Keys with fields of view 40 and 60 and continuance 5 give frame 2: end = 5, so 40 + 2 × 20
      // / 5 = 48.
      return from + double(frame - (end - continuance)) * (to - from) / continuance;
    }
  }
  // Frames past the last span, such as the final sample, take the last key's field of view.
  return m_keys.back()->m_fov;
}

bool VMRCamera::PlaceTargetsAtOnePoint() {
  // With no keys there is nothing to gather, and the call counts as a success.
  if (m_keys.empty()) return true;
  struct Target {
    float x, y, z;
  };
  // The old targets are kept as floats so that the undo can restore them exactly.
  std::vector<Target> before;
  before.reserve(m_keys.size());
  for (const auto& key : m_keys) before.push_back({key->m_targetX, key->m_targetY, key->m_targetZ});
  // Key 0 keeps its own target, and every other key is placed relative to it.
  const double tx = m_keys[0]->m_targetX, ty = m_keys[0]->m_targetY, tz = m_keys[0]->m_targetZ;
  for (size_t i = 1; i < m_keys.size(); ++i) {
    const double spread = 1.0 + double(i) * kTargetSpread;
    m_keys[i]->m_targetX = static_cast<float>(tx * spread);
    m_keys[i]->m_targetY = static_cast<float>(ty * spread);
    m_keys[i]->m_targetZ = static_cast<float>(tz * spread);
  }
  // On refusal or throw the targets are restored, and BuildTargetPath has already left the old
  // target path in place.
  return OrUndo([this] { return BuildTargetPath(); },
                [&] {
                  for (size_t i = 0; i < m_keys.size(); ++i) {
                    m_keys[i]->m_targetX = before[i].x;
                    m_keys[i]->m_targetY = before[i].y;
                    m_keys[i]->m_targetZ = before[i].z;
                  }
                });
}

void VMRCamera::Serialize(platform::CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_name;
    WriteList(ar, m_keys);
    // The sample count comes from the position path; the other five values go through the clamped
    // getters, so a shorter target path repeats its last sample or writes 0.0 when it is empty.
    const int count = static_cast<int>(m_positionPathX.size());
    ar << static_cast<int32_t>(count);
    for (int i = 0; i < count; ++i) {
      ar << m_positionPathX[i] << GetPathPositionY(i) << GetPathPositionZ(i) << GetPathTargetX(i)
         << GetPathTargetY(i) << GetPathTargetZ(i);
    }
    return;
  }

  ar >> m_name;
  // A key whose continuance lies outside the accepted range rejects the whole archive.
  ReadList(ar, kCameraKeyRecordBytes, m_keys, [](const VMRCameraKey& key) {
    if (key.m_frameContinuance < kMinFrameContinuance ||
        key.m_frameContinuance > kMaxFrameContinuance)
      throw platform::ArchiveException(platform::ArchiveException::badCount);
  });
  // The count is read against the six doubles each sample takes.
  const int32_t count = ar.ReadCount(kPathSampleBytes);
  if (count > 0) {
    // The load meter is charged for both paths before any memory is reserved.
    model::LoadMeter::Charge(uint64_t(count) * 2 * model::kPathSampleHeapBytes);
    for (auto* path : {&m_positionPathX, &m_positionPathY, &m_positionPathZ, &m_targetPathX, &m_targetPathY,
                       &m_targetPathZ}) {
      // The reservation adds to the size the path already has, because the samples are appended
      // after any samples it already holds.
      path->reserve(path->size() + size_t(count));
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    double px, py, pz, tx, ty, tz;
    ar >> px >> py >> pz >> tx >> ty >> tz;
    // Each record is split between the position path and the target path.
    AppendPositionSample(px, py, pz);
    AppendTargetSample(tx, ty, tz);
  }
}
