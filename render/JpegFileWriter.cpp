#include "render/JpegFileWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "platform/FileIo.h"
#include "render/DibConversion.h"

namespace {

constexpr const char* kInvalidInputData = "Invalid input data";

// The standard error manager with its fatal-error exit turned into a jump
// back to the writer, which keeps the compressor's message text.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void ReturnToWriter(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, manager->message);
  std::longjmp(manager->jump, 1);
}

// The room the compressed image starts with; it doubles whenever it is full.
constexpr size_t kFirstImageBytes = 16 * 1024;
// The case number of the out-of-memory message when the image cannot grow.
constexpr int kImageGrowthCase = 10;

// A destination that compresses into a vector owned by the writer, the one
// owner of the image's memory whether the compression ends or fails.
struct VectorDestination {
  jpeg_destination_mgr pub{};
  std::vector<uint8_t>* image = nullptr;
};

// Doubles the image's room; false when there is no memory for it. Nothing
// is left to unwind when the library jumps back after a false.
bool GrowImage(std::vector<uint8_t>& image) noexcept {
  try {
    image.resize(image.empty() ? kFirstImageBytes : 2 * image.size());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

VectorDestination& DestinationOf(j_compress_ptr cinfo) {
  return *reinterpret_cast<VectorDestination*>(cinfo->dest);
}

// The room from byte `used` on is the library's to fill.
void OfferRoom(VectorDestination& d, size_t used) {
  d.pub.next_output_byte = d.image->data() + used;
  d.pub.free_in_buffer = d.image->size() - used;
}

void InitImage(j_compress_ptr cinfo) {
  VectorDestination& d = DestinationOf(cinfo);
  d.image->clear();
  if (!GrowImage(*d.image)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, kImageGrowthCase);
  OfferRoom(d, 0);
}

// Called when the room is full: all of it holds the image.
boolean GrowFullImage(j_compress_ptr cinfo) {
  VectorDestination& d = DestinationOf(cinfo);
  const size_t used = d.image->size();
  if (!GrowImage(*d.image)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, kImageGrowthCase);
  OfferRoom(d, used);
  return TRUE;
}

void EndImage(j_compress_ptr cinfo) {
  VectorDestination& d = DestinationOf(cinfo);
  d.image->resize(d.image->size() - d.pub.free_in_buffer);
}

// Everything one compression touches, kept in memory that the jump back
// leaves intact.
struct Compression {
  jpeg_compress_struct cinfo;
  ErrorManager errors;
  // The compressed image, in memory of the writer's own.
  std::vector<uint8_t> image;
  VectorDestination destination;
  const uint8_t* dib = nullptr;
  size_t dibSize = 0;
  int width = 0;
  int height = 0;
  int quality = 0;
  std::string* error = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
};

enum class Outcome { compressed, rowsFailed, libraryFailed, cancelled };

// Rows compressed between two looks at the cancel flag.
constexpr JDIMENSION kRowsPerCancelCheck = 64;

// Runs the compressor over the DIB's rows into memory. Only plain data
// lives in this frame, so the jump back from the library skips nothing that
// would need destroying. The compressor and the image are released by the
// caller.
Outcome Compress(Compression* c) {
  c->cinfo.err = jpeg_std_error(&c->errors.pub);
  c->errors.pub.error_exit = ReturnToWriter;
  c->errors.message[0] = '\0';
  if (setjmp(c->errors.jump) != 0) return Outcome::libraryFailed;

  jpeg_create_compress(&c->cinfo);
  c->destination.pub.init_destination = InitImage;
  c->destination.pub.empty_output_buffer = GrowFullImage;
  c->destination.pub.term_destination = EndImage;
  c->destination.image = &c->image;
  c->cinfo.dest = &c->destination.pub;
  c->cinfo.image_width = JDIMENSION(c->width);
  c->cinfo.image_height = JDIMENSION(c->height);
  c->cinfo.input_components = 3;
  c->cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c->cinfo);
  jpeg_set_quality(&c->cinfo, c->quality, TRUE);
  jpeg_start_compress(&c->cinfo, TRUE);

  JSAMPARRAY rows = (*c->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c->cinfo), JPOOL_IMAGE,
                                                  JDIMENSION(c->width) * 3, JDIMENSION(c->height));
  if (!DibToRgbRows(std::span<const uint8_t>(c->dib, c->dibSize), c->width * 3, rows, c->error,
                    c->cancelled)) {
    jpeg_abort_compress(&c->cinfo);
    // Stopped on the way by a cancel, which leaves the error as it was.
    if (c->error->empty() && c->cancelled != nullptr &&
        c->cancelled->load(std::memory_order_relaxed))
      return Outcome::cancelled;
    return Outcome::rowsFailed;
  }
  // A few rows at a time, so that a cancel is seen soon; the image is the
  // same as from one call with all rows.
  const JDIMENSION height = JDIMENSION(c->height);
  for (JDIMENSION row = 0; row < height;) {
    if (c->cancelled != nullptr && c->cancelled->load(std::memory_order_relaxed)) {
      jpeg_abort_compress(&c->cinfo);
      return Outcome::cancelled;
    }
    const JDIMENSION written =
        jpeg_write_scanlines(&c->cinfo, rows + row, std::min(kRowsPerCancelCheck, height - row));
    if (written == 0) break;
    row += written;
  }
  jpeg_finish_compress(&c->cinfo);
  return Outcome::compressed;
}

