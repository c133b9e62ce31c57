/*
 * Checks the generated sample library of 3DS models, built once by BuildSampleModels and shared by
 * every test through Samples. The committed 3dlib files must equal what BuildFile writes now, and
 * those bytes must parse with ChunkTree's own reader into a well-nested tree. Each mesh is checked
 * for being closed and consistently wound, with PartVolumes confirming outward faces, and for a
 * bound material and room-sized extents via Bounds. The room and the sphere then get checks of
 * their own shapes.
 */
#include "tools/SampleModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <tuple>

#include "ChunkTree.h"

namespace {

using samples::SampleModel;

// Built on first use. References and object pointers taken into it stay valid for the rest of the
// run.
const std::vector<SampleModel>& Samples() {
  static const std::vector<SampleModel> models = samples::BuildSampleModels();
  return models;
}

// Reads the committed file as raw bytes. A missing file gives an empty vector, which then fails
// its comparison.
std::vector<uint8_t> ReadLibraryFile(const std::string& name) {
  std::ifstream in(std::string(LORINDEL_SOURCE_DIR) + "/3dlib/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<const threeds::NamedObject*> MeshObjects(const threeds::Model& model) {
  std::vector<const threeds::NamedObject*> out;
  for (const threeds::NamedObject& o : model.objects) {
    if (std::holds_alternative<threeds::Mesh>(o.content)) out.push_back(&o);
  }
  return out;
}

// Starts inverted so the first Add sets both ends. A Bounds with nothing added keeps min at 1e300,
// above max.
struct Bounds {
  double min[3] = {1e300, 1e300, 1e300};
  double max[3] = {-1e300, -1e300, -1e300};
  void Add(const threeds::Vec3& v) {
    const double c[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) {
      min[i] = std::min(min[i], c[i]);
      max[i] = std::max(max[i], c[i]);
    }
  }
};

Bounds MeshBounds(const threeds::Mesh& mesh) {
  Bounds b;
  for (const threeds::Vec3& v : mesh.vertices) b.Add(v);
  return b;
}

// Six times the signed volume of each connected part of a mesh; positive when
// the part's faces wind counter-clockwise seen from outside.
std::vector<double> PartVolumes(const threeds::Mesh& mesh) {
  // Union-find over vertex indices. Each vertex starts as its own root, and find halves the path
  // as it walks up.
  std::vector<std::size_t> parent(mesh.vertices.size());
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](std::size_t v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  // Joining the three corners of every face leaves one root per connected part.
  for (const threeds::Face& f : mesh.faces) {
    parent[find(f.b)] = find(f.a);
    parent[find(f.c)] = find(f.a);
  }
  std::map<std::size_t, double> volumes;
  // Each face adds a . (b x c), six times the signed volume of the tetrahedron it forms with the
  // origin. Over a closed part these sum to six times its volume wherever the origin lies. For
  // example, corners (1,0,0), (0,1,0), (0,0,1) give 1, and the other faces of that tetrahedron
  // pass through the origin and add 0.
  for (const threeds::Face& f : mesh.faces) {
    const threeds::Vec3 &a = mesh.vertices[f.a], &b = mesh.vertices[f.b], &c = mesh.vertices[f.c];
    // a . (b x c)
    const double det = double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                       double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                       double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
    // Roots are looked up only after every union, so all faces of a part land in one sum.
    volumes[find(f.a)] += det;
  }
  std::vector<double> out;
  for (const auto& [root, v] : volumes) out.push_back(v);
  return out;
}

TEST(SampleModels, LibraryFilesAreUpToDate) {
  for (const SampleModel& s : Samples()) {
    SCOPED_TRACE(s.fileName);
    EXPECT_EQ(ReadLibraryFile(s.fileName), threeds::BuildFile(s.model))
        << "3dlib/ is stale: rebuild the regen_3dlib target";
  }
}

// The main chunk must hold exactly two children, with 0x3D3D second at offset 16. That offset is
// the main header's 6 bytes plus a first child of 10.
TEST(SampleModels, FilesAreSmallAndWellNested) {
  for (const SampleModel& s : Samples()) {
    SCOPED_TRACE(s.fileName);
    const std::vector<uint8_t> bytes = threeds::BuildFile(s.model);
    EXPECT_LT(bytes.size(), 16u * 1024u);
    chunktree::Node main;
    ASSERT_NO_THROW(main = chunktree::ParseFile(bytes));
    ASSERT_EQ(main.children.size(), 2u);
    EXPECT_EQ(main.children[1].id, 0x3D3D);
    EXPECT_EQ(main.children[1].offset, 16u);
  }
}

// Every edge is used by exactly two faces, once in each direction: the mesh
// is closed and its winding consistent. Every part then has a positive
// volume, so the normals point outwards.
TEST(SampleModels, MeshesAreClosedAndFaceOutwards) {
  for (const SampleModel& s : Samples()) {
    for (const threeds::NamedObject* o : MeshObjects(s.model)) {
      SCOPED_TRACE(s.fileName + " " + o->name);
      const threeds::Mesh& mesh = std::get<threeds::Mesh>(o->content);
      ASSERT_FALSE(mesh.faces.empty());
      std::map<std::pair<int, int>, int> directed;
      // Each face adds its three edges in winding order.
      for (const threeds::Face& f : mesh.faces) {
        ASSERT_LT(f.a, mesh.vertices.size());
        ASSERT_LT(f.b, mesh.vertices.size());
        ASSERT_LT(f.c, mesh.vertices.size());
        ASSERT_TRUE(f.a != f.b && f.b != f.c && f.a != f.c);
        ++directed[{f.a, f.b}];
        ++directed[{f.b, f.c}];
        ++directed[{f.c, f.a}];
      }
      // A directed edge counted twice means two faces wind the same way across it. A missing
      // reverse means an open edge.
      for (const auto& [edge, count] : directed) {
        EXPECT_EQ(count, 1) << "edge " << edge.first << "-" << edge.second;
        EXPECT_EQ(directed.count({edge.second, edge.first}), 1u)
            << "edge " << edge.first << "-" << edge.second << " has no partner";
      }
      for (double v : PartVolumes(mesh)) {
        EXPECT_GT(v, 0.0);
      }
      std::vector<bool> used(mesh.vertices.size(), false);
      for (const threeds::Face& f : mesh.faces) used[f.a] = used[f.b] = used[f.c] = true;
      EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; }));
    }
  }
}

