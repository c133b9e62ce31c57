/*
 * Reads and writes the 40-byte DIB header field by field as little-endian bytes, builds packed
 * DIBs from a bitmap's rows, and turns packed DIBs of any known bit count into top-down RGB rows.
 * DdbToDib sizes a zeroed block from the header it describes, writes that header, then has
 * GetDibBits copy the pixel rows after the header and colour table. DibToRgbRows reads the header
 * back and checks that the table and every row lie inside the block before reading any pixel. Both
 * converters look at an optional cancel flag every 64 rows and then give an empty DIB or 0.
 */
#include "render/DibConversion.h"

#include <cstring>
#include <limits>
#include <new>

#include "platform/gfx/CBitmap.h"

namespace {

constexpr const char* kInvalidInputData = "Invalid input data";
constexpr const char* kInvalidBitCount = "Invalid bitmap bit count";

// Rows converted between two looks at a cancel flag.
constexpr int64_t kRowsPerCancelCheck = 64;

// Rows 0, 64, 128 and so on are checked, so a flag already set when a conversion starts stops it
// at its first row.
bool CancelSeen(const std::atomic<bool>* cancelled, int64_t row) {
  return cancelled != nullptr && row % kRowsPerCancelCheck == 0 &&
         cancelled->load(std::memory_order_relaxed);
}

// Byte 0 is the low byte: the bytes 0x34, 0x12 give 0x1234.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Entries of the colour table that a DIB of this bit count carries, or -1
// for a bit count that no DIB row format knows.
int ColourTableEntries(int bitCount) {
  switch (bitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    case 16:
    case 24:
    case 32: return 0;
    default: return -1;
  }
}

// Fills the pixel rows of a DIB, bottom row first, from the bitmap's
// top-down rows of blue, green, red and an unused byte. Only the bitmap's
// own layout of 32 bits a pixel without compression is produced; any other
// request fails, as it would for a device that cannot give it.
bool GetDibBits(const platform::CBitmap& bitmap, const BITMAPINFOHEADER& header, uint8_t* bits,
                const std::atomic<bool>* cancelled) {
  // The header must be the bitmap's own layout, uncompressed, or nothing is written.
  if (header.biBitCount != platform::CBitmap::kBitsPixel || header.biCompression != BI_RGB) return false;
  const int width = bitmap.Width();
  const int height = bitmap.Height();
  const uint8_t* source = bitmap.Bits();
  if (source == nullptr || header.biWidth != width || header.biHeight != height) return false;
  // Four bytes a pixel, so the rows need no padding and a DIB row is the same size as a bitmap
  // row.
  const size_t rowBytes = size_t(width) * 4;
  for (int row = 0; row < height; ++row) {
    if (CancelSeen(cancelled, row)) return false;
    // The DIB's first row is the bitmap's last: with a height of 3, DIB row 0 comes from bitmap
    // row 2.
    const uint8_t* from = source + size_t(height - 1 - row) * rowBytes;
    uint8_t* to = bits + size_t(row) * rowBytes;
    std::memcpy(to, from, rowBytes);
    // Clears the fourth byte of each pixel (offsets 3, 7, 11 and so on), which the DIB leaves
    // unused.
    for (size_t x = 3; x < rowBytes; x += 4) to[x] = 0;
  }
  return true;
}

}  // namespace

bool ReadBitmapInfoHeader(std::span<const uint8_t> dib, BITMAPINFOHEADER& header) {
  if (dib.data() == nullptr || dib.size() < kBitmapInfoHeaderSize) return false;
  const uint8_t* p = dib.data();
  header.biSize = Get32(p);
  // The signed fields are read as unsigned and cast, so a stored 0xFFFFFFFF height reads as -1.
  header.biWidth = int32_t(Get32(p + 4));
  header.biHeight = int32_t(Get32(p + 8));
  header.biPlanes = Get16(p + 12);
  header.biBitCount = Get16(p + 14);
  header.biCompression = Get32(p + 16);
  header.biSizeImage = Get32(p + 20);
  header.biXPelsPerMeter = int32_t(Get32(p + 24));
  header.biYPelsPerMeter = int32_t(Get32(p + 28));
  header.biClrUsed = Get32(p + 32);
  header.biClrImportant = Get32(p + 36);
  return true;
}

