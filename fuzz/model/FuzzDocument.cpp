// Opens arbitrary bytes as a document file and then does what a user would
// do next: drop a model in, edit keys, change the frame count, rebuild
// camera paths and keep them, step through frames, save with the paths and
// open again, under a small memory budget. The reader must take the bytes or
// raise the archive error; whatever it takes must keep every later step
// inside the budget, and whatever is saved must open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "model/CVelmoraDoc.h"
#include "model/MemoryBudget.h"
#include "platform/Archive.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"

namespace {

// A small model as the palette drops it: a cube of eight corners and twelve faces.
std::unique_ptr<VMRScene> DroppedCube() {
  auto scene = std::make_unique<VMRScene>();
  auto object = std::make_unique<VMRObject>();
  for (int i = 0; i < 8; ++i) {
    auto v = std::make_unique<VMRVertex>();
    v->m_x = float(i & 1) * 100;
    v->m_y = float((i >> 1) & 1) * 100;
    v->m_z = float((i >> 2) & 1) * 100;
    object->m_vertices.push_back(std::move(v));
  }
  const int faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                            {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
  for (const auto& f : faces) {
    auto face = std::make_unique<VMRFace>();
    face->m_a = f[0];
    face->m_b = f[1];
    face->m_c = f[2];
    object->m_faces.push_back(std::move(face));
  }
  object->m_centerX = object->m_centerY = object->m_centerZ = 50.0;
  scene->m_objects.push_back(std::move(object));
  scene->ComputeFaceNormals();
  scene->ComputeVertexNormals();
  scene->ComputeBounds();
  return scene;
}

// Key edits as the key dialogs make them: a key set at a frame in every
// channel, then the three interpolators in the dialogs' order.
void EditKeys(VMRObject& object, int frame) {
  if (frame < 0 || static_cast<size_t>(frame) >= object.m_keys.size()) return;
  ptd_ObjectKey& key = *object.m_keys[static_cast<size_t>(frame)];
  key.m_positionKeyed = key.m_rotationKeyed = key.m_scaleKeyed = 1;
  key.m_posX += 10.0;
  key.m_rotZ += 30.0;
  key.m_scaleY *= 2.0;
  object.InterpolateRotationKeys();
  object.InterpolateScaleKeys();
  object.InterpolatePositionKeys();
  object.TransformToFrame(frame);
}

// Camera edits: a key deleted (which rebuilds both paths from the keys),
// the field of view and the paths looked up along them, the targets
// gathered (which rebuilds the target path).
void EditCamera(VMRCamera& camera, int frames) {
  if (camera.m_keys.size() > 1) {
    camera.DeleteKey(1);
  } else {
    camera.BuildPositionPath();
    camera.BuildTargetPath();
  }
  for (int f : {-1, 0, frames / 2, frames - 1, frames}) {
    (void)camera.GetFovAt(f);
    (void)camera.GetPathPositionX(f);
    (void)camera.GetPathTargetZ(f);
  }
  camera.PlaceTargetsAtOnePoint();
  // The rebuilt paths stay with the document and are saved with it; the
  // memory budget refuses paths the document cannot hold.
}

// Files of this process, on a memory file system where there is one.
std::string FuzzFile(const char* name) {
  const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(folder) + "/lorindel_fuzz_" + std::to_string(::getpid()) + "_" + name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string openedPath = FuzzFile("opened.lrdl");
  static const std::string savedPath = FuzzFile("saved.lrdl");
  static const bool removedAtExit = std::atexit([] {
    ::unlink(openedPath.c_str());
    ::unlink(savedPath.c_str());
  }) == 0;
  (void)removedAtExit;
  // Every message box is answered at once, as a user clicking OK would.
  platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& r) { return platform::DefaultAnswer(r.type); });
  // A small budget, well inside the harness's memory limit with the
  // sanitizer's share: a document that takes far more than its size to
  // open, edit or save is refused, or is a finding.
  model::SetMemoryBudget(uint64_t(192) << 20);

  if (!platform::WriteFileAtomically(openedPath, std::vector<uint8_t>(data, data + size))) std::abort();
  CVelmoraDoc doc;
  doc.OnNewDocument();
  doc.m_currentFrame = size > 0 ? data[0] : 0;  // a frame left from the last document
  // A file that is refused is reported and leaves a new document, which the
  // user goes on with all the same.
  const bool opened = doc.OnOpenDocument(openedPath);
  if (!opened && (!doc.m_scenes.empty() || doc.m_frameCount != 500)) std::abort();
  const int frames = doc.m_frameCount;

  // A model dropped from the palette at the current frame, as the drop
  // handler weighs it.
  auto dropped = DroppedCube();
  if (model::DropRefusal(doc, *dropped, "cube.3ds").empty()) {
    dropped->CenterObjects();
    dropped->ResetObjectKeys(250.0, -120.0, 0.0, frames, doc.m_currentFrame);
    doc.m_scenes.push_back(std::move(dropped));
  }
  doc.ComputeSceneBounds();
  // The views fit the scene and the image export sizes it.
  (void)doc.GetSceneWidth();
  (void)doc.GetSceneHeight();
  (void)doc.GetSceneCenterX();
  (void)doc.GetSceneCenterY();

  // Keys edited on every object, at the current frame and the last one.
  for (auto& scene : doc.m_scenes) {
    for (auto& object : scene->m_objects) {
      EditKeys(*object, doc.m_currentFrame);
      EditKeys(*object, frames - 1);
      (void)object->GetPositionKeyCount();
    }
    scene->BindMaterials();
  }

  // The scene settings shorten the animation and lengthen it again, each
  // weighed as the settings command weighs it.
  for (int count : {frames / 2 < CVelmoraDoc::kMinFrameCount ? CVelmoraDoc::kMinFrameCount : frames / 2, frames}) {
    if (!model::FrameCountRefusal(doc, count).empty()) continue;
    doc.m_frameCount = count;
    doc.ApplyFrameCount();
  }
  doc.m_currentFrame = 0;

  for (auto& camera : doc.m_cameras) EditCamera(*camera, frames);

  // Playback and rendering visit frames across the animation.
  for (unsigned frame : {0u, unsigned(frames / 3), unsigned(frames - 1), unsigned(frames)}) {
    doc.TransformAllToFrame(frame);
  }
  doc.ComputeSceneBounds();
  doc.ClearSelection();

  // Saved, the document opens again as it was: the save streams its file
  // and needs no memory of its own, and whatever the budget let the
  // document hold opens again under it.
  if (!doc.OnSaveDocument(savedPath)) std::abort();
  CVelmoraDoc again;
  if (!again.OnOpenDocument(savedPath)) std::abort();
  if (again.m_frameCount != doc.m_frameCount || again.m_scenes.size() != doc.m_scenes.size() ||
      again.m_cameras.size() != doc.m_cameras.size() || again.m_lights.size() != doc.m_lights.size()) {
    std::abort();
  }
  again.OnCloseDocument();
  doc.OnCloseDocument();
  return 0;
}
