#pragma once
// Byte archive in the framework's serialization encoding: little-endian
// primitives and strings with a 1, 3 or 7 byte length prefix. An archive is
// either loading (reading from a byte buffer) or storing (appending to one).
// A read past the end, or a length that the remaining bytes cannot satisfy,
// throws ArchiveException; the document-open command reports it.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace platform {

class ArchiveException : public std::exception {
public:
  enum Cause { endOfFile, badCount };
  explicit ArchiveException(Cause cause) : m_cause(cause) {}
  Cause GetCause() const { return m_cause; }
  const char* what() const noexcept override;

private:
  Cause m_cause;
};

class CArchive {
public:
  enum Mode { load, store };

  // A storing archive that appends to its own buffer.
  CArchive();
  // A loading archive over a copy of the given bytes.
  explicit CArchive(std::vector<uint8_t> bytes);

  bool IsLoading() const { return m_mode == load; }
  bool IsStoring() const { return m_mode == store; }

  // Storing.
  CArchive& operator<<(uint8_t v);
  CArchive& operator<<(uint16_t v);
  CArchive& operator<<(int32_t v);
  CArchive& operator<<(uint32_t v);
  CArchive& operator<<(float v);
  CArchive& operator<<(double v);
  CArchive& operator<<(const std::string& s);
  CArchive& operator<<(const char* s) { return *this << std::string(s); }

  // Loading; each throws ArchiveException when the bytes run out.
  CArchive& operator>>(uint8_t& v);
  CArchive& operator>>(uint16_t& v);
  CArchive& operator>>(int32_t& v);
  CArchive& operator>>(uint32_t& v);
  CArchive& operator>>(float& v);
  CArchive& operator>>(double& v);
  // Reads a byte string, or a string of 16-bit characters (announced by
  // 0xFF 0xFE 0xFF), which is converted to UTF-8 bytes. A second such
  // marker in one prefix raises ArchiveException(badCount).
  CArchive& operator>>(std::string& s);

  // Reads a record count and checks that `count` records of at least
  // `minRecordBytes` bytes each can still be in the buffer, so that no
  // caller allocates or loops on a count that the file cannot hold.
  // Counts of 0 or less come back as they are.
  int32_t ReadCount(size_t minRecordBytes);

  // Throws ArchiveException(badCount) unless `bytes` more can be read.
  void CheckAvailable(uint64_t bytes) const;

  // Storing: room for `bytes` in all, so that an archive of a known size is
  // assembled without growing.
  void Reserve(size_t bytes) { m_buffer.reserve(bytes); }

  size_t Position() const { return m_pos; }
  size_t Remaining() const { return m_buffer.size() - m_pos; }
  const std::vector<uint8_t>& Bytes() const { return m_buffer; }

private:
  void Put(const void* data, size_t n);
  void Take(void* data, size_t n);
  uint64_t ReadLengthPrefix(bool& wide);

  Mode m_mode;
  std::vector<uint8_t> m_buffer;
  size_t m_pos = 0;
};

}  // namespace platform
