#include "render/JpegFileWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include <jpeglib.h>
#include <jerror.h>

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

// Everything one compression touches, kept in memory that the jump back
// leaves intact.
struct Compression {
  jpeg_compress_struct cinfo;
  ErrorManager errors;
  std::FILE* file = nullptr;
  bool removeOnFailure = false;
  const uint8_t* dib = nullptr;
  size_t dibSize = 0;
  int width = 0;
  int height = 0;
  int quality = 0;
  std::string* error = nullptr;
};

enum class Outcome { written, cannotOpen, rowsFailed, libraryFailed };

// Opens the file and runs the compressor over the DIB's rows. Only plain
// data lives in this frame, so the jump back from the library skips nothing
// that would need destroying. The compressor is destroyed and the file
// closed by the caller.
Outcome Compress(Compression* c, const char* fileName) {
  c->cinfo.err = jpeg_std_error(&c->errors.pub);
  c->errors.pub.error_exit = ReturnToWriter;
  c->errors.message[0] = '\0';
  if (setjmp(c->errors.jump) != 0) return Outcome::libraryFailed;

  jpeg_create_compress(&c->cinfo);

  c->file = std::fopen(fileName, "wb");
  if (c->file == nullptr) return Outcome::cannotOpen;
  // Only a file of our own making is removed on failure, never a device.
  struct stat info;
  c->removeOnFailure = fstat(fileno(c->file), &info) == 0 && S_ISREG(info.st_mode);

  jpeg_stdio_dest(&c->cinfo, c->file);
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
  return Outcome::written;
}

// The compressor's text for a failed write, for a close that fails after
// the compressor has finished.
std::string WriteErrorText(Compression& c) {
  c.errors.pub.msg_code = JERR_FILE_WRITE;
  char text[JMSG_LENGTH_MAX];
  (*c.errors.pub.format_message)(reinterpret_cast<j_common_ptr>(&c.cinfo), text);
  return text;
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

  const Outcome outcome = Compress(&c, fileName.c_str());
  if (outcome == Outcome::cannotOpen) *error = "Cannot open " + fileName;
  if (outcome == Outcome::libraryFailed) *error = c.errors.message;

  if (c.file != nullptr) {
    const bool closed = std::fclose(c.file) == 0;
    c.file = nullptr;
    if (!closed && error->empty()) *error = WriteErrorText(c);
    if (!error->empty() && c.removeOnFailure) std::remove(fileName.c_str());
  }
  jpeg_destroy_compress(&c.cinfo);
  return error->empty() ? 1 : 0;
}
