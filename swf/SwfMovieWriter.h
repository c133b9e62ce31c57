#pragma once
// Writes finished render jobs as the frames of one SWF movie: one
// DefineShape3 per screen-space mesh and frame, drawing its visible and
// intersection polylines as straight or zigzag lines (and, in the first
// mesh's shape, the frame's pen strokes); the shapes of a frame placed at
// depths 1, 2, ... in mesh order and removed after it; a closing action that sends the movie back to its first frame
// and plays it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swf/SwfByteStreams.h"
#include "swf/SwfHeader.h"
#include "swf/SwfShapeWithStyle.h"

class CLineArtRenderer;
class CRenderMesh;

// What the movie takes from the export settings and the document.
struct SwfMovieSettings {
  std::string m_fileName;  // output path
  int m_width = 0;         // movie size in pixels
  int m_height = 0;
  int m_renderStrokes = 0;  // 1: the frames' pen strokes are drawn
  uint8_t m_bgRed = 0;      // the document's background colour
  uint8_t m_bgGreen = 0;
  uint8_t m_bgBlue = 0;
  // Zigzag pieces wholly beyond the frame (widened by half the line width
  // and the zigzag amplitude) only move the pen, drawing nothing. False
  // draws every piece, as a reference for the tests.
  bool m_cutOffFrameZigzags = true;
};

// Where lines can be seen: a rectangle of the movie in twips, y down.
struct SwfDrawArea {
  int64_t m_xMin = 0;
  int64_t m_yMin = 0;
  int64_t m_xMax = 0;
  int64_t m_yMax = 0;
};

// Fixed values of every movie.
constexpr uint8_t kSwfMovieVersion = 5;
constexpr double kSwfMovieFrameRate = 15.8;
constexpr int kSwfTwipsPerPixel = 20;
// The display depth of the frame's shape k (0-based, in mesh order). The
// shape count of a movie is held to 65535, so every depth fits.
constexpr uint16_t SwfShapeDepth(size_t k) { return static_cast<uint16_t>(k + 1); }
// Character ids are 16 bits and 0 is never given out.
constexpr size_t kSwfMaxShapesPerMovie = 65535;

// The pieces of a movie. The movie's file header: its frame, rate, and the
// body length and frame count given.
SwfHeader SwfMovieHeader(const SwfMovieSettings& settings, uint32_t bodyLength, uint16_t frames);
// One frame: its shapes defined (ids taken from the shape counter), shape k
// placed at depth k + 1, and the frame shown. The job must have finished its
// pipeline (and collected its strokes when strokes are wanted).
void WriteSwfFrameShown(SwfOutStream& out, const CLineArtRenderer& job,
                        const SwfMovieSettings& settings);
// A frame's shapes made ahead of their place in the movie: of each mesh, in
// mesh order, the part of its DefineShape3 tag after the id (its bounds and
// records). The vector keeps its storage for the next frame made into it.
struct SwfFrameShapes {
  std::vector<std::string> bodies;
};
// Makes the shapes of a finished job (its strokes collected when strokes
// are wanted), the meshes side by side on oneTBB's threads and the records
// of each in runs of its lines and strokes side by side. Whatever the
// number of threads, WriteSwfFrameShown below then writes what the one for
// the job writes.
void MakeSwfFrameShapes(const CLineArtRenderer& job, const SwfMovieSettings& settings, SwfFrameShapes& shapes);
// WriteSwfFrameShown for shapes made ahead: their ids taken in mesh order.
void WriteSwfFrameShown(SwfOutStream& out, const SwfFrameShapes& shapes);
// The depths of a frame of `shapes` shapes emptied.
void WriteSwfFrameRemoves(SwfOutStream& out, size_t shapes);
// The action that sends the movie back to its first frame and plays it, and
// the End tag.
void WriteSwfMovieEnd(SwfOutStream& out);

