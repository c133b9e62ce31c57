// The JPEG writer when memory runs out: every allocation of a write fails in
// turn, the compressed image's growths among them, and each write ends with
// the compressor's message and the old file in place, or writes the image;
// no block is freed twice. malloc and realloc of this binary fail on demand.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/FileIo.h"
#include "render/DibConversion.h"
#include "render/JpegFileWriter.h"

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);

namespace {

// Allocations to let through before one fails; negative: none fails.
std::atomic<long> g_allowed{-1};
std::atomic<bool> g_failed{false};

bool FailThisOne() {
  if (g_allowed.load(std::memory_order_relaxed) < 0) return false;
  if (g_allowed.fetch_sub(1) != 0) return false;
  g_failed.store(true);
  return true;
}

}  // namespace

extern "C" void* malloc(size_t size) { return FailThisOne() ? nullptr : __libc_malloc(size); }
extern "C" void* realloc(void* p, size_t size) { return FailThisOne() ? nullptr : __libc_realloc(p, size); }

namespace {

namespace fs = std::filesystem;

// A bottom-up 24-bit DIB of noise, which compresses to many times the
// writer's first 16 KB of room.
std::vector<uint8_t> NoiseDib(int width, int height) {
  BITMAPINFOHEADER h;
  h.biSize = kBitmapInfoHeaderSize;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  const uint64_t rowBytes = DibRowBytes(width, 24);
  h.biSizeImage = uint32_t(rowBytes * height);
  std::vector<uint8_t> dib(kBitmapInfoHeaderSize + h.biSizeImage);
  WriteBitmapInfoHeader(h, dib.data());
  std::mt19937 random(5);
  for (size_t i = kBitmapInfoHeaderSize; i < dib.size(); ++i) dib[i] = uint8_t(random());
  return dib;
}

TEST(JpegWriterMemory, EveryFailedAllocationEndsTheWriteWithAMessageAndKeepsTheOldFile) {
  const fs::path dir = fs::temp_directory_path() / ("lorindel_jpeg_memory_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "image.jpg").string();
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  const std::vector<uint8_t> dib = NoiseDib(200, 200);

  int failedWrites = 0;
  bool written = false;
  for (long allowed = 0; allowed < 20000 && !written; ++allowed) {
    ASSERT_TRUE(platform::WriteFileAtomically(path, old));
    std::string error;
    g_failed.store(false);
    g_allowed.store(allowed);
    const int result = WriteJpegFile(dib, 100, path, &error);
    g_allowed.store(-1);
    if (!g_failed.load()) {
      // No allocation failed: the image is written.
      EXPECT_EQ(result, 1) << error;
      EXPECT_GT(fs::file_size(path), 3 * 16 * 1024u);
      written = true;
      break;
    }
    // Some allocations have a way round their failure; the others end the write.
    SCOPED_TRACE("allocation " + std::to_string(allowed) + " failed");
    std::vector<uint8_t> now;
    ASSERT_TRUE(platform::ReadFileBytes(path, now, 1 << 20));
    if (result == 1) {
      EXPECT_EQ(error, "");
      EXPECT_GT(now.size(), 3 * 16 * 1024u);
      continue;
    }
    ++failedWrites;
    EXPECT_EQ(now, old);
    EXPECT_FALSE(error.empty());
  }
  EXPECT_TRUE(written);
  // The image grew several times on its way: each growth failed once.
  EXPECT_GT(failedWrites, 4);
  fs::remove_all(dir);
}

}  // namespace
