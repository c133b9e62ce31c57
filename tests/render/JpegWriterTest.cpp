/*
 * Tests the JPEG writer by painting bitmaps, turning them into packed DIBs, writing them and
 * reading them back with libjpeg to compare size and colours within a tolerance. Each test gets
 * its own temporary folder, made empty in SetUp and removed in TearDown, so a test can check
 * exactly which files remain. Failing writes must return 0 with a text and leave either no file or
 * the older file byte for byte, with nothing beside it. Further tests take the same data through
 * the bitmap saver, whose failures are caught by a message box recorder, and through the line-art
 * renderer's stroke painting and a cancel flag.
 */
#include "render/JpegFileWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>

#include "platform/FileIo.h"
#include "tests/platform/SmallFileSystem.h"
#include "platform/MessageBox.h"
#include "platform/gfx/CBitmap.h"
#include "platform/gfx/CDC.h"
#include "model/CVelmoraDoc.h"
#include "render/CBitmapSaver.h"
#include "render/CLineArtRenderer.h"
#include "render/DibConversion.h"

namespace {

namespace fs = std::filesystem;

// A JPEG file read back with libjpeg: width, height and RGB pixels.
struct Decoded {
  // Set only when DecodeInto ran to the end without libjpeg's error exit; it stays false when the
  // file could not be opened.
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  // Pixels are packed row after row at three bytes each, with no row padding: (8, 8) in a 32-wide
  // image starts at byte (8 * 32 + 8) * 3 = 792. There is no bounds check, so callers pass
  // coordinates inside the image.
  std::array<int, 3> At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
};

// pub must come first so that the jpeg_error_mgr pointer libjpeg keeps in cinfo->err can be cast
// back to DecodeErrors to reach the jump buffer.
struct DecodeErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Takes the place of libjpeg's default error_exit, which ends the process, and jumps back to the
// setjmp in DecodeInto so that a broken file only gives a false result.
void DecodeFailed(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<DecodeErrors*>(cinfo->err)->jump, 1); }

