/*
 * Sizes and edits the bit fields of SWF's bit-packed records. Each public function widens its 16
 * or 32-bit argument into one shared helper, so both forms behave alike. Bit positions outside the
 * type are clamped, or give 0 or false, rather than shifting past its width.
 */
#include "swf/SwfBitCounts.h"

namespace {

// Counts shifts until v is 0: 5 (binary 101) gives 3, and 0 gives 0.
int BitLength(uint64_t v) {
  int n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

uint64_t Magnitude(int64_t v) {
  return v < 0 ? uint64_t(-v) : uint64_t(v);
}

// Mask of bits lo..hi-1 within a value of `width` bits.
uint32_t RangeMask(int lo, int hi, int width) {
  if (lo < 0) lo = 0;
  if (hi > width) hi = width;
  if (hi <= lo) return 0;
  // hi may be 32, which the 64-bit shift allows; lo 4 and hi 8 give 0xFF & ~0x0F = 0xF0.
  const uint64_t upper = (uint64_t(1) << hi) - 1;
  const uint64_t lower = (uint64_t(1) << lo) - 1;
  return static_cast<uint32_t>(upper & ~lower);
}

template <typename T, typename U, int W>
T SignExtendImpl(T v, int n) {
  if (n <= 0) return 0;
  if (n >= W) return v;
  const U raw = static_cast<U>(v) & static_cast<U>((U(1) << n) - 1);
  const U sign = static_cast<U>(U(1) << (n - 1));
  // A set top bit fills everything above with 1s: n 4 and v 0xA give raw 0xA, sign 0x8, result -6.
  if (raw & sign) return static_cast<T>(raw | static_cast<U>(~((U(1) << n) - 1)));
  return static_cast<T>(raw);
}

template <typename T>
T MaskToBitCountImpl(T v, int bits) {
  const int64_t wide = v;
  const uint64_t mag = Magnitude(wide);
  const int keep = bits;
  // Keeps the low keep bits of the magnitude; with keep from SignedBitCount the mask covers the
  // whole magnitude, so -5 gets mask 0xF over 5.
  const uint64_t kept = keep >= 63 ? mag : (mag & ((uint64_t(1) << keep) - 1));
  return static_cast<T>(wide < 0 ? -int64_t(kept) : int64_t(kept));
}

}  // namespace

int SignedBitCount(int16_t v) { return BitLength(Magnitude(v)) + 1; }
int SignedBitCount(int32_t v) { return BitLength(Magnitude(v)) + 1; }

int BitCountUnsigned(int16_t v) { return v > 0 ? BitLength(uint64_t(v)) : 0; }
int BitCountUnsigned(int32_t v) { return v > 0 ? BitLength(uint64_t(v)) : 0; }

int16_t MaskToBitCount(int16_t v, int) { return MaskToBitCountImpl<int16_t>(v, SignedBitCount(v)); }
int32_t MaskToBitCount(int32_t v, int) { return MaskToBitCountImpl<int32_t>(v, SignedBitCount(v)); }

int16_t SignExtend(int16_t v, int n) { return SignExtendImpl<int16_t, uint16_t, 16>(v, n); }
int32_t SignExtend(int32_t v, int n) { return SignExtendImpl<int32_t, uint32_t, 32>(v, n); }

int16_t ExtractBits(int16_t v, int lo, int hi) {
  const uint32_t m = RangeMask(lo, hi, 16);
  return m == 0 ? 0 : static_cast<int16_t>((uint16_t(v) & m) >> lo);
}
int32_t ExtractBits(int32_t v, int lo, int hi) {
  const uint32_t m = RangeMask(lo, hi, 32);
  return m == 0 ? 0 : static_cast<int32_t>((uint32_t(v) & m) >> lo);
}

int16_t MaskBits(int16_t v, int lo, int hi) { return static_cast<int16_t>(uint16_t(v) & RangeMask(lo, hi, 16)); }
int32_t MaskBits(int32_t v, int lo, int hi) { return static_cast<int32_t>(uint32_t(v) & RangeMask(lo, hi, 32)); }

int16_t ShiftRightKeepSign(int16_t v, int s) {
  const uint16_t u = uint16_t(v);
  const uint16_t rest = u & 0x7FFF;
  // Only the 15 value bits move and the sign bit is ORed back: -8 (0xFFF8) shifted by 1 gives
  // 0xBFFC, and a shift of 16 or more, or a negative one, leaves only the sign bit.
  const uint16_t shifted = (s >= 16 || s < 0) ? 0 : uint16_t(rest >> s);
  return static_cast<int16_t>(shifted | (u & 0x8000));
}
int32_t ShiftRightKeepSign(int32_t v, int s) {
  const uint32_t u = uint32_t(v);
  const uint32_t rest = u & 0x7FFFFFFFu;
  const uint32_t shifted = (s >= 32 || s < 0) ? 0 : (rest >> s);
  return static_cast<int32_t>(shifted | (u & 0x80000000u));
}

bool TestBit(int16_t v, int n) {
  if (n < 0 || n >= 16) return false;
  return (uint16_t(v) >> n) & 1;
}
