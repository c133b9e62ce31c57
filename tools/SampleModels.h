#pragma once
// The sample model library shipped in 3dlib/: a room shell and furniture in
// millimetres, Z up, each standing on z = 0 around the origin. Every mesh is
// closed, shares its vertices between neighbouring faces and winds its faces
// counter-clockwise seen from outside.

#include <string>
#include <vector>

#include "tools/ThreeDsWriter.h"

namespace samples {

struct SampleModel {
  std::string fileName;  // e.g. "chair.3ds"
  threeds::Model model;
};

// All sample models, in a fixed order.
std::vector<SampleModel> BuildSampleModels();

}  // namespace samples
