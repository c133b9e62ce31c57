#pragma once
// The root of the tag classes with the record-header fields, and the two
// abstract stages: definition tags and control tags. Every tag writes its
// own record header and body; its Read reads the body only, the record
// header having been read before with ReadTagHeader.

#include <cstdint>

#include "swf/SwfByteStreams.h"

class SwfTagHeader {
public:
  SwfTagHeader() = default;
  SwfTagHeader(uint16_t code, uint32_t length) : m_code(code), m_length(length) {}

  // The root writes and reads the record header itself.
  virtual SwfOutStream& Write(SwfOutStream& os);
  virtual SwfInStream& Read(SwfInStream& is);
  virtual ~SwfTagHeader() = default;
  virtual bool IsShowFrame() const { return false; }
  virtual bool IsControlTag() const { return false; }

  uint16_t m_code = 0;
  uint32_t m_length = 0;  // body bytes, not counting the record header
};

// Short form below 63 body bytes, long form (with a 32-bit length) above.
SwfOutStream& WriteTagHeader(SwfOutStream& os, const SwfTagHeader& header);
SwfInStream& ReadTagHeader(SwfInStream& is, SwfTagHeader& header);

class SwfDefinitionTag : public SwfTagHeader {
public:
  SwfOutStream& Write(SwfOutStream& os) override { return os; }
  SwfInStream& Read(SwfInStream& is) override { return is; }
  bool IsShowFrame() const override { return false; }
  bool IsControlTag() const override { return false; }
};

class SwfControlTag : public SwfTagHeader {
public:
  SwfOutStream& Write(SwfOutStream& os) override { return os; }
  SwfInStream& Read(SwfInStream& is) override { return is; }
  bool IsShowFrame() const override { return false; }
  bool IsControlTag() const override { return true; }
};
