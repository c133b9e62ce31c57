// The SWF export dialog: the two opposite frame boxes and the frame edits,
// the field ranges, the frame checks against the document, and the browse
// button filling in the file name alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "app/dialogs/CExportSwfDlg.h"
#include "app/dialogs/CommonDialogs.h"
#include "app/dialogs/DialogResource.h"
#include "platform/MessageBox.h"

namespace {

using namespace dlg;
using dialogtest::Checked;
using dialogtest::Click;
using dialogtest::Text;
using dialogtest::Type;
using Texts = std::vector<std::string>;

// The one message for any start and end pair that does not fit the document, whichever box is
// ticked.
const char* const kInvalidFrames = "Invalid start/end frame setting.";

// The dialog as the render command fills it for a document of 100 frames.
void Fill(CExportSwfDlg& d, int currentOnly, unsigned start, unsigned end) {
  d.m_docFrameCount = 100;
  d.m_width = 320;
  d.m_height = 240;
  d.m_fileName = "/tmp/movie.swf";
  d.m_currentFrameOnly = currentOnly;
  d.m_renderSegment = currentOnly ? 0 : 1;
  d.m_startFrame = start;
  d.m_endFrame = end;
}

// The start and end edits are enabled and disabled together; the EXPECT fails if they ever differ,
// so one result stands for both.
bool FrameEditsEnabled(const CExportSwfDlg& d) {
  const bool start = d.GetDlgItem(IDC_SWF_START_FRAME)->isEnabled();
  EXPECT_EQ(start, d.GetDlgItem(IDC_SWF_END_FRAME)->isEnabled());
  return start;
}

// A default dialog holds 20 by 20, both frames 0, all three boxes off and an empty file name.
TEST(ExportSwfDlg, ConstructionDefaults) {
  CExportSwfDlg dialog;
  EXPECT_EQ(dialog.m_width, 20);
  EXPECT_EQ(dialog.m_height, 20);
  EXPECT_EQ(dialog.m_startFrame, 0u);
  EXPECT_EQ(dialog.m_endFrame, 0u);
  EXPECT_EQ(dialog.m_currentFrameOnly + dialog.m_renderSegment + dialog.m_renderStrokes, 0);
  EXPECT_TRUE(dialog.m_fileName.empty());
}

// Ticking one frame box unticks the other and switches the frame edits. Unticking
// current-frame-only falls back to a range rather than leaving neither box ticked.
TEST(ExportSwfDlg, TheFrameBoxesAlwaysDisagree) {
  CExportSwfDlg dialog;
  Fill(dialog, 1, 7, 8);
  dialog.OnInitDialog();
  EXPECT_TRUE(Checked(dialog, IDC_SWF_CURRENT_FRAME));
  EXPECT_FALSE(FrameEditsEnabled(dialog));

  // A field half typed is neither refused nor reset by a click on a box.
  Type(dialog, IDC_SWF_WIDTH, "3");
  // No message is expected from any click below, though the width holds "3", below its minimum of
  // 20.
  platform::MessageBoxRecorder recorder;
  Click(dialog, IDC_SWF_SEGMENT);
  EXPECT_TRUE(Checked(dialog, IDC_SWF_SEGMENT));
  EXPECT_FALSE(Checked(dialog, IDC_SWF_CURRENT_FRAME));
  EXPECT_TRUE(FrameEditsEnabled(dialog));
  EXPECT_EQ(dialog.m_currentFrameOnly, 0);
  EXPECT_EQ(dialog.m_renderSegment, 1);

  Click(dialog, IDC_SWF_CURRENT_FRAME);
  EXPECT_TRUE(Checked(dialog, IDC_SWF_CURRENT_FRAME));
  EXPECT_FALSE(Checked(dialog, IDC_SWF_SEGMENT));
  EXPECT_FALSE(FrameEditsEnabled(dialog));

  Click(dialog, IDC_SWF_CURRENT_FRAME);  // unticked: a range again
  EXPECT_TRUE(Checked(dialog, IDC_SWF_SEGMENT));
  EXPECT_TRUE(FrameEditsEnabled(dialog));

  Click(dialog, IDC_SWF_STROKES);
  EXPECT_EQ(dialog.m_renderStrokes, 1);
  EXPECT_TRUE(recorder.Texts().empty());
  // The half-typed width survives the clicks, so box handlers neither validate nor refill the
  // edits.
  EXPECT_EQ(Text(dialog, IDC_SWF_WIDTH), "3");
}

// The test expects the document's 100 frames to be numbered 0 to 99. With current frame only,
// start must be at most 99 and end above 0, the end being otherwise free, as 99 and 1 shows. For a
// range, start must be below end and end at most 99, so 0 to 100 and 5 to 5 are refused.
TEST(ExportSwfDlg, FramesAreCheckedAgainstTheDocument) {
  const struct {
    int currentOnly;
    const char* start;
    const char* end;
    bool accepted;
  } cases[] = {
      // Current frame only: a start within the document and an end above 0.
      {1, "99", "1", true},
      {1, "5", "3", true},
      {1, "100", "101", false},
      {1, "0", "0", false},
      // A range: start below end, end within the document.
      {0, "5", "5", false},
      {0, "5", "6", true},
      {0, "0", "99", true},
      {0, "0", "100", false},
      {0, "6", "5", false},
  };
  for (const auto& c : cases) {
    CExportSwfDlg dialog;
    // Fill's prefilled frames are overwritten by the typed text, so only the typed values decide.
    Fill(dialog, c.currentOnly, 0, 1);
    dialog.OnInitDialog();
    Type(dialog, IDC_SWF_START_FRAME, QString::fromLatin1(c.start));
    Type(dialog, IDC_SWF_END_FRAME, QString::fromLatin1(c.end));
    platform::MessageBoxRecorder recorder;
    dialog.OnOK();
    EXPECT_EQ(dialog.GetModalResult(), c.accepted ? platform::IDOK : 0) << c.start << " " << c.end;
    EXPECT_EQ(recorder.Texts(), c.accepted ? Texts{} : Texts{kInvalidFrames}) << c.start << " " << c.end;
    if (c.accepted) {
      // On acceptance the typed start reaches m_startFrame as an unsigned number.
      EXPECT_EQ(dialog.m_startFrame, unsigned(std::stoul(c.start)));
    }
  }
}

// Each case types one field into a dialog otherwise filled with valid values, so a refused case's
// message comes from that field alone. A refused field must also get the focus.
TEST(ExportSwfDlg, FieldRangesAreCheckedAlone) {
  const struct {
    int id;
    QString text;
    const char* message;  // null: accepted
  } cases[] = {
      {IDC_SWF_WIDTH, "19", "Please enter an integer between 20 and 2000."},
      {IDC_SWF_WIDTH, "2001", "Please enter an integer between 20 and 2000."},
      {IDC_SWF_WIDTH, "2000", nullptr},
      {IDC_SWF_HEIGHT, "20", nullptr},
      {IDC_SWF_HEIGHT, "x", "Please enter an integer."},
      {IDC_SWF_FILE_NAME, QString(256, QLatin1Char('f')), "Please enter no more than 255 characters."},
      {IDC_SWF_FILE_NAME, QString(255, QLatin1Char('f')), nullptr},
      // A prefilled end frame beyond 10000 must be lowered first; the range
      // message comes alone.
      {IDC_SWF_END_FRAME, "10001", "Please enter an integer between 0 and 10000."},
      {IDC_SWF_START_FRAME, "10001", "Please enter an integer between 0 and 10000."},
  };
  for (const auto& c : cases) {
    CExportSwfDlg dialog;
    Fill(dialog, 0, 0, 50);
    // Shown before the focus check at the end of the loop.
    dialog.show();
    dialog.OnInitDialog();
    Type(dialog, c.id, c.text);
    platform::MessageBoxRecorder recorder;
    dialog.OnOK();
    // A null message marks a case at its accepted end of the range.
    if (c.message == nullptr) {
      EXPECT_TRUE(recorder.Texts().empty()) << c.id;
      EXPECT_EQ(dialog.GetModalResult(), platform::IDOK) << c.id;
    } else {
      EXPECT_EQ(recorder.Texts(), Texts{c.message}) << c.id;
      EXPECT_EQ(dialog.GetModalResult(), 0) << c.id;
      EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(c.id)) << c.id;
    }
  }
}

