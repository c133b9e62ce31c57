#pragma once
// The program's one way of telling the user something in a message box.
// The application installs a handler that shows a real dialog; tests install
// a MessageBoxRecorder; without a handler the text goes to standard error
// and the default answer (OK, or Yes for the yes/no kinds) is returned.

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Button sets and icons, as the framework numbers them.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_TYPEMASK = 0xF,
  MB_ICONMASK = 0xF0,
};

// Answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
  std::string text;
  std::string caption;  // empty: the application's name
  unsigned type = MB_OK;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Shows a message box with the application's name as caption; returns the answer.
int AfxMessageBox(const std::string& text, unsigned type = MB_OK);
// Shows a message box with its own caption; returns the answer.
int MessageBox(const std::string& text, const std::string& caption, unsigned type = MB_OK);

// Installs the handler and returns the one it replaces (empty for the default).
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Records every message box while it lives and answers each with the next
// queued answer, or the default answer when none is queued.
class MessageBoxRecorder {
public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  void QueueAnswer(int answer) { m_answers.push_back(answer); }
  const std::vector<MessageBoxRequest>& Requests() const { return m_requests; }
  std::vector<std::string> Texts() const;
  void Clear() { m_requests.clear(); }

private:
  std::vector<MessageBoxRequest> m_requests;
  std::vector<int> m_answers;
  MessageBoxHandler m_previous;
};

// The answer given when nobody asks the user: OK or Yes.
int DefaultAnswer(unsigned type);

}  // namespace platform
