// Feeds arbitrary bytes to the document reader: it must read them or raise
// the archive error, and never read outside the input or allocate from a
// count the input cannot hold.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/CVelmoraDoc.h"
#include "platform/Archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVelmoraDoc doc;
  platform::CArchive ar(std::vector<uint8_t>(data, data + size));
  try {
    doc.Serialize(ar);
  } catch (const platform::ArchiveException&) {
    return 0;
  }
  // A document that was read is written again and used as the views would.
  platform::CArchive out;
  doc.Serialize(out);
  doc.ClearSelection();
  doc.ComputeSceneBounds();
  for (auto& camera : doc.m_cameras) {
    (void)camera->GetFovAt(3);
    (void)camera->GetPathTargetX(3);
  }
  return 0;
}
