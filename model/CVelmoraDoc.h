#pragma once
// The single document: background colour, animation frames, scene-wide
// stroke defaults, and the inserted scenes, the cameras and the lights.
// The framework's new/open/save/close steps are plain methods that the
// application calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/CIntersectPoint.h"
#include "model/VMRCamera.h"
#include "model/VMRFace.h"
#include "model/VMRLight.h"
#include "model/VMRObject.h"
#include "model/VMRScene.h"
#include "model/VMRVertex.h"
#include "platform/Archive.h"

namespace model {
struct OpenDocumentRoom;
class RenderMeter;
}

class CVelmoraDoc {
public:
  // The string that opens every document file.
  static constexpr const char* kMagic = "VMRF1010";
  // The frame counts the scene settings accept, and so every document the
  // program writes; every object has this many keys.
  static constexpr int kMinFrameCount = 20;
  static constexpr int kMaxFrameCount = 20000;

  uint8_t m_bgRed = 239;
  uint8_t m_bgGreen = 255;
  uint8_t m_bgBlue = 255;
  int m_currentFrame = 0;  // not stored
  int m_frameCount = 500;
  std::vector<std::unique_ptr<VMRScene>> m_scenes;
  std::vector<std::unique_ptr<VMRCamera>> m_cameras;
  std::vector<std::unique_ptr<VMRLight>> m_lights;

  // Bounds of all objects' world bounds; not stored.
  double m_maxX = 0.0;
  double m_maxY = 0.0;
  double m_maxZ = 0.0;
  double m_minX = 0.0;
  double m_minY = 0.0;
  double m_minZ = 0.0;

  // Pen-stroke defaults for pixels that show no object.
  int m_strokeRedChaos = 27;
  int m_strokeGreenChaos = 25;
  int m_strokeBlueChaos = 29;
  int m_strokeLength = 11;
  int m_strokeWidth = 1;
  double m_strokeAngleOffset = 3.141592653589793 * 0.6666666666666666;  // radians
  int m_strokeDensity = 20;
  int m_strokeLightness = 120;

  // Called by UpdateAllViews: sender, hint and hint object as the views get them.
  using ViewUpdateHandler = std::function<void(void* sender, long hint, void* hintObject)>;

  CVelmoraDoc();
  ~CVelmoraDoc();
  CVelmoraDoc(const CVelmoraDoc&) = delete;
  CVelmoraDoc& operator=(const CVelmoraDoc&) = delete;

  // --- Document lifecycle ---------------------------------------------------
  // Empties the lists and sets the defaults; not modified afterwards.
  bool OnNewDocument();
  // Reads the file, a piece at a time, into a document of its own that
  // takes this one's place once all of it has been read. It is read beside
  // this one while the two fit the budget together; once they would not,
  // this one's items are given up (the caller has asked about saving them)
  // and the file is read on alone. A file that cannot be opened, breaks
  // off, holds impossible counts or needs more memory than the budget gives
  // is reported and returns false: the document is as it was, or, once its
  // items were given up, empty and untitled as OnNewDocument leaves it.
  bool OnOpenDocument(const std::string& path);
  // Writes the document file a piece at a time into the file's place (never
  // half-written); a failure is reported with its reason, keeps the old
  // file and returns false.
  bool OnSaveDocument(const std::string& path);
  // Deletes every item before the document goes away.
  void OnCloseDocument();
  // The framework's hook for emptying a document before it is reused; the
  // items are deleted by DeleteAllItems instead, so there is nothing to do.
  void DeleteContents();

  bool IsModified() const { return m_modified; }
  void SetModifiedFlag(bool modified = true) { m_modified = modified; }
  const std::string& GetPathName() const { return m_pathName; }
  // Tells the title handler when the name changes.
  void SetPathName(const std::string& path);

  // Called whenever the document's name changes, so that what shows the
  // name (the window title) never names a document that is gone.
  void SetTitleHandler(std::function<void()> handler) { m_titleHandler = std::move(handler); }

  void SetViewUpdateHandler(ViewUpdateHandler handler) { m_viewUpdateHandler = std::move(handler); }
  void UpdateAllViews(void* sender, long hint = 0, void* hintObject = nullptr);

  // Reads or writes the whole document file. Loading throws
  // platform::ArchiveException when the bytes break off, or a count, face
  // index, frame count, key count or camera key's frame continuance is one
  // the program never writes.
  void Serialize(platform::CArchive& ar);

  // --- Items, bounds and selection -----------------------------------------
  void DeleteAllItems();
  void ComputeSceneBounds();
  void ClearSelection();
  void ClearCameraKeySelection();
  double GetSceneWidth() const;
  double GetSceneHeight() const;
  double GetSceneCenterX() const;
  double GetSceneCenterY() const;
  void ApplyFrameCount();

  // --- Preparation steps of a render job -------------------------------------
  void TransformAllToFrame(unsigned int frame);
  void ClearIntersectLines();
  // Under a render job's meter, refuses first (RenderTooLarge) a search
  // whose points and lines cannot fit what the meter has left.
  void FindIntersectLines();
  // What FindIntersectLines and its linking will charge `meter` at least for
  // the points and lines they keep, counted without keeping them: the bound
  // by which a job is refused before its search. The world meshes must be
  // at the frame.
  uint64_t IntersectChargeAtLeast(const model::RenderMeter& meter) const;
  // What FindIntersectLines charges for its flat meshes and face grids
  // before it searches (and releases once it is done).
  uint64_t SearchMeshBytes() const;
  // Records the points where edges of b's faces cross a's faces.
  void IntersectObjectFaces(int sceneA, int objectA, VMRObject& a, int sceneB, int objectB,
                            VMRObject& b);
  // 1 when the segment p-q crosses `face` of object a inside the triangle;
  // the crossing point is written into `out`.
  int IntersectSegmentFace(const VMRObject& a, const VMRFace& face, const VMRVertex& p,
                           const VMRVertex& q, CIntersectPoint& out);
  int GetObjectCount() const;

private:
  void SetDefaults();
  // Every setting, the current frame and the bounds of `other`.
  void CopySettings(const CVelmoraDoc& other);
  // After reading: every object's world mesh at the current frame, then the
  // document bounds from it.
  void PrepareAfterLoad();

  bool m_modified = false;
  std::string m_pathName;
  // While this document is read to replace the open one: that one's room.
  const model::OpenDocumentRoom* m_openRoom = nullptr;
  ViewUpdateHandler m_viewUpdateHandler;
  std::function<void()> m_titleHandler;
};
