#pragma once
// Base of the records whose encoding depends on the DefineShape version
// (1, 2 or 3). The owner sets the version right before writing or reading.

#include <cstdint>

class SwfVersionedRecord {
public:
  virtual void SetVersion(int32_t version) { m_version = version; }
  virtual int32_t GetVersion() const { return m_version; }
  virtual ~SwfVersionedRecord() = default;

  int32_t m_version = 1;

protected:
  SwfVersionedRecord() = default;
  SwfVersionedRecord(const SwfVersionedRecord&) = default;
  SwfVersionedRecord& operator=(const SwfVersionedRecord&) = default;
};
