#pragma once
// Writing a packed DIB (render/DibConversion.h) as a baseline JPEG file.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

namespace platform {
class AtomicFileWriter;
}

// Compresses the DIB at the given quality (0..100) into the file. Returns 1
// when the file was written and `error` is empty; otherwise 0 with `error`
// set to "Invalid input data", "Cannot open " and the file name, "Invalid
// bitmap bit count", or the compressor's own message (its "Output file write
// error" for a file that could not take the whole image, its "Insufficient
// memory" when memory runs out). The image is compressed into memory of the
// writer's own and then written with a platform::AtomicFileWriter: a
// failure leaves whatever file was there as it was. Without `error`, 0.
int WriteJpegFile(std::span<const uint8_t> dib, int quality, const std::string& fileName,
                  std::string* error);
// The same into a file opened already, which is abandoned when the image
// cannot be written. With `commit` the file is put in its place; without,
// the caller does that (Commit) and JpegFileFailureText says why it failed.
// With `cancelled`, the compression stops a few rows after it is set: 0,
// with kJpegCancelledText, and the file abandoned.
int WriteJpegFile(std::span<const uint8_t> dib, int quality, platform::AtomicFileWriter& file,
                  std::string* error, bool commit, const std::atomic<bool>* cancelled = nullptr);
inline constexpr const char* kJpegCancelledText = "The image was cancelled.";
std::string JpegFileFailureText(const platform::AtomicFileWriter& file);
