#pragma once
// Render jobs built in code for the movie writer's tests, their movie as
// the program writes it, and a summary of a movie read back with this
// program's own tag readers, in the same text form as swf_summary.mjs
// prints for the independent parser.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "SwfTestBytes.h"
#include "render/CLineArtRenderer.h"
#include "swf/SwfAction.h"
#include "swf/SwfControlTags.h"
#include "swf/SwfMovieWriter.h"
#include "swf/SwfTagDefineShape.h"
#include "swf/SwfTagDoAction.h"
#include "swf/SwfTagPlaceObject2.h"

using Points = std::vector<std::pair<double, double>>;

struct MeshBuilder {
  CRenderMesh& mesh;

  MeshBuilder& Outline(int color, int width) {
    mesh.m_outlineColor = color;
    mesh.m_outlineWidth = width;
    return *this;
  }
  MeshBuilder& Intersect(int color, int width) {
    mesh.m_intersectColor = color;
    mesh.m_intersectWidth = width;
    return *this;
  }
  MeshBuilder& Zigzag(int length, int density, int chaos) {
    mesh.m_segmentLength = length;
    mesh.m_lineDensity = density;
    mesh.m_segmentChaos = chaos;
    return *this;
  }
  // A visible polyline through new vertices at the window positions.
  MeshBuilder& Visible(const Points& points) {
    CPolyline p;
    for (auto [x, y] : points) {
      p.m_indices.push_back(static_cast<uint32_t>(mesh.m_vertices.size()));
      mesh.m_vertices.emplace_back(x, y, 0.5);
    }
    mesh.m_polylines.push_back(std::move(p));
    return *this;
  }
  // An intersection polyline through new intersection points.
  MeshBuilder& Intersection(const Points& points) {
    CPolyline p;
    for (auto [x, y] : points) {
      p.m_indices.push_back(static_cast<uint32_t>(mesh.m_intersectPoints.size()));
      CRenderPoint point;
      point.m_x = x;
      point.m_y = y;
      mesh.m_intersectPoints.push_back(point);
    }
    mesh.m_intersectPolylines.push_back(std::move(p));
    return *this;
  }
};

inline MeshBuilder AddMesh(CLineArtRenderer& job) {
  job.m_meshes.push_back(std::make_unique<CRenderMesh>());
  CRenderMesh& mesh = *job.m_meshes.back();
  mesh.m_lineDensity = 3;
  mesh.m_outlineWidth = 1;
  return MeshBuilder{mesh};
}

inline void AddStroke(CLineArtRenderer& job, uint8_t r, uint8_t g, uint8_t b, int x0, int y0, int x1, int y1,
                      int width) {
  auto s = std::make_unique<CStrokeSegment>(r, g, b);
  s->m_x0 = x0;
  s->m_y0 = y0;
  s->m_x1 = x1;
  s->m_y1 = y1;
  s->m_width = width;
  job.m_strokes.push_back(std::move(s));
}

// The movie as the stream writes it, frame after frame, with the header's
// fields put over the bytes already written at the end.
inline Bytes StreamedMovie(const std::vector<std::unique_ptr<CLineArtRenderer>>& frames,
                           const SwfMovieSettings& settings) {
  SwfMovieStream stream(settings);
  SwfMemoryStream out;
  stream.Start(out);
  for (const auto& job : frames) EXPECT_TRUE(stream.AddFrame(*job, out));
  stream.End(out);
  Bytes bytes = SwfMemoryBytes(out);
  for (const SwfMovieStream::Patch& patch : stream.HeaderPatches(bytes.size())) {
    EXPECT_LE(patch.offset + patch.bytes.size(), bytes.size());
    std::copy(patch.bytes.begin(), patch.bytes.end(), bytes.begin() + std::ptrdiff_t(patch.offset));
  }
  return bytes;
}

// One tag of a movie, read back with the program's own readers.
struct ReadTag {
  uint16_t code = 0;
  Bytes body;
  std::unique_ptr<SwfTagDefineShape3> shape;  // for DefineShape3
};

struct ReadMovie {
  bool ok = false;  // header and every tag within the file
  uint8_t version = 0;
  uint32_t fileLength = 0;
  SwfRect frame;
  uint16_t frameRate = 0;
  uint16_t frameCount = 0;
  std::vector<ReadTag> tags;

  std::vector<uint16_t> Codes() const {
    std::vector<uint16_t> codes;
    for (const ReadTag& t : tags) codes.push_back(t.code);
    return codes;
  }
  std::vector<const SwfTagDefineShape3*> Shapes() const {
    std::vector<const SwfTagDefineShape3*> shapes;
    for (const ReadTag& t : tags)
      if (t.shape) shapes.push_back(t.shape.get());
    return shapes;
  }
};

