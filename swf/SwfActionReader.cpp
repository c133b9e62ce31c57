#include "swf/SwfActionReader.h"

#include <iostream>

namespace {

// How deeply the bodies being read are nested, on this thread.
thread_local int t_nesting = 0;

class NestingGuard {
public:
  explicit NestingGuard(SwfInStream& is) : m_ok(++t_nesting <= SwfActionReader::kMaxNesting) {
    if (!m_ok) is.setstate(std::ios::failbit);
  }
  ~NestingGuard() { --t_nesting; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool Ok() const { return m_ok; }

private:
  bool m_ok;
};

// Creates the record for the code at the stream's position, lists it and
// lets it read itself.
void ReadOneAction(SwfInStream& is, int code, std::vector<SwfAction*>& actions,
                   std::vector<std::unique_ptr<SwfAction>>& owned) {
  owned.push_back(CreateSwfAction(code));
  SwfAction* action = owned.back().get();
  actions.push_back(action);
  action->Read(is);
}

}  // namespace

std::unique_ptr<SwfAction> CreateSwfAction(int code) {
  switch (code) {
#define SWF_CREATE_ACTION(Name, Code) \
  case Code:                          \
    return std::make_unique<SwfAction##Name>();
    SWF_PAYLOADLESS_ACTIONS(SWF_CREATE_ACTION)
    SWF_VALUE16_ACTIONS(SWF_CREATE_ACTION)
    SWF_VALUE8_ACTIONS(SWF_CREATE_ACTION)
    SWF_CREATE_ACTION(WaitForFrame, 0x8A)
    SWF_CREATE_ACTION(SetTarget, 0x8B)
    SWF_CREATE_ACTION(GoToLabel, 0x8C)
    SWF_CREATE_ACTION(GetURL, 0x83)
    SWF_CREATE_ACTION(Push, 0x96)
    SWF_CREATE_ACTION(ConstantPool, 0x88)
    SWF_CREATE_ACTION(DefineFunction, 0x9B)
    SWF_CREATE_ACTION(With, 0x94)
#undef SWF_CREATE_ACTION
    default:
      return std::make_unique<SwfAction>();
  }
}

void SwfActionReader::ReadActionList(SwfInStream& is, std::vector<SwfAction*>& actions,
                                     std::vector<std::unique_ptr<SwfAction>>& owned) {
  NestingGuard guard(is);
  if (!guard.Ok()) return;
  for (;;) {
    const int code = SwfGetByte(is);
    if (code <= 0) return;  // the 0 byte that ends the list, or the end of input
    is.unget();
    ReadOneAction(is, code, actions, owned);
  }
}

void SwfActionReader::ReadActionBlock(SwfInStream& is, std::vector<SwfAction*>& actions,
                                      std::vector<std::unique_ptr<SwfAction>>& owned, uint16_t size) {
  NestingGuard guard(is);
  if (!guard.Ok()) return;
  const std::streamoff startPos = is.tellg();
  if (startPos < 0) return;  // the input has ended or cannot tell its position
  const uint32_t start = static_cast<uint32_t>(startPos);
  const uint32_t end = start + size;
  for (;;) {
    const std::streamoff pos = is.tellg();
    if (pos < 0 || static_cast<uint32_t>(pos) >= end) break;
    const int code = SwfGetByte(is);
    if (code < 0) break;
    is.unget();
    ReadOneAction(is, code, actions, owned);
  }
  // When the input has ended inside the block its position is unknown: the
  // block was cut short, not overrun, and nothing is reported.
  const std::streamoff pos = is.tellg();
  if (pos >= 0 && static_cast<uint32_t>(pos) > end)
    std::cout << "ActionBlock Size Discrepancy: -" << (static_cast<uint32_t>(pos) - end) << "\n";
}
