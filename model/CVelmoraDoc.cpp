#include "model/CVelmoraDoc.h"

#include <algorithm>
#include <new>

#include "model/ArchiveLists.h"
#include "model/MemoryBudget.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"

using model_detail::ReadList;
using model_detail::WriteList;

namespace {

// Smallest stored size of each record, for checking counts against the file.
constexpr size_t kSceneRecordBytes = 5 * 4 + 6 * 8;
constexpr size_t kCameraRecordBytes = 1 + 4 + 4;
constexpr size_t kLightRecordBytes = 1 + 4 + 4 + 3 * 8 + 3;

}  // namespace

// The camera paths, which know no document, are weighed beside this one.
CVelmoraDoc::CVelmoraDoc() { model::SetBudgetedDocument(this, nullptr); }
CVelmoraDoc::~CVelmoraDoc() { model::SetBudgetedDocument(nullptr, this); }

void CVelmoraDoc::SetDefaults() {
  m_bgRed = 239;
  m_bgGreen = 255;
  m_bgBlue = 255;
  m_frameCount = 500;
  m_maxX = m_maxY = m_maxZ = 0.0;
  m_minX = m_minY = m_minZ = 0.0;
  m_currentFrame = 0;
  m_strokeRedChaos = 27;
  m_strokeGreenChaos = 25;
  m_strokeBlueChaos = 29;
  m_strokeLength = 11;
  m_strokeWidth = 1;
  m_strokeAngleOffset = 3.141592653589793 * 0.6666666666666666;
  m_strokeDensity = 20;
  m_strokeLightness = 120;
}

bool CVelmoraDoc::OnNewDocument() {
  DeleteContents();
  SetPathName({});
  DeleteAllItems();
  SetDefaults();
  SetModifiedFlag(false);
  UpdateAllViews(nullptr, 0, nullptr);
  return true;
}

