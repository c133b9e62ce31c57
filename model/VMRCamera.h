#pragma once
// A named camera: keys, and the sampled spline paths of its position and its
// view target, one sample per frame of the camera's own timeline.

#include <memory>
#include <string>
#include <vector>

#include "model/VMRCameraKey.h"
#include "platform/Archive.h"

class VMRCamera {
public:
  // The frames from one key to the next that the key settings accept, and
  // so every camera key the program writes.
  static constexpr int kMinFrameContinuance = 1;
  static constexpr int kMaxFrameContinuance = 1000;

  std::vector<std::unique_ptr<VMRCameraKey>> m_keys;
  std::string m_name;
  std::vector<double> m_positionPathX, m_positionPathY, m_positionPathZ;
  std::vector<double> m_targetPathX, m_targetPathY, m_targetPathZ;
  int m_selected = 0;  // not stored

  VMRCamera();
  ~VMRCamera();
  VMRCamera(const VMRCamera&) = delete;
  VMRCamera& operator=(const VMRCamera&) = delete;

  void AddKey(double x, double y, double z, int frameContinuance);
  // Deletes a key other than the first and rebuilds both paths; false (the
  // key kept) when the index names no such key or the paths are refused.
  // Memory that runs out on the way leaves the keys and paths as they were.
  bool DeleteKey(int index);
  void DeleteKeys();
  void Clear();

  // Each rebuilds its path from the keys; a path that would take more than
  // the memory budget is reported, kept as it was, and false returned. The
  // new path is built beside the old one: std::bad_alloc on the way leaves
  // the old one.
  bool BuildPositionPath();
  bool BuildTargetPath();
  // Both paths, or (refused or out of memory) neither: the position path
  // goes back to what it was when the target path cannot follow.
  bool BuildPaths();
  void AppendPositionSample(double x, double y, double z);
  void AppendTargetSample(double x, double y, double z);
  void ClearPositionPath();
  void ClearTargetPath();

  // 0.0 without keys; the index is clamped to the keys.
  double GetKeyPositionX(int index) const;
  double GetKeyPositionY(int index) const;
  double GetKeyPositionZ(int index) const;
  double GetKeyTargetX(int index) const;
  double GetKeyTargetY(int index) const;
  double GetKeyTargetZ(int index) const;

  // 0.0 for an empty path; the frame is clamped to the samples.
  double GetPathPositionX(int frame) const;
  double GetPathPositionY(int frame) const;
  double GetPathPositionZ(int frame) const;
  double GetPathTargetX(int frame) const;
  double GetPathTargetY(int frame) const;
  double GetPathTargetZ(int frame) const;

  // Field of view at a frame, linear within each span.
  double GetFovAt(int frame) const;

  // Gathers all key targets (barely apart) at the first key's target and
  // rebuilds the target path; false (the targets put back) when the path is
  // refused. Memory that runs out on the way puts the targets back too.
  bool PlaceTargetsAtOnePoint();

  // Stored as name, keys, and the samples of both paths. On loading, a key
  // whose frame continuance lies outside 1..1000 raises the archive error:
  // rebuilding the paths samples that many frames per key.
  void Serialize(platform::CArchive& ar);
};
