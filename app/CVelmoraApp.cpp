#include "app/CVelmoraApp.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QSurfaceFormat>

#include <optional>

#include "app/CAboutDlg.h"
#include "app/CMainFrame.h"
#include "app/CVelmoraView.h"
#include "app/DesktopRegistration.h"
#include "res/Resource.h"
#include "app/ViewPrinting.h"
#include "model/CVelmoraDoc.h"
#include "platform/Archive.h"
#include "platform/MessageBox.h"
#include "res/ResourceScript.h"

namespace {

CVelmoraApp* g_app = nullptr;

CVelmoraApp::FileDialogHandler& FileDialog() {
  static CVelmoraApp::FileDialogHandler handler;
  return handler;
}

CVelmoraApp::PrintDialogHandler& PrintDialog() {
  static CVelmoraApp::PrintDialogHandler handler;
  return handler;
}

// Fields of the document-template string.
enum TemplateField { kWindowTitle = 0, kNewFileName = 2, kFilterName = 3, kFilterExtension = 4 };

QString TemplateText(int field) {
  const std::vector<std::string> fields = res::TemplateFields();
  return static_cast<size_t>(field) < fields.size() ? QString::fromStdString(fields[field]) : QString();
}

// The OpenGL surface of the view: RGBA, double-buffered, with a depth
// buffer, and the compatibility profile for the fixed-function calls.
void SetDefaultSurfaceFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setDepthBufferSize(24);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  QSurfaceFormat::setDefaultFormat(format);
}

// True when the file begins with the document magic; any other file is no
// document of ours.
bool HasDocumentMagic(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // The magic in either string form fits in this many bytes.
  const QByteArray head = file.read(64);
  platform::CArchive ar(std::vector<uint8_t>(head.begin(), head.end()));
  try {
    std::string magic;
    ar >> magic;
    return magic == CVelmoraDoc::kMagic;
  } catch (const platform::ArchiveException&) {
    return false;
  }
}

// The command line: the first argument that is not an option names a file.
QString DocumentArgument(const QStringList& arguments) {
  for (const QString& argument : arguments)
    if (!argument.isEmpty() && !argument.startsWith('-')) return argument;
  return {};
}

}  // namespace

CVelmoraApp* AfxGetApp() { return g_app; }

CVelmoraApp::CVelmoraApp() { g_app = this; }

CVelmoraApp::~CVelmoraApp() {
  // The frame and its view go before the document they show.
  m_frame.reset();
  m_doc.reset();
  if (g_app == this) g_app = nullptr;
}

CVelmoraApp::FileDialogHandler CVelmoraApp::SetFileDialogHandler(FileDialogHandler handler) {
  FileDialogHandler previous = std::move(FileDialog());
  FileDialog() = std::move(handler);
  return previous;
}

CVelmoraApp::PrintDialogHandler CVelmoraApp::SetPrintDialogHandler(PrintDialogHandler handler) {
  PrintDialogHandler previous = std::move(PrintDialog());
  PrintDialog() = std::move(handler);
  return previous;
}

bool CVelmoraApp::InitInstance(const QStringList& arguments) {
  // 1. The drawing surface the view asks for.
  SetDefaultSurfaceFormat();

  // 2. Settings under the company key and the program's name.
  QCoreApplication::setOrganizationName(kRegistryKey);
  QCoreApplication::setApplicationName(kAppName);

  // 3. The recent-file list of two entries.
  m_recentFiles.ReadList();

  // 4. The one document with its frame and view.
  m_doc = std::make_unique<CVelmoraDoc>();
  m_frame = std::make_unique<CMainFrame>(m_doc.get());
  // The title follows the document's name as soon as it changes: a document
  // given up to make room for a file being opened is not named while the
  // open's failure is told.
  m_doc->SetTitleHandler([this] { UpdateTitle(); });
  BindCommands();
  UpdateRecentFileMenu();
  connect(m_frame.get(), &CMainFrame::closeRequested, this,
          [this](bool* accept) { *accept = CanCloseFrame(); });
  connect(m_frame.get(), &CMainFrame::fileDropped, this, [this](const QString& path) {
    if (!RefuseWhileRendering()) OpenDocumentFile(path);
  });

  // 5. The ".lrdl" type is registered with the desktop at every start; a
  // failure here costs only the desktop's association.
  RegisterShellFileTypes(XdgDataHome(), QCoreApplication::applicationFilePath());

  // 6. A new document, or the one named on the command line.
  const QString path = DocumentArgument(arguments);
  if (path.isEmpty()) {
    m_doc->OnNewDocument();
    InitialUpdate();
  } else if (const OpenResult result = OpenDocument(path); result == OpenResult::notDocument) {
    // A file that is no document has been reported; an empty document to
    // work on takes its place.
    m_doc->OnNewDocument();
    InitialUpdate();
  } else if (result != OpenResult::opened) {
    // A document that cannot be read ends the program.
    return false;
  }

  // 7. Show the window; files dropped on it open.
  m_frame->show();
  m_frame->setAcceptDrops(true);
  return true;
}

