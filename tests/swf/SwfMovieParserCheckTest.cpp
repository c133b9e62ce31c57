// Whole movies from the assembly, parsed back by the independent swf-parser
// package (run by Node.js): the parse must succeed and show the tags, frames,
// frame size, shape bounds and edges that the movie holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "SwfMovieFixtures.h"
#include "platform/FileIo.h"
#include "swf/SwfMovieExport.h"
#include "swf/SwfMovieWriter.h"

namespace {

using Frames = std::vector<std::unique_ptr<CLineArtRenderer>>;

struct NodeResult {
  int status = -1;
  std::string out;
};

// Writes the movie to the build tree and runs the parser on it.
NodeResult ParseWithNode(const Bytes& movie, const std::string& name) {
  const std::string path = std::string(LORINDEL_TEST_DATA_DIR) + "/" + name + ".swf";
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(movie.data()), static_cast<std::streamsize>(movie.size()));
  }
  const std::string cmd = std::string("\"") + LORINDEL_NODE + "\" \"" + LORINDEL_SWF_SUMMARY_SCRIPT + "\" \"" +
                          LORINDEL_NPM_PREFIX + "\" \"" + path + "\" 2>&1";
  NodeResult r;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  r.status = pclose(pipe);
  return r;
}

std::vector<std::string> TagNames(const std::string& summary) {
  std::vector<std::string> names;
  std::istringstream in(summary);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) names.push_back(line.substr(0, line.find(' ')));
  return names;
}

// The number of shapes on the display list at each ShowFrame, following the
// parser's placements and removals; -1 for a placement onto a taken depth, a
// placement that updates, or a removal from an empty depth.
std::vector<int> ShapesShownPerFrame(const std::string& summary) {
  std::vector<int> shown;
  std::set<int> depths;
  std::istringstream in(summary);
  std::string line;
  while (std::getline(in, line)) {
    int depth = 0;
    if (std::sscanf(line.c_str(), "PlaceObject depth=%d", &depth) == 1) {
      if (!depths.insert(depth).second || line.find("update=false") == std::string::npos) return {-1};
    } else if (std::sscanf(line.c_str(), "RemoveObject depth=%d", &depth) == 1) {
      if (depths.erase(depth) != 1) return {-1};
    } else if (line == "ShowFrame") {
      shown.push_back(static_cast<int>(depths.size()));
    }
  }
  return shown;
}

// The parser's summary, which must match the movie as this program's own
// readers see it.
std::string ParsedAsWritten(const Bytes& movie, const std::string& name) {
  const ReadMovie ours = ReadMovieBytes(movie);
  EXPECT_TRUE(ours.ok) << "our own reader does not accept " << name;
  const NodeResult node = ParseWithNode(movie, name);
  EXPECT_EQ(node.status, 0) << node.out;
  EXPECT_EQ(node.out, Summary(ours));
  return node.out;
}

}  // namespace

TEST(SwfMovieParserCheck, SeveralFramesOfOutlinesIntersectionsZigzagsAndStrokes) {
  Frames frames;
  for (int f = 0; f < 3; ++f) frames.push_back(SceneFrame(f));
  SwfMovieSettings settings;
  settings.m_width = 600;
  settings.m_height = 500;
  settings.m_renderStrokes = 1;
  settings.m_bgRed = 239;
  settings.m_bgGreen = 255;
  settings.m_bgBlue = 250;
  SwfTagDefineShape::s_nextShapeId = 1;
  const Bytes movie = StreamedMovie(frames, settings);
  const std::string out = ParsedAsWritten(movie, "scene");
  std::vector<std::string> expected = {"SetBackgroundColor"};
  for (int f = 0; f < 3; ++f) {
    for (const char* name : {"DefineShape", "DefineShape", "DefineShape", "PlaceObject", "PlaceObject",
                             "PlaceObject", "ShowFrame", "RemoveObject", "RemoveObject", "RemoveObject"})
      expected.push_back(name);
  }
  expected.push_back("DoAction");
  EXPECT_EQ(TagNames(out), expected);
  EXPECT_EQ(out.substr(0, out.find('\n')),
            "header version=5 frameSize=0,12000,0,10000 frameRate=4044 frameCount=3");
  EXPECT_NE(out.find("DoAction bytes=81020000000600"), std::string::npos);
  // Every object of every frame is on the display list when it is shown.
  EXPECT_EQ(ShapesShownPerFrame(out), (std::vector<int>{3, 3, 3}));
  // The first shape: the box, the intersection line and five strokes, each
  // anchored once; its bounds are those of the box and the strokes.
  EXPECT_NE(out.find("DefineShape id=1 bounds=-100,5100,5900,9100 fills=1 lines=1 moves=7 newStyles=7 edges=10 end=1300,6720"),
            std::string::npos)
      << out;
}

