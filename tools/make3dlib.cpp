// make3dlib <outdir>: writes the sample model library (room, furniture) as
// .3ds files into <outdir>, creating the folder when it is missing.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "tools/SampleModels.h"
#include "tools/ThreeDsWriter.h"

// Builds each sample model's .3ds bytes with BuildFile, writes them to <outdir>/fileName and
// prints each path with its byte count. A wrong argument count exits with 2. A folder that cannot
// be created, a failed write, or an exception such as BuildFile's std::length_error for an
// over-long list exits with 1 at that model, and files already written stay in place.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make3dlib <outdir>\n");
    return 2;
  }
  const std::filesystem::path outDir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) {
    std::fprintf(stderr, "make3dlib: cannot create %s: %s\n", outDir.c_str(), ec.message().c_str());
    return 1;
  }
  try {
    for (const samples::SampleModel& sample : samples::BuildSampleModels()) {
      const std::vector<uint8_t> bytes = threeds::BuildFile(sample.model);
      const std::string path = (outDir / sample.fileName).string();
      if (!threeds::WriteFile(path, bytes)) {
        std::fprintf(stderr, "make3dlib: cannot write %s\n", path.c_str());
        return 1;
      }
      std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make3dlib: %s\n", e.what());
    return 1;
  }
  return 0;
}