// Reads the whole image into out.rgb one scanline at a time. On a libjpeg error it returns false
// and leaves out partly filled.
bool DecodeInto(std::FILE* file, Decoded& out) {
  jpeg_decompress_struct cinfo;
  DecodeErrors errors;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = DecodeFailed;
  // A nonzero return means DecodeFailed jumped here. The decompressor is destroyed before
  // returning, and the jump point is set before the first libjpeg call that can fail.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file);
  jpeg_read_header(&cinfo, TRUE);
  // Set after the header is read and before decompression starts, so the output is three channels
  // even for a greyscale file, which matches the size resized below.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out.width = int(cinfo.output_width);
  out.height = int(cinfo.output_height);
  out.rgb.resize(size_t(out.width) * out.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // output_scanline is the index of the next row, so each call writes one row at byte offset row
    // * width * 3.
    JSAMPROW row = &out.rgb[size_t(cinfo.output_scanline) * out.width * 3];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

Decoded Decode(const std::string& path) {
  Decoded out;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return out;
  out.ok = DecodeInto(file, out);
  std::fclose(file);
  return out;
}

class JpegWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and separate tests out of each other's
    // folders. remove_all first clears anything a crashed earlier run left.
    m_dir = fs::temp_directory_path() /
            ("lorindel_jpeg_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string Path(const char* name) const { return (m_dir / name).string(); }

  // A 32 x 32 bitmap of four flat quadrants.
  static void PaintQuadrants(platform::CBitmap& bitmap) {
    // An ASSERT in a void helper returns only from this helper, so the calling test goes on even
    // if creation failed.
    ASSERT_TRUE(bitmap.CreateBitmap(32, 32));
    platform::CDC dc;
    dc.SelectObject(&bitmap);
    // Each quadrant is 16 by 16 in a flat colour. The test samples their centres.
    dc.FillSolidRect(0, 0, 16, 16, platform::RGB(220, 30, 30));
    dc.FillSolidRect(16, 0, 16, 16, platform::RGB(30, 200, 40));
    dc.FillSolidRect(0, 16, 16, 16, platform::RGB(20, 40, 210));
    dc.FillSolidRect(16, 16, 16, 16, platform::RGB(240, 240, 240));
  }

  fs::path m_dir;
};

// Compares each RGB channel within tolerance and labels a failure with what and the channel index.
void ExpectNear(const std::array<int, 3>& got, const std::array<int, 3>& want, int tolerance, const char* what) {
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

TEST_F(JpegWriterTest, WrittenFileDecodesToTheColoursPainted) {
  platform::CBitmap bitmap;
  PaintQuadrants(bitmap);
  const std::string path = Path("quadrants.jpg");
  const PackedDib dib = DdbToDib(&bitmap, BI_RGB, nullptr);
  // Starting from "stale" shows that a successful write sets the text to empty rather than leaving
  // it alone.
  std::string error = "stale";
  ASSERT_EQ(WriteJpegFile(dib, 100, path, &error), 1);
  EXPECT_EQ(error, "");

  const Decoded d = Decode(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 32);
  EXPECT_EQ(d.height, 32);
  // The centre of each quadrant, top row first as painted.
  ExpectNear(d.At(8, 8), {220, 30, 30}, 6, "top left");
  ExpectNear(d.At(24, 8), {30, 200, 40}, 6, "top right");
  ExpectNear(d.At(8, 24), {20, 40, 210}, 6, "bottom left");
  ExpectNear(d.At(24, 24), {240, 240, 240}, 6, "bottom right");
}

// Quality 0 and 100 are both accepted. -1 and 101 are refused before any output file is created.
TEST_F(JpegWriterTest, QualityBounds) {
  platform::CBitmap bitmap;
  PaintQuadrants(bitmap);
  const PackedDib dib = DdbToDib(&bitmap, BI_RGB, nullptr);
  for (int quality : {0, 100}) {
    const std::string path = Path(("q" + std::to_string(quality) + ".jpg").c_str());
    std::string error;
    EXPECT_EQ(WriteJpegFile(dib, quality, path, &error), 1) << quality;
    EXPECT_EQ(error, "");
    EXPECT_TRUE(Decode(path).ok) << quality;
  }
  for (int quality : {-1, 101}) {
    const std::string path = Path(("q" + std::to_string(quality) + ".jpg").c_str());
    std::string error;
    EXPECT_EQ(WriteJpegFile(dib, quality, path, &error), 0) << quality;
    EXPECT_EQ(error, "Invalid input data");
    EXPECT_FALSE(fs::exists(path)) << "no file is opened for quality " << quality;
  }
}

TEST_F(JpegWriterTest, InvalidInputTexts) {
  platform::CBitmap bitmap;
  PaintQuadrants(bitmap);
  const PackedDib dib = DdbToDib(&bitmap, BI_RGB, nullptr);
  std::string error;
  // An empty DIB and an empty path each give 0 with the invalid input text.
  EXPECT_EQ(WriteJpegFile({}, 90, Path("a.jpg"), &error), 0);
  EXPECT_EQ(error, "Invalid input data");
  error.clear();
  EXPECT_EQ(WriteJpegFile(dib, 90, "", &error), 0);
  EXPECT_EQ(error, "Invalid input data");
  // No place for the text: nothing is written.
  EXPECT_EQ(WriteJpegFile(dib, 90, Path("b.jpg"), nullptr), 0);
  EXPECT_FALSE(fs::exists(Path("b.jpg")));
  // No file at all is in the folder, not even a temporary.
  EXPECT_TRUE(fs::is_empty(m_dir));
}

TEST_F(JpegWriterTest, FileThatCannotBeOpenedIsNamed) {
  platform::CBitmap bitmap;
  PaintQuadrants(bitmap);
  const PackedDib dib = DdbToDib(&bitmap, BI_RGB, nullptr);
  // The parent folder does not exist, so opening fails, and the text names the full path given.
  const std::string path = Path("missing-folder/x.jpg");
  std::string error;
  EXPECT_EQ(WriteJpegFile(dib, 90, path, &error), 0);
  EXPECT_EQ(error, "Cannot open " + path);
}

// DIBs the compressor refuses after the file was opened: its message comes
// back and the file it opened is gone again.
TEST_F(JpegWriterTest, CompressorMessageAndNoFileLeftBehind) {
  // The messages are libjpeg's own texts, passed back unchanged. A width of 70000 is over the
  // limit, and the -4 height draws the same message. A zero width gives the empty image text.
  const struct { int width, height; const char* message; } cases[] = {
      {70000, 1, "Maximum supported image dimension is 65500 pixels"},
      {4, -4, "Maximum supported image dimension is 65500 pixels"},
      {0, 4, "Empty JPEG image (DNL not supported)"},
  };
  for (const auto& c : cases) {
    BITMAPINFOHEADER h;
    h.biSize = 40;
    h.biWidth = c.width;
    h.biHeight = c.height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    // The buffer is the 40-byte header plus 4 bytes per pixel of |width * height|: 40 + 280000 for
    // 70000 x 1, and just 40 for 0 x 4.
    std::vector<uint8_t> dib(40 + size_t(std::abs(c.width * c.height)) * 4, 0);
    WriteBitmapInfoHeader(h, dib.data());
    const std::string path = Path("refused.jpg");
    std::string error;
    EXPECT_EQ(WriteJpegFile(dib, 90, path, &error), 0) << c.width << " x " << c.height;
    EXPECT_EQ(error, c.message);
    EXPECT_FALSE(fs::exists(path));
  }
}

// A 12-bit DIB is refused with its own text, and the refusal must not touch an existing file of
// the same name.
TEST_F(JpegWriterTest, BadBitCountIsReportedAndTheOldFileKept) {
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = 4;
  h.biHeight = 4;
  h.biPlanes = 1;
  h.biBitCount = 12;
  std::vector<uint8_t> dib(40 + 64, 0);
  WriteBitmapInfoHeader(h, dib.data());
  // An older file of that name survives the failed write byte for byte.
  const std::string path = Path("bad-bits.jpg");
  { std::FILE* f = std::fopen(path.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fputs("old", f); std::fclose(f); }
  std::string error;
  EXPECT_EQ(WriteJpegFile(dib, 90, path, &error), 0);
  EXPECT_EQ(error, "Invalid bitmap bit count");
  std::vector<uint8_t> kept;
  ASSERT_TRUE(platform::ReadFileBytes(path, kept));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
  // One entry means the old file alone, with no temporary left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

// A write that fails for want of space reports the compressor's text and
// leaves a device that is not a regular file in place.
TEST_F(JpegWriterTest, FullDeviceReportsTheWriteError) {
  struct stat info;
  // Writes to /dev/full always fail for lack of space. Where it is missing or is not a character
  // device, the test is skipped.
  if (::stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) GTEST_SKIP() << "no /dev/full here";
  platform::CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(256, 256));  // enough to fill the output buffer
  // The pattern of varying pixels keeps the compressed data large enough that a write to the
  // device is actually tried.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) bitmap.Image().setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
  const PackedDib dib = DdbToDib(&bitmap, BI_RGB, nullptr);
  std::string error;
  EXPECT_EQ(WriteJpegFile(dib, 100, "/dev/full", &error), 0);
  EXPECT_EQ(error, "Output file write error --- out of disk space?");
  // The path must still be the device, so the writer did not replace it with a regular file, for
  // example by renaming a temporary onto it.
  ASSERT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// The export goes through the same atomic write as the document save: a
// failure leaves the old image byte for byte, every link in place and no
// stray file in the folder, and names the cause as the export always did;
// the longest name a file system takes is written like any other.
TEST_F(JpegWriterTest, FailedExportsKeepTheOldImage) {
  // names lists every entry the folder must hold afterwards. links lists the entries that must
  // still be symbolic links.
  struct Case {
    const char* what;
    const char* given;  // the name the export is given
    const char* image;  // the file that holds the image
    // Spoils the folder once the old image is in place; "" or what went wrong.
    std::function<std::string(const std::string& folder)> spoil;
    bool cannotOpen;  // "Cannot open" and the name, else the write error
    std::set<std::string> names;
    std::set<std::string> links;
  };
  // 251 letters plus ".jpg" make a name of 255 bytes.
  const std::string longest = std::string(251, 'j') + ".jpg";
  // A spoil that returns an empty string means the folder was spoiled as planned.
  const auto fill = [](const std::string& folder) {
    testfs::FillUp(folder);
    return std::string();
  };
  const Case cases[] = {
      {"full disk", "shot.jpg", "shot.jpg", fill, false, {"shot.jpg", "filler"}, {}},
      {"link onto a full disk", "link.jpg", "sub/real.jpg", fill, false, {"link.jpg", "sub", "filler"}, {"link.jpg"}},
      {"read-only file", "shot.jpg", "shot.jpg",
       [](const std::string& folder) {
         ::chmod((folder + "/shot.jpg").c_str(), 0444);
         // Whatever text ActAsUser returns becomes the case's result, so a non-empty text ends the
         // case there.
         return testfs::ActAsUser(folder);
       },
       true, {"shot.jpg"}, {}},
      {"read-only folder", "shot.jpg", "shot.jpg",
       [](const std::string& folder) {
         ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k");
         return std::string();
       },
       true, {"shot.jpg"}, {}},
  };
  // An image of more bytes than the small file system holds, so that a
  // full disk cannot take it even where the old image's room is freed.
  platform::CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(256, 256));
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) bitmap.Image().setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
  const PackedDib dib = DdbToDib(&bitmap, BI_RGB, nullptr);
  // The old image is 3000 bytes of 'o', compared byte for byte after each failed export.
  const std::vector<uint8_t> old(3000, 'o');
  const std::string folder = m_dir.string();
  const auto contents = [](const std::string& path) {
    std::vector<uint8_t> bytes;
    platform::ReadFileBytes(path, bytes);
    return bytes;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string given = folder + "/" + c.given;
    const std::string image = folder + "/" + c.image;
    std::string failure, skip;
    // The lambda runs inside the small file system mounted on folder and returns "" on success or
    // the first check that failed. ran is false when no such file system could be had, with the
    // reason in skip.
    const bool ran = testfs::RunOnSmallFilesystem(
        folder,
        [&]() -> std::string {
          fs::create_directories(fs::path(image).parent_path());
          if (!platform::WriteFileAtomically(image, old)) return "the old image could not be made";
          // The link's target is relative, so link.jpg points to sub/real.jpg. The export is given
          // the link, and the old bytes are checked at the target.
          if (given != image) fs::create_symlink(c.image, given);
          if (const std::string spoiled = c.spoil(folder); !spoiled.empty()) return spoiled;
          std::string error;
          // The writer returns 1 on success, so any nonzero result here is wrong.
          if (WriteJpegFile(dib, 90, given, &error) != 0) return "the export claimed success";
          // Read-only cases must name the path as given, which is the link's name and not its
          // target. Full-disk cases give libjpeg's out-of-space text.
          const std::string expected =
              c.cannotOpen ? "Cannot open " + given : "Output file write error --- out of disk space?";
          if (error != expected) return "the export said " + error;
          if (contents(image) != old) return "the old image changed";
          for (const std::string& link : c.links)
            if (!fs::is_symlink(folder + "/" + link)) return link + " is no longer a link";
          // The set of names must match exactly, so a leftover temporary or a missing entry fails
          // the case.
          if (testfs::Names(m_dir) != c.names) return "the folder holds " + testfs::Listed(testfs::Names(m_dir));
          return "";
        },
        failure, skip);
    // Skips the whole test, including the long-name check below, when no small file system is
    // available.
    if (!ran) GTEST_SKIP() << "needs a small file system of its own: " << skip;
    EXPECT_EQ(failure, "");
  }

  // A name of 255 bytes replaces its old image like any other.
  const std::string path = folder + "/" + longest;
  ASSERT_TRUE(platform::WriteFileAtomically(path, old));
  std::string error;
  EXPECT_EQ(WriteJpegFile(dib, 90, path, &error), 1);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(Decode(path).ok);
  // Only the long name remains, so no temporary was left beside it.
  EXPECT_EQ(testfs::Names(m_dir), std::set<std::string>{longest});
}

// A save that succeeds returns 1 and opens no message box. Each failure returns 0 and opens one
// box holding the writer's text.
TEST_F(JpegWriterTest, SaverWritesAndTellsOnlyOfFailures) {
  platform::MessageBoxRecorder recorder;
  platform::CBitmap bitmap;
  PaintQuadrants(bitmap);
  CBitmapSaver saver(&bitmap, 32, 32);
  const std::string path = Path("saved.jpg");
  EXPECT_EQ(saver.SaveJpeg(path, 75), 1);
  EXPECT_TRUE(recorder.Requests().empty());
  EXPECT_TRUE(Decode(path).ok);

  const std::string unopenable = Path("nowhere/saved.jpg");
  EXPECT_EQ(saver.SaveJpeg(unopenable, 75), 0);
  // Quality 101 is out of range. The null bitmap below gives the same invalid input text.
  EXPECT_EQ(saver.SaveJpeg(path, 101), 0);
  CBitmapSaver nothing(nullptr, 32, 32);
  EXPECT_EQ(nothing.SaveJpeg(path, 75), 0);
  ASSERT_EQ(recorder.Requests().size(), 3u);
  EXPECT_EQ(recorder.Requests()[0].text, "Cannot open " + unopenable);
  EXPECT_EQ(recorder.Requests()[1].text, "Invalid input data");
  EXPECT_EQ(recorder.Requests()[2].text, "Invalid input data");
  // Masking with MB_TYPEMASK keeps only the button set, which must be OK alone.
  for (const auto& r : recorder.Requests()) EXPECT_EQ(r.type & platform::MB_TYPEMASK, platform::MB_OK);
}

// The export's road: strokes painted over the background into a bitmap,
// saved, and read back by the decoder.
TEST_F(JpegWriterTest, PaintedStrokesBecomeAJpegFile) {
  constexpr int W = 64, H = 48;
  CVelmoraDoc doc;
  auto scene = std::make_unique<VMRScene>();
  auto object = std::make_unique<VMRObject>();
  object->m_strokeRedChaos = object->m_strokeGreenChaos = object->m_strokeBlueChaos = 1;
  object->m_strokeDensity = 0;
  object->m_strokeLightness = 1000000;
  object->m_strokeLength = 6;
  object->m_strokeWidth = 5;
  object->m_strokeAngleOffset = 0.0;
  scene->m_objects.push_back(std::move(object));
  doc.m_scenes.push_back(std::move(scene));

  CLineArtRenderer job;
  job.m_pDoc = &doc;
  job.m_width = W;
  job.m_height = H;
  // Only the diagonal entries 0, 5, 10 and 15 are set to 1, and the viewport is 2 by 2.
  for (int i = 0; i < 16; i += 5) job.m_modelview[i] = job.m_projection[i] = 1.0;
  job.m_viewport[2] = job.m_viewport[3] = 2;
  platform::CDC windowDc;
  job.CreateBitmaps(windowDc, W, H);
  // One object over the middle of the image, shaded (200, 40, 40), its
  // normal (0, -1, 0) laying the strokes along the rows.
  std::vector<uint8_t> shade(W * H * 4, 0), ids(W * H * 4, 0), normals(W * H * 4, 0);
  for (int y = 20; y < 28; ++y)
    for (int x = 20; x < 44; ++x) {
      // Bitmap bytes are stored blue first, so 40, 40, 200 is the shade (200, 40, 40) expected in
      // the decoded file.
      uint8_t* s = &shade[(y * W + x) * 4];
      s[0] = 40, s[1] = 40, s[2] = 200;
      // The third byte carries the object id 1 on the shaded rectangle. Everywhere else it stays
      // 0.
      ids[(y * W + x) * 4 + 2] = 1;
      uint8_t* n = &normals[(y * W + x) * 4];
      n[0] = 127, n[1] = 0, n[2] = 127;
    }
  job.m_pShadeBitmap->SetBitmapBits(shade.size(), shade.data());
  job.m_pIdBitmap->SetBitmapBits(ids.size(), ids.data());
  job.m_pNormalBitmap->SetBitmapBits(normals.size(), normals.data());

  platform::CBitmap image;
  ASSERT_TRUE(image.CreateCompatibleBitmap(&windowDc, W, H));
  platform::CDC memoryDc;
  memoryDc.CreateCompatibleDC(&windowDc);
  memoryDc.SelectObject(&image);
  // A white background, so painted strokes show against it and untouched pixels read as 255.
  memoryDc.FillSolidRect(0, 0, W, H, platform::RGB(255, 255, 255));
  job.PaintStrokes(memoryDc, W, H, W, H);
  const std::string path = Path("strokes.jpg");
  platform::MessageBoxRecorder recorder;
  ASSERT_EQ(CBitmapSaver(&image, W, H).SaveJpeg(path, 100), 1);
  memoryDc.SelectObject(nullptr);

  const Decoded d = Decode(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, W);
  EXPECT_EQ(d.height, H);
  // (32, 24) lies in the middle of the shaded rectangle, which spans x 20 to 43 and y 20 to 27.
  ExpectNear(d.At(32, 24), {200, 40, 40}, 10, "strokes");
  // Away from the blocks that the strokes touch.
  ExpectNear(d.At(3, 3), {255, 255, 255}, 10, "background");
  // Frees the job's shade, id and normal bitmaps made by CreateBitmaps.
  job.DeleteBitmaps();
}

TEST_F(JpegWriterTest, LargestExportSize) {
  platform::MessageBoxRecorder recorder;
  platform::CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(5000, 5000));
  platform::CDC dc;
  dc.SelectObject(&bitmap);
  dc.FillSolidRect(0, 0, 5000, 5000, platform::RGB(200, 120, 40));
  // A 100-pixel square in the bottom-right corner. Its centre at (4950, 4950) is sampled to check
  // that the last rows and columns came out where they belong.
  dc.FillSolidRect(4900, 4900, 100, 100, platform::RGB(10, 60, 220));
  // The bitmap is deselected from the DC before it is saved.
  dc.SelectObject(nullptr);
  const std::string path = Path("large.jpg");
  ASSERT_EQ(CBitmapSaver(&bitmap, 5000, 5000).SaveJpeg(path, 90), 1);
  const Decoded d = Decode(path);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 5000);
  EXPECT_EQ(d.height, 5000);
  ExpectNear(d.At(10, 10), {200, 120, 40}, 8, "top left");
  ExpectNear(d.At(4950, 4950), {10, 60, 220}, 8, "bottom right");
}

}  // namespace

