#pragma once
// Byte helpers for the SWF tests: hex strings to bytes and back, streams
// over byte vectors.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// "43 02 EF" -> {0x43, 0x02, 0xEF}
inline Bytes Hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string tok;
  while (in >> tok) out.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
  return out;
}

inline std::string ToHex(const Bytes& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < b.size(); ++i) {
    if (i) s.push_back(' ');
    s.push_back(digits[b[i] >> 4]);
    s.push_back(digits[b[i] & 15]);
  }
  return s;
}

inline Bytes StreamBytes(const std::ostringstream& os) {
  const std::string s = os.str();
  return Bytes(s.begin(), s.end());
}

inline std::string HexOf(const std::ostringstream& os) { return ToHex(StreamBytes(os)); }

inline std::istringstream InputOf(const Bytes& b) {
  return std::istringstream(std::string(b.begin(), b.end()));
}

// What is left to read in the stream, as hex.
inline std::string RestOf(std::istream& is) {
  Bytes rest;
  for (int c = is.get(); c >= 0; c = is.get()) rest.push_back(static_cast<uint8_t>(c));
  return ToHex(rest);
}
