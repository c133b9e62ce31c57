/*
 * Encodes and decodes little-endian primitives and length-prefixed strings over a memory buffer, a
 * file read in chunks, or a sink fed in chunks. Storing goes through Put, which appends to
 * m_buffer and, for a sink, hands each full chunk on through Drain; Flush hands over the rest.
 * Loading goes through Take, which checks each request against Remaining() and refills m_buffer
 * from the file with Fill once it is used up. m_base plus m_pos is the offset of the next byte in
 * either source.
 */
#include "platform/Archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

const char* ArchiveException::what() const noexcept {
  switch (m_cause) {
    case endOfFile: return "An attempt was made to access an unnamed file past its end.";
    case badCount: return "An unexpected count or length was found in the file.";
    case writeFailed: break;
  }
  // writeFailed, and any value outside the enum, fall through to this message.
  return "The file could not be written.";
}

CArchive::CArchive() : m_mode(store) {}

// A sink archive's buffer never grows past one chunk, since Put drains it as soon as it is full,
// so one reservation covers it.
CArchive::CArchive(Sink sink) : m_mode(store), m_sink(std::move(sink)) {
  m_buffer.reserve(kChunkBytes);
}

CArchive::CArchive(std::vector<uint8_t> bytes)
    : m_mode(load), m_buffer(std::move(bytes)), m_size(m_buffer.size()) {}

CArchive::~CArchive() {
  if (m_fd >= 0) ::close(m_fd);
}

CArchive::CArchive(CArchive&& other) noexcept
    : m_mode(other.m_mode),
      m_buffer(std::move(other.m_buffer)),
      m_pos(other.m_pos),
      m_base(other.m_base),
      m_size(other.m_size),
      m_fd(std::exchange(other.m_fd, -1)),
      m_sink(std::move(other.m_sink)),
      m_stringCharge(std::move(other.m_stringCharge)) {}

CArchive& CArchive::operator=(CArchive&& other) noexcept {
  if (this == &other) return *this;
  if (m_fd >= 0) ::close(m_fd);
  m_mode = other.m_mode;
  m_buffer = std::move(other.m_buffer);
  m_pos = other.m_pos;
  m_base = other.m_base;
  m_size = other.m_size;
  m_fd = std::exchange(other.m_fd, -1);
  m_sink = std::move(other.m_sink);
  m_stringCharge = std::move(other.m_stringCharge);
  return *this;
}

bool CArchive::OpenFile(const std::string& path, int* error) {
  const auto fail = [error](int code) {
    if (error != nullptr) *error = code;
    return false;
  };
  // Not blocking, so that a pipe without a writer is refused as it is
  // found rather than waited for; a regular file reads the same either way.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // The errno of the failed open is reported, and the archive keeps whatever it had open before.
  if (fd < 0) return fail(errno);
  // Only a regular file tells the size that the counts are checked against.
  struct stat st;
  int code = 0;
  if (::fstat(fd, &st) != 0) {
    code = errno;
  } else if (S_ISDIR(st.st_mode)) {
    code = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    code = EINVAL;
  }
  if (code != 0) {
    ::close(fd);
    return fail(code);
  }
  // The previous file is closed only once the new one has passed every check, so a failed OpenFile
  // leaves the archive as it was.
  if (m_fd >= 0) ::close(m_fd);
  m_mode = load;
  m_fd = fd;
  m_buffer.clear();
  m_pos = 0;
  m_base = 0;
  m_size = uint64_t(st.st_size);
  return true;
}

void CArchive::Put(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (!m_sink) {
    m_buffer.insert(m_buffer.end(), p, p + n);
    return;
  }
  // Example: 70000 bytes into an empty buffer send one 65536-byte chunk to the sink and keep 4464
  // until the next chunk fills or Flush is called.
  while (n > 0) {
    const size_t k = std::min(n, kChunkBytes - m_buffer.size());
    m_buffer.insert(m_buffer.end(), p, p + k);
    p += k;
    n -= k;
    if (m_buffer.size() == kChunkBytes) Drain();
  }
}

void CArchive::Drain() {
  if (m_buffer.empty()) return;
  // On refusal the buffer is kept and the exception leaves the operator<< or Flush that drained
  // it.
  if (!m_sink(m_buffer.data(), m_buffer.size()))
    throw ArchiveException(ArchiveException::writeFailed);
  m_buffer.clear();
}

void CArchive::Flush() {
  if (m_sink) Drain();
}

