// The application on a real display: start-up with and without a document on
// the command line, the recent-file list across runs, the file commands with
// their questions, drop-to-open, the desktop registration and the about box.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMimeData>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

#include "AppTestEnvironment.h"
#include "ModalAnswerer.h"
#include "ViewTestScene.h"
#include "app/CAboutDlg.h"
#include "app/CLinkStatic.h"
#include "app/CMainFrame.h"
#include "app/CModelLibraryDlg.h"
#include "app/CRenderProgressDlg.h"
#include "app/CVelmoraApp.h"
#include "app/CVelmoraView.h"
#include "app/DesktopRegistration.h"
#include "app/Messages.h"
#include "app/ShellOpen.h"
#include "app/ViewPrinting.h"
#include "app/dialogs/CExportSwfDlg.h"
#include "model/CVelmoraDoc.h"
#include "model/MemoryBudget.h"
#include "platform/FileIo.h"
#include "platform/MessageBox.h"
#include "render/CLineArtRenderer.h"
#include "res/Resource.h"

namespace {

// Writes a document whose frame count tells it apart from a new one.
QString WriteDocument(const QString& path, int frameCount) {
  // Starts from what File > New gives and changes only the frame count and the red background
  // value, so a test can tell a loaded file from a new document by either one; returns an empty
  // string when the save fails, otherwise the absolute path that the tests compare with the
  // document's path name and the recent-file list.
  CVelmoraDoc doc;
  doc.OnNewDocument();
  doc.m_frameCount = frameCount;
  // A value a new document does not have, checked after a command-line open to show the file's
  // contents were read.
  doc.m_bgRed = 10;
  if (!doc.OnSaveDocument(path.toStdString())) return {};
  return QFileInfo(path).absoluteFilePath();
}

// Writes a document of a cube's corners (no faces) at `frameCount` frames.
bool WriteCubeDocument(const QString& path, int frameCount) {
  // One scene holding one object with eight default vertices and no faces, saved at the given
  // frame count; the saved file is the source that the damaged and oversized cases copy whole or
  // cut.
  CVelmoraDoc doc;
  doc.OnNewDocument();
  doc.m_frameCount = frameCount;
  auto scene = std::make_unique<VMRScene>();
  auto object = std::make_unique<VMRObject>();
  for (int i = 0; i < 8; ++i) object->m_vertices.push_back(std::make_unique<VMRVertex>());
  object->ResetKeys(0, 0, 0, frameCount);
  scene->m_objects.push_back(std::move(object));
  doc.m_scenes.push_back(std::move(scene));
  return doc.OnSaveDocument(path.toStdString());
}

// Writes the first `length` bytes of the file `from` to `to`.
bool CopyFirstBytes(const QString& from, const QString& to, qint64 length) {
  // Either file failing to open gives false and no copy.
  QFile in(from);
  QFile out(to);
  if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
  // Success means every byte asked for was written, capped at the source size: cutting a
  // 5,000-byte file to 1,000 bytes must write 1,000, and asking for more than the file holds
  // copies it whole.
  return out.write(in.read(length)) == qMin(length, in.size());
}

// A missing or unreadable file reads as an empty string, so a polling check on its contents simply
// keeps failing until the file appears.
QString ReadText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The texts of the File menu's recent-file entries that are shown.
QStringList RecentEntries(CMainFrame* frame) {
  // Only the two recent-file slots are looked at, matching the list's limit of two entries; a
  // hidden slot is left out, so an empty list yields just the grayed placeholder shown in the
  // first slot.
  QStringList texts;
  for (int id : {ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE2}) {
    QAction* action = frame->GetCommandAction(id);
    if (action->isVisible()) texts << action->text();
  }
  return texts;
}

// How the main window is asked to close.
enum CloseBy { kFileExit, kWindowManager };

// Takes an int because the data tables store the close way as an int; File > Exit goes through the
// command handler, while closing the native window delivers the close event the way a title-bar
// close does.
void CloseMainWindow(CMainFrame* frame, int closeBy) {
  if (closeBy == kFileExit)
    frame->ExecuteCommand(ID_APP_EXIT);
  else
    frame->windowHandle()->close();  // as the window manager's close arrives
}

// The jobs a close can meet.
enum JobKind { kPreviewJob, kImageJob, kMovieRangeJob };

// The exact question texts the close path must ask, in the order closeDuringAJob expects them.
constexpr const char* kWriteFramesQuestion = "Write current rendered data to SWF files?";
constexpr const char* kSaveQuestion = "Save changes to Untitled?";

}  // namespace

// Each case builds its own CVelmoraApp on the shared environment, and every file chooser the
// program opens is answered from m_fileAnswers instead of a real dialog.
class CVelmoraAppTest : public QObject {
  Q_OBJECT

public:
  // Only a reference is kept, so the environment must outlive the test object.
  explicit CVelmoraAppTest(AppTestEnvironment& environment) : m_environment(environment) {}

private slots:
  void init() {
    // Every case starts from empty settings and an empty data folder.
    QDir(m_environment.ConfigHome()).removeRecursively();
    QDir(m_environment.DataHome()).removeRecursively();
    QDir(m_environment.Files()).removeRecursively();
    // The files folder is recreated right away because every case writes its documents into it.
    QDir().mkpath(m_environment.Files());
    m_fileAnswers.clear();
    // Each chooser takes the next queued path; with none queued it gets an empty string, which the
    // program treats as a cancelled chooser, as cancelledDialogsChangeNothing relies on. The first
    // argument is ignored.
    CVelmoraApp::SetFileDialogHandler([this](bool, const QString&) {
      return m_fileAnswers.empty() ? QString() : m_fileAnswers.takeFirst();
    });
  }

  // The handler captures this, so it is dropped after each case and any later chooser is the
  // program's own.
  void cleanup() { CVelmoraApp::SetFileDialogHandler({}); }

  // A start with no arguments yields an untitled document of 500 frames in an exposed window that
  // accepts drops.
  void startsWithNewDocument() {
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    QVERIFY(frame != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(frame, HangGuardMs(5000)));
    QCOMPARE(frame->windowTitle(), QString("Untitled - Lorindel"));
    QVERIFY(app.GetDocument()->GetPathName().empty());
    QCOMPARE(app.GetDocument()->m_frameCount, 500);
    QVERIFY(frame->acceptDrops());
    QCOMPARE(QCoreApplication::organizationName(), QString("Local AppWizard-Generated Applications"));
    QCOMPARE(QCoreApplication::applicationName(), QString("Lorindel"));
    // The empty recent-file list shows its grayed place.
    QCOMPARE(RecentEntries(frame), QStringList{"Recent files"});
    QVERIFY(!frame->GetCommandAction(ID_FILE_MRU_FILE1)->isEnabled());
    // The counter shows the current frame, a colon, then the frame count padded to a fixed width;
    // 77 frames shows as "    0:   77" in the next case.
    QCOMPARE(frame->m_frameCounter->text(), QString("    0:  500"));
  }