TEST(SwfMovieParserCheck, WideMovieWithSegmentsLongerThanOneEdge) {
  Frames frames;
  frames.push_back(std::make_unique<CLineArtRenderer>());
  AddMesh(*frames[0]).Outline(0xFF, 1).Visible({{0, 0}, {2000, 1000}, {0, 1000}, {1999.5, 0}});
  frames.push_back(std::make_unique<CLineArtRenderer>());
  AddMesh(*frames[1]).Outline(0xFF, 1).Zigzag(20, 3, 2).Visible({{0, 0}, {2000, 1000}});
  SwfMovieSettings settings;
  settings.m_width = 2000;
  settings.m_height = 1000;
  const Bytes movie = StreamedMovie(frames, settings);
  const std::string out = ParsedAsWritten(movie, "wide");
  EXPECT_NE(out.find("frameSize=0,40000,0,20000"), std::string::npos);
  // Three segments of 40000, 40000 and 44721 twips, each split in two.
  EXPECT_NE(out.find("moves=1 newStyles=1 edges=6 end=39990,20000"), std::string::npos) << out;
}

TEST(SwfMovieParserCheck, EmptyMovie) {
  Frames frames;
  SwfMovieSettings settings;
  settings.m_width = 320;
  settings.m_height = 240;
  const Bytes movie = StreamedMovie(frames, settings);
  EXPECT_EQ(TagNames(ParsedAsWritten(movie, "empty")), (std::vector<std::string>{"SetBackgroundColor", "DoAction"}));
}

// A movie written by the export's thread frame after frame into its file,
// its header completed at the end: the parser reads every frame, and the
// display list, followed as a player does, shows each frame its own shapes;
// one frame alone keeps its shapes on the list.
TEST(SwfMovieParserCheck, MovieWrittenFrameAfterFrameIntoItsFile) {
  for (int frames : {1, 4}) {
    SCOPED_TRACE(frames);
    SwfMovieSettings settings;
    settings.m_fileName = std::string(LORINDEL_TEST_DATA_DIR) + "/streamed.swf";
    settings.m_width = 600;
    settings.m_height = 500;
    settings.m_renderStrokes = 1;
    {
      auto file = std::make_unique<platform::AtomicFileWriter>();
      ASSERT_TRUE(file->Open(settings.m_fileName));
      SwfMovieExport movie(settings, std::move(file));
      for (int f = 0; f < frames; ++f) movie.AddFrame(SceneFrame(f));
      ASSERT_EQ(movie.FinishAndWait(), "");
    }
    Bytes movie;
    ASSERT_TRUE(platform::ReadFileBytes(settings.m_fileName, movie));
    const std::string out = ParsedAsWritten(movie, "streamed");
    EXPECT_NE(out.find("frameCount=" + std::to_string(frames)), std::string::npos) << out;
    EXPECT_EQ(ShapesShownPerFrame(out), std::vector<int>(size_t(frames), 3));
    const std::vector<std::string> names = TagNames(out);
    EXPECT_EQ(std::count(names.begin(), names.end(), "RemoveObject"), frames > 1 ? 3 * frames : 0);
  }
}
