#pragma once
// Packed device-independent bitmaps (DIBs) and their conversion to the RGB
// rows that the JPEG compressor takes.
//
// A packed DIB is one block of bytes: a 40-byte BITMAPINFOHEADER, then the
// colour table (2, 16 or 256 entries of blue, green, red and a reserved byte
// for 1, 4 and 8 bits a pixel; none for 16, 24 and 32), then the pixel rows,
// bottom row first, each row padded to a multiple of 4 bytes. All fields are
// little-endian.
//
// DibToRgbRows is safe for any block of bytes: a header or a size that the
// block cannot hold is refused with "Invalid input data", and no byte outside
// the block is read.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {
class CBitmap;
// The bitmaps of this program hold true colour, so no palette ever chooses
// their colours; the parameter of DdbToDib stays for its callers' sake.
class CPalette;
}  // namespace platform

// Compression codes of a DIB header.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

// Size of a BITMAPINFOHEADER in bytes.
constexpr size_t kBitmapInfoHeaderSize = 40;

// The fields of a BITMAPINFOHEADER.
struct BITMAPINFOHEADER {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};

// Reads the header at the start of `dib`; false when fewer than 40 bytes.
bool ReadBitmapInfoHeader(std::span<const uint8_t> dib, BITMAPINFOHEADER& header);
// Writes the header into the first 40 bytes of `out`, which must hold them.
void WriteBitmapInfoHeader(const BITMAPINFOHEADER& header, uint8_t* out);

// Bytes in one DIB row of `width` pixels of `bitCount` bits, padded to 4.
uint64_t DibRowBytes(int64_t width, int bitCount);

// A packed DIB; empty stands for no DIB.
using PackedDib = std::vector<uint8_t>;

// Converts the bitmap into a packed DIB of the bitmap's own bit count with
// the given compression. Empty when there is no bitmap, for bit-fields
// compression, for a compression that the bitmap's pixels cannot be given
// in, or when the memory cannot be had. Also empty when `cancelled` is
// set before all rows are copied: it is looked at every few rows.
PackedDib DdbToDib(const platform::CBitmap* bitmap, uint32_t compression,
                   const platform::CPalette* palette, const std::atomic<bool>* cancelled = nullptr);

// Writes the DIB's pixels as rows of red, green, blue bytes, top row first:
// rows[r] receives the W pixels of picture row r. `rowBytes` is the size of
// each row of `rows` and must hold W * 3 bytes. Returns 1, or 0 with `error`
// set ("Invalid input data", "Invalid bitmap bit count"); without `error`, 0.
// A `cancelled` set before all rows are written, looked at every few rows,
// also gives 0, with `error` left as it was.
int DibToRgbRows(std::span<const uint8_t> dib, int rowBytes, uint8_t* const* rows,
                 std::string* error, const std::atomic<bool>* cancelled = nullptr);

// A 16-bit pixel of 5 bits a channel (bit 15 unused) as an int with red in
// bits 16 to 23, green in bits 8 to 15 and blue in bits 0 to 7.
int Rgb555ToRgb(uint16_t value);
