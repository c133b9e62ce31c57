#pragma once
// A device-compatible bitmap: width x height pixels of 4 bytes each, in
// memory as bytes 0, 1, 2 = blue, green, red and a fourth byte that no
// reader uses; rows from the top row down, without padding between rows.
// Pixel (row i, column j) starts at byte (i * width + j) * 4. The whole
// block is exchanged with GetBitmapBits and SetBitmapBits; a CDC draws into
// it through the QImage that holds the pixels.

#include <cstddef>
#include <cstdint>

#include <QImage>

namespace platform {

class CDC;

class CBitmap {
public:
  // Bits per pixel and planes of every bitmap of this layer, as a bitmap
  // description reports them.
  static constexpr int kBitsPixel = 32;
  static constexpr int kPlanes = 1;

  CBitmap() = default;
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  // Makes a black bitmap of width x height pixels, replacing any previous
  // one. False (and no bitmap) when a side is not positive or the memory
  // cannot be had.
  bool CreateBitmap(int width, int height);
  // The same; every bitmap of this layer suits every drawing context.
  bool CreateCompatibleBitmap(const CDC* dc, int width, int height);
  // Frees the pixels; the bitmap is empty afterwards.
  void DeleteObject();
  // Every pixel black again, as a new bitmap is.
  void FillBlack();

  bool IsNull() const { return m_image.isNull(); }
  int Width() const { return m_image.width(); }
  int Height() const { return m_image.height(); }
  // Bytes in one row and in the whole bitmap.
  size_t WidthBytes() const { return size_t(Width()) * 4; }
  size_t ByteCount() const { return WidthBytes() * size_t(Height()); }

  // The pixel bytes in the layout above; null for an empty bitmap.
  uint8_t* Bits();
  const uint8_t* Bits() const;

  // Copies up to `count` bytes of the pixels into `out`; returns the number copied.
  size_t GetBitmapBits(size_t count, void* out) const;
  // Copies up to `count` bytes from `in` into the pixels; returns the
  // number copied. The fourth byte of each pixel is kept opaque, since no
  // reader uses it and the drawing code expects it so.
  size_t SetBitmapBits(size_t count, const void* in);

  // The image that holds the pixels, for drawing and for showing.
  QImage& Image() { return m_image; }
  const QImage& Image() const { return m_image; }

private:
  QImage m_image;
};

}  // namespace platform
