#pragma once
// Test-side reading of a 3DS chunk tree, independent of the writer: every
// chunk must lie within its parent, and the children of a container chunk
// must fill it exactly after its own leading data.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace chunktree {

struct Node {
  uint16_t id = 0;
  uint32_t length = 0;
  std::size_t offset = 0;     // of the header
  std::vector<uint8_t> data;  // payload before the children (all of it for a leaf)
  std::vector<Node> children;

  const Node* Find(uint16_t childId) const {
    for (const Node& c : children) {
      if (c.id == childId) return &c;
    }
    return nullptr;
  }
};

inline uint16_t Get16(const std::vector<uint8_t>& b, std::size_t at) {
  if (at + 2 > b.size()) throw std::runtime_error("u16 past the end at " + std::to_string(at));
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

inline uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) {
  if (at + 4 > b.size()) throw std::runtime_error("u32 past the end at " + std::to_string(at));
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

inline float GetF32(const std::vector<uint8_t>& b, std::size_t at) {
  const uint32_t bits = Get32(b, at);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Bytes of leading data before the sub-chunks of a container chunk; -1 for a
// leaf. `body` is the offset after the header, `end` the chunk's end.
inline long PrefixLength(uint16_t id, const std::vector<uint8_t>& b, std::size_t body, std::size_t end) {
  switch (id) {
    case 0x4D4D: case 0x3D3D: case 0x4100: case 0xAFFF:
    case 0xA010: case 0xA020: case 0xA030: case 0xA040: case 0xA050:
      return 0;
    case 0x4000: {  // the object's name
      for (std::size_t i = body; i < end; ++i) {
        if (b[i] == 0) return static_cast<long>(i + 1 - body);
      }
      throw std::runtime_error("object name without its zero");
    }
    case 0x4120:  // the face entries
      return 2 + 8 * static_cast<long>(Get16(b, body));
    case 0x4600:  // the light's position
      return 12;
    default:
      return -1;
  }
}

inline std::vector<Node> ParseRange(const std::vector<uint8_t>& b, std::size_t begin, std::size_t end);

inline Node ParseChunk(const std::vector<uint8_t>& b, std::size_t at, std::size_t parentEnd) {
  Node n;
  n.offset = at;
  n.id = Get16(b, at);
  n.length = Get32(b, at + 2);
  if (n.length < 6 || n.length > parentEnd - at) {
    throw std::runtime_error("chunk " + std::to_string(n.id) + " at " + std::to_string(at) +
                             " has length " + std::to_string(n.length) + " outside its parent");
  }
  const std::size_t body = at + 6;
  const std::size_t end = at + n.length;
  const long prefix = PrefixLength(n.id, b, body, end);
  const std::size_t dataEnd = prefix < 0 ? end : body + static_cast<std::size_t>(prefix);
  if (dataEnd > end) throw std::runtime_error("leading data overruns chunk " + std::to_string(n.id));
  n.data.assign(b.begin() + static_cast<long>(body), b.begin() + static_cast<long>(dataEnd));
  if (prefix >= 0) n.children = ParseRange(b, dataEnd, end);
  return n;
}

// The chunks that exactly fill [begin, end).
inline std::vector<Node> ParseRange(const std::vector<uint8_t>& b, std::size_t begin, std::size_t end) {
  std::vector<Node> nodes;
  std::size_t at = begin;
  while (at < end) {
    if (end - at < 6) throw std::runtime_error("stray bytes at " + std::to_string(at));
    nodes.push_back(ParseChunk(b, at, end));
    at += nodes.back().length;
  }
  return nodes;
}

// The whole file as one main chunk.
inline Node ParseFile(const std::vector<uint8_t>& b) {
  std::vector<Node> top = ParseRange(b, 0, b.size());
  if (top.size() != 1) throw std::runtime_error("file is not one chunk");
  return top.front();
}

}  // namespace chunktree
