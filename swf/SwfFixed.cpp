#include "swf/SwfFixed.h"

#include <cmath>

namespace {

// Converts a double to an integer without leaving the range of int64
// (out-of-range conversions have no defined result); NaN gives 0.
int64_t ToInt64(double x) {
  if (!(x == x)) return 0;
  if (x >= 9.2e18) return INT64_MAX;
  if (x <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(x);
}

}  // namespace

void SwfFixed16::FixedFromDouble(double x) {
  const double whole = std::floor(x);
  m_integer = static_cast<int16_t>(ToInt64(whole));
  m_fraction = static_cast<uint16_t>(ToInt64((x - whole) * 65536.0));
}

int32_t SwfFixed16::FixedToInt32() const {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(m_integer)) << 16 | m_fraction);
}

void SwfFixed8::Fixed8FromDouble(double x) {
  const double whole = std::floor(x);
  m_integer = static_cast<uint8_t>(ToInt64(whole));
  m_fraction = static_cast<uint8_t>(ToInt64((x - whole) * 256.0));
}