// The chooser gets the SWF filter and the dialog's current file. A cancel changes nothing, and an
// accepted path updates m_fileName and the edit while the typed width stays.
TEST(ExportSwfDlg, BrowseFillsInTheFileNameOnly) {
  CExportSwfDlg dialog;
  Fill(dialog, 0, 0, 50);
  dialog.OnInitDialog();
  Type(dialog, IDC_SWF_WIDTH, "640");
  std::string filterSeen, offered;
  bool accept = false;
  // A null colour callback and a file callback that records the filter and the offered path. It
  // writes a new path only when accept is set.
  CommonDialogStub stub(nullptr, [&](const std::string& filter, std::string& path) {
    filterSeen = filter;
    offered = path;
    if (accept) path = "/home/user/out.swf";
    return accept;
  });
  // The first click cancels, since accept is still false.
  Click(dialog, IDC_SWF_BROWSE);
  EXPECT_EQ(filterSeen, "SWF Files (*.SWF)|*.swf|");
  EXPECT_EQ(offered, "/tmp/movie.swf") << "the chooser starts at the dialog's file";
  EXPECT_EQ(Text(dialog, IDC_SWF_FILE_NAME), "/tmp/movie.swf") << "cancelled: nothing changes";
  accept = true;
  Click(dialog, IDC_SWF_BROWSE);
  EXPECT_EQ(dialog.m_fileName, "/home/user/out.swf");
  EXPECT_EQ(Text(dialog, IDC_SWF_FILE_NAME), "/home/user/out.swf");
  EXPECT_EQ(Text(dialog, IDC_SWF_WIDTH), "640") << "the width typed before stays";
  // The typed width reaches m_width on OK, so the browse did not reload the edits from members.
  dialog.OnOK();
  EXPECT_EQ(dialog.m_width, 640);
  EXPECT_EQ(dialog.m_fileName, "/home/user/out.swf");
}

}  // namespace
