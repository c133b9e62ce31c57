#pragma once
// The byte streams that the SWF records are written to and read from.
// Output: any std::ostream (a file opened in binary mode, or a memory
// stream whose bytes are taken out whole with str()). Input: any
// std::istream; get() yields 0..255 or EOF, unget() puts the last byte back
// and tellg() tells the position. Failures stay in the stream's own state.
// All multi-byte integers of the SWF format are little-endian.

#include <cstdint>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using SwfOutStream = std::ostream;
using SwfInStream = std::istream;
using SwfMemoryStream = std::ostringstream;

inline SwfOutStream& SwfPutByte(SwfOutStream& os, unsigned v) {
  os.put(static_cast<char>(v & 0xFF));
  return os;
}

inline SwfOutStream& SwfPutU16(SwfOutStream& os, unsigned v) {
  SwfPutByte(os, v);
  return SwfPutByte(os, v >> 8);
}

inline SwfOutStream& SwfPutU32(SwfOutStream& os, uint32_t v) {
  SwfPutU16(os, v & 0xFFFF);
  return SwfPutU16(os, v >> 16);
}

inline SwfOutStream& SwfPutBytes(SwfOutStream& os, const void* data, size_t n) {
  if (n > 0) os.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  return os;
}

inline SwfOutStream& SwfPutString(SwfOutStream& os, const std::string& s) {
  return SwfPutBytes(os, s.data(), s.size());
}

// One byte 0..255, or EOF (-1) at the end of input.
inline int SwfGetByte(SwfInStream& is) {
  return is.get();
}

// n bytes into `out`; bytes past the end of input are left as they were.
inline SwfInStream& SwfGetBytes(SwfInStream& is, void* out, size_t n) {
  if (n > 0) is.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
  return is;
}

// Little-endian 16 and 32-bit values; bytes past the end of input read as 0.
inline uint16_t SwfGetU16(SwfInStream& is) {
  uint8_t b[2] = {0, 0};
  SwfGetBytes(is, b, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

inline uint32_t SwfGetU32(SwfInStream& is) {
  uint8_t b[4] = {0, 0, 0, 0};
  SwfGetBytes(is, b, 4);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// True once a read has run past the end of input or the stream has failed.
inline bool SwfInputEnded(const SwfInStream& is) {
  return !is.good();
}

// The bytes written so far into a memory stream.
inline std::vector<uint8_t> SwfMemoryBytes(const SwfMemoryStream& ms) {
  const std::string s = ms.str();
  return std::vector<uint8_t>(s.begin(), s.end());
}
