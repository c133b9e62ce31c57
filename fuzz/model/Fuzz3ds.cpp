// Feeds arbitrary bytes to the 3DS model reader: it must answer 1 or 0 and
// never read outside the input, loop without end or allocate without bound.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/VMRScene.h"
#include "platform/MessageBox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& r) { return platform::DefaultAnswer(r.type); });
    return true;
  }();
  (void)quiet;
  // A buffer of exactly the input's size, so that any read past its end is seen.
  const std::vector<uint8_t> bytes(data, data + size);
  VMRScene scene;
  const int result = scene.Load3dsBytes(bytes, "fuzz.3ds");
  if (result != 0 && result != 1) __builtin_trap();
  if (result == 1) {
    // What a loaded model goes through next: keys and a world mesh.
    scene.ResetObjectKeys(0.0, 0.0, 0.0, 2, 1);
  }
  return 0;
}
