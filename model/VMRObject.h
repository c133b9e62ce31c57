#pragma once
// One mesh of an inserted model: model-space vertices and faces, its material
// and line/stroke settings, one key per animation frame, the world-space copy
// for the current frame and the intersection data of a render job.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/CIntersectLine.h"
#include "model/CIntersectPoint.h"
#include "model/VMRFace.h"
#include "model/VMRMaterial.h"
#include "model/VMRVertex.h"
#include "model/ptd_ObjectKey.h"
#include "platform/Archive.h"

namespace model {
class RenderMeter;
}

class VMRObject {
public:
  int m_selected = 0;  // not stored

  std::vector<std::unique_ptr<VMRVertex>> m_vertices;
  std::vector<std::unique_ptr<VMRFace>> m_faces;
  std::vector<std::unique_ptr<VMRVertex>> m_worldVertices;       // not stored
  std::vector<std::unique_ptr<VMRFace>> m_worldFaces;            // not stored
  std::vector<std::unique_ptr<CIntersectPoint>> m_intersectPoints;  // not stored
  std::vector<std::unique_ptr<CIntersectLine>> m_intersectLines;    // not stored
  std::vector<std::unique_ptr<ptd_ObjectKey>> m_keys;  // one per animation frame

  std::string m_materialName;
  std::string m_name;
  int m_smooth = 1;
  int m_materialIndex = -1;
  VMRMaterial m_material;

  // Windows colour values (red in the low byte).
  int m_outlineColor = 0;
  int m_intersectColor = 0xC07F7F;
  int m_outlineWidth = 1;
  int m_intersectWidth = 1;
  int m_lineDensity = 3;
  int m_segmentChaos = 0;
  int m_segmentLength = 0;

  // Model-space bounds; 0.0 until vertices set them.
  double m_maxX = 0.0;
  double m_maxY = 0.0;
  double m_maxZ = 0.0;
  double m_minX = 0.0;
  double m_minY = 0.0;
  double m_minZ = 0.0;

  // World-space bounds at the current frame; not stored.
  double m_worldMaxX = 0.0;
  double m_worldMaxY = 0.0;
  double m_worldMaxZ = 0.0;
  double m_worldMinX = 0.0;
  double m_worldMinY = 0.0;
  double m_worldMinZ = 0.0;

  // Middle of the model bounds when the model was read.
  double m_centerX = 0.0;
  double m_centerY = 0.0;
  double m_centerZ = 0.0;

  int m_strokeRedChaos = 27;
  int m_strokeGreenChaos = 25;
  int m_strokeBlueChaos = 29;
  int m_strokeLength = 11;
  int m_strokeWidth = 1;
  double m_strokeAngleOffset = 0.0;  // radians
  int m_strokeDensity = 20;
  int m_strokeLightness = 160;

  VMRObject();
  ~VMRObject();
  VMRObject(const VMRObject&) = delete;
  VMRObject& operator=(const VMRObject&) = delete;

  int GetVertexCount() const;
  int GetFaceCount() const;

  // Copies the material and takes its diffuse colour as the outline colour.
  void SetMaterial(const VMRMaterial& material);

  // Normal and bounds of every model face.
  void ComputeFaceNormals();
  // Vertex normals as the normalised sum of the adjacent face normals, added
  // to the vertices' current normals.
  void ComputeVertexNormals();

  // Keys and per-frame transforms.
  void ResetKeys(double x, double y, double z, int keyCount);
  void SetFrameCount(unsigned int keyCount);
  void InterpolatePositionKeys();
  void InterpolateRotationKeys();
  void InterpolateScaleKeys();
  // The values of every key, and putting them back into the keys (without
  // allocating): a key step that runs out of memory on the way puts back
  // what it started from.
  std::vector<ptd_ObjectKey> CopyKeys() const;
  void RestoreKeys(const std::vector<ptd_ObjectKey>& keys);
  unsigned int GetPositionKeyCount() const;
  unsigned int GetRotationKeyCount() const;
  unsigned int GetScaleKeyCount() const;
  void TransformToFrame(int frame);
  void MoveToCenter();

  // Intersection lines of a render job.
  int BoundsOverlap(const VMRObject& other) const;
  void ClearIntersectPoints();
  void ClearIntersectLines();
  void LinkIntersectPoints();
  void MergeIntersectPoints();
  // The same for linking many objects at once: the lines charged to `meter`
  // (none when null), the working space charged by the caller beforehand
  // (LinkScratchBytes before linking, MergeScratchBytes after it).
  void LinkIntersectPoints(model::RenderMeter* meter);
  void MergeIntersectPointsUncharged();
  uint64_t LinkScratchBytes() const;
  uint64_t MergeScratchBytes() const;

  // Stored as vertices, faces, keys, names, flags, material, bounds, centre
  // and the line and stroke settings. On loading, a face whose indices lie
  // outside the vertex list raises the archive error.
  void Serialize(platform::CArchive& ar);
};
