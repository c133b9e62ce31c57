#pragma once
// Byte archive in the framework's serialization encoding: little-endian
// primitives and strings with a 1, 3 or 7 byte length prefix. An archive is
// either loading or storing. A loading archive reads from a byte buffer or
// from a file, a piece at a time; a storing archive appends to a buffer of
// its own or hands its bytes, a piece at a time, to a sink. A read past the
// end, or a length that the remaining bytes cannot satisfy, throws
// ArchiveException; the document-open command reports it.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class ArchiveException : public std::exception {
public:
  // writeFailed: a storing archive's sink refused its bytes.
  enum Cause { endOfFile, badCount, writeFailed };
  explicit ArchiveException(Cause cause) : m_cause(cause) {}
  Cause GetCause() const { return m_cause; }
  const char* what() const noexcept override;

private:
  Cause m_cause;
};

class CArchive {
public:
  enum Mode { load, store };
  // Takes the next bytes of a storing archive; false stops the storing.
  using Sink = std::function<bool(const uint8_t* data, size_t size)>;
  // The bytes a file archive keeps in memory at a time.
  static constexpr size_t kChunkBytes = size_t(1) << 16;

  // A storing archive that appends to its own buffer.
  CArchive();
  // A storing archive that gives its bytes to `sink` whenever a chunk has
  // gathered, and the rest at Flush(). A sink that returns false raises
  // ArchiveException(writeFailed).
  explicit CArchive(Sink sink);
  // A loading archive over a copy of the given bytes.
  explicit CArchive(std::vector<uint8_t> bytes);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;
  CArchive(CArchive&& other) noexcept;
  CArchive& operator=(CArchive&& other) noexcept;

  // A loading archive that reads the file at `path`; false (and `error`
  // set to the errno) when it cannot be opened or is a folder.
  bool OpenFile(const std::string& path, int* error = nullptr);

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
  // A sink archive: gives it the bytes still gathered.
  void Flush();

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

  // Called with the heap bytes a string being read will take, before they
  // are taken (a string short enough to live in its own object takes none);
  // it may throw to stop the reading.
  void SetStringCharge(std::function<void(uint64_t bytes)> charge) {
    m_stringCharge = std::move(charge);
  }

  // Reads a record count and checks that `count` records of at least
  // `minRecordBytes` bytes each can still be in the buffer or file, so that
  // no caller allocates or loops on a count that the file cannot hold.
  // Counts of 0 or less come back as they are.
  int32_t ReadCount(size_t minRecordBytes);

  // Throws ArchiveException(badCount) unless `bytes` more can be read.
  void CheckAvailable(uint64_t bytes) const;

  // Loading: the bytes of the buffer or file in all, the offset of the next
  // byte, and the bytes not read yet.
  uint64_t Size() const { return m_size; }
  uint64_t Position() const { return m_base + m_pos; }
  uint64_t Remaining() const { return m_size - (m_base + m_pos); }
  // Storing into its own buffer: the bytes stored.
  const std::vector<uint8_t>& Bytes() const { return m_buffer; }

private:
  void Put(const void* data, size_t n);
  void Take(void* data, size_t n);
  // Keeps the bytes not read yet and reads more of the file after them,
  // until at least `need` are in memory; throws endOfFile when the file
  // gives fewer.
  void Fill(size_t need);
  // Gives the gathered bytes to the sink.
  void Drain();
  uint64_t ReadLengthPrefix(bool& wide);

  Mode m_mode;
  std::vector<uint8_t> m_buffer;
  size_t m_pos = 0;     // next byte to read in m_buffer
  uint64_t m_base = 0;  // offset in the file of m_buffer[0]
  uint64_t m_size = 0;  // loading: bytes in all
  int m_fd = -1;        // loading from a file
  Sink m_sink;
  std::function<void(uint64_t)> m_stringCharge;
};

}  // namespace platform
