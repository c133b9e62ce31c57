#include "tools/SampleModels.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace samples {

namespace {

using threeds::Face;
using threeds::Material;
using threeds::Mesh;
using threeds::NamedObject;
using threeds::Rgb;

// Collects the vertices and triangles of one mesh. Faces are given with their
// corners counter-clockwise seen from outside, so that their normals point
// outwards.
class MeshBuilder {
public:
  uint16_t Vertex(double x, double y, double z) {
    if (m_mesh.vertices.size() >= std::numeric_limits<uint16_t>::max()) {
      throw std::length_error("sample mesh has too many vertices");
    }
    m_mesh.vertices.push_back({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    return static_cast<uint16_t>(m_mesh.vertices.size() - 1);
  }

  void Triangle(uint16_t a, uint16_t b, uint16_t c, uint16_t flags = threeds::kAllEdges) {
    m_mesh.faces.push_back({a, b, c, flags});
  }

  // Two triangles; the diagonal a-c is hidden in the editor.
  void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    Triangle(a, b, c, threeds::kEdgeAB | threeds::kEdgeBC);
    Triangle(a, c, d, threeds::kEdgeBC | threeds::kEdgeCA);
  }

  // An axis-aligned box from (x0, y0, z0) to (x1, y1, z1): 8 vertices, 12 faces.
  void Box(double x0, double y0, double z0, double x1, double y1, double z1) {
    uint16_t v[8];
    for (int i = 0; i < 8; ++i) {
      v[i] = Vertex((i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0);
    }
    // Corner index: bit 0 is x, bit 1 is y, bit 2 is z.
    Quad(v[0], v[2], v[3], v[1]);  // bottom, -z
    Quad(v[4], v[5], v[7], v[6]);  // top, +z
    Quad(v[0], v[1], v[5], v[4]);  // front, -y
    Quad(v[2], v[6], v[7], v[3]);  // back, +y
    Quad(v[0], v[4], v[6], v[2]);  // left, -x
    Quad(v[1], v[3], v[7], v[5]);  // right, +x
  }

  // A latitude-longitude sphere with poles on the z axis:
  // 2 + slices x (stacks - 1) vertices, 2 x slices x (stacks - 1) faces.
  void Sphere(double cx, double cy, double cz, double radius, int slices, int stacks) {
    const uint16_t top = Vertex(cx, cy, cz + radius);
    const uint16_t firstRing = static_cast<uint16_t>(top + 1);
    for (int i = 1; i < stacks; ++i) {
      const double theta = std::numbers::pi * i / stacks;
      const double z = radius * std::cos(theta);
      const double rho = radius * std::sin(theta);
      for (int j = 0; j < slices; ++j) {
        const double phi = 2.0 * std::numbers::pi * j / slices;
        Vertex(cx + rho * std::cos(phi), cy + rho * std::sin(phi), cz + z);
      }
    }
    const uint16_t bottom = Vertex(cx, cy, cz - radius);

    auto ring = [&](int i, int j) {
      return static_cast<uint16_t>(firstRing + (i - 1) * slices + (j % slices));
    };
    for (int j = 0; j < slices; ++j) {
      Triangle(top, ring(1, j), ring(1, j + 1));
    }
    for (int i = 1; i + 1 < stacks; ++i) {
      for (int j = 0; j < slices; ++j) {
        Quad(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1));
      }
    }
    for (int j = 0; j < slices; ++j) {
      Triangle(bottom, ring(stacks - 1, j + 1), ring(stacks - 1, j));
    }
  }

  // The mesh with all its faces in one material group, in the identity frame.
  Mesh Take(const std::string& material) {
    Mesh mesh = std::move(m_mesh);
    m_mesh = Mesh{};
    threeds::MaterialGroup group{material, {}};
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
      group.faces.push_back(static_cast<uint16_t>(f));
    }
    mesh.materialGroups.push_back(std::move(group));
    mesh.localAxes = threeds::LocalAxes{};
    return mesh;
  }

private:
  Mesh m_mesh;
};

// A material with the ambient colour a darker shade of the diffuse one and a
// neutral highlight.
Material MakeMaterial(const std::string& name, Rgb diffuse, int16_t shininess) {
  auto shade = [](uint8_t c) { return static_cast<uint8_t>(c * 3 / 5); };
  Material m;
  m.name = name;
  m.ambient = {shade(diffuse.red), shade(diffuse.green), shade(diffuse.blue)};
  m.diffuse = diffuse;
  m.specular = {229, 229, 229};
  m.shininess = shininess;
  m.transparency = 0;
  return m;
}

NamedObject MeshObject(const std::string& name, Mesh mesh) {
  return NamedObject{name, std::move(mesh)};
}

NamedObject BoxObject(const std::string& name, const std::string& material, double x0, double y0,
                      double z0, double x1, double y1, double z1) {
  MeshBuilder b;
  b.Box(x0, y0, z0, x1, y1, z1);
  return MeshObject(name, b.Take(material));
}

// Inside 4000 x 3000 x 2600: floor slab under the whole room, walls of 100 mm
// at the back (-y) and both sides; the front (+y) is open.
threeds::Model Room() {
  threeds::Model m;
  m.materials.push_back(MakeMaterial("Floor oak", {176, 128, 80}, 10));
  m.materials.push_back(MakeMaterial("Wall plaster", {232, 226, 210}, 0));
  m.objects.push_back(BoxObject("floor", "Floor oak", -2100, -1600, -100, 2100, 1500, 0));
  m.objects.push_back(BoxObject("back_wall", "Wall plaster", -2000, -1600, 0, 2000, -1500, 2600));
  m.objects.push_back(BoxObject("left_wall", "Wall plaster", -2100, -1600, 0, -2000, 1500, 2600));
  m.objects.push_back(BoxObject("right_wall", "Wall plaster", 2000, -1600, 0, 2100, 1500, 2600));

  threeds::Light ceiling;
  ceiling.position = {0.0f, 0.0f, 2400.0f};
  ceiling.color = Rgb{255, 244, 229};
  m.objects.push_back(NamedObject{"ceiling", ceiling});

  threeds::Camera camera;
  camera.position = {0.0f, 6000.0f, 1600.0f};
  camera.target = {0.0f, 0.0f, 1000.0f};
  camera.lens = 35.0f;
  m.objects.push_back(NamedObject{"camera", camera});
  return m;
}

// 1400 x 800, 750 high; the legs reach 10 mm into the top.
threeds::Model Table() {
  threeds::Model m;
  m.materials.push_back(MakeMaterial("Table walnut", {134, 88, 52}, 30));
  m.materials.push_back(MakeMaterial("Table legs", {64, 48, 40}, 20));
  m.objects.push_back(BoxObject("tabletop", "Table walnut", -700, -400, 710, 700, 400, 750));
  MeshBuilder legs;
  for (double x : {-660.0, 600.0}) {
    for (double y : {-360.0, 300.0}) {
      legs.Box(x, y, 0, x + 60, y + 60, 720);
    }
  }
  m.objects.push_back(MeshObject("table_legs", legs.Take("Table legs")));
  return m;
}

// Seat 460 x 430 at 430-470, back posts up to 900 at -y with a backrest
// between them; legs, seat and backrest overlap a little where they join.
threeds::Model Chair() {
  threeds::Model m;
  m.materials.push_back(MakeMaterial("Chair beech", {196, 150, 100}, 20));
  m.materials.push_back(MakeMaterial("Chair fabric", {160, 40, 40}, 5));
  MeshBuilder frame;
  for (double x : {-225.0, 185.0}) {
    frame.Box(x, 185, 0, x + 40, 225, 440);     // front leg
    frame.Box(x, -225, 0, x + 40, -185, 900);   // back leg and post
  }
  m.objects.push_back(MeshObject("frame", frame.Take("Chair beech")));
  m.objects.push_back(BoxObject("seat", "Chair fabric", -230, -200, 430, 230, 230, 470));
  m.objects.push_back(BoxObject("backrest", "Chair beech", -190, -215, 620, 190, -195, 880));
  return m;
}

// A 500 mm crate.
threeds::Model Box() {
  threeds::Model m;
  m.materials.push_back(MakeMaterial("Crate green", {70, 130, 80}, 10));
  m.objects.push_back(BoxObject("box", "Crate green", -250, -250, 0, 250, 250, 500));
  return m;
}

// A ball of 500 mm diameter resting on the floor: 16 slices, 12 stacks.
threeds::Model Sphere() {
  threeds::Model m;
  m.materials.push_back(MakeMaterial("Ball blue", {40, 90, 190}, 60));
  MeshBuilder b;
  b.Sphere(0, 0, 250, 250, 16, 12);
  m.objects.push_back(MeshObject("sphere", b.Take("Ball blue")));
  return m;
}

// 800 wide, 300 deep, 1800 high: two sides, five shelves, a back panel.
threeds::Model Bookshelf() {
  threeds::Model m;
  m.materials.push_back(MakeMaterial("Shelf painted", {90, 120, 160}, 15));
  m.materials.push_back(MakeMaterial("Shelf back", {120, 60, 50}, 5));
  MeshBuilder body;
  body.Box(-400, -150, 0, -380, 150, 1800);
  body.Box(380, -150, 0, 400, 150, 1800);
  for (double z : {60.0, 480.0, 900.0, 1320.0, 1760.0}) {
    body.Box(-385, -140, z, 385, 140, z + 20);
  }
  m.objects.push_back(MeshObject("shelves", body.Take("Shelf painted")));
  m.objects.push_back(BoxObject("shelf_back", "Shelf back", -385, -145, 60, 385, -135, 1780));
  return m;
}

// 2000 wide, 900 deep, 850 high: base, arms and back in one frame, two seat
// cushions that sink 10 mm into it.
threeds::Model Sofa() {
  threeds::Model m;
  m.materials.push_back(MakeMaterial("Sofa fabric", {60, 110, 130}, 5));
  m.materials.push_back(MakeMaterial("Sofa cushion", {200, 160, 60}, 5));
  MeshBuilder frame;
  frame.Box(-850, -350, 0, 850, 440, 400);     // base
  frame.Box(-1000, -450, 0, -840, 450, 650);   // left arm
  frame.Box(840, -450, 0, 1000, 450, 650);     // right arm
  frame.Box(-860, -450, 0, 860, -300, 850);    // back
  m.objects.push_back(MeshObject("sofa_frame", frame.Take("Sofa fabric")));
  MeshBuilder cushions;
  cushions.Box(-845, -310, 390, -5, 430, 520);
  cushions.Box(5, -310, 390, 845, 430, 520);
  m.objects.push_back(MeshObject("cushions", cushions.Take("Sofa cushion")));
  return m;
}

}  // namespace

std::vector<SampleModel> BuildSampleModels() {
  std::vector<SampleModel> models;
  models.push_back({"room.3ds", Room()});
  models.push_back({"table.3ds", Table()});
  models.push_back({"chair.3ds", Chair()});
  models.push_back({"box.3ds", Box()});
  models.push_back({"sphere.3ds", Sphere()});
  models.push_back({"bookshelf.3ds", Bookshelf()});
  models.push_back({"sofa.3ds", Sofa()});
  return models;
}

}  // namespace samples