// The movie written as its frames come: the header first, as for a movie of
// no body and no frames (its file length is the header's own size, its frame
// count 0) until HeaderPatches() gives the real ones, then each frame's tags,
// then the end. In a movie of several frames every frame's depths are
// emptied after it, so that the next frame (and the loop back to the first)
// starts on an empty display list. Shape ids are taken as each frame is
// added.
class SwfMovieStream {
public:
  explicit SwfMovieStream(const SwfMovieSettings& settings);
  // The header and the background colour.
  void Start(SwfOutStream& out);
  // A finished frame's tags (after the tags that empty the previous frame's
  // depths). False, writing nothing, once the movie would hold more than
  // 65535 shapes or frames; the frames and shapes are counted on.
  bool AddFrame(const CLineArtRenderer& job, SwfOutStream& out);
  // The same for a frame whose shapes were made ahead.
  bool AddFrame(const SwfFrameShapes& shapes, SwfOutStream& out);
  // The last frame's depths emptied (in a movie of several frames), the
  // looping action and the End tag; nothing for a movie that is too large.
  void End(SwfOutStream& out);
  // Bytes to put over those already written: the file length, once the
  // file is `fileSize` bytes long, and the frame count.
  struct Patch {
    uint64_t offset;
    std::vector<uint8_t> bytes;
  };
  std::vector<Patch> HeaderPatches(uint64_t fileSize) const;

  size_t Frames() const { return m_frames; }
  bool TooLarge() const { return m_tooLarge; }
  // The message for a movie that is too large.
  std::string TooLargeText() const;

private:
  // Counts a frame of `shapes` shapes; false once the movie is too large,
  // otherwise the previous frame's depths emptied and `shown` run.
  template <typename Shown>
  bool AddFrameOf(size_t shapes, SwfOutStream& out, Shown shown);

  SwfMovieSettings m_settings;
  uint64_t m_headerBytes = 0;
  size_t m_frames = 0;
  size_t m_shapes = 0;
  size_t m_shownShapes = 0;  // the shapes of the last frame written
  bool m_tooLarge = false;
};

// The message for a movie whose bytes could not all be written.
std::string SwfWriteFailedText(const std::string& fileName);
// The message for an export of `fileName` that an unexpected error stopped;
// called inside the handler that caught it, whose exception it names.
std::string ExportErrorText(const std::string& fileName);

// The shape of one mesh of a job; the shape owns all of its styles.
// firstMesh: the frame's strokes go into this shape when strokes are wanted.
// Polyline segments are cut to a box reaching 100000 pixels beyond the frame
// on every side; where a polyline comes back into it, the pen moves there.
void BuildMeshShape(const CRenderMesh& mesh, const CLineArtRenderer& job, bool firstMesh,
                    const SwfMovieSettings& settings, SwfShapeWithStyle& shape);

// The edges of one polyline segment from (x0, y0) to (x1, y1) in window
// pixels (y up), straight when segmentLength is 0, otherwise as zigzag
// pieces; each edge is added to the shape. Deltas beyond 16 bits are split
// into several edges with the same sum.
void AddSegmentEdges(SwfShapeWithStyle& shape, double x0, double y0, double x1, double y1, int segmentLength,
                     int lineDensity, int segmentChaos);
// The same, with the pen's position in twips (moved on by the edges). With an
// area, a run of zigzag pieces that lies wholly on one outer side of it is
// replaced by one pen move (a style change that draws nothing) of the same sum:
// the pen ends where it would, and every piece that may be seen is drawn as
// before.
void AddSegmentEdges(SwfShapeWithStyle& shape, double x0, double y0, double x1, double y1, int segmentLength,
                     int lineDensity, int segmentChaos, int64_t& penX, int64_t& penY, const SwfDrawArea* area);

// Adds the edge (dx, dy) in twips as one straight edge, or as several that
// sum to it when a delta does not fit in 16 bits.
void AddSplitEdge(SwfShapeWithStyle& shape, int64_t dx, int64_t dy);