// Each mesh's faces form one group of a material defined before it in the
// file, and every file's materials have distinct diffuse colours.
TEST(SampleModels, MaterialsAreBoundAndDistinct) {
  // One set spans all files, so the final check demands distinct diffuse colours across the whole
  // library, not just within each file.
  std::set<std::tuple<int, int, int>> allColours;
  std::size_t materialCount = 0;
  for (const SampleModel& s : Samples()) {
    SCOPED_TRACE(s.fileName);
    std::set<std::string> names;
    for (const threeds::Material& m : s.model.materials) {
      EXPECT_TRUE(names.insert(m.name).second);
      EXPECT_LE(m.name.size(), 16u);
      allColours.insert({m.diffuse.red, m.diffuse.green, m.diffuse.blue});
      ++materialCount;
    }
    for (const threeds::NamedObject* o : MeshObjects(s.model)) {
      const threeds::Mesh& mesh = std::get<threeds::Mesh>(o->content);
      ASSERT_EQ(mesh.materialGroups.size(), 1u) << o->name;
      EXPECT_EQ(names.count(mesh.materialGroups[0].material), 1u) << o->name;
      // The single group must list every face in order, 0, 1, 2 and so on.
      std::vector<uint16_t> all(mesh.faces.size());
      std::iota(all.begin(), all.end(), 0);
      EXPECT_EQ(mesh.materialGroups[0].faces, all) << o->name;
    }
  }
  EXPECT_EQ(allColours.size(), materialCount);
}