// The compressor's text for `code` (with its first number), as for a
// failure of its own.
std::string CompressorText(int code, int number = 0) {
  jpeg_error_mgr errors;
  jpeg_std_error(&errors);
  jpeg_common_struct common;
  std::memset(&common, 0, sizeof common);
  common.err = &errors;
  errors.msg_code = code;
  errors.msg_parm.i[0] = number;
  char text[JMSG_LENGTH_MAX];
  (*errors.format_message)(&common, text);
  return text;
}

// The DIB's header when the input can be written at all; otherwise `error`
// says why (when there is one) and false.
bool CheckInput(std::span<const uint8_t> dib, int quality, std::string* error, BITMAPINFOHEADER& header) {
  if (quality < 0 || quality > 100 || !ReadBitmapInfoHeader(dib, header)) {
    if (error != nullptr) *error = kInvalidInputData;
    return false;
  }
  return error != nullptr;
}

// Compresses the image into `file`, put in its place with `commit`; the
// compressor's message in `error` when either fails.
void CompressAndWrite(Compression& c, platform::AtomicFileWriter& file, bool commit, std::string* error) {
  const Outcome outcome = Compress(&c);
  if (outcome == Outcome::libraryFailed) *error = c.errors.message;
  if (outcome == Outcome::cancelled) *error = kJpegCancelledText;
  if (outcome == Outcome::compressed) {
    // The image goes into the file, which is then put in its place as one
    // step, as the document and the movie are: a failed write leaves the old
    // image, its links and its folder as they were, and no reader ever sees
    // half an image.
    const bool written = file.Write(c.image.data(), c.image.size()) && (!commit || file.Commit());
    if (!written) *error = JpegFileFailureText(file);
  }
}

}  // namespace

std::string JpegFileFailureText(const platform::AtomicFileWriter& file) {
  return file.Failure() == platform::WriteFailure::writeFailed ? CompressorText(JERR_FILE_WRITE)
                                                               : "Cannot open " + file.Path();
}

int WriteJpegFile(std::span<const uint8_t> dib, int quality, platform::AtomicFileWriter& file,
                  std::string* error, bool commit, const std::atomic<bool>* cancelled) {
  BITMAPINFOHEADER header;
  if (!CheckInput(dib, quality, error, header)) return 0;
  error->clear();

  Compression c;
  std::memset(&c.cinfo, 0, sizeof c.cinfo);
  c.dib = dib.data();
  c.dibSize = dib.size();
  c.width = header.biWidth;
  c.height = header.biHeight;
  c.quality = quality;
  c.error = error;
  c.cancelled = cancelled;

  bool written = true;
  try {
    CompressAndWrite(c, file, commit, error);
  } catch (const std::bad_alloc&) {
    // Memory of this writer's own (the rows, the file's name) ran out.
    written = false;
    try {
      *error = CompressorText(JERR_OUT_OF_MEMORY);
    } catch (const std::bad_alloc&) {
      error->clear();
    }
  }
  jpeg_destroy_compress(&c.cinfo);
  written = written && error->empty();
  // A file that did not take the image keeps the old one.
  if (!written) file.Abandon();
  return written ? 1 : 0;
}

int WriteJpegFile(std::span<const uint8_t> dib, int quality, const std::string& fileName, std::string* error) {
  BITMAPINFOHEADER header;
  if (!CheckInput(dib, quality, error, header)) return 0;
  if (fileName.empty()) {
    *error = kInvalidInputData;
    return 0;
  }
  try {
    platform::AtomicFileWriter file;
    if (!file.Open(fileName)) {
      *error = "Cannot open " + fileName;
      return 0;
    }
    return WriteJpegFile(dib, quality, file, error, true);
  } catch (const std::bad_alloc&) {
    // No memory even to take the file's place.
    *error = CompressorText(JERR_OUT_OF_MEMORY);
    return 0;
  }
}
