/*
 * The pixels are held in one 32-bit RGB QImage, and whole pixel blocks are copied in and out of
 * it. Creation rejects an image with padded rows, so every row is exactly width times 4 bytes.
 */
#include "platform/gfx/CBitmap.h"

#include <algorithm>
#include <cstring>

namespace platform {

bool CBitmap::CreateBitmap(int width, int height) {
  // This is cleared first, so a failed creation leaves an empty bitmap rather than the old one.
  m_image = QImage();
  if (width <= 0 || height <= 0) return false;
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return false;
  // The pixel block must be exactly width * 4 bytes a row for the
  // exchange of whole blocks.
  if (size_t(image.bytesPerLine()) != size_t(width) * 4) return false;
  m_image = std::move(image);
  FillBlack();
  return true;
}

bool CBitmap::CreateCompatibleBitmap(const CDC*, int width, int height) {
  return CreateBitmap(width, height);
}

void CBitmap::DeleteObject() { m_image = QImage(); }

void CBitmap::FillBlack() {
  if (!IsNull()) m_image.fill(0xFF000000u);
}

uint8_t* CBitmap::Bits() { return IsNull() ? nullptr : m_image.bits(); }

const uint8_t* CBitmap::Bits() const { return IsNull() ? nullptr : m_image.constBits(); }

size_t CBitmap::GetBitmapBits(size_t count, void* out) const {
  if (IsNull() || out == nullptr) return 0;
  // The copy is cut at the bitmap's size: a 2x2 bitmap holds 16 bytes, so a count of 20 copies 16.
  const size_t n = std::min(count, ByteCount());
  std::memcpy(out, m_image.constBits(), n);
  return n;
}

size_t CBitmap::SetBitmapBits(size_t count, const void* in) {
  if (IsNull() || in == nullptr) return 0;
  const size_t n = std::min(count, ByteCount());
  uint8_t* bits = m_image.bits();
  std::memcpy(bits, in, n);
  // Starting at byte 3 and stepping by 4 reaches each copied pixel's fourth byte.
  for (size_t i = 3; i < n; i += 4) bits[i] = 0xFF;
  return n;
}

}  // namespace platform