  // A path given on the command line is loaded in place of the new document and enters the
  // recent-file list first.
  void startsWithDocumentOnCommandLine() {
    const QString path = WriteDocument(QDir(m_environment.Files()).filePath("room.lrdl"), 77);
    QVERIFY(!path.isEmpty());
    CVelmoraApp app;
    QVERIFY(app.InitInstance({path}));
    QCOMPARE(app.GetDocument()->m_frameCount, 77);
    QCOMPARE(app.GetDocument()->m_bgRed, uint8_t(10));
    QCOMPARE(QString::fromStdString(app.GetDocument()->GetPathName()), path);
    QCOMPARE(app.GetMainFrame()->windowTitle(), QString("room.lrdl - Lorindel"));
    QCOMPARE(app.GetRecentFileList().Paths(), QStringList{path});
    QCOMPARE(app.GetMainFrame()->m_frameCounter->text(), QString("    0:   77"));
  }

  // Starts the built executable as a separate process with a document argument, the way the
  // desktop does, then watches its settings file from outside.
  void programStartsWithDocumentOnCommandLine() {
    // The real program, started as the desktop starts it for a document.
    const QString path = WriteDocument(QDir(m_environment.Files()).filePath("started.lrdl"), 55);
    QProcess program;
    // The child's output goes straight to the test's own output.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(LORINDEL_EXECUTABLE, {path});
    QVERIFY(program.waitForStarted());
    const QString settingsFile = QDir(m_environment.ConfigHome())
                                     .filePath("Local AppWizard-Generated Applications/Lorindel.conf");
    // Opening the document puts it first in the recent-file list.
    QTRY_VERIFY_WITH_TIMEOUT(ReadText(settingsFile).contains("File1=" + path), 30000);
    QVERIFY(QFileInfo::exists(QDir(m_environment.DataHome()).filePath("applications/lorindel.desktop")));
    // Opening the document must not end the program; it is stopped by the test only after the
    // checks.
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(30000));
  }

  // A path that does not exist makes start-up fail, with exactly one message that names the file.
  void startFailsWithUnreadableDocument() {
    // Collects the texts of the messages shown while it exists, instead of showing them.
    platform::MessageBoxRecorder recorder;
    CVelmoraApp app;
    QVERIFY(!app.InitInstance({QDir(m_environment.Files()).filePath("missing.lrdl")}));
    QCOMPARE(recorder.Texts().size(), size_t(1));
    QVERIFY(QString::fromStdString(recorder.Texts()[0]).contains("missing.lrdl"));
  }

  // Three program runs share one settings file: the first opens a, then b; the second reads the
  // list back, adds c and reopens b from slot 2; the third sees what the second left.
  void recentFilesAcrossRuns() {
    const QDir files(m_environment.Files());
    const QString a = WriteDocument(files.filePath("a.lrdl"), 21);
    const QString b = WriteDocument(files.filePath("b.lrdl"), 22);
    const QString c = WriteDocument(files.filePath("c.lrdl"), 23);
    {
      CVelmoraApp first;
      QVERIFY(first.InitInstance({a}));
      QVERIFY(first.OpenDocumentFile(b));
      // Newest first: b was opened last, so it takes slot 1 and pushes a to slot 2.
      QCOMPARE(RecentEntries(first.GetMainFrame()),
               (QStringList{"&1 " + b, "&2 " + a}));
      // Closing the first run's window comes before the settings file is checked, so the list is
      // on disk when the second run starts.
      first.GetMainFrame()->close();
    }
    // The list lives in the settings file under the company key.
    const QString settingsFile =
        QDir(m_environment.ConfigHome()).filePath("Local AppWizard-Generated Applications/Lorindel.conf");
    QVERIFY2(QFileInfo::exists(settingsFile), qPrintable(settingsFile));
    {
      CVelmoraApp second;
      QVERIFY(second.InitInstance({}));
      // The second run starts with no argument, so the list it shows can only come from the
      // settings file.
      QCOMPARE(second.GetRecentFileList().Paths(), (QStringList{b, a}));
      QCOMPARE(RecentEntries(second.GetMainFrame()), (QStringList{"&1 " + b, "&2 " + a}));
      // Two entries at most: the oldest goes.
      QVERIFY(second.OpenDocumentFile(c));
      // With a limit of two, opening c drops a, the oldest; the list becomes c, b.
      QCOMPARE(second.GetRecentFileList().Paths(), (QStringList{c, b}));
      // An entry chosen again moves to the top.
      QVERIFY(second.GetMainFrame()->ExecuteCommand(ID_FILE_MRU_FILE2));
      QCOMPARE(second.GetDocument()->m_frameCount, 22);
      QCOMPARE(second.GetRecentFileList().Paths(), (QStringList{b, c}));
    }
    {
      CVelmoraApp third;
      QVERIFY(third.InitInstance({}));
      QCOMPARE(third.GetRecentFileList().Paths(), (QStringList{b, c}));
    }
  }

  // After opening a, gone and a again the list is a, gone; gone is deleted before its slot is
  // chosen, so the open fails with one message, the entry is dropped and a stays open.
  void recentEntryOfMissingFileIsRemoved() {
    const QDir files(m_environment.Files());
    const QString a = WriteDocument(files.filePath("a.lrdl"), 21);
    const QString gone = WriteDocument(files.filePath("gone.lrdl"), 22);
    CVelmoraApp app;
    QVERIFY(app.InitInstance({a}));
    QVERIFY(app.OpenDocumentFile(gone));
    QVERIFY(app.OpenDocumentFile(a));
    QVERIFY(QFile::remove(gone));
    platform::MessageBoxRecorder recorder;
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_FILE_MRU_FILE2));
    QCOMPARE(recorder.Texts().size(), size_t(1));
    QCOMPARE(app.GetRecentFileList().Paths(), QStringList{a});
    QCOMPARE(app.GetDocument()->m_frameCount, 21);
  }

  // b is open and modified while slot 2 holds a; cancelling the save question must leave both the
  // list order and the open document untouched.
  void recentEntryKeptWhenUserCancels() {
    const QDir files(m_environment.Files());
    const QString a = WriteDocument(files.filePath("a.lrdl"), 21);
    const QString b = WriteDocument(files.filePath("b.lrdl"), 22);
    CVelmoraApp app;
    QVERIFY(app.InitInstance({a}));
    QVERIFY(app.OpenDocumentFile(b));
    app.GetDocument()->SetModifiedFlag(true);
    platform::MessageBoxRecorder recorder;
    recorder.QueueAnswer(platform::IDCANCEL);
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_FILE_MRU_FILE2));
    QCOMPARE(app.GetRecentFileList().Paths(), (QStringList{b, a}));
    QCOMPARE(app.GetDocument()->m_frameCount, 22);
  }

  // Each answer to the save question and what it must lead to: whether the document is replaced
  // and whether the change reaches the file.
  void newAsksBeforeModifiedDocumentIsLost_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("saved");
    QTest::newRow("cancel keeps the document") << int(platform::IDCANCEL) << false << false;
    QTest::newRow("no discards it") << int(platform::IDNO) << true << false;
    QTest::newRow("yes saves it first") << int(platform::IDYES) << true << true;
  }

  void newAsksBeforeModifiedDocumentIsLost() {
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    QFETCH(bool, saved);
    const QString path = WriteDocument(QDir(m_environment.Files()).filePath("scene.lrdl"), 40);
    CVelmoraApp app;
    QVERIFY(app.InitInstance({path}));
    CVelmoraDoc* doc = app.GetDocument();
    // On disk the file holds 40 frames; only a save writes 41, so rereading the file tells whether
    // Yes saved.
    doc->m_frameCount = 41;
    doc->SetModifiedFlag(true);
    platform::MessageBoxRecorder recorder;
    recorder.QueueAnswer(answer);
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_FILE_NEW));
    QCOMPARE(recorder.Texts(), std::vector<std::string>{"Save changes to scene.lrdl?"});
    // The mask keeps only the button set, so icon or other flags in the request do not affect the
    // check.
    QCOMPARE(recorder.Requests()[0].type & platform::MB_TYPEMASK, unsigned(platform::MB_YESNOCANCEL));
    // Replaced means File > New's 500 frames; a cancel keeps the edited 41.
    QCOMPARE(doc->m_frameCount, replaced ? 500 : 41);
    QCOMPARE(app.GetMainFrame()->windowTitle(),
             replaced ? QString("Untitled - Lorindel") : QString("scene.lrdl - Lorindel"));
    // A separate document reads the file from disk, independent of what the application holds.
    CVelmoraDoc reread;
    QVERIFY(reread.OnOpenDocument(path.toStdString()));
    QCOMPARE(reread.m_frameCount, saved ? 41 : 40);
  }

  // An unmodified document is replaced by File > Open without any message.
  void unmodifiedDocumentIsReplacedWithoutQuestion() {
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    platform::MessageBoxRecorder recorder;
    const QString path = WriteDocument(QDir(m_environment.Files()).filePath("plain.lrdl"), 30);
    m_fileAnswers << path;
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_FILE_OPEN));
    QVERIFY(recorder.Texts().empty());
    QCOMPARE(app.GetDocument()->m_frameCount, 30);
  }

  // Saving an untitled document asks for a name, the program adds the document extension to a name
  // given without one, and the saved file can be reopened later.
  void saveAsAppendsExtensionAndReopens() {
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    app.GetDocument()->m_frameCount = 321;
    app.GetDocument()->SetModifiedFlag(true);
    const QString chosen = QDir(m_environment.Files()).filePath("saved");
    m_fileAnswers << chosen;
    // Save of an untitled document asks for a name.
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_FILE_SAVE));
    // The chooser was given "saved" with no extension; the file on disk must carry ".lrdl".
    const QString written = chosen + ".lrdl";
    QVERIFY(QFileInfo::exists(written));
    QVERIFY(!app.GetDocument()->IsModified());
    QCOMPARE(app.GetMainFrame()->windowTitle(), QString("saved.lrdl - Lorindel"));
    QCOMPARE(app.GetRecentFileList().Paths(), QStringList{written});
    // Save again writes to the same file without asking.
    app.GetDocument()->m_frameCount = 322;
    // A titled document saves to its own path: the queue stays empty because the one answer was
    // used by the first save.
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_FILE_SAVE));
    QVERIFY(m_fileAnswers.isEmpty());
    // A new document, then the saved one opened again.
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_FILE_NEW));
    QCOMPARE(app.GetDocument()->m_frameCount, 500);
    // Frame count 322 after reopening shows the second save reached the file, not only the first.
    m_fileAnswers << written;
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_FILE_OPEN));
    QCOMPARE(app.GetDocument()->m_frameCount, 322);
  }

  // Nothing is queued, so both the Open and the Save As chooser get an empty answer; the document,
  // its modified flag and the empty files folder must all stay as they were.
  void cancelledDialogsChangeNothing() {
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    app.GetDocument()->m_frameCount = 99;
    app.GetDocument()->SetModifiedFlag(true);
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_FILE_OPEN));
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_FILE_SAVE_AS));
    QCOMPARE(app.GetDocument()->m_frameCount, 99);
    QVERIFY(app.GetDocument()->IsModified());
    QVERIFY(QDir(m_environment.Files()).entryList(QDir::Files).isEmpty());
  }

  // Each row cuts a saved cube document to a length and gives the exception text the failure
  // message must end with: 9 bytes run out of data, 1,000 bytes hit a bad count.
  void aDamagedDocumentLeavesTheOpenOne_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("length");  // of a saved document, cut
    QTest::addColumn<QString>("reason");
    QTest::newRow("the magic and then nothing")
        << "broken.lrdl" << 9
        << platform::ArchiveException(platform::ArchiveException::endOfFile).what();
    QTest::newRow("cut to 1,000 bytes")
        << "cut.lrdl" << 1000
        << platform::ArchiveException(platform::ArchiveException::badCount).what();
  }

  // An open, modified document must survive a failed open intact: after No to the save question
  // and the failure message, its contents, path, title and modified flag are unchanged.
  void aDamagedDocumentLeavesTheOpenOne() {
    QFETCH(QString, name);
    QFETCH(int, length);
    QFETCH(QString, reason);
    const QDir files(m_environment.Files());
    // A document of a cube at 500 frames, cut.
    const QString whole = files.filePath("whole.lrdl");
    // The cut copy comes from this whole file, so the damage is only missing bytes at the end.
    QVERIFY(WriteCubeDocument(whole, 500));
    const QString path = files.filePath(name);
    QVERIFY(CopyFirstBytes(whole, path, length));
    const QString good = WriteDocument(files.filePath("good.lrdl"), 33);
    CVelmoraApp app;
    QVERIFY(app.InitInstance({good}));
    CMainFrame* frame = app.GetMainFrame();
    CVelmoraDoc* doc = app.GetDocument();
    // An added scene is a change a reload from disk would lose; one scene afterwards shows the
    // document in memory was kept.
    doc->m_scenes.push_back(std::make_unique<VMRScene>());
    doc->m_bgGreen = 77;
    doc->SetModifiedFlag(true);
    const QString title = frame->windowTitle();
    platform::MessageBoxRecorder recorder;
    recorder.QueueAnswer(platform::IDNO);  // the changes are not saved
    m_fileAnswers << path;
    QVERIFY(frame->ExecuteCommand(ID_FILE_OPEN));
    // Exactly two messages: the save question first, then the failure, written as the path, a
    // period, a line break and the exception text.
    QCOMPARE(recorder.Texts(),
             (std::vector<std::string>{"Save changes to good.lrdl?",
                                       "Failed to open the document " + path.toStdString() + ".\n" +
                                           reason.toStdString()}));
    // Its contents, name and modified flag stay.
    QCOMPARE(doc->m_scenes.size(), size_t(1));
    QCOMPARE(doc->m_frameCount, 33);
    QCOMPARE(doc->m_bgGreen, uint8_t(77));
    QVERIFY(doc->IsModified());
    QCOMPARE(QString::fromStdString(doc->GetPathName()), good);
    QCOMPARE(frame->windowTitle(), title);
    // A damaged file does not enter the recent-file list.
    QCOMPARE(app.GetRecentFileList().Paths(), QStringList{good});
  }

  // The second file is either an exact copy or the same bytes short of their last four.
  void aDocumentThatDoesNotFitBesideTheOpenOneReplacesIt_data() {
    QTest::addColumn<bool>("whole");
    QTest::newRow("the whole file: opened alone") << true;
    QTest::newRow("cut at its end: an empty document is left") << false;
  }

  // Two same-size documents under a memory budget that holds only one: the open one is closed to
  // make room, and a failed load then leaves a new untitled document instead of the closed one.
  void aDocumentThatDoesNotFitBesideTheOpenOneReplacesIt() {
    QFETCH(bool, whole);
    const QDir files(m_environment.Files());
    // A cube at 600 frames, and another file of it, whole or cut.
    const QString first = files.filePath("first.lrdl");
    QVERIFY(WriteCubeDocument(first, 600));
    const QString path = files.filePath("second.lrdl");
    const qint64 size = QFileInfo(first).size();
    QVERIFY(CopyFirstBytes(first, path, whole ? size : size - 4));
    CVelmoraApp app;
    QVERIFY(app.InitInstance({first}));
    CMainFrame* frame = app.GetMainFrame();
    CVelmoraDoc* doc = app.GetDocument();
    // The budget holds one of them, not two.
    model::SetMemoryBudget(model::DocumentBytes(*doc) * 3 / 2);
    doc->SetModifiedFlag(true);
    platform::MessageBoxRecorder recorder;
    recorder.QueueAnswer(platform::IDNO);  // the changes are not saved
    // The title while each message is up: never a document already closed.
    QStringList titles;
    // The handler set returns the one before it, here the recorder's; the wrapper notes the window
    // title at each message and then passes the request on to that handler, so the recorder still
    // records and answers.
    const platform::MessageBoxHandler recording = platform::SetMessageBoxHandler(
        [&titles, frame, &recording](const platform::MessageBoxRequest& request) {
          titles << frame->windowTitle();
          return recording(request);
        });
    m_fileAnswers << path;
    // The result is stored rather than checked at once so the message handler and the budget are
    // put back before any failed check leaves the case early.
    const bool executed = frame->ExecuteCommand(ID_FILE_OPEN);
    platform::SetMessageBoxHandler(recording);
    // The budget is reset before the checks, so a failing check cannot leave the limit in place
    // for later cases.
    model::SetMemoryBudget(0);
    QVERIFY(executed);
    QVERIFY(!doc->IsModified());
    if (whole) {
      // Whole file: only the save question, shown while the first document was still open, and the
      // second file then open alone under its own name and first in the list.
      QCOMPARE(recorder.Texts(), std::vector<std::string>{"Save changes to first.lrdl?"});
      QCOMPARE(titles, QStringList{"first.lrdl - Lorindel"});
      QCOMPARE(QString::fromStdString(doc->GetPathName()), path);
      QCOMPARE(doc->m_scenes.size(), size_t(1));
      QCOMPARE(frame->windowTitle(), QString("second.lrdl - Lorindel"));
      QCOMPARE(app.GetRecentFileList().Paths(), (QStringList{path, first}));
      return;
    }
    QCOMPARE(recorder.Texts(),
             (std::vector<std::string>{
                 "Save changes to first.lrdl?",
                 "Failed to open the document " + path.toStdString() + ".\n" +
                     platform::ArchiveException(platform::ArchiveException::endOfFile).what() +
                     "\nThe document that was open was closed to make room for it."}));
    // Cut file: the failure message is up after the first document was closed, so the title at
    // that moment is already the untitled one, never the closed document's name.
    QCOMPARE(titles, (QStringList{"first.lrdl - Lorindel", "Untitled - Lorindel"}));
    // What File > New leaves, shown as such.
    QVERIFY(doc->m_scenes.empty());
    // What File > New leaves: no scenes, 500 frames, no path.
    QCOMPARE(doc->m_frameCount, 500);
    QVERIFY(doc->GetPathName().empty());
    QCOMPARE(frame->windowTitle(), QString("Untitled - Lorindel"));
    QCOMPARE(frame->m_frameCounter->text(), QString("    0:  500"));
    // Neither the closed document nor the failed file moves in the list; it still holds only the
    // first.
    QCOMPARE(app.GetRecentFileList().Paths(), QStringList{first});
  }

  // Files that are not documents, opened by the chooser or dropped; the model column marks rows
  // whose message must also point to the model library.
  void aFileThatIsNoDocumentLeavesTheOpenOne_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("model");
    QTest::addColumn<bool>("dropped");
    // Read from the source tree; the open must succeed here because its contents fill the "a
    // model" row below.
    QFile box(QString(LORINDEL_SOURCE_DIR) + "/3dlib/box.3ds");
    QVERIFY(box.open(QIODevice::ReadOnly));
    // The length is passed explicitly because the bytes contain zeros, where a plain
    // character-pointer constructor would stop.
    const QByteArray jpeg("\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
                          "\xff\xd9",
                          22);
    QTest::newRow("a picture") << "photo.jpg" << jpeg << false << false;
    QTest::newRow("a picture, dropped") << "photo.jpg" << jpeg << false << true;
    // An icon begins with a zero byte, read as an empty string.
    QTest::newRow("an icon") << "picture.ico"
                             << QByteArray("\x00\x00\x01\x00\x01\x00\x10\x10\x00\x00\x01\x00\x20\x00", 14)
                             << false << false;
    QTest::newRow("a model") << "box.3ds" << box.readAll() << true << false;
    // A capitalized extension must still be recognised as a model file.
    QTest::newRow("a model, capitals") << "BOX.3DS" << QByteArray("MM\x10\x00\x00\x00", 6) << true << false;
    QTest::newRow("random bytes") << "noise.lrdl" << QByteArray("\x3f\xa1\x07\xff\x00\x5c\x91\x02", 8)
                                  << false << false;
    QTest::newRow("an empty file") << "empty.lrdl" << QByteArray() << false << false;
  }

  // A file that is not a document is refused before anything of the open one is given up: one
  // message with the reason and no save question, and the modified document keeps its contents,
  // path, title and recent-file entry.
  void aFileThatIsNoDocumentLeavesTheOpenOne() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, model);
    QFETCH(bool, dropped);
    const QDir files(m_environment.Files());
    const QString saved = WriteDocument(files.filePath("scene.lrdl"), 40);
    const QString path = files.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closed so the bytes are on disk before the program reads the file; it is reopened for
    // reading at the end.
    file.close();
    CVelmoraApp app;
    QVERIFY(app.InitInstance({saved}));
    CMainFrame* frame = app.GetMainFrame();
    // The saved document with work not saved yet.
    CVelmoraDoc* doc = app.GetDocument();
    doc->m_scenes.push_back(std::make_unique<VMRScene>());
    doc->SetModifiedFlag(true);
    platform::MessageBoxRecorder recorder;
    if (dropped) {
      // The signal is emitted directly, as a drop reports the file, without going through drag
      // events.
      emit frame->fileDropped(path);
    } else {
      m_fileAnswers << path;
      QVERIFY(frame->ExecuteCommand(ID_FILE_OPEN));
    }
    // Only the reason; no question, since nothing of the open document goes.
    QCOMPARE(recorder.Texts().size(), size_t(1));
    const QString text = QString::fromStdString(recorder.Texts()[0]);
    if (model) {
      QVERIFY2(text.startsWith(name + " is not a Lorindel document.\n"), qPrintable(text));
      QVERIFY2(text.contains("model library"), qPrintable(text));
    } else {
      QCOMPARE(text, name + " is not a Lorindel document.");
    }
    QCOMPARE(doc->m_scenes.size(), size_t(1));
    QCOMPARE(doc->m_frameCount, 40);
    QVERIFY(doc->IsModified());
    QCOMPARE(QString::fromStdString(doc->GetPathName()), saved);
    QCOMPARE(frame->windowTitle(), QString("scene.lrdl - Lorindel"));
    QCOMPARE(app.GetRecentFileList().Paths(), QStringList{saved});
    // Save writes the document to its own file; the other file stays as it was.
    QVERIFY(frame->ExecuteCommand(ID_FILE_SAVE));
    QVERIFY(m_fileAnswers.isEmpty());
    CVelmoraDoc reread;
    QVERIFY(reread.OnOpenDocument(saved.toStdString()));
    QCOMPARE(reread.m_scenes.size(), size_t(1));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The foreign file must still hold exactly the bytes written at the start.
    QCOMPARE(file.readAll(), bytes);
  }

  // Unlike a missing file, a model file on the command line does not stop start-up: one message,
  // and the program runs on with an untitled document.
  void aForeignFileOnTheCommandLineLeavesAnEmptyDocument() {
    const QString path = QDir(m_environment.Files()).filePath("chair.3ds");
    QVERIFY(QFile::copy(QString(LORINDEL_SOURCE_DIR) + "/3dlib/chair.3ds", path));
    CVelmoraApp app;
    // Made before InitInstance, since the message comes during start-up.
    platform::MessageBoxRecorder recorder;
    QVERIFY(app.InitInstance({path}));
    QCOMPARE(recorder.Texts().size(), size_t(1));
    QVERIFY(app.GetDocument()->GetPathName().empty());
  }

  // File > Exit asks about a modified document: Cancel keeps the window shown, No lets it close;
  // the two attempts give exactly two questions.
  void closeAsksAndCanBeRefused() {
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    QVERIFY(QTest::qWaitForWindowExposed(app.GetMainFrame(), HangGuardMs(5000)));
    app.GetDocument()->SetModifiedFlag(true);
    platform::MessageBoxRecorder recorder;
    recorder.QueueAnswer(platform::IDCANCEL);
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_APP_EXIT));
    QVERIFY(app.GetMainFrame()->isVisible());
    recorder.QueueAnswer(platform::IDNO);
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_APP_EXIT));
    QVERIFY(!app.GetMainFrame()->isVisible());
    QCOMPARE(recorder.Texts().size(), size_t(2));
  }

  // While a preview job runs, File > New, File > Open, a dropped file and a model dropped from the
  // palette are each refused with a message that starts "A render job is running.", without
  // opening a chooser or changing the document.
  void fileCommandsWaitForRenderJob() {
    const QString path = WriteDocument(QDir(m_environment.Files()).filePath("other.lrdl"), 88);
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame, HangGuardMs(5000)));
    CVelmoraDoc* doc = app.GetDocument();
    doc->m_frameCount = 77;
    CVelmoraView* view = frame->GetActiveView();
    // The same order as wherever a job is started in these tests: progress window, then the job,
    // then the worker thread.
    view->OpenProgressWindow(true);
    QVERIFY(view->BuildRenderJob(200, 150, true, 0) != nullptr);
    QVERIFY(view->StartRenderThread(RJK_PREVIEW));
    // No events are handled here, so the job cannot end in between.
    QVERIFY(view->IsRenderJobRunning());
    {
      platform::MessageBoxRecorder recorder;
      m_fileAnswers << path;
      QVERIFY(frame->ExecuteCommand(ID_FILE_NEW));
      QVERIFY(frame->ExecuteCommand(ID_FILE_OPEN));
      emit frame->fileDropped(path);
      // A model dropped from the palette waits as well, and says so.
      POINT drop{view->mapToGlobal(view->rect().center()).x(),
                 view->mapToGlobal(view->rect().center()).y()};
      std::string model = std::string(LORINDEL_SOURCE_DIR) + "/3dlib/box.3ds";
      // Pointers to the local point and path travel in the message parameters; both locals outlive
      // the call.
      view->WindowProc(WM_ADD_MODEL, reinterpret_cast<WPARAM>(&drop),
                       reinterpret_cast<LPARAM>(&model));
      QVERIFY(doc->m_scenes.empty());
      QCOMPARE(recorder.Texts().size(), size_t(4));
      for (const std::string& text : recorder.Texts())
        QVERIFY(QString::fromStdString(text).startsWith("A render job is running."));
      // The queued path is still there, so no chooser took it.
      QCOMPARE(m_fileAnswers.size(), 1);  // no file dialog was shown
      QCOMPARE(doc->m_frameCount, 77);
      QVERIFY(frame->isVisible());
      QVERIFY(view->IsRenderJobRunning());
    }
    // Closing the window cancels the job and waits for its worker.
    QVERIFY(frame->close());
    QVERIFY(!view->IsRenderJobRunning());
    QVERIFY(!frame->isVisible());
  }

  // One row per path through the close questions, each built for both close ways. Example: "movie,
  // frames written, not saved" answers Yes, then No, hears both questions, closes and leaves the
  // movie file; "image, chooser cancelled" answers Yes to the save question but queues no file, so
  // Save As is cancelled and nothing closes.
  void closeDuringAJob_data() {
    QTest::addColumn<int>("closeBy");
    QTest::addColumn<int>("job");
    QTest::addColumn<QList<int>>("answers");  // to the questions, in order
    QTest::addColumn<bool>("chooseFile");  // the Save As chooser gives a file; else it is cancelled
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("movieWritten");
    using L = QList<int>;
    const int yes = platform::IDYES, no = platform::IDNO, cancel = platform::IDCANCEL;
    const QStringList save{kSaveQuestion};
    const QStringList both{kWriteFramesQuestion, kSaveQuestion};
    for (int by : {kFileExit, kWindowManager}) {
      const QByteArray how = by == kFileExit ? "File > Exit, " : "window manager, ";
      // The row name is the close way's prefix plus the case name; returning the row lets the
      // remaining columns be streamed onto it.
      auto row = [&](const char* name) -> QTestData& { return QTest::newRow(how + name) << by; };
      row("preview, save cancelled")
          << int(kPreviewJob) << L{cancel} << false << save << false << false;
      row("preview, not saved") << int(kPreviewJob) << L{no} << false << save << true << false;
      row("image, save cancelled")
          << int(kImageJob) << L{cancel} << false << save << false << false;
      row("image, chooser cancelled")
          << int(kImageJob) << L{yes} << false << save << false << false;
      row("image, not saved") << int(kImageJob) << L{no} << false << save << true << false;
      row("movie, frames question cancelled")
          << int(kMovieRangeJob) << L{cancel} << false << QStringList{kWriteFramesQuestion} << false
          << false;
      row("movie, frames written, save cancelled")
          << int(kMovieRangeJob) << L{yes, cancel} << false << both << false << false;
      row("movie, frames dropped, save cancelled")
          << int(kMovieRangeJob) << L{no, cancel} << false << both << false << false;
      row("movie, frames written, chooser cancelled")
          << int(kMovieRangeJob) << L{yes, yes} << false << both << false << false;
      row("movie, frames written, not saved")
          << int(kMovieRangeJob) << L{yes, no} << false << both << true << true;
      row("movie, frames dropped, saved")
          << int(kMovieRangeJob) << L{no, yes} << true << both << true << false;
    }
  }

  // File > Exit and the window manager's close take one path: the question
  // about a movie range's finished frames and "Save changes?" both come
  // before anything stops, and a Cancel at any of them (the Save As chooser
  // included) leaves the window, the document and the running job as they
  // were: the job goes on. Otherwise the job is stopped and the window closes.
  void closeDuringAJob() {
    QFETCH(int, closeBy);
    QFETCH(int, job);
    QFETCH(QList<int>, answers);
    QFETCH(bool, chooseFile);
    QFETCH(QStringList, questions);
    QFETCH(bool, closes);
    QFETCH(bool, movieWritten);
    const QDir files(m_environment.Files());
    const QString movie = files.filePath("range.swf");
    const QString image = files.filePath("image.jpg");
    const QString saved = files.filePath("saved.lrdl");
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame, HangGuardMs(5000)));
    CVelmoraView* view = frame->GetActiveView();
    CVelmoraDoc* doc = app.GetDocument();
    // A box spanning the document's whole frame range gives the job something to render.
    viewtest::AddBox(*doc, -800, -600, -400, 800, 600, 400, doc->m_frameCount);
    doc->SetModifiedFlag(true);
    // Only rows that choose a file queue one; in the others Save As gets an empty answer and
    // counts as cancelled.
    if (chooseFile) m_fileAnswers << saved;
    // Started on the view, it hands each modal window the view opens to the answer function set
    // below.
    ModalAnswerer modals;
    modals.Start(view);

    // The state the close meets, and what it leaves.
    struct Seen {
      bool closed = false;
      CRenderThread* thread = nullptr;
      size_t keptFrames = 0;
      std::vector<std::string> questions;
      bool visible = false;
      CRenderThread* threadAfter = nullptr;
      // -1 means no thread was left after the close; 0 means one was left and not asked to cancel.
      int cancelAfter = -1;
      size_t keptFramesAfter = 0;
      bool modifiedAfter = false;
      bool progressShownAfter = false;
    } seen;
    // The recorder lives only inside this call, so it answers and records just the close's
    // questions, in the order queued.
    auto close = [&] {
      seen.closed = true;
      seen.thread = view->m_pRenderThread.get();
      seen.keptFrames = view->SwfFramesKept();
      platform::MessageBoxRecorder recorder;
      for (int answer : answers) recorder.QueueAnswer(answer);
      CloseMainWindow(frame, closeBy);
      seen.questions = recorder.Texts();
      seen.visible = frame->isVisible();
      seen.threadAfter = view->m_pRenderThread.get();
      // The cancel flag is read only when a thread is left, since there is no flag to read
      // otherwise.
      seen.cancelAfter = seen.threadAfter != nullptr ? seen.threadAfter->m_cancel.load() : -1;
      seen.keptFramesAfter = view->SwfFramesKept();
      seen.modifiedAfter = doc->IsModified();
      seen.progressShownAfter =
          view->m_pProgressDlg != nullptr && view->m_pProgressDlg->isVisible();
    };

    if (job == kMovieRangeJob) {
      // A range of many frames, closed once two of them are finished while
      // the third is rendered.
      modals.answer = [&](QWidget* modal) {
        auto* dialog = dynamic_cast<CExportSwfDlg*>(modal);
        if (dialog == nullptr) return;
        dialog->m_fileName = movie.toStdString();
        dialog->m_width = 160;
        dialog->m_height = 120;
        dialog->m_currentFrameOnly = 0;
        dialog->m_renderSegment = 1;
        dialog->m_startFrame = 0;
        // A segment of 0 to 300 frames at 160 by 120, so the range runs long enough for the close
        // to come in the middle of it.
        dialog->m_endFrame = 300;
        dialog->UpdateData(false);
        dialog->accept();
      };
      QTimer poll;
      // Checked every millisecond; the seen.closed test makes the close happen only once, as soon
      // as two frames are kept while the job still runs.
      connect(&poll, &QTimer::timeout, this, [&] {
        if (!seen.closed && view->SwfFramesKept() >= 2 && view->IsRenderJobRunning()) close();
      });
      poll.start(1);
      // The command shows the export dialog, which the answer above fills and accepts, and starts
      // the range job.
      QVERIFY(frame->ExecuteCommand(ID_RENDER_SWF_MOVIE));
      // Waits up to a minute for the close or for the job to end by itself; a job that ended
      // before the close fails the next check.
      QTRY_VERIFY_WITH_TIMEOUT(seen.closed || !view->IsRenderJobRunning(), 60000);
      poll.stop();
      QVERIFY(seen.closed);
    } else {
      // Closed before the event loop turns: the job cannot have ended.
      if (job == kImageJob) {
        // An image job needs an output file; the checks below require that it is never written,
        // whether or not the window closes.
        view->m_exportSettings.m_fileName = image.toStdString();
        view->m_exportSettings.m_width = 120;
        view->m_exportSettings.m_height = 90;
      }
      view->OpenProgressWindow(true);
      QVERIFY(view->BuildRenderJob(200, 150, true, 0) != nullptr);
      QVERIFY(view->StartRenderThread(job == kImageJob ? RJK_JPEG : RJK_PREVIEW));
      // Called before the event loop turns, so the job is still running when the close arrives.
      close();
    }

    QVERIFY(seen.thread != nullptr);
    // The first question is compared on its own so a wrong text shows up clearly even when the
    // counts differ; value(0) gives an empty string for a row with no questions.
    QCOMPARE(
        QString::fromStdString(seen.questions.empty() ? std::string() : seen.questions.front()),
        questions.value(0));
    QCOMPARE(int(seen.questions.size()), int(questions.size()));
    for (int i = 0; i < questions.size(); ++i)
      QCOMPARE(QString::fromStdString(seen.questions[size_t(i)]), questions[i]);
    // Any queued Save As name must have been taken by the chooser.
    QCOMPARE(m_fileAnswers.size(), 0);
    // A close stops the job and hides its progress window; the movie file exists only if its
    // frames were written, the document file only if a name was chosen.
    if (closes) {
      QVERIFY(!seen.visible);
      QVERIFY(!view->IsRenderJobRunning());
      QVERIFY(!seen.progressShownAfter);
      QCOMPARE(QFile::exists(movie), movieWritten);
      QCOMPARE(QFile::exists(saved), chooseFile);
      QVERIFY(!QFile::exists(image));
      return;
    }
    // Nothing was given up: the window, the same job not cancelled, its
    // window and frames, the document's changes, no file written.
    QVERIFY(seen.visible);
    QCOMPARE(seen.threadAfter, seen.thread);
    QCOMPARE(seen.cancelAfter, 0);
    QCOMPARE(seen.keptFramesAfter, seen.keptFrames);
    QVERIFY(seen.progressShownAfter);
    QVERIFY(seen.modifiedAfter);
    QVERIFY(!QFile::exists(movie));
    QVERIFY(!QFile::exists(saved));
    if (job == kMovieRangeJob) {
      // The range goes on: more frames are finished.
      QTRY_VERIFY_WITH_TIMEOUT(
          view->SwfFramesKept() > seen.keptFrames || !view->IsRenderJobRunning(), 60000);
      QVERIFY(view->SwfFramesKept() > seen.keptFrames);
    }
    // The job is ended and its worker waited for before the modal answerer stops and the
    // application goes away.
    view->CancelRenderJobAndWait(platform::IDNO);
    modals.Stop();
    QVERIFY(!QFile::exists(image));
  }

  // Where the Save As chooser opens and which name it offers, for an untitled and for a saved
  // document.
  void saveAsChooserStartsInTheDocumentFolder_data() {
    QTest::addColumn<QString>("document");  // under the test's files; empty for untitled
    QTest::addColumn<QString>("offered");   // the file name the chooser offers
    QTest::newRow("untitled: the home folder") << QString() << "Untitled.lrdl";
    QTest::newRow("saved: the document's folder") << "projects/hall.lrdl" << "hall.lrdl";
  }

  // Opens the program's real Save As chooser and reads its starting folder and offered file name
  // instead of answering it.
  void saveAsChooserStartsInTheDocumentFolder() {
    QFETCH(QString, document);
    QFETCH(QString, offered);
    // For an untitled document the expected folder is the environment's root.
    QString folder = m_environment.Root();
    QStringList arguments;
    if (!document.isEmpty()) {
      const QString path = QDir(m_environment.Files()).filePath(document);
      QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
      arguments << WriteDocument(path, 45);
      QVERIFY(!arguments[0].isEmpty());
      folder = QFileInfo(path).absolutePath();
    }
    CVelmoraApp app;
    QVERIFY(app.InitInstance(arguments));
    QVERIFY(QTest::qWaitForWindowExposed(app.GetMainFrame(), HangGuardMs(5000)));
    // The program's own chooser, answered by looking where it starts.
    CVelmoraApp::SetFileDialogHandler({});
    QString shownFolder;
    QString shownFile;
    // The chooser is the framework's own modal window, not one of the view's
    // dialogs, so it is found from its modal loop.
    int answered = 0;
    QTimer poll;
    // Every 20 ms the active modal window is checked; once it is the chooser, its folder and first
    // selected file are read and the chooser is rejected, which ends the command with nothing
    // saved.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        ++answered;
        shownFolder = chooser->directory().absolutePath();
        shownFile = chooser->selectedFiles().value(0);
        chooser->reject();
      }
    });
    poll.start(20);
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_FILE_SAVE_AS));
    poll.stop();
    // Exactly one chooser was seen.
    QCOMPARE(answered, 1);
    // Canonical paths, so different spellings of the same folder still compare equal.
    QCOMPARE(QFileInfo(shownFolder).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    QCOMPARE(QFileInfo(shownFile).fileName(), offered);
    QCOMPARE(QFileInfo(QFileInfo(shownFile).absolutePath()).canonicalFilePath(),
             QFileInfo(folder).canonicalFilePath());
  }

  // Each close way, with and without unsaved changes, with and without a running job; only the
  // rows with changes expect a question, answered No.
  void closingTheMainWindowEndsTheProgram_data() {
    QTest::addColumn<int>("closeBy");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("rendering");
    QTest::newRow("File > Exit") << int(kFileExit) << false << false;
    QTest::newRow("File > Exit, changes not saved") << int(kFileExit) << true << false;
    QTest::newRow("window manager") << int(kWindowManager) << false << false;
    QTest::newRow("window manager, changes not saved") << int(kWindowManager) << true << false;
    QTest::newRow("File > Exit, during a render job") << int(kFileExit) << false << true;
    QTest::newRow("window manager, during a render job") << int(kWindowManager) << false << true;
    QTest::newRow("window manager, during a render job, changes not saved")
        << int(kWindowManager) << true << true;
  }

  // Runs the program's real event loop and expects it to end with code 0 once the main window
  // closes, taking the model library window and any render job with it.
  void closingTheMainWindowEndsTheProgram() {
    QFETCH(int, closeBy);
    QFETCH(bool, modified);
    QFETCH(bool, rendering);
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame, HangGuardMs(5000)));
    CVelmoraView* view = frame->GetActiveView();
    // The model library window appears after start-up; it must be hidden again after the close.
    QTRY_VERIFY(frame->m_modelLibrary->isVisible());
    platform::MessageBoxRecorder recorder;
    if (modified) {
      app.GetDocument()->SetModifiedFlag(true);
      recorder.QueueAnswer(platform::IDNO);
    }
    // The close is the first thing the event loop does, before a job could end.
    bool jobRanAtClose = false;
    // Queued, the close is the first event the loop handles; the job below is started after this
    // is queued but before the loop runs, so a job is running when the close comes.
    QMetaObject::invokeMethod(
        frame,
        [&] {
          jobRanAtClose = view->IsRenderJobRunning();
          CloseMainWindow(frame, closeBy);
        },
        Qt::QueuedConnection);
    if (rendering) {
      view->OpenProgressWindow(true);
      QVERIFY(view->BuildRenderJob(200, 150, true, 0) != nullptr);
      QVERIFY(view->StartRenderThread(RJK_PREVIEW));
    }
    // The program's loop, which ends when its last window closes; should it
    // never end, the test ends it with another code.
    constexpr int kNotEnded = 99;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kNotEnded); });
    guard.start(HangGuardMs(20000));
    // Set only around exec and cleared right after, so window closes in later cases do not end the
    // loop.
    QApplication::setQuitOnLastWindowClosed(true);
    const int code = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    QCOMPARE(code, 0);
    QCOMPARE(jobRanAtClose, rendering);
    QVERIFY(!frame->isVisible());
    QVERIFY(!frame->m_modelLibrary->isVisible());
    QVERIFY(!view->IsRenderJobRunning());
    QCOMPARE(recorder.Texts().size(), size_t(modified ? 1 : 0));
  }

  // Prints the view to a PDF file through the print handler: the first print must write a PDF with
  // an image in it and no message, and a second, cancelled print must write nothing.
  void printsViewPicture() {
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    QVERIFY(QTest::qWaitForWindowExposed(app.GetMainFrame(), HangGuardMs(5000)));
    const QString pdf = QDir(m_environment.Files()).filePath("printed.pdf");
    int asked = 0;
    const CVelmoraApp::PrintDialogHandler previous =
        CVelmoraApp::SetPrintDialogHandler([&asked, &pdf](QPrinter& printer) {
          ++asked;
          printer.setOutputFormat(QPrinter::PdfFormat);
          printer.setOutputFileName(pdf);
          return asked == 1;  // the second time the user cancels
        });
    platform::MessageBoxRecorder recorder;
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_FILE_PRINT));
    QVERIFY(recorder.Texts().empty());
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.contains("/Subtype /Image"));
    file.close();
    QVERIFY(QFile::remove(pdf));
    QVERIFY(app.GetMainFrame()->ExecuteCommand(ID_FILE_PRINT));
    QCOMPARE(asked, 2);
    QVERIFY(!QFileInfo::exists(pdf));
    // The previous handler is put back for later cases.
    CVelmoraApp::SetPrintDialogHandler(previous);
  }

  // The picture is scaled to fit the page keeping its shape, then centred. Wide: 800 by 400 into
  // 1000 by 1000 scales by 1.25 to 1000 by 500, placed (1000 - 500) / 2 = 250 down. Offset page at
  // (50, 50), 200 by 400: 100 by 100 scales by 2 to 200 by 200, placed at y = 50 + (400 - 200) / 2
  // = 150. A picture with a zero side gives an empty rectangle.
  void pictureFitsPage_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("page");
    QTest::addColumn<QRect>("target");
    QTest::newRow("wide picture") << QSize(800, 400) << QRect(0, 0, 1000, 1000) << QRect(0, 250, 1000, 500);
    QTest::newRow("tall picture") << QSize(300, 600) << QRect(0, 0, 1000, 1000) << QRect(250, 0, 500, 1000);
    QTest::newRow("page offset") << QSize(100, 100) << QRect(50, 50, 200, 400) << QRect(50, 150, 200, 200);
    QTest::newRow("empty picture") << QSize(0, 10) << QRect(0, 0, 100, 100) << QRect();
  }

  void pictureFitsPage() {
    QFETCH(QSize, picture);
    QFETCH(QRect, page);
    QFETCH(QRect, target);
    QCOMPARE(FitPictureToPage(picture, page), target);
  }

  // A drag-enter and then a drop of a local file URL on the main window open that document.
  void droppedDocumentOpens() {
    const QString path = WriteDocument(QDir(m_environment.Files()).filePath("dropped.lrdl"), 64);
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    CMainFrame* frame = app.GetMainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame, HangGuardMs(5000)));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = frame->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &drop);
    QVERIFY(drop.isAccepted());
    // Polled, so the open may happen after the drop event has returned.
    QTRY_COMPARE(app.GetDocument()->m_frameCount, 64);
    QCOMPARE(frame->windowTitle(), QString("dropped.lrdl - Lorindel"));
  }

  // A drag that carries only text, with no file URL, is refused at drag-enter.
  void dragWithoutFileIsRefused() {
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    QMimeData mime;
    mime.setText("not a file");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(app.GetMainFrame(), &enter);
    QVERIFY(!enter.isAccepted());
  }

  // Start-up writes the desktop entry, the MIME package and both icons under the data folder; a
  // second registration writes nothing, and a changed desktop entry is rewritten to exactly what
  // start-up wrote.
  void desktopRegistration() {
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    const QDir data(m_environment.DataHome());
    const QString desktop = ReadText(data.filePath("applications/lorindel.desktop"));
    // The executable path is quoted and followed by the file placeholder.
    QVERIFY(desktop.contains("Exec=\"" + QCoreApplication::applicationFilePath() + "\" %f"));
    QVERIFY(desktop.contains("MimeType=application/x-lorindel-document;"));
    const QString mime = ReadText(data.filePath("mime/packages/lorindel.xml"));
    QVERIFY(mime.contains("<glob pattern=\"*.lrdl\"/>"));
    QVERIFY(mime.contains("<comment>LRDL Document</comment>"));
    QVERIFY(QFileInfo::exists(data.filePath("icons/hicolor/48x48/apps/lorindel.png")));
    QVERIFY(QFileInfo::exists(
        data.filePath("icons/hicolor/48x48/mimetypes/application-x-lorindel-document.png")));

    // Nothing is written when everything is in place.
    const QString exe = QCoreApplication::applicationFilePath();
    // ok reports success and changed reports whether anything was written; everything is in place
    // here, so nothing may be written.
    DesktopRegistrationResult again = RegisterShellFileTypes(data.path(), exe);
    QVERIFY(again.ok);
    QVERIFY(!again.changed);
    // A changed file is put right.
    QFile file(data.filePath("applications/lorindel.desktop"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Desktop Entry]\nExec=/elsewhere/lorindel\n");
    file.close();
    DesktopRegistrationResult repaired = RegisterShellFileTypes(data.path(), exe);
    QVERIFY(repaired.ok);
    QVERIFY(repaired.changed);
    QCOMPARE(ReadText(data.filePath("applications/lorindel.desktop")), desktop);
  }

  // How the executable path is written into the Exec line: always quoted, a percent sign doubled,
  // and a dollar sign or quote preceded by two backslashes in the text, as the escaped source
  // literals show; "/opt/100%/lorindel" gives Exec="/opt/100%%/lorindel" %f.
  void desktopEntryQuotesExecutable_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << "/opt/lorindel/lorindel" << "Exec=\"/opt/lorindel/lorindel\" %f";
    QTest::newRow("blank") << "/opt/my apps/lorindel" << "Exec=\"/opt/my apps/lorindel\" %f";
    QTest::newRow("dollar") << "/opt/$x/lorindel" << "Exec=\"/opt/\\\\$x/lorindel\" %f";
    QTest::newRow("percent") << "/opt/100%/lorindel" << "Exec=\"/opt/100%%/lorindel\" %f";
    QTest::newRow("quote") << "/opt/a\"b/lorindel" << "Exec=\"/opt/a\\\\\"b/lorindel\" %f";
  }

  void desktopEntryQuotesExecutable() {
    QFETCH(QString, path);
    QFETCH(QString, exec);
    // Split into lines so the Exec line has to match whole.
    const QStringList lines = DesktopEntryText(path).split('\n');
    QVERIFY2(lines.contains(exec), qPrintable(DesktopEntryText(path)));
  }

  // The about box shows the maker link from the settings, sized so the whole underlined text fits,
  // opens it only on a click inside the link and shows the hand cursor over it; with the setting
  // removed, the built-in default address is used.
  void aboutBox() {
    CVelmoraApp app;
    QVERIFY(app.InitInstance({}));
    std::vector<QUrl> opened;
    // Opened addresses are recorded instead of handed to the desktop; the previous handler is
    // restored at the end.
    const ShellOpenHandler previous = SetShellOpenHandler([&opened](const QUrl& url) {
      opened.push_back(url);
      return true;
    });
    // A default QSettings uses the organization and application names set at start-up, so this is
    // the file the dialog reads.
    QSettings().setValue("About/MakerUrl", "https://example.org/lorindel");
    {
      CAboutDlg dialog(app.GetMainFrame());
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog, HangGuardMs(5000)));
      QCOMPARE(dialog.m_link->LinkText(), QString("https://example.org/lorindel"));
      // The whole link, underline included, lies inside its control and the dialog.
      const QFontMetrics metrics = dialog.m_link->fontMetrics();
      QCOMPARE(dialog.m_link->font().pixelSize(), 15);
      QVERIFY(dialog.m_link->font().underline());
      // Wider than the text's advance and taller than the font's height, so the text and its
      // underline are not clipped.
      QVERIFY(dialog.m_link->width() > metrics.horizontalAdvance(dialog.m_link->LinkText()));
      QVERIFY(dialog.m_link->height() > metrics.height());
      QVERIFY(dialog.rect().contains(dialog.m_link->geometry()));
      bool nameShown = false;
      for (QLabel* label : dialog.findChildren<QLabel*>())
        nameShown = nameShown || label->text() == "Lorindel Beta 0.96";
      QVERIFY(nameShown);
      // Outside the link nothing opens; inside it the address opens.
      QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
      QVERIFY(opened.empty());
      QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, dialog.m_link->geometry().center());
      QCOMPARE(opened.size(), size_t(1));
      QCOMPARE(opened[0], QUrl("https://example.org/lorindel"));
      // The hand shows over the link.
      QTest::mouseMove(&dialog, dialog.m_link->geometry().center());
      // The hand is a custom bitmap cursor rather than a standard shape; polled, as the cursor
      // changes only after the move event is handled.
      QTRY_COMPARE(dialog.cursor().shape(), Qt::BitmapCursor);
    }
    QSettings().remove("About/MakerUrl");
    QCOMPARE(CAboutDlg::MakerUrl(), QString("https://lorindel.org/"));
    SetShellOpenHandler(previous);
  }

private:
  // Folders for settings, data and test files, shared by every case.
  AppTestEnvironment& m_environment;
  // Paths the file chooser handler gives out in order, one per chooser; cleared in init.
  QStringList m_fileAnswers;
};

LORINDEL_APP_TEST_MAIN(CVelmoraAppTest)

#include "CVelmoraAppTest.moc"
