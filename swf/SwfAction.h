#pragma once
// The SWF 5 action records: one class per action code. Every record starts
// with its code byte; codes of 0x80 and above are followed by a 16-bit
// payload length. A code without a class of its own is kept as a raw
// SwfAction. Read is given a stream positioned at the record's code byte.
// Reading is safe for untrusted input: nothing is read or allocated beyond
// what the input holds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swf/SwfByteStreams.h"

class SwfAction {
public:
  SwfAction() = default;
  explicit SwfAction(uint16_t code) : m_code(code) {}
  SwfAction(const SwfAction&) = delete;
  SwfAction& operator=(const SwfAction&) = delete;
  virtual ~SwfAction();

  // The raw record: header with m_length, then the payload bytes.
  virtual void Write(SwfOutStream& os);
  // The raw record: header, then the payload the length announces.
  virtual void Read(SwfInStream& is);

  // Code byte, and the 16-bit length for codes of 0x80 and above.
  void WriteHeader(SwfOutStream& os, uint16_t length) const;

  uint8_t* m_payload = nullptr;  // a raw record's payload, in m_ownedBlocks
  std::vector<std::unique_ptr<uint8_t[]>> m_ownedBlocks;
  uint16_t m_code = 0;
  uint16_t m_length = 0;  // payload length read from the record header

protected:
  // Reads the code byte and, for codes of 0x80 and above, the length.
  void ReadHeader(SwfInStream& is);
  // Reads up to n payload bytes into a new owned block; returns how many
  // the input held.
  uint16_t ReadBlock(SwfInStream& is, uint16_t n, uint8_t*& block);
};

// Actions without a payload: one byte, the code (Call, at 0x9E, writes a
// zero length as well). A payload read with Call is kept but not written.
#define SWF_PAYLOADLESS_ACTIONS(X)                                                                                   \
  X(NextFrame, 0x04) X(PreviousFrame, 0x05) X(Play, 0x06) X(Stop, 0x07) X(ToggleQuality, 0x08)                   \
  X(StopSounds, 0x09) X(Add, 0x0A) X(Subtract, 0x0B) X(Multiply, 0x0C) X(Divide, 0x0D) X(Equals, 0x0E)           \
  X(Less, 0x0F) X(And, 0x10) X(Or, 0x11) X(Not, 0x12) X(StringEquals, 0x13) X(StringLength, 0x14)                \
  X(StringExtract, 0x15) X(Pop, 0x17) X(ToInteger, 0x18) X(GetVariable, 0x1C) X(SetVariable, 0x1D)               \
  X(SetTarget2, 0x20) X(StringAdd, 0x21) X(GetProperty, 0x22) X(SetProperty, 0x23) X(CloneSprite, 0x24)          \
  X(RemoveSprite, 0x25) X(Trace, 0x26) X(StartDrag, 0x27) X(EndDrag, 0x28) X(StringLess, 0x29)                   \
  X(RandomNumber, 0x30) X(MBStringLength, 0x31) X(CharToAscii, 0x32) X(AsciiToChar, 0x33) X(GetTime, 0x34)       \
  X(MBStringExtract, 0x35) X(MBCharToAscii, 0x36) X(MBAsciiToChar, 0x37) X(Delete, 0x3A) X(Delete2, 0x3B)        \
  X(DefineLocal, 0x3C) X(CallFunction, 0x3D) X(Return, 0x3E) X(Modulo, 0x3F) X(NewObject, 0x40)                  \
  X(DefineLocal2, 0x41) X(InitArray, 0x42) X(TypeOf, 0x44) X(TargetPath, 0x45) X(Enumerate, 0x46) X(Add2, 0x47)  \
  X(Less2, 0x48) X(Equals2, 0x49) X(ToNumber, 0x4A) X(ToString, 0x4B) X(PushDuplicate, 0x4C) X(StackSwap, 0x4D)  \
  X(GetMember, 0x4E) X(SetMember, 0x4F) X(Increment, 0x50) X(Decrement, 0x51) X(CallMethod, 0x52)                \
  X(NewMethod, 0x53) X(BitAnd, 0x60) X(BitOr, 0x61) X(BitXor, 0x62) X(BitLShift, 0x63) X(BitRShift, 0x64)        \
  X(BitURShift, 0x65) X(Call, 0x9E)

#define SWF_DECLARE_PAYLOADLESS_ACTION(Name, Code)             \
  class SwfAction##Name : public SwfAction {                   \
  public:                                                      \
    SwfAction##Name() : SwfAction(Code) {}                     \
    void Write(SwfOutStream& os) override { WriteHeader(os, 0); } \
  };
