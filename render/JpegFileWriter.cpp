#include "render/JpegFileWriter.h"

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
};

enum class Outcome { compressed, rowsFailed, libraryFailed };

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
  if (!DibToRgbRows(std::span<const uint8_t>(c->dib, c->dibSize), c->width * 3, rows, c->error)) {
    jpeg_abort_compress(&c->cinfo);
    return Outcome::rowsFailed;
  }
  jpeg_write_scanlines(&c->cinfo, rows, JDIMENSION(c->height));
  jpeg_finish_compress(&c->cinfo);
  return Outcome::compressed;
}

// The compressor's text for `code` (with its first number), as for a failure
// of its own.
std::string CompressorText(Compression& c, int code, int number = 0) {
  c.errors.pub.msg_code = code;
  c.errors.pub.msg_parm.i[0] = number;
  char text[JMSG_LENGTH_MAX];
  (*c.errors.pub.format_message)(reinterpret_cast<j_common_ptr>(&c.cinfo), text);
  return text;
}

// Compresses and writes the image; the compressor's message in `error` when
// either fails.
void CompressAndWrite(Compression& c, const std::string& fileName, std::string* error) {
  const Outcome outcome = Compress(&c);
  if (outcome == Outcome::libraryFailed) *error = c.errors.message;
  if (outcome == Outcome::compressed) {
    // The image goes to its file as one step, as the document and the movie
    // do: a failed write leaves the old image, its links and its folder as
    // they were, and no reader ever sees half an image.
    platform::WriteFailure failure = platform::WriteFailure::none;
    const std::vector<uint8_t>& bytes = c.image;
    if (!platform::WriteFileAtomically(fileName, bytes, &failure)) {
      *error = failure == platform::WriteFailure::writeFailed ? CompressorText(c, JERR_FILE_WRITE)
                                                              : "Cannot open " + fileName;
    }
  }
}

}  // namespace

int WriteJpegFile(std::span<const uint8_t> dib, int quality, const std::string& fileName, std::string* error) {
  BITMAPINFOHEADER header;
  if (quality < 0 || quality > 100 || !ReadBitmapInfoHeader(dib, header)) {
    if (error != nullptr) *error = kInvalidInputData;
    return 0;
  }
  if (error == nullptr) return 0;
  if (fileName.empty()) {
    *error = kInvalidInputData;
    return 0;
  }
  error->clear();

  Compression c;
  std::memset(&c.cinfo, 0, sizeof c.cinfo);
  c.dib = dib.data();
  c.dibSize = dib.size();
  c.width = header.biWidth;
  c.height = header.biHeight;
  c.quality = quality;
  c.error = error;

  bool written = true;
  try {
    CompressAndWrite(c, fileName, error);
  } catch (const std::bad_alloc&) {
    // Memory of this writer's own (the rows, the file's name) ran out.
    written = false;
    try {
      *error = CompressorText(c, JERR_OUT_OF_MEMORY);
    } catch (const std::bad_alloc&) {
      error->clear();
    }
  }
  jpeg_destroy_compress(&c.cinfo);
  return written && error->empty() ? 1 : 0;
}
