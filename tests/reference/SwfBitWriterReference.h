#pragma once
// The SWF bit writer one bit at a time: the reference of swf/SwfBitWriter,
// which writes whole pieces of bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reference {

class SwfBitByBitWriter {
public:
  void WriteBits(int32_t value, int32_t n);
  void WriteBytes(const uint8_t* bytes, int32_t n);
  void Align();

  int32_t m_bitCount = 0;
  std::vector<uint8_t> m_bytes;

private:
  void WriteBit(bool bit);
};

}  // namespace reference