// A cancel set before or while the image is compressed stops the writer:
// 0 with its text, and the old file as it was with nothing beside it. With
// the flag given and never set, the file is the one written without a flag.
TEST_F(JpegWriterTest, ACancelledImageKeepsTheOldFile) {
  platform::CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(200, 300));
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 200; ++x) bitmap.Image().setPixel(x, y, qRgb(x, y & 0xFF, (x * y) & 0xFF));
  const PackedDib dib = DdbToDib(&bitmap, BI_RGB, nullptr);
  const std::string path = Path("cancelled.jpg");
  const std::string reference = Path("reference.jpg");
  std::string error;
  // A reference written without a flag. Its bytes are kept and the file is removed, so the folder
  // then holds only the file under test.
  ASSERT_EQ(WriteJpegFile(dib, 90, reference, &error), 1) << error;
  std::vector<uint8_t> expected;
  ASSERT_TRUE(platform::ReadFileBytes(reference, expected));
  fs::remove(reference);
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    // Each pass starts from the same 10-byte old file.
    platform::WriteFileAtomically(path, std::vector<uint8_t>(10, 'o'));
    std::atomic<bool> cancelled{cancel};
    platform::AtomicFileWriter file;
    ASSERT_TRUE(file.Open(path));
    // The flag starts as either already set or clear and never changes during the write.
    const int written = WriteJpegFile(dib, 90, file, &error, true, &cancelled);
    std::vector<uint8_t> now;
    ASSERT_TRUE(platform::ReadFileBytes(path, now));
    // When cancelled, the 10 old bytes remain. Otherwise the file equals the reference byte for
    // byte, so giving the flag changed nothing.
    if (cancel) {
      EXPECT_EQ(written, 0);
      EXPECT_EQ(error, kJpegCancelledText);
      EXPECT_EQ(now, std::vector<uint8_t>(10, 'o'));
    } else {
      EXPECT_EQ(written, 1) << error;
      EXPECT_EQ(now, expected);
    }
    // One entry: the file under test, with no temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
  }
}
