#pragma once
// The DoAction tag: a list of action records ended by a 0 byte. Actions
// added for writing stay their caller's; actions read are the tag's own.

#include <memory>
#include <vector>

#include "swf/SwfAction.h"
#include "swf/SwfTagHeader.h"

class SwfTagDoAction : public SwfControlTag {
public:
  SwfOutStream& Write(SwfOutStream& os) override;
  SwfInStream& Read(SwfInStream& is) override;
  ~SwfTagDoAction() override;

  void AddAction(SwfAction* action) { m_actions.push_back(action); }

  std::vector<SwfAction*> m_actions;
  std::vector<std::unique_ptr<SwfAction>> m_ownedActions;
};

SwfOutStream& WriteDoAction(SwfOutStream& os, SwfTagDoAction& tag);
// Reads the body; the record header has been read before.
SwfInStream& ReadDoAction(SwfInStream& is, SwfTagDoAction& tag);
