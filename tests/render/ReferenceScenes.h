#pragma once
// The scenes a render job's memory is weighed on: spheres all about one
// centre (every pair meets face by face), a field of spheres each passing
// through its neighbours, and the sample room furnished from the model
// library. Each comes with the view of a render preview (856 x 441).

#include <memory>
#include <string>
#include <vector>

#include "RenderFixtures.h"
#include "model/VMRScene.h"

namespace fixtures {

struct ReferenceScene {
  std::string name;
  std::unique_ptr<CVelmoraDoc> doc;  // null when its files cannot be read
  Vec3 eye, target;
};

// `count` spheres of `rings` rings about the origin.
inline ReferenceScene CoincidentSpheresScene(int count, int rings) {
  std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(1);
  for (int i = 0; i < count; ++i) scenes[0].push_back(MakeSphere({0, 0, 0}, 100, rings, 2 * rings));
  return {std::to_string(count) + " coincident spheres of " +
              std::to_string(4 * rings * (rings - 1)) + " faces",
          MakeDocument(std::move(scenes)),
          {400, -300, 250},
          {0, 0, 0}};
}

// Sixteen spheres of `rings` rings, each through its neighbours.
inline ReferenceScene InterpenetratingSpheresScene(int rings) {
  return {"16 interpenetrating spheres of " + std::to_string(4 * rings * (rings - 1)) + " faces",
          MakeDocument(MakeSphereField(rings, false)),
          {900, -700, 600},
          {255, 255, 0}};
}

// The room of the sample library with its furniture in a row, each model a
// scene as the palette adds it.
inline ReferenceScene FurnishedRoomScene(const std::string& library) {
  ReferenceScene room{
      "the furnished sample room", MakeDocument({}, 40), {3000, -4000, 2500}, {0, 0, 500}};
  double x = -1500.0;
  for (const char* file : {"room.3ds", "table.3ds", "chair.3ds", "sofa.3ds", "bookshelf.3ds",
                           "box.3ds", "sphere.3ds"}) {
    auto scene = std::make_unique<VMRScene>();
    if (scene->Load3ds(library + "/" + file) != 1) return {room.name, nullptr, {}, {}};
    const bool walls = std::string(file) == "room.3ds";
    for (auto& object : scene->m_objects) object->ResetKeys(walls ? 0.0 : x, 0.0, 0.0, 40);
    if (!walls) x += 500.0;
    room.doc->m_scenes.push_back(std::move(scene));
  }
  return room;
}

}  // namespace fixtures