bool CVelmoraDoc::OnOpenDocument(const std::string& path) {
  // The file is read a piece at a time: no file needs its own size in
  // memory, only the records it holds (weighed against the budget as they
  // are read).
  platform::CArchive ar;
  int error = 0;
  if (!ar.OpenFile(path, &error)) {
    platform::AfxMessageBox(
        "Cannot open the document " + path + ".\n" + platform::ReadFailureReason(error, path),
        platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  // Read into a document of its own, which takes this one's place only
  // once the whole file has been read: a file that breaks off, or that
  // needs more memory than there is, leaves the open document as it was.
  // It takes what the budget leaves beside this one; when it needs more,
  // this one's items make room for it, and a failure after that leaves an
  // empty document. The settings a file without the magic keeps are this
  // document's.
  bool gaveUp = false;
  const model::OpenDocumentRoom room{model::DocumentBytes(*this), [this, &gaveUp] {
                                       DeleteAllItems();
                                       gaveUp = true;
                                     }};
  const auto failed = [this, &path, &gaveUp](const std::string& reason) {
    std::string text = "Failed to open the document " + path + ".\n" + reason;
    if (gaveUp) {
      OnNewDocument();
      text += "\nThe document that was open was closed to make room for it.";
    }
    platform::AfxMessageBox(text, platform::MB_OK | platform::MB_ICONERROR);
    return false;
  };
  CVelmoraDoc read;
  read.CopySettings(*this);
  read.m_openRoom = &room;
  try {
    read.Serialize(ar);
  } catch (const platform::ArchiveException& e) {
    return failed(e.what());
  } catch (const std::bad_alloc&) {
    // The memory ran out before the budget did.
    return failed("There was not enough memory to read it.");
  }
  DeleteContents();
  m_scenes.swap(read.m_scenes);
  m_cameras.swap(read.m_cameras);
  m_lights.swap(read.m_lights);
  CopySettings(read);
  SetPathName(path);
  SetModifiedFlag(false);
  UpdateAllViews(nullptr, 0, nullptr);
  return true;
}

bool CVelmoraDoc::OnSaveDocument(const std::string& path) {
  // The archive goes to the file a piece at a time, so a save needs no
  // memory in proportion to the document; the file takes the old one's
  // place only once all of it has been written.
  const auto failed = [&path](const std::string& reason) {
    platform::AfxMessageBox("Failed to save the document " + path + ".\n" + reason,
                            platform::MB_OK | platform::MB_ICONERROR);
    return false;
  };
  platform::AtomicFileWriter writer;
  if (!writer.Open(path)) return failed(writer.Reason());
  try {
    platform::CArchive ar(
        [&writer](const uint8_t* data, size_t size) { return writer.Write(data, size); });
    Serialize(ar);
    ar.Flush();
  } catch (const platform::ArchiveException&) {
    // Only the writer stops a storing archive; it says why.
    return failed(writer.Reason());
  } catch (const std::bad_alloc&) {
    return failed("There was not enough memory to write it.");
  }
  if (!writer.Commit()) return failed(writer.Reason());
  SetPathName(path);
  SetModifiedFlag(false);
  return true;
}

void CVelmoraDoc::OnCloseDocument() {
  DeleteAllItems();
  SetPathName({});
  SetModifiedFlag(false);
}

void CVelmoraDoc::DeleteContents() {}

void CVelmoraDoc::SetPathName(const std::string& path) {
  if (path == m_pathName) return;
  m_pathName = path;
  if (m_titleHandler) m_titleHandler();
}

void CVelmoraDoc::UpdateAllViews(void* sender, long hint, void* hintObject) {
  if (m_viewUpdateHandler) m_viewUpdateHandler(sender, hint, hintObject);
}

void CVelmoraDoc::Serialize(platform::CArchive& ar) {
  if (ar.IsStoring()) {
    ar << std::string(kMagic);
    ar << m_bgRed << m_bgGreen << m_bgBlue;
    ar << m_frameCount;
    ar << m_strokeRedChaos << m_strokeGreenChaos << m_strokeBlueChaos << m_strokeLength
       << m_strokeWidth;
    ar << m_strokeAngleOffset;
    ar << m_strokeDensity << m_strokeLightness;
    WriteList(ar, m_scenes);
    WriteList(ar, m_cameras);
    WriteList(ar, m_lights);
    return;
  }

  DeleteAllItems();
  // What the records take is counted as they are read; a file whose
  // records would pass the budget stops with the archive error.
  const model::LoadMeter meter(ar.Size(), m_openRoom);
  ar.SetStringCharge([](uint64_t bytes) { model::LoadMeter::Charge(bytes); });
  struct ChargeEnd {
    platform::CArchive& ar;
    ~ChargeEnd() { ar.SetStringCharge(nullptr); }
  } chargeEnd{ar};
  std::string magic;
  ar >> magic;
  // Any other file opens as an empty document with the current settings.
  if (magic != kMagic) return;

  // Read the settings into locals first, so that a file that breaks off
  // here does not leave half of them behind.
  uint8_t red, green, blue;
  int32_t frameCount, redChaos, greenChaos, blueChaos, strokeLength, strokeWidth;
  double angleOffset;
  int32_t density, lightness;
  ar >> red >> green >> blue >> frameCount;
  // Every object gets this many keys when a model is added: only the counts
  // the scene settings accept are taken.
  if (frameCount < kMinFrameCount || frameCount > kMaxFrameCount) {
    throw platform::ArchiveException(platform::ArchiveException::badCount);
  }
  model::LoadMeter::ExpectKeysPerObject(frameCount);
  ar >> redChaos >> greenChaos >> blueChaos >> strokeLength >> strokeWidth;
  ar >> angleOffset >> density >> lightness;
  m_bgRed = red;
  m_bgGreen = green;
  m_bgBlue = blue;
  m_frameCount = frameCount;
  m_strokeRedChaos = redChaos;
  m_strokeGreenChaos = greenChaos;
  m_strokeBlueChaos = blueChaos;
  m_strokeLength = strokeLength;
  m_strokeWidth = strokeWidth;
  m_strokeAngleOffset = angleOffset;
  m_strokeDensity = density;
  m_strokeLightness = lightness;

  ReadList(ar, kSceneRecordBytes, m_scenes);
  ReadList(ar, kCameraRecordBytes, m_cameras);
  ReadList(ar, kLightRecordBytes, m_lights);
  PrepareAfterLoad();
}

void CVelmoraDoc::PrepareAfterLoad() {
  // The world mesh is not stored; build it for the current frame (or the
  // last keyed frame of a shorter key list) so the bounds fold real values.
  // It takes as much again as the model meshes: weighed before it is built.
  uint64_t worldBytes = 0;
  for (const auto& scene : m_scenes) {
    for (const auto& object : scene->m_objects) {
      if (object->m_keys.empty()) continue;
      worldBytes += object->m_vertices.size() * model::HeldRecordBytes<VMRVertex>() +
                    object->m_faces.size() * model::HeldRecordBytes<VMRFace>();
    }
  }
  model::LoadMeter::Charge(worldBytes);
  for (auto& scene : m_scenes) {
    for (auto& object : scene->m_objects) {
      if (object->m_keys.empty()) continue;
      const int last = static_cast<int>(object->m_keys.size()) - 1;
      object->TransformToFrame(std::clamp(m_currentFrame, 0, last));
    }
  }
  ComputeSceneBounds();
}

void CVelmoraDoc::CopySettings(const CVelmoraDoc& other) {
  m_bgRed = other.m_bgRed;
  m_bgGreen = other.m_bgGreen;
  m_bgBlue = other.m_bgBlue;
  m_currentFrame = other.m_currentFrame;
  m_frameCount = other.m_frameCount;
  m_maxX = other.m_maxX;
  m_maxY = other.m_maxY;
  m_maxZ = other.m_maxZ;
  m_minX = other.m_minX;
  m_minY = other.m_minY;
  m_minZ = other.m_minZ;
  m_strokeRedChaos = other.m_strokeRedChaos;
  m_strokeGreenChaos = other.m_strokeGreenChaos;
  m_strokeBlueChaos = other.m_strokeBlueChaos;
  m_strokeLength = other.m_strokeLength;
  m_strokeWidth = other.m_strokeWidth;
  m_strokeAngleOffset = other.m_strokeAngleOffset;
  m_strokeDensity = other.m_strokeDensity;
  m_strokeLightness = other.m_strokeLightness;
}

void CVelmoraDoc::DeleteAllItems() {
  m_scenes.clear();
  m_cameras.clear();
  m_lights.clear();
}

void CVelmoraDoc::ComputeSceneBounds() {
  bool first = true;
  for (const auto& scene : m_scenes) {
    for (const auto& object : scene->m_objects) {
      const VMRObject& o = *object;
      if (first) {
        m_maxX = o.m_worldMaxX;
        m_maxY = o.m_worldMaxY;
        m_maxZ = o.m_worldMaxZ;
        m_minX = o.m_worldMinX;
        m_minY = o.m_worldMinY;
        m_minZ = o.m_worldMinZ;
        first = false;
        continue;
      }
      m_maxX = std::max(m_maxX, o.m_worldMaxX);
      m_maxY = std::max(m_maxY, o.m_worldMaxY);
      m_maxZ = std::max(m_maxZ, o.m_worldMaxZ);
      m_minX = std::min(m_minX, o.m_worldMinX);
      m_minY = std::min(m_minY, o.m_worldMinY);
      m_minZ = std::min(m_minZ, o.m_worldMinZ);
    }
  }
}

void CVelmoraDoc::ClearSelection() {
  for (auto& scene : m_scenes) {
    for (auto& object : scene->m_objects) object->m_selected = 0;
  }
  ClearCameraKeySelection();
  for (auto& light : m_lights) light->m_selected = 0;
}

void CVelmoraDoc::ClearCameraKeySelection() {
  for (auto& camera : m_cameras) {
    camera->m_selected = 0;
    for (auto& key : camera->m_keys) {
      key->m_positionSelected = 0;
      key->m_targetSelected = 0;
    }
  }
}

double CVelmoraDoc::GetSceneWidth() const { return m_maxX - m_minX + 2000.0; }
double CVelmoraDoc::GetSceneHeight() const { return m_maxY - m_minY + 2000.0; }
double CVelmoraDoc::GetSceneCenterX() const { return (m_minX + m_maxX - 400.0) * 0.5; }
double CVelmoraDoc::GetSceneCenterY() const { return (m_minY + m_maxY - 400.0) * 0.5; }

void CVelmoraDoc::ApplyFrameCount() {
  const unsigned int count = m_frameCount < 0 ? 0u : static_cast<unsigned int>(m_frameCount);
  for (auto& scene : m_scenes) {
    for (auto& object : scene->m_objects) object->SetFrameCount(count);
  }
}
