/*
 * Every message box goes through one handler shared by the whole process, guarded by a mutex.
 * MessageBox copies the handler under the lock and calls the copy outside it, so a handler may
 * install another without deadlock. A recorder installs itself when built and restores the handler
 * it replaced when destroyed, so recorders must end in reverse order of creation.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex g_handlerMutex;
MessageBoxHandler g_handler;
}  // namespace

// Only the button bits count: MB_YESNO | MB_ICONQUESTION (0x24) masks to 0x4 and gets IDYES.
int DefaultAnswer(unsigned type) {
  switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
      return IDYES;
    default:
      return IDOK;
  }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_handlerMutex);
  MessageBoxHandler previous = std::move(g_handler);
  g_handler = std::move(handler);
  return previous;
}

int MessageBox(const std::string& text, const std::string& caption, unsigned type) {
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    handler = g_handler;
  }
  MessageBoxRequest request{text, caption, type};
  if (handler) return handler(request);
  std::fprintf(stderr, "%s: %s\n", caption.empty() ? "Lorindel" : caption.c_str(), text.c_str());
  return DefaultAnswer(type);
}

int AfxMessageBox(const std::string& text, unsigned type) { return MessageBox(text, std::string(), type); }

MessageBoxRecorder::MessageBoxRecorder() {
  m_previous = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
    m_requests.push_back(request);
    // Queued answers are used first in, first out.
    if (!m_answers.empty()) {
      const int answer = m_answers.front();
      m_answers.erase(m_answers.begin());
      return answer;
    }
    return DefaultAnswer(request.type);
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHandler(std::move(m_previous)); }

std::vector<std::string> MessageBoxRecorder::Texts() const {
  std::vector<std::string> texts;
  for (const auto& r : m_requests) texts.push_back(r.text);
  return texts;
}

}  // namespace platform
