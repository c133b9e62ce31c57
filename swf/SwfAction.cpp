/*
 * Reads and writes action records. Each record starts with a one-byte code, and codes from
 * kLongRecord on are followed by a 16-bit length of the body. The base SwfAction keeps a body it
 * does not interpret as raw bytes in blocks it owns. The macro-made actions carry one 16-bit or
 * 8-bit value, and the others write strings ended by a 0 byte. DefineFunction and With nest a body
 * of actions: on writing, the body is rendered into memory first so its size can come before it;
 * on reading, SwfActionReader reads actions up to that size.
 */
#include "swf/SwfAction.h"

#include <algorithm>
#include <cstring>

#include "swf/SwfActionReader.h"
#include "swf/SwfOwnedLists.h"

namespace {

constexpr uint16_t kLongRecord = 0x80;  // codes from here on carry a length

// A string: its bytes up to the next 0 byte, which is consumed; the end of
// input ends it as well.
std::string ReadString(SwfInStream& is) {
  std::string s;
  // `c > 0` stops both at the 0 byte and at the negative value SwfGetByte gives once the input has
  // ended.
  for (int c = SwfGetByte(is); c > 0; c = SwfGetByte(is)) s.push_back(static_cast<char>(c));
  return s;
}

void PutString0(SwfOutStream& os, const std::string& s) {
  SwfPutString(os, s);
  SwfPutByte(os, 0);
}

uint8_t GetU8(SwfInStream& is) {
  const int c = SwfGetByte(is);
  // Past the end of input the byte reads as 0.
  return c < 0 ? 0 : static_cast<uint8_t>(c);
}

// Writes a body of actions into memory, for its size to precede it.
std::string BodyBytes(const std::vector<SwfAction*>& body) {
  SwfMemoryStream ms;
  // Null entries of the body are skipped.
  for (SwfAction* a : body)
    if (a) a->Write(ms);
  return ms.str();
}

}  // namespace

SwfAction::~SwfAction() { FreeOwnedBlocks(m_ownedBlocks); }

void SwfAction::WriteHeader(SwfOutStream& os, uint16_t length) const {
  SwfPutByte(os, m_code & 0xFF);
  // Short codes have no length field, and `length` is ignored for them.
  if (m_code >= kLongRecord) SwfPutU16(os, length);
}

void SwfAction::ReadHeader(SwfInStream& is) {
  m_code = GetU8(is);
  // A short record leaves m_length as it was.
  if (m_code >= kLongRecord) m_length = SwfGetU16(is);
}

uint16_t SwfAction::ReadBlock(SwfInStream& is, uint16_t n, uint8_t*& block) {
  // Read in pieces so that a length the input cannot back allocates nothing.
  std::vector<uint8_t> bytes;
  // A claimed length of 65535 with only 10 bytes left reads and allocates just those 10.
  uint8_t piece[4096];
  while (bytes.size() < n && !SwfInputEnded(is)) {
    const size_t want = std::min<size_t>(sizeof piece, n - bytes.size());
    is.read(reinterpret_cast<char*>(piece), static_cast<std::streamsize>(want));
    bytes.insert(bytes.end(), piece, piece + is.gcount());
  }
  block = nullptr;
  // When nothing was read, `block` is null and the length is 0.
  if (bytes.empty()) return 0;
  m_ownedBlocks.push_back(std::make_unique<uint8_t[]>(bytes.size()));
  block = m_ownedBlocks.back().get();
  std::memcpy(block, bytes.data(), bytes.size());
  // The count is at most `n`, so it fits in 16 bits.
  return static_cast<uint16_t>(bytes.size());
}

void SwfAction::Write(SwfOutStream& os) {
  WriteHeader(os, m_length);
  // After a record cut short, m_length is the number of bytes kept, so the header written matches
  // the bytes that follow it.
  if (m_length > 0 && m_payload) SwfPutBytes(os, m_payload, m_length);
}

void SwfAction::Read(SwfInStream& is) {
  ReadHeader(is);
  // A record cut short keeps the bytes the input held.
  if (m_length != 0) m_length = ReadBlock(is, m_length, m_payload);
}

#define SWF_DEFINE_VALUE16_ACTION(Name, Code)           \
  void SwfAction##Name::Write(SwfOutStream& os) {       \
    WriteHeader(os, 2);                                 \
    SwfPutU16(os, m_value);                             \
  }                                                     \
  void SwfAction##Name::Read(SwfInStream& is) {         \
    ReadHeader(is);                                     \
    m_value = SwfGetU16(is);                            \
  }
// The list macro applies this to each name and code pair it holds.
SWF_VALUE16_ACTIONS(SWF_DEFINE_VALUE16_ACTION)
#undef SWF_DEFINE_VALUE16_ACTION

#define SWF_DEFINE_VALUE8_ACTION(Name, Code)            \
  void SwfAction##Name::Write(SwfOutStream& os) {       \
    WriteHeader(os, 1);                                 \
    SwfPutByte(os, m_value);                            \
  }                                                     \
  void SwfAction##Name::Read(SwfInStream& is) {         \
    ReadHeader(is);                                     \
    m_value = GetU8(is);                                \
  }