inline ReadMovie ReadMovieBytes(const Bytes& file) {
  ReadMovie m;
  if (file.size() < 8 || file[0] != 'F' || file[1] != 'W' || file[2] != 'S') return m;
  m.version = file[3];
  m.fileLength = file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t(file[7]) << 24);
  auto in = InputOf(Bytes(file.begin() + 8, file.end()));
  ReadRect(in, m.frame);
  m.frameRate = SwfGetU16(in);
  m.frameCount = SwfGetU16(in);
  for (;;) {
    SwfTagHeader h;
    ReadTagHeader(in, h);
    if (in.fail()) return m;
    ReadTag t;
    t.code = h.m_code;
    t.body.resize(h.m_length);
    SwfGetBytes(in, t.body.data(), t.body.size());
    if (in.fail()) return m;
    if (t.code == 32) {
      t.shape = std::make_unique<SwfTagDefineShape3>(SwfShapeWithStyle());
      auto body = InputOf(t.body);
      t.shape->Read(body);
    }
    const bool end = t.code == 0;
    m.tags.push_back(std::move(t));
    if (end) break;
  }
  m.ok = m.fileLength == file.size() && in.tellg() == std::streamoff(file.size() - 8);
  return m;
}

// Pen position after the last record, and counts of a shape's records.
struct ShapeWalk {
  int moves = 0;
  int newStyles = 0;
  int edges = 0;
  int64_t x = 0;
  int64_t y = 0;
};

inline ShapeWalk Walk(const SwfShapeWithStyle& shape) {
  ShapeWalk w;
  for (const SwfShapeRecordRef& ref : shape.m_order) {
    if (ref.m_kind == kSwfRecordStyleChange) {
      const SwfStyleChangeRecord& r = shape.m_styleChanges[ref.m_index];
      if (r.m_stateMoveTo) {
        ++w.moves;
        w.x = r.m_moveX;
        w.y = r.m_moveY;
      }
      if (r.m_stateNewStyles) ++w.newStyles;
    } else if (ref.m_kind == kSwfRecordStraightEdge) {
      ++w.edges;
      w.x += shape.m_straightEdges[ref.m_index].m_deltaX;
      w.y += shape.m_straightEdges[ref.m_index].m_deltaY;
    }
  }
  return w;
}

// The movie in the text form of swf_summary.mjs.
inline std::string Summary(const ReadMovie& m) {
  std::ostringstream s;
  auto rect = [](const SwfRect& r) {
    return std::to_string(r.m_xMin) + "," + std::to_string(r.m_xMax) + "," + std::to_string(r.m_yMin) + "," +
           std::to_string(r.m_yMax);
  };
  s << "header version=" << int(m.version) << " frameSize=" << rect(m.frame) << " frameRate=" << m.frameRate
    << " frameCount=" << m.frameCount << "\n";
  for (const ReadTag& t : m.tags) {
    auto in = InputOf(t.body);
    switch (t.code) {
      case 9:
        s << "SetBackgroundColor " << int(t.body.at(0)) << "," << int(t.body.at(1)) << "," << int(t.body.at(2))
          << "\n";
        break;
      case 32: {
        const SwfTagDefineShape3& d = *t.shape;
        const ShapeWalk w = Walk(d.m_shape);
        s << "DefineShape id=" << d.m_shapeId << " bounds=" << rect(d.m_bounds)
          << " fills=" << d.m_shape.m_fillStyles.m_styles.size()
          << " lines=" << d.m_shape.m_lineStyles.m_styles.size() << " moves=" << w.moves
          << " newStyles=" << w.newStyles << " edges=" << w.edges << " end=" << w.x << "," << w.y << "\n";
        break;
      }
      case 26: {
        SwfTagPlaceObject2 p;
        p.Read(in);
        s << "PlaceObject depth=" << p.m_depth << " character=" << p.m_characterId
          << " update=" << (p.m_move ? "true" : "false") << "\n";
        break;
      }
      case 28: {
        SwfTagRemoveObject2 r;
        r.Read(in);
        s << "RemoveObject depth=" << r.m_depth << "\n";
        break;
      }
      case 12: {
        // The action records and the list's closing 0 byte.
        std::string hex = ToHex(t.body);
        std::string compact;
        for (char ch : hex)
          if (ch != ' ') compact.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
        s << "DoAction bytes=" << compact << "\n";
        break;
      }
      case 1:
        s << "ShowFrame\n";
        break;
      case 0:
        break;  // the parser ends the tag list at End
      default:
        s << "Tag" << t.code << "\n";
    }
  }
  return s.str();
}

// A frame of three meshes: a box with an intersection line, zigzag outlines
// and five strokes; `frame` moves the box and the strokes a little.
inline std::unique_ptr<CLineArtRenderer> SceneFrame(int frame) {
  auto job = std::make_unique<CLineArtRenderer>();
  const double shift = 7.5 * frame;
  AddMesh(*job)
      .Outline(0x102030, 2)
      .Intersect(0x0000FF, 1)
      .Visible({{50 + shift, 50},
                {250 + shift, 50},
                {250 + shift, 200},
                {50 + shift, 200},
                {50 + shift, 50}})
      .Intersection({{60, 120}, {240, 130.25}});
  AddMesh(*job)
      .Outline(0x00FF00, 1)
      .Zigzag(1, 3, 4)
      .Visible({{300, 20}, {580.4, 31.7}, {590, 460 - shift}})
      .Visible({{10, 10}, {12, 11}});
  AddMesh(*job)
      .Outline(0x808080, 3)
      .Zigzag(2, 5, 0)
      .Intersect(0x404040, 2)
      .Intersection({{100, 400}, {500, 300}, {520, 480}});
  for (int k = 0; k < 5; ++k)
    AddStroke(*job, 200, 100 + k, 50, 10 * k, 300, 10 * k + 25 + frame, 340 - k, 2);
  return job;
}
