#pragma once
// The application object: start-up, the one document with its main frame
// and view, the file commands (New, Open, Save, Save as, Exit) with the
// question before a modified document is lost, the recent-file list, the
// desktop registration of ".lrdl" files and the about box.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/CRecentFileList.h"

class CMainFrame;
class QPrinter;
class CVelmoraDoc;

class CVelmoraApp : public QObject {
  Q_OBJECT

public:
  // Settings live under this company and application name.
  static constexpr const char* kRegistryKey = "Local AppWizard-Generated Applications";
  static constexpr const char* kAppName = "Lorindel";
  static constexpr int kRecentFileCount = 2;

  // Asks for a file to open (`saving` false) or a name to save under; returns
  // an empty text when the user cancels. Tests install their own.
  using FileDialogHandler = std::function<QString(bool saving, const QString& suggested)>;
  // Lets the user set up `printer` before printing; false cancels. Tests
  // install their own.
  using PrintDialogHandler = std::function<bool(QPrinter& printer)>;

  CVelmoraApp();
  ~CVelmoraApp() override;

  // The start-up; `arguments` are the command line without the program name.
  // False when the named document cannot be opened: the program ends then.
  bool InitInstance(const QStringList& arguments);

  // --- Commands -----------------------------------------------------------------------
  void OnAppAbout();
  void OnFileNew();
  void OnFileOpen();
  bool OnFileSave();
  bool OnFileSaveAs();
  void OnAppExit();
  void OnOpenRecentFile(int index);
  // Prints the view's picture; print setup chooses the printer and page.
  void OnFilePrint();
  void OnFilePrintSetup();

  // Opens a document after asking to save the modified one; false when the
  // user cancelled or the file could not be opened.
  bool OpenDocumentFile(const QString& path);
  // Asks whether to save a modified document; false when the user cancels or
  // the save fails, so that the document is kept.
  bool SaveModified();
  // The window is asked to close (File > Exit or the window manager): the
  // questions about a running movie range's frames and the modified
  // document first, then a running job is cancelled and waited for. False
  // keeps the window, with the job and the document as they were.
  bool CanCloseFrame();

  CMainFrame* GetMainFrame() const { return m_frame.get(); }
  CVelmoraDoc* GetDocument() const { return m_doc.get(); }
  const CRecentFileList& GetRecentFileList() const { return m_recentFiles; }
  // "Untitled" or the document's file name.
  QString GetDocumentTitle() const;

  static FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);
  static PrintDialogHandler SetPrintDialogHandler(PrintDialogHandler handler);

private:
  enum class OpenResult { opened, cancelled, failed, notDocument };

  OpenResult OpenDocument(const QString& path);
  // Says why a file that is no document was not opened.
  void ReportForeignFile(const QString& path);
  bool DoSave(const QString& path);
  bool RefuseWhileRendering() const;
  void BindCommands();
  void InitialUpdate();
  void UpdateTitle();
  void UpdateRecentFileMenu();
  void AddToRecentFileList(const QString& path);
  QString AskForFile(bool saving, const QString& suggested) const;

  std::unique_ptr<CVelmoraDoc> m_doc;
  std::unique_ptr<CMainFrame> m_frame;
  std::unique_ptr<QPrinter> m_printer;  // the printer settings of the session
  CRecentFileList m_recentFiles{kRecentFileCount};
};

// The one application object while it exists.
CVelmoraApp* AfxGetApp();