SWF_VALUE8_ACTIONS(SWF_DEFINE_VALUE8_ACTION)
#undef SWF_DEFINE_VALUE8_ACTION

void SwfActionWaitForFrame::Write(SwfOutStream& os) {
  // The length is 3: a two-byte frame and a one-byte skip count.
  WriteHeader(os, 3);
  SwfPutU16(os, m_frame);
  SwfPutByte(os, m_skipCount);
}

void SwfActionWaitForFrame::Read(SwfInStream& is) {
  ReadHeader(is);
  m_frame = SwfGetU16(is);
  m_skipCount = GetU8(is);
}

void SwfActionSetTarget::Write(SwfOutStream& os) {
  // The length counts the closing 0 byte: the target "a" gives 2.
  WriteHeader(os, static_cast<uint16_t>(m_target.size() + 1));
  PutString0(os, m_target);
}

void SwfActionSetTarget::Read(SwfInStream& is) {
  ReadHeader(is);
  m_target = ReadString(is);
}

void SwfActionGoToLabel::Write(SwfOutStream& os) {
  WriteHeader(os, static_cast<uint16_t>(m_label.size() + 1));
  PutString0(os, m_label);
}

void SwfActionGoToLabel::Read(SwfInStream& is) {
  ReadHeader(is);
  m_label = ReadString(is);
}

void SwfActionGetURL::Write(SwfOutStream& os) {
  // Each string adds its closing 0: the url "u" and an empty target give 3.
  WriteHeader(os, static_cast<uint16_t>(m_url.size() + m_target.size() + 2));
  PutString0(os, m_url);
  PutString0(os, m_target);
}

void SwfActionGetURL::Read(SwfInStream& is) {
  ReadHeader(is);
  m_url = ReadString(is);
  m_target = ReadString(is);
}

void SwfActionPush::Write(SwfOutStream& os) {
  // The length adds one for the type byte ahead of the data.
  WriteHeader(os, static_cast<uint16_t>(m_dataLength + 1));
  SwfPutByte(os, m_type);
  if (m_data) SwfPutBytes(os, m_data, m_dataLength);
}

void SwfActionPush::Read(SwfInStream& is) {
  ReadHeader(is);
  if (m_length == 0) return;  // no type byte and no data
  m_type = GetU8(is);
  // The data is the record's length minus the type byte; a record cut short keeps what arrived.
  m_dataLength = ReadBlock(is, static_cast<uint16_t>(m_length - 1), m_data);
}

void SwfActionConstantPool::Write(SwfOutStream& os) {
  // m_poolSize comes from the length read and is written back unchanged, so the header is not
  // recomputed from m_strings.
  WriteHeader(os, static_cast<uint16_t>(m_poolSize + 2));
  SwfPutU16(os, static_cast<unsigned>(m_strings.size()));
  for (const std::string& s : m_strings) PutString0(os, s);
}

void SwfActionConstantPool::Read(SwfInStream& is) {
  ReadHeader(is);
  m_poolSize = int32_t(m_length) - 2;
  const uint16_t count = SwfGetU16(is);
  // Reading stops at the end of input, so a large count read from bad data does not keep looping.
  for (unsigned k = 0; k < count && !SwfInputEnded(is); ++k) m_strings.push_back(ReadString(is));
}

SwfActionDefineFunction::~SwfActionDefineFunction() { DeleteOwnedRecords(m_ownedBody); }

void SwfActionDefineFunction::Write(SwfOutStream& os) {
  const std::string body = BodyBytes(m_body);
  // The 5 covers the name's closing 0, the parameter count and the body size. The body itself is
  // not counted: the name "f" with parameters "a" and "bc" gives 6 + 2 + 3 = 11.
  size_t length = m_functionName.size() + 5;
  for (const std::string& p : m_params) length += p.size() + 1;
  WriteHeader(os, static_cast<uint16_t>(length));
  PutString0(os, m_functionName);
  SwfPutU16(os, m_paramCount);
  for (const std::string& p : m_params) PutString0(os, p);
  SwfPutU16(os, static_cast<unsigned>(body.size()));
  SwfPutString(os, body);
}

void SwfActionDefineFunction::Read(SwfInStream& is) {
  ReadHeader(is);
  m_functionName = ReadString(is);
  m_paramCount = SwfGetU16(is);
  for (unsigned k = 0; k < m_paramCount && !SwfInputEnded(is); ++k) m_params.push_back(ReadString(is));
  const uint16_t size = SwfGetU16(is);
  // Records are read into m_body, and m_ownedBody, which the destructor deletes, holds them.
  SwfActionReader().ReadActionBlock(is, m_body, m_ownedBody, size);
}

SwfActionWith::~SwfActionWith() { DeleteOwnedRecords(m_ownedBody); }

void SwfActionWith::Write(SwfOutStream& os) {
  const std::string body = BodyBytes(m_body);
  // The length 2 covers only the size field; the body follows outside the record.
  WriteHeader(os, 2);
  SwfPutU16(os, static_cast<unsigned>(body.size()));
  SwfPutString(os, body);
}

void SwfActionWith::Read(SwfInStream& is) {
  ReadHeader(is);
  const uint16_t size = SwfGetU16(is);
  SwfActionReader().ReadActionBlock(is, m_body, m_ownedBody, size);
}
