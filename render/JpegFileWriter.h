#pragma once
// Writing a packed DIB (render/DibConversion.h) as a baseline JPEG file.

#include <cstdint>
#include <span>
#include <string>

// Compresses the DIB at the given quality (0..100) into the file. Returns 1
// when the file was written and `error` is empty; otherwise 0 with `error`
// set to "Invalid input data", "Cannot open " and the file name, "Invalid
// bitmap bit count", or the compressor's own message (its "Output file write
// error" for a file that could not take the whole image, its "Insufficient
// memory" when memory runs out). The image is compressed into memory of the
// writer's own and then written with platform::WriteFileAtomically: a
// failure leaves whatever file was there as it was. Without `error`, 0.
int WriteJpegFile(std::span<const uint8_t> dib, int quality, const std::string& fileName,
                  std::string* error);
