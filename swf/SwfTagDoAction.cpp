/*
 * Writes a DoAction tag by serializing each non-null action into a memory buffer, then emitting
 * the record header, that buffer and a closing 0 byte. Reading passes the body to SwfActionReader,
 * which fills both action lists.
 */
#include "swf/SwfTagDoAction.h"

#include "swf/SwfActionReader.h"
#include "swf/SwfOwnedLists.h"

namespace {
constexpr uint16_t kTagDoAction = 12;
}

SwfOutStream& SwfTagDoAction::Write(SwfOutStream& os) { return WriteDoAction(os, *this); }
SwfInStream& SwfTagDoAction::Read(SwfInStream& is) { return ReadDoAction(is, *this); }

SwfTagDoAction::~SwfTagDoAction() { DeleteOwnedRecords(m_ownedActions); }

SwfOutStream& WriteDoAction(SwfOutStream& os, SwfTagDoAction& tag) {
  SwfMemoryStream body;
  for (SwfAction* a : tag.m_actions)
    if (a) a->Write(body);
  const std::string bytes = body.str();
  // The length counts one more than the buffer, for the 0 byte written after it.
  WriteTagHeader(os, SwfTagHeader(kTagDoAction, static_cast<uint32_t>(bytes.size() + 1)));
  SwfPutString(os, bytes);
  return SwfPutByte(os, 0);  // the end of the action list
}

SwfInStream& ReadDoAction(SwfInStream& is, SwfTagDoAction& tag) {
  SwfActionReader().ReadActionList(is, tag.m_actions, tag.m_ownedActions);
  return is;
}