void CVelmoraApp::BindCommands() {
  CMainFrame* frame = m_frame.get();
  frame->BindCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
  frame->BindCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  frame->BindCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  frame->BindCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
  frame->BindCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
  frame->BindCommand(ID_APP_EXIT, [this] { OnAppExit(); });
  frame->BindCommand(ID_FILE_PRINT, [this] { OnFilePrint(); });
  frame->BindCommand(ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
  const int recent[] = {ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE2};
  for (int i = 0; i < kRecentFileCount; ++i)
    frame->BindCommand(recent[i], [this, i] { OnOpenRecentFile(i); },
                       [this, i](CCmdUI* ui) { ui->Enable(i < m_recentFiles.GetCount()); });
}

// --- About box ---------------------------------------------------------------------------

void CVelmoraApp::OnAppAbout() {
  CAboutDlg dialog(m_frame.get());
  dialog.exec();
}

// --- File commands ------------------------------------------------------------------------

bool CVelmoraApp::RefuseWhileRendering() const {
  CVelmoraView* view = m_frame ? m_frame->GetActiveView() : nullptr;
  if (view == nullptr || !view->IsRenderJobRunning()) return false;
  platform::AfxMessageBox(kRenderJobRunningText, platform::MB_OK | platform::MB_ICONWARNING);
  return true;
}

void CVelmoraApp::OnFileNew() {
  if (RefuseWhileRendering() || !SaveModified()) return;
  m_doc->OnNewDocument();
  InitialUpdate();
}

void CVelmoraApp::OnFileOpen() {
  if (RefuseWhileRendering()) return;
  const QString path = AskForFile(false, QString());
  if (path.isEmpty()) return;
  OpenDocumentFile(path);
}

bool CVelmoraApp::OnFileSave() {
  const QString path = QString::fromStdString(m_doc->GetPathName());
  // Without a file, or with one that cannot be written, ask for a name.
  const QFileInfo file(path);
  if (path.isEmpty() || (file.exists() && !file.isWritable())) return OnFileSaveAs();
  return DoSave(path);
}

bool CVelmoraApp::OnFileSaveAs() {
  // The chooser starts in the document's folder, an untitled document's in
  // the home folder, as the exports do.
  QString suggested = QString::fromStdString(m_doc->GetPathName());
  if (suggested.isEmpty())
    suggested = QDir::home().filePath(TemplateText(kNewFileName) + TemplateText(kFilterExtension));
  QString path = AskForFile(true, suggested);
  if (path.isEmpty()) return false;
  // A name without an extension gets the document's.
  if (QFileInfo(path).suffix().isEmpty()) path += TemplateText(kFilterExtension);
  return DoSave(path);
}

bool CVelmoraApp::DoSave(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (!m_doc->OnSaveDocument(absolute.toStdString())) return false;
  m_doc->SetPathName(absolute.toStdString());
  m_doc->SetModifiedFlag(false);
  AddToRecentFileList(absolute);
  UpdateTitle();
  return true;
}

void CVelmoraApp::OnAppExit() {
  // The same close as the window manager's, questions and running job included.
  m_frame->close();
}

void CVelmoraApp::OnOpenRecentFile(int index) {
  if (RefuseWhileRendering()) return;
  const QString path = m_recentFiles.At(index);
  if (path.isEmpty()) return;
  // An entry whose document can no longer be opened leaves the list; one the
  // user only declined to switch to stays.
  const OpenResult result = OpenDocument(path);
  if (result == OpenResult::failed || result == OpenResult::notDocument) {
    m_recentFiles.Remove(index);
    m_recentFiles.WriteList();
    UpdateRecentFileMenu();
  }
}

bool CVelmoraApp::OpenDocumentFile(const QString& path) { return OpenDocument(path) == OpenResult::opened; }

CVelmoraApp::OpenResult CVelmoraApp::OpenDocument(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  // The document that is open already is not read again.
  if (!m_doc->GetPathName().empty() &&
      QFileInfo(QString::fromStdString(m_doc->GetPathName())) == QFileInfo(absolute)) {
    AddToRecentFileList(absolute);
    return OpenResult::opened;
  }
  // A file that is no document leaves the open one as it is, so it is told
  // apart before the open document is given up. A file that cannot be read
  // is the document's to report.
  const QFileInfo file(absolute);
  if (file.isFile() && file.isReadable() && !HasDocumentMagic(absolute)) {
    ReportForeignFile(absolute);
    return OpenResult::notDocument;
  }
  if (!SaveModified()) return OpenResult::cancelled;
  if (!m_doc->OnOpenDocument(absolute.toStdString())) {
    // The document says what went wrong and is as it was (saved, perhaps,
    // by the question above): the view keeps what it shows of it. One given
    // up to make room for the file is left empty and untitled instead, and
    // has told the view and the title so before its message.
    return OpenResult::failed;
  }
  m_doc->SetModifiedFlag(false);
  m_doc->SetPathName(absolute.toStdString());
  AddToRecentFileList(absolute);
  InitialUpdate();
  return OpenResult::opened;
}

void CVelmoraApp::ReportForeignFile(const QString& path) {
  const QFileInfo file(path);
  std::string text = file.fileName().toStdString() + " is not a Lorindel document.";
  if (file.suffix().compare("3ds", Qt::CaseInsensitive) == 0)
    text += "\nModels are added from the model library: drag the model's name from the "
            "palette onto the top view.";
  platform::AfxMessageBox(text, platform::MB_OK | platform::MB_ICONWARNING);
}

bool CVelmoraApp::SaveModified() {
  if (!m_doc->IsModified()) return true;
  const int answer = platform::AfxMessageBox(
      "Save changes to " + GetDocumentTitle().toStdString() + "?",
      platform::MB_YESNOCANCEL | platform::MB_ICONQUESTION);
  if (answer == platform::IDCANCEL) return false;
  if (answer == platform::IDNO) return true;
  return OnFileSave();
}

bool CVelmoraApp::CanCloseFrame() {
  CVelmoraView* view = m_frame->GetActiveView();
  // Every question comes before anything is given up: a Cancel at any of
  // them leaves the running job, its kept frames and the document as they
  // were. The job's threads go on meanwhile, but none of its steps runs
  // until every answer is in: a job that ends meanwhile ends after them.
  std::optional<CVelmoraView::JobStepHold> hold;
  if (view != nullptr) hold.emplace(view);
  const int keptFrames = view != nullptr ? view->AskAboutRenderedFrames() : platform::IDNO;
  if (keptFrames == platform::IDCANCEL) return false;
  if (!SaveModified()) return false;
  // The worker must not outlive the document it reads.
  if (view != nullptr && view->IsRenderJobRunning()) view->CancelRenderJobAndWait(keptFrames);
  if (view != nullptr) view->ForgetDocumentItems();
  m_doc->OnCloseDocument();
  return true;
}

QString CVelmoraApp::AskForFile(bool saving, const QString& suggested) const {
  if (FileDialog()) return FileDialog()(saving, suggested);
  const QString filter = TemplateText(kFilterName) + ";;All Files (*)";
  if (saving) {
    QFileDialog dialog(m_frame.get(), "Save As", suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(TemplateText(kFilterExtension).mid(1));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
  }
  QString directory;
  if (!m_doc->GetPathName().empty())
    directory = QFileInfo(QString::fromStdString(m_doc->GetPathName())).absolutePath();
  return QFileDialog::getOpenFileName(m_frame.get(), "Open", directory, filter);
}

// --- Printing ------------------------------------------------------------------------------

void CVelmoraApp::OnFilePrint() {
  if (!m_printer) m_printer = std::make_unique<QPrinter>();
  if (PrintDialog()) {
    if (!PrintDialog()(*m_printer)) return;
  } else {
    QPrintDialog dialog(m_printer.get(), m_frame.get());
    if (dialog.exec() != QDialog::Accepted) return;
  }
  if (!PrintView(m_frame->GetActiveView(), *m_printer))
    platform::AfxMessageBox("The picture could not be printed.", platform::MB_OK | platform::MB_ICONERROR);
}

void CVelmoraApp::OnFilePrintSetup() {
  if (!m_printer) m_printer = std::make_unique<QPrinter>();
  QPageSetupDialog dialog(m_printer.get(), m_frame.get());
  dialog.exec();
}

// --- Title, views and recent files --------------------------------------------------------

QString CVelmoraApp::GetDocumentTitle() const {
  const std::string path = m_doc ? m_doc->GetPathName() : std::string();
  if (path.empty()) return TemplateText(kNewFileName);
  return QFileInfo(QString::fromStdString(path)).fileName();
}

void CVelmoraApp::UpdateTitle() {
  if (m_frame) m_frame->setWindowTitle(GetDocumentTitle() + " - " + TemplateText(kWindowTitle));
}

void CVelmoraApp::InitialUpdate() {
  UpdateTitle();
  if (CVelmoraView* view = m_frame->GetActiveView()) view->OnInitialUpdate();
  m_frame->UpdateCommandUI();
}

void CVelmoraApp::AddToRecentFileList(const QString& path) {
  m_recentFiles.Add(path);
  m_recentFiles.WriteList();
  UpdateRecentFileMenu();
}

void CVelmoraApp::UpdateRecentFileMenu() {
  const int ids[] = {ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE2};
  for (int i = 0; i < kRecentFileCount; ++i) {
    QAction* action = m_frame->GetCommandAction(ids[i]);
    if (i < m_recentFiles.GetCount()) {
      action->setText(m_recentFiles.MenuText(i));
      action->setVisible(true);
    } else if (i == 0) {
      // The place of the list, grayed while the list is empty.
      action->setText("Recent files");
      action->setVisible(true);
    } else {
      action->setVisible(false);
    }
  }
  m_frame->UpdateCommandUI();
}
