#pragma once
// Turns bytes back into action records: a list ended by a 0 byte (the body
// of a DoAction tag) or a block of a given byte size (the body of a function
// or a With). Both append each record they create to the caller's list in
// order and to its list of owned records. Reading stops at the end of input,
// and bodies nested deeper than kMaxNesting put the stream into its failed
// state instead of being read.

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/SwfAction.h"
#include "swf/SwfByteStreams.h"

class SwfActionReader {
public:
  static constexpr int kMaxNesting = 64;

  virtual ~SwfActionReader() = default;

  void ReadActionList(SwfInStream& is, std::vector<SwfAction*>& actions,
                      std::vector<std::unique_ptr<SwfAction>>& owned);
  // Writes "ActionBlock Size Discrepancy: -<excess>" on standard output when
  // the records read run past the end of the block.
  void ReadActionBlock(SwfInStream& is, std::vector<SwfAction*>& actions,
                       std::vector<std::unique_ptr<SwfAction>>& owned, uint16_t size);
};

// The record object for an action code: its class, or a raw SwfAction.
std::unique_ptr<SwfAction> CreateSwfAction(int code);
