/*
 * Checks that a MessageBoxRecorder captures the text, caption and type of each message box call
 * and answers from its queue, and that an inner recorder sees calls only while it lives, after
 * which the outer one records again.
 */
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(MessageBox, RecorderSeesTextCaptionTypeAndGivesQueuedAnswers) {
  MessageBoxRecorder recorder;
  recorder.QueueAnswer(IDNO);
  EXPECT_EQ(AfxMessageBox("Really?", MB_YESNO), IDNO);
  EXPECT_EQ(AfxMessageBox("Again?", MB_YESNO), IDYES);  // nothing queued: default
  // With the queue empty, an MB_OK box answers IDOK, where the MB_YESNO one answered IDYES.
  EXPECT_EQ(MessageBox("ChoosePixelFormat failed", "Lorindel", MB_OK), IDOK);
  ASSERT_EQ(recorder.Requests().size(), 3u);
  EXPECT_EQ(recorder.Requests()[0].text, "Really?");
  EXPECT_EQ(recorder.Requests()[0].type, unsigned(MB_YESNO));
  EXPECT_EQ(recorder.Requests()[2].caption, "Lorindel");
  EXPECT_EQ(recorder.Texts(), (std::vector<std::string>{"Really?", "Again?", "ChoosePixelFormat failed"}));
}

TEST(MessageBox, NestedRecorderRestoresTheOuterOne) {
  MessageBoxRecorder outer;
  {
    MessageBoxRecorder inner;
    AfxMessageBox("inner");
    EXPECT_EQ(inner.Texts().size(), 1u);
  }
  AfxMessageBox("outer");
  // The inner box went to the inner recorder alone.
  EXPECT_EQ(outer.Texts(), std::vector<std::string>{"outer"});
}
