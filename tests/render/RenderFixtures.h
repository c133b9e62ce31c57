#pragma once
// Scenes built in code for the renderer's tests and benchmarks: boxes and
// spheres as closed meshes wound counter-clockwise seen from outside, a
// document holding them, and a job looking at them through a perspective
// camera with matrices as OpenGL would hold them.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/CVelmoraDoc.h"
#include "render/CLineArtRenderer.h"

namespace fixtures {

struct Vec3 {
  double x, y, z;
};

inline std::unique_ptr<VMRVertex> Vertex(double x, double y, double z) {
  auto v = std::make_unique<VMRVertex>();
  v->m_x = static_cast<float>(x);
  v->m_y = static_cast<float>(y);
  v->m_z = static_cast<float>(z);
  return v;
}

inline void AddFace(VMRObject& object, int a, int b, int c) {
  auto f = std::make_unique<VMRFace>();
  f->m_a = a;
  f->m_b = b;
  f->m_c = c;
  object.m_faces.push_back(std::move(f));
}

// An axis-aligned box from lo to hi, 8 vertices and 12 faces.
inline std::unique_ptr<VMRObject> MakeBox(Vec3 lo, Vec3 hi) {
  auto box = std::make_unique<VMRObject>();
  for (int i = 0; i < 8; ++i)
    box->m_vertices.push_back(Vertex(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  // Corner i has x from bit 0, y from bit 1, z from bit 2.
  const int quads[6][4] = {
      {0, 2, 3, 1},  // bottom (z lo), seen from below
      {4, 5, 7, 6},  // top
      {0, 1, 5, 4},  // y lo
      {2, 6, 7, 3},  // y hi
      {0, 4, 6, 2},  // x lo
      {1, 3, 7, 5},  // x hi
  };
  for (const auto& q : quads) {
    AddFace(*box, q[0], q[1], q[2]);
    AddFace(*box, q[0], q[2], q[3]);
  }
  box->ComputeFaceNormals();
  return box;
}

// A UV sphere of `rings` bands of `segments` faces around (two triangles
// each, one at the poles), sharing its vertices between neighbours.
inline std::unique_ptr<VMRObject> MakeSphere(Vec3 centre, double radius, int rings, int segments) {
  auto sphere = std::make_unique<VMRObject>();
  const double pi = 3.141592653589793;
  sphere->m_vertices.push_back(Vertex(centre.x, centre.y, centre.z + radius));  // north pole
  for (int r = 1; r < rings; ++r) {
    const double theta = pi * r / rings;
    for (int s = 0; s < segments; ++s) {
      const double phi = 2 * pi * s / segments;
      sphere->m_vertices.push_back(Vertex(centre.x + radius * std::sin(theta) * std::cos(phi),
                                          centre.y + radius * std::sin(theta) * std::sin(phi),
                                          centre.z + radius * std::cos(theta)));
    }
  }
  const int south = static_cast<int>(sphere->m_vertices.size());
  sphere->m_vertices.push_back(Vertex(centre.x, centre.y, centre.z - radius));
  // Ring r (0 and rings are the poles), segment s.
  auto at = [segments, rings, south](int r, int s) {
    if (r == 0) return 0;
    if (r == rings) return south;
    return 1 + (r - 1) * segments + (s % segments);
  };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      // Counter-clockwise seen from outside: rings grow southwards, segments eastwards.
      if (r > 0) AddFace(*sphere, at(r, s), at(r + 1, s), at(r, s + 1));
      if (r + 1 < rings) AddFace(*sphere, at(r, s + 1), at(r + 1, s), at(r + 1, s + 1));
    }
  }
  sphere->ComputeFaceNormals();
  return sphere;
}

// A copy of the object in which every face has three vertices of its own, as
// 3DS files split at seams hold them: no two faces share an edge.
inline std::unique_ptr<VMRObject> Unwelded(const VMRObject& source) {
  auto copy = std::make_unique<VMRObject>();
  for (const auto& f : source.m_faces) {
    const int base = static_cast<int>(copy->m_vertices.size());
    for (int corner : {f->m_a, f->m_b, f->m_c}) {
      const VMRVertex& v = *source.m_vertices[corner];
      copy->m_vertices.push_back(Vertex(v.m_x, v.m_y, v.m_z));
    }
    AddFace(*copy, base, base + 1, base + 2);
  }
  copy->ComputeFaceNormals();
  return copy;
}

// Sixteen spheres of `rings` rings and 2 x rings segments on a 4 x 4 grid,
// each passing through its neighbours, in two scenes of eight; with `posts`,
// also sixteen upright boxes, each through the four spheres around a corner
// of the grid. `unweld` gives every face vertices of its own.
inline std::vector<std::vector<std::unique_ptr<VMRObject>>> MakeSphereField(int rings, bool posts,
                                                                           bool unweld = false) {
  std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(2);
  const double spacing = 170.0, radius = 100.0;
  for (int i = 0; i < 16; ++i) {
    const double x = spacing * (i % 4), y = spacing * (i / 4);
    auto sphere = MakeSphere({x, y, 20.0 * (i % 3)}, radius, rings, 2 * rings);
    scenes[i / 8].push_back(unweld ? Unwelded(*sphere) : std::move(sphere));
    if (!posts) continue;
    auto post = MakeBox({x + 55, y + 55, -150}, {x + 115, y + 115, 150 + 10.0 * (i % 5)});
    scenes[i / 8].push_back(unweld ? Unwelded(*post) : std::move(post));
  }
  return scenes;
}

// side x side spheres of `rings` rings and 2 x rings segments, radius 100, on
// a square grid 130 apart, each passing through its eight neighbours (the
// ones along the rows and columns and along the diagonals) and no other:
// 2 (side - 1) (2 side - 1) pairs of spheres that cut each other (930 for
// 16 x 16). Heights vary from sphere to sphere, so that not all cuts are
// alike; the spheres go to two scenes, row by row.
inline std::vector<std::vector<std::unique_ptr<VMRObject>>> MakeSphereGrid(int side, int rings) {
  std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(2);
  const double spacing = 130.0, radius = 100.0;
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      const int i = row * side + column;
      auto sphere = MakeSphere({spacing * column, spacing * row, 7.0 * (i % 5) - 3.0 * (i % 3)},
                               radius, rings, 2 * rings);
      scenes[size_t(2 * row / side)].push_back(std::move(sphere));
    }
  }
  return scenes;
}