void CArchive::Fill(size_t need) {
  if (m_fd < 0) throw ArchiveException(ArchiveException::endOfFile);
  // The bytes not read yet move to the front; the file's next bytes follow.
  m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_pos));
  m_base += m_pos;
  m_pos = 0;
  const size_t kept = m_buffer.size();
  // The buffer is sized to a full chunk even when less is needed, so one read can bring in more
  // than asked and later Takes need no refill.
  m_buffer.resize(std::max(kChunkBytes, need));
  size_t have = kept;
  while (have < need) {
    const ssize_t n = ::read(m_fd, m_buffer.data() + have, m_buffer.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file ended (or was cut short while it was read)
    have += static_cast<size_t>(n);
  }
  m_buffer.resize(have);
  if (have < need) throw ArchiveException(ArchiveException::endOfFile);
}

void CArchive::Take(void* data, size_t n) {
  // A read longer than the bytes left throws before anything is copied.
  if (n > Remaining()) throw ArchiveException(ArchiveException::endOfFile);
  auto* out = static_cast<uint8_t*>(data);
  while (n > 0) {
    if (m_pos == m_buffer.size()) Fill(std::min<uint64_t>(kChunkBytes, n));
    const size_t k = std::min(n, m_buffer.size() - m_pos);
    std::memcpy(out, m_buffer.data() + m_pos, k);
    m_pos += k;
    out += k;
    n -= k;
  }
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
  // Lengths up to 254 take one byte, up to 65533 take 0xFF and a uint16, longer ones take 0xFF,
  // 0xFFFF and a uint32; example: 300 is written as FF 2C 01. 0xFFFE is never written as a length,
  // since the reader takes it as the wide-string marker.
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
      // The loop then reads a fresh prefix; example: FF FE FF 03 reads as a wide string of three
      // characters.
      continue;
    }
    if (w < 0xFFFF) return w;
    uint32_t d = 0;
    *this >> d;
    return d;
  }
}

static void AppendUtf8(std::string& out, uint32_t cp) {
  // Encodes one code point as one to four UTF-8 bytes chosen by its range; example: 0xE9 becomes
  // C3 A9.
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
  // A wide string needs two bytes per character, so its count is checked against half the bytes
  // left.
  if (n > (wide ? Remaining() / 2 : Remaining()))
    throw ArchiveException(ArchiveException::endOfFile);
  // At most three UTF-8 bytes come of one 16-bit character.
  const uint64_t chars = wide ? n * 3 : n;
  // The charge is given chars plus one for the terminator, and only when the text cannot fit the
  // empty string's inline capacity.
  if (m_stringCharge && chars > std::string().capacity()) m_stringCharge(chars + 1);
  std::string text;
  if (!wide) {
    text.resize(static_cast<size_t>(n));
    Take(text.data(), text.size());
    s.swap(text);
    return *this;
  }
  for (uint64_t i = 0; i < n; ++i) {
    uint16_t unit = 0;
    *this >> unit;
    uint32_t cp = unit;
    // A high surrogate pairs only with a following low one, peeked in the buffer before it is
    // consumed; an unpaired high becomes U+FFFD and the next unit is decoded on its own.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < n) {
      // Fill keeps the unread bytes, so both bytes of the next unit are in m_buffer after it; the
      // length check above guarantees they exist.
      if (m_buffer.size() - m_pos < 2) Fill(2);
      const uint16_t low = static_cast<uint16_t>(m_buffer[m_pos] | (m_buffer[m_pos + 1] << 8));
      if (low >= 0xDC00 && low < 0xE000) {
        m_pos += 2;
        ++i;
        // Example: D83D then DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        cp = 0x10000 + ((unit - 0xD800u) << 10) + (low - 0xDC00u);
      } else {
        cp = 0xFFFD;
      }
    } else if (unit >= 0xD800 && unit < 0xE000) {
      cp = 0xFFFD;
    }
    AppendUtf8(text, cp);
  }
  s.swap(text);
  return *this;
}

int32_t CArchive::ReadCount(size_t minRecordBytes) {
  int32_t count = 0;
  *this >> count;
  // A zero minimum still counts one byte per record; example: a count of 1000 with 24-byte records
  // needs 24000 bytes left, or badCount is thrown.
  if (count > 0) CheckAvailable(static_cast<uint64_t>(count) * (minRecordBytes ? minRecordBytes : 1));
  return count;
}

}  // namespace platform