// Furniture stands on the floor (z = 0) around the origin and fits the room;
// object names keep to the format's 10 characters.
TEST(SampleModels, SizesSuitAFurnishedRoom) {
  for (const SampleModel& s : Samples()) {
    SCOPED_TRACE(s.fileName);
    Bounds all;
    for (const threeds::NamedObject& o : s.model.objects) {
      // Checked before the room is skipped, so the room's names are limited too.
      EXPECT_LE(o.name.size(), 10u);
    }
    for (const threeds::NamedObject* o : MeshObjects(s.model)) {
      for (const threeds::Vec3& v : std::get<threeds::Mesh>(o->content).vertices) all.Add(v);
    }
    if (s.fileName == "room.3ds") continue;
    EXPECT_EQ(all.min[2], 0.0);
    // max + min is twice the centre, so x must be centred within 0.5 of the origin and y within
    // 100.
    EXPECT_NEAR(all.max[0] + all.min[0], 0.0, 1.0);
    EXPECT_NEAR(all.max[1] + all.min[1], 0.0, 200.0);
    // Each extent must exceed 200 and stay below the room's inside size along that axis.
    const double limits[3] = {4000, 3000, 2600};
    for (int i = 0; i < 3; ++i) {
      EXPECT_GT(all.max[i] - all.min[i], 200.0);
      EXPECT_LT(all.max[i] - all.min[i], limits[i]);
    }
  }
}

// The room's inside is 4000 x 3000 x 2600 mm above a floor at z = 0, walled
// at the back and the sides and open at the front (+y).
TEST(SampleModels, RoomShell) {
  const SampleModel& room = *std::find_if(Samples().begin(), Samples().end(),
                                          [](const SampleModel& s) { return s.fileName == "room.3ds"; });
  std::map<std::string, Bounds> parts;
  for (const threeds::NamedObject* o : MeshObjects(room.model)) {
    parts[o->name] = MeshBounds(std::get<threeds::Mesh>(o->content));
  }
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts["floor"].max[2], 0.0);
  // The inner wall faces sit at x = -2000 and 2000 and y = -1500, half the 4000 and 3000 interior
  // sizes.
  EXPECT_EQ(parts["left_wall"].max[0], -2000.0);
  EXPECT_EQ(parts["right_wall"].min[0], 2000.0);
  EXPECT_EQ(parts["back_wall"].max[1], -1500.0);
  for (const auto& [name, b] : parts) {
    SCOPED_TRACE(name);
    EXPECT_LE(b.max[1], 1500.0);
    if (name == "floor") continue;
    EXPECT_EQ(b.min[2], 0.0);
    EXPECT_EQ(b.max[2], 2600.0);
    // Every wall is a side wall or stands at the back: none closes the front.
    EXPECT_TRUE(b.max[0] - b.min[0] <= 100.0 || b.max[1] <= -1500.0);
  }
  // Each holds_alternative result adds as 0 or 1.
  std::size_t lights = 0, cameras = 0;
  for (const threeds::NamedObject& o : room.model.objects) {
    lights += std::holds_alternative<threeds::Light>(o.content);
    cameras += std::holds_alternative<threeds::Camera>(o.content);
  }
  EXPECT_EQ(lights, 1u);
  EXPECT_EQ(cameras, 1u);
}

TEST(SampleModels, SphereIsSmallAndRound) {
  const SampleModel& sphere = *std::find_if(Samples().begin(), Samples().end(),
                                            [](const SampleModel& s) { return s.fileName == "sphere.3ds"; });
  const auto objects = MeshObjects(sphere.model);
  ASSERT_EQ(objects.size(), 1u);
  const threeds::Mesh& mesh = std::get<threeds::Mesh>(objects[0]->content);
  EXPECT_GE(mesh.faces.size(), 200u);
  EXPECT_LE(mesh.faces.size(), 400u);
  for (const threeds::Vec3& v : mesh.vertices) {
    // Every vertex lies 250 from (0, 0, 250), so the sphere rests on the floor at z = 0.
    EXPECT_NEAR(std::hypot(v.x, v.y, v.z - 250.0), 250.0, 1e-3);
  }
}

}  // namespace
