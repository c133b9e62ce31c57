#include "platform/Archive.h"

#include <cstring>

namespace platform {

const char* ArchiveException::what() const noexcept {
  return m_cause == endOfFile ? "An attempt was made to access an unnamed file past its end."
                              : "An unexpected count or length was found in the file.";
}

CArchive::CArchive() : m_mode(store) {}

CArchive::CArchive(std::vector<uint8_t> bytes) : m_mode(load), m_buffer(std::move(bytes)) {}

void CArchive::Put(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  m_buffer.insert(m_buffer.end(), p, p + n);
}

void CArchive::Take(void* data, size_t n) {
  if (n > Remaining()) throw ArchiveException(ArchiveException::endOfFile);
  std::memcpy(data, m_buffer.data() + m_pos, n);
  m_pos += n;
}

void CArchive::CheckAvailable(uint64_t bytes) const {
  if (bytes > Remaining()) throw ArchiveException(ArchiveException::badCount);
}

// The host is little-endian (x86-64, aarch64), as the file format is; the
// primitives are copied byte for byte.
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

CArchive& CArchive::operator<<(uint8_t v) { Put(&v, 1); return *this; }
CArchive& CArchive::operator<<(uint16_t v) { Put(&v, 2); return *this; }
CArchive& CArchive::operator<<(int32_t v) { Put(&v, 4); return *this; }
CArchive& CArchive::operator<<(uint32_t v) { Put(&v, 4); return *this; }
CArchive& CArchive::operator<<(float v) { Put(&v, 4); return *this; }
CArchive& CArchive::operator<<(double v) { Put(&v, 8); return *this; }

CArchive& CArchive::operator<<(const std::string& s) {
  const size_t n = s.size();
  if (n < 0xFF) {
    *this << static_cast<uint8_t>(n);
  } else if (n < 0xFFFE) {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(n);
  } else {
    *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF) << static_cast<uint32_t>(n);
  }
  Put(s.data(), n);
  return *this;
}

CArchive& CArchive::operator>>(uint8_t& v) { Take(&v, 1); return *this; }
CArchive& CArchive::operator>>(uint16_t& v) { Take(&v, 2); return *this; }
CArchive& CArchive::operator>>(int32_t& v) { Take(&v, 4); return *this; }
CArchive& CArchive::operator>>(uint32_t& v) { Take(&v, 4); return *this; }
CArchive& CArchive::operator>>(float& v) { Take(&v, 4); return *this; }
CArchive& CArchive::operator>>(double& v) { Take(&v, 8); return *this; }

uint64_t CArchive::ReadLengthPrefix(bool& wide) {
  wide = false;
  for (;;) {
    uint8_t b = 0;
    *this >> b;
    if (b < 0xFF) return b;
    uint16_t w = 0;
    *this >> w;
    if (w == 0xFFFE) {
      // A string of 16-bit characters follows with a length prefix of its
      // own. The writer announces it once; a second marker is no string.
      if (wide) throw ArchiveException(ArchiveException::badCount);
      wide = true;
      continue;
    }
    if (w < 0xFFFF) return w;
    uint32_t d = 0;
    *this >> d;
    return d;
  }
}

static void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

CArchive& CArchive::operator>>(std::string& s) {
  bool wide = false;
  const uint64_t n = ReadLengthPrefix(wide);
  if (!wide) {
    if (n > Remaining()) throw ArchiveException(ArchiveException::endOfFile);
    s.assign(reinterpret_cast<const char*>(m_buffer.data() + m_pos), static_cast<size_t>(n));
    m_pos += static_cast<size_t>(n);
    return *this;
  }
  if (n > Remaining() / 2) throw ArchiveException(ArchiveException::endOfFile);
  s.clear();
  for (uint64_t i = 0; i < n; ++i) {
    uint16_t unit = 0;
    *this >> unit;
    uint32_t cp = unit;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < n) {
      const uint16_t low = static_cast<uint16_t>(m_buffer[m_pos] | (m_buffer[m_pos + 1] << 8));
      if (low >= 0xDC00 && low < 0xE000) {
        m_pos += 2;
        ++i;
        cp = 0x10000 + ((unit - 0xD800u) << 10) + (low - 0xDC00u);
      } else {
        cp = 0xFFFD;
      }
    } else if (unit >= 0xD800 && unit < 0xE000) {
      cp = 0xFFFD;
    }
    AppendUtf8(s, cp);
  }
  return *this;
}

int32_t CArchive::ReadCount(size_t minRecordBytes) {
  int32_t count = 0;
  *this >> count;
  if (count > 0) CheckAvailable(static_cast<uint64_t>(count) * (minRecordBytes ? minRecordBytes : 1));
  return count;
}

}  // namespace platform