void WriteBitmapInfoHeader(const BITMAPINFOHEADER& h, uint8_t* p) {
  Put32(p, h.biSize);
  Put32(p + 4, uint32_t(h.biWidth));
  Put32(p + 8, uint32_t(h.biHeight));
  Put16(p + 12, h.biPlanes);
  Put16(p + 14, h.biBitCount);
  Put32(p + 16, h.biCompression);
  Put32(p + 20, h.biSizeImage);
  Put32(p + 24, uint32_t(h.biXPelsPerMeter));
  Put32(p + 28, uint32_t(h.biYPelsPerMeter));
  Put32(p + 32, h.biClrUsed);
  Put32(p + 36, h.biClrImportant);
}

uint64_t DibRowBytes(int64_t width, int bitCount) {
  if (width <= 0 || bitCount <= 0) return 0;
  // Rounds the row's bits up to a multiple of 32, then turns them into bytes. For example, 5
  // pixels of 24 bits are 120 bits, rounded to 128, which gives 16 bytes.
  return ((uint64_t(width) * uint64_t(bitCount) + 31) & ~uint64_t(31)) / 8;
}

PackedDib DdbToDib(const platform::CBitmap* bitmap, uint32_t compression,
                   const platform::CPalette* /*palette*/, const std::atomic<bool>* cancelled) {
  // Bit-fields compression is refused before the bitmap is looked at.
  if (compression == BI_BITFIELDS) return {};
  if (bitmap == nullptr || bitmap->IsNull()) return {};

  // Describe the bitmap.
  BITMAPINFOHEADER header;
  header.biSize = kBitmapInfoHeaderSize;
  header.biWidth = bitmap->Width();
  header.biHeight = bitmap->Height();
  header.biPlanes = 1;
  header.biBitCount = uint16_t(platform::CBitmap::kPlanes * platform::CBitmap::kBitsPixel);
  header.biCompression = compression;

  const int bitCount = header.biBitCount;
  // Only bit counts up to 8 carry a table of 2 to the bit count entries, 4 bytes each. Larger
  // counts have a 40-byte header part only.
  const uint64_t colours = bitCount <= 8 ? (uint64_t(1) << bitCount) : 0;
  const uint64_t headerPart = kBitmapInfoHeaderSize + 4 * colours;

  // The image size of an uncompressed DIB; a compressed one is given room
  // for half as much again.
  uint64_t imageSize = DibRowBytes(header.biWidth, bitCount) * uint64_t(header.biHeight);
  // The compressed case is only sized here; GetDibBits then refuses any compression other than
  // BI_RGB.
  if (compression != BI_RGB) imageSize = imageSize * 3 / 2;
  // The image size must fit the header's 32-bit field, and the whole block must stay far from the
  // largest size_t.
  if (imageSize > std::numeric_limits<uint32_t>::max() ||
      headerPart + imageSize > std::numeric_limits<size_t>::max() / 2)
    return {};
  header.biSizeImage = uint32_t(imageSize);

  PackedDib dib;
  try {
    // Zero-filled, so a colour table that nothing writes stays all zero.
    dib.assign(size_t(headerPart + imageSize), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  WriteBitmapInfoHeader(header, dib.data());
  if (!GetDibBits(*bitmap, header, dib.data() + headerPart, cancelled)) return {};
  return dib;
}

int Rgb555ToRgb(uint16_t value) {
  // Level k of a 5-bit channel: 0, then 8 k + 8, with the top level full.
  auto level = [](int k) { return k == 0 ? 0 : k == 31 ? 255 : 8 * k + 8; };
  const int blue = level(value & 0x1F);
  const int green = level((value >> 5) & 0x1F);
  const int red = level((value >> 10) & 0x1F);
  return (red << 16) | (green << 8) | blue;
}

int DibToRgbRows(std::span<const uint8_t> dib, int rowBytes, uint8_t* const* rows,
                 std::string* error, const std::atomic<bool>* cancelled) {
  auto fail = [error](const char* text) {
    if (error != nullptr) *error = text;
    return 0;
  };
  if (dib.data() == nullptr || dib.empty() || rowBytes <= 0) return fail(kInvalidInputData);
  // Without an error string the call gives 0 even for good input.
  if (error == nullptr) return 0;

  BITMAPINFOHEADER header;
  // A header with a larger biSize is accepted; the colour table then starts after it.
  if (!ReadBitmapInfoHeader(dib, header) || header.biSize < kBitmapInfoHeaderSize) return fail(kInvalidInputData);
  const int bitCount = header.biBitCount;
  const int entries = ColourTableEntries(bitCount);
  if (entries < 0) return fail(kInvalidBitCount);

  // The table, the rows and the caller's rows must all hold what is read
  // from them or written into them.
  const int64_t width = header.biWidth;
  const int64_t height = header.biHeight;
  if (width <= 0 || height <= 0 || rows == nullptr) return fail(kInvalidInputData);
  if (uint64_t(rowBytes) < uint64_t(width) * 3) return fail(kInvalidInputData);
  const uint64_t tableOffset = header.biSize;
  const uint64_t bitsOffset = tableOffset + 4 * uint64_t(entries);
  const uint64_t dibRowBytes = DibRowBytes(width, bitCount);
  // Dividing the bytes left by the row size, rather than multiplying rows by height, cannot
  // overflow. dibRowBytes is not zero here, since width is positive and the bit count is a known
  // one.
  if (bitsOffset > dib.size() || (dib.size() - bitsOffset) / dibRowBytes < uint64_t(height))
    return fail(kInvalidInputData);

  const uint8_t* table = dib.data() + tableOffset;
  const uint8_t* bits = dib.data() + bitsOffset;
  // Table entries are blue, green, red, so the first and third bytes change places.
  auto putEntry = [table](uint8_t* out, unsigned index) {
    const uint8_t* e = table + 4 * size_t(index);
    out[0] = e[2];
    out[1] = e[1];
    out[2] = e[0];
  };

  for (int64_t r = 0; r < height; ++r) {
    if (CancelSeen(cancelled, r)) return 0;
    // Picture row r is stored at DIB row height - 1 - r, since the DIB keeps its bottom row first.
    const uint8_t* in = bits + size_t(height - 1 - r) * size_t(dibRowBytes);
    uint8_t* out = rows[r];
    for (int64_t x = 0; x < width; ++x, out += 3) {
      switch (bitCount) {
        case 1:
          // The leftmost pixel is the high bit: x = 10 reads bit 5 of byte 1.
          putEntry(out, (in[x / 8] >> (7 - x % 8)) & 1);
          break;
        case 4:
          // Even pixels take the high nibble: x = 2 reads in[1] >> 4, and x = 3 reads in[1] &
          // 0x0F.
          putEntry(out, x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0F);
          break;
        case 8:
          putEntry(out, in[x]);
          break;
        case 16: {
          const int rgb = Rgb555ToRgb(Get16(in + 2 * x));
          out[0] = uint8_t(rgb >> 16);
          out[1] = uint8_t(rgb >> 8);
          out[2] = uint8_t(rgb);
          break;
        }
        case 24:
          out[0] = in[3 * x + 2];
          out[1] = in[3 * x + 1];
          out[2] = in[3 * x];
          break;
        default:  // 32
          out[0] = in[4 * x + 2];
          out[1] = in[4 * x + 1];
          out[2] = in[4 * x];
          break;
      }
    }
  }
  return 1;
}