// A document of `frames` frames at frame 0 with the objects in scenes as given.
inline std::unique_ptr<CVelmoraDoc> MakeDocument(
    std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes, int frames = 10) {
  auto doc = std::make_unique<CVelmoraDoc>();
  doc->m_frameCount = frames;
  doc->m_currentFrame = 0;
  for (auto& objects : scenes) {
    auto scene = std::make_unique<VMRScene>();
    for (auto& object : objects) {
      object->ResetKeys(0.0, 0.0, 0.0, frames);
      scene->m_objects.push_back(std::move(object));
    }
    doc->m_scenes.push_back(std::move(scene));
  }
  return doc;
}

// The benchmarks' scene: four spheres, two pairs that pass through each
// other, and a floor slab that the lower halves of the spheres sink into;
// about `triangles` faces.
inline std::unique_ptr<CVelmoraDoc> MakeSpherePairsScene(int triangles) {
  // A sphere of r rings and 2r segments has 4r(r - 1) faces.
  const int perSphere = (triangles - 12) / 4;
  const int rings = std::max(3, static_cast<int>(std::lround((1 + std::sqrt(1.0 + perSphere)) / 2)));
  std::vector<std::vector<std::unique_ptr<VMRObject>>> scenes(2);
  scenes[0].push_back(MakeBox({-400, -400, -60}, {700, 500, 20}));
  scenes[0].push_back(MakeSphere({0, 0, 100}, 120, rings, 2 * rings));
  scenes[0].push_back(MakeSphere({150, 40, 140}, 110, rings, 2 * rings));
  scenes[1].push_back(MakeSphere({350, 250, 100}, 100, rings, 2 * rings));
  scenes[1].push_back(MakeSphere({450, 200, 160}, 90, rings, 2 * rings));
  return MakeDocument(std::move(scenes));
}

// Column-major perspective matrix as gluPerspective makes it.
inline void Perspective(double fovyDegrees, double aspect, double zNear, double zFar, double m[16]) {
  const double f = 1.0 / std::tan(fovyDegrees * 3.141592653589793 / 360.0);
  for (int i = 0; i < 16; ++i) m[i] = 0.0;
  m[0] = f / aspect;
  m[5] = f;
  m[10] = (zFar + zNear) / (zNear - zFar);
  m[11] = -1.0;
  m[14] = 2.0 * zFar * zNear / (zNear - zFar);
}

// Column-major view matrix as gluLookAt makes it.
inline void LookAt(Vec3 eye, Vec3 target, Vec3 up, double m[16]) {
  Vec3 f{target.x - eye.x, target.y - eye.y, target.z - eye.z};
  const double fl = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
  f = {f.x / fl, f.y / fl, f.z / fl};
  Vec3 s{f.y * up.z - f.z * up.y, f.z * up.x - f.x * up.z, f.x * up.y - f.y * up.x};
  const double sl = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
  s = {s.x / sl, s.y / sl, s.z / sl};
  const Vec3 u{s.y * f.z - s.z * f.y, s.z * f.x - s.x * f.z, s.x * f.y - s.y * f.x};
  const double rows[3][3] = {{s.x, s.y, s.z}, {u.x, u.y, u.z}, {-f.x, -f.y, -f.z}};
  for (int i = 0; i < 16; ++i) m[i] = 0.0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m[c * 4 + r] = rows[r][c];
    m[12 + r] = -(rows[r][0] * eye.x + rows[r][1] * eye.y + rows[r][2] * eye.z);
  }
  m[15] = 1.0;
}

// A job of width x height pixels seen from `eye` towards `target`, Z up.
inline std::unique_ptr<CLineArtRenderer> MakeJob(CVelmoraDoc* doc, Vec3 eye, Vec3 target,
                                                 int width = 400, int height = 300) {
  auto job = std::make_unique<CLineArtRenderer>();
  job->m_pDoc = doc;
  job->m_width = width;
  job->m_height = height;
  job->m_viewport[0] = 0;
  job->m_viewport[1] = 0;
  job->m_viewport[2] = width;
  job->m_viewport[3] = height;
  Perspective(45.0, double(width) / height, 10.0, 100000.0, job->m_projection);
  LookAt(eye, target, {0, 0, 1}, job->m_modelview);
  job->m_eyeX = eye.x;
  job->m_eyeY = eye.y;
  job->m_eyeZ = eye.z;
  return job;
}

}  // namespace fixtures
