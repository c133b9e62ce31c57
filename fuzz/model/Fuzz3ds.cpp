// Feeds arbitrary bytes to the 3DS model reader and drops what it reads
// into a document as the view's drop handler does: it must answer 1 or 0,
// never read outside the input, loop without end or allocate without bound.
// The document has a realistic frame count (500 or 20,000, chosen by the
// input's last byte) and a small memory budget, so that a file whose drop
// would take far more than its size is refused; one that the budget lets
// through and still passes the harness's memory limit is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/CVelmoraDoc.h"
#include "model/MemoryBudget.h"
#include "model/VMRScene.h"
#include "platform/MessageBox.h"

namespace {

// Well inside the harness's memory limit, with the sanitizer's own share.
constexpr uint64_t kFuzzBudget = uint64_t(192) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& r) { return platform::DefaultAnswer(r.type); });
    model::SetMemoryBudget(kFuzzBudget);
    return true;
  }();
  (void)quiet;
  // A buffer of exactly the input's size, so that any read past its end is seen.
  const std::vector<uint8_t> bytes(data, data + size);
  CVelmoraDoc doc;
  doc.m_frameCount = size > 0 && (data[size - 1] & 1) ? CVelmoraDoc::kMaxFrameCount : 500;
  auto scene = std::make_unique<VMRScene>();
  const int result = scene->Load3dsBytes(bytes, "fuzz.3ds");
  if (result != 0 && result != 1) __builtin_trap();
  if (result == 1 && model::DropRefusal(doc, *scene, "fuzz.3ds").empty()) {
    // What the drop does next: centre, a key per frame and a world mesh.
    scene->CenterObjects();
    scene->ResetObjectKeys(0.0, 0.0, 0.0, doc.m_frameCount, doc.m_currentFrame);
    doc.m_scenes.push_back(std::move(scene));
    doc.ComputeSceneBounds();
  }
  doc.OnCloseDocument();
  return 0;
}