SWF_PAYLOADLESS_ACTIONS(SWF_DECLARE_PAYLOADLESS_ACTION)
#undef SWF_DECLARE_PAYLOADLESS_ACTION

// Actions whose payload is one 16-bit value: a frame index or a branch offset.
#define SWF_VALUE16_ACTIONS(X) X(GotoFrame, 0x81) X(Jump, 0x99) X(If, 0x9D)
// Actions whose payload is one byte, stored and written unchanged.
#define SWF_VALUE8_ACTIONS(X) X(StoreRegister, 0x87) X(WaitForFrame2, 0x8D) X(GetURL2, 0x9A) X(GotoFrame2, 0x9F)

#define SWF_DECLARE_VALUE16_ACTION(Name, Code)                 \
  class SwfAction##Name : public SwfAction {                   \
  public:                                                      \
    explicit SwfAction##Name(uint16_t value = 0) : SwfAction(Code), m_value(value) {} \
    void Write(SwfOutStream& os) override;                     \
    void Read(SwfInStream& is) override;                       \
    uint16_t m_value;                                          \
  };
SWF_VALUE16_ACTIONS(SWF_DECLARE_VALUE16_ACTION)
#undef SWF_DECLARE_VALUE16_ACTION

#define SWF_DECLARE_VALUE8_ACTION(Name, Code)                  \
  class SwfAction##Name : public SwfAction {                   \
  public:                                                      \
    SwfAction##Name() : SwfAction(Code) {}                     \
    void Write(SwfOutStream& os) override;                     \
    void Read(SwfInStream& is) override;                       \
    uint8_t m_value = 0;                                       \
  };
SWF_VALUE8_ACTIONS(SWF_DECLARE_VALUE8_ACTION)
#undef SWF_DECLARE_VALUE8_ACTION

class SwfActionWaitForFrame : public SwfAction {
public:
  SwfActionWaitForFrame() : SwfAction(0x8A) {}
  void Write(SwfOutStream& os) override;
  void Read(SwfInStream& is) override;

  uint16_t m_frame = 0;
  uint8_t m_skipCount = 0;
};

class SwfActionSetTarget : public SwfAction {
public:
  SwfActionSetTarget() : SwfAction(0x8B) {}
  void Write(SwfOutStream& os) override;
  void Read(SwfInStream& is) override;

  std::string m_target;
};

class SwfActionGoToLabel : public SwfAction {
public:
  SwfActionGoToLabel() : SwfAction(0x8C) {}
  void Write(SwfOutStream& os) override;
  void Read(SwfInStream& is) override;

  std::string m_label;
};

class SwfActionGetURL : public SwfAction {
public:
  SwfActionGetURL() : SwfAction(0x83) {}
  void Write(SwfOutStream& os) override;
  void Read(SwfInStream& is) override;

  std::string m_url;
  std::string m_target;
};

// The type byte and data are kept as they are, without being interpreted.
class SwfActionPush : public SwfAction {
public:
  SwfActionPush() : SwfAction(0x96) {}
  void Write(SwfOutStream& os) override;
  void Read(SwfInStream& is) override;
  virtual uint16_t GetDataLength() const { return m_dataLength; }
  virtual const uint8_t* GetData() const { return m_data; }

  uint8_t m_type = 0;
  uint8_t* m_data = nullptr;  // m_dataLength bytes, in m_ownedBlocks
  uint16_t m_dataLength = 0;
};

class SwfActionConstantPool : public SwfAction {
public:
  SwfActionConstantPool() : SwfAction(0x88) {}
  void Write(SwfOutStream& os) override;
  void Read(SwfInStream& is) override;

  int32_t m_poolSize = 0;  // bytes of the strings with their 0 bytes, as stored
  std::vector<std::string> m_strings;
};

class SwfActionDefineFunction : public SwfAction {
public:
  SwfActionDefineFunction() : SwfAction(0x9B) {}
  ~SwfActionDefineFunction() override;
  void Write(SwfOutStream& os) override;
  void Read(SwfInStream& is) override;

  std::string m_functionName;
  uint16_t m_paramCount = 0;  // written as stored
  std::vector<std::string> m_params;
  std::vector<SwfAction*> m_body;  // in order; not owned unless in m_ownedBody
  std::vector<std::unique_ptr<SwfAction>> m_ownedBody;
};

class SwfActionWith : public SwfAction {
public:
  SwfActionWith() : SwfAction(0x94) {}
  ~SwfActionWith() override;
  void Write(SwfOutStream& os) override;
  void Read(SwfInStream& is) override;

  std::vector<SwfAction*> m_body;
  std::vector<std::unique_ptr<SwfAction>> m_ownedBody;
};
