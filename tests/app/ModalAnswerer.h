#pragma once
// Answers the modal windows a test's commands open: every 20 ms it looks for
// a new active modal widget and hands it to `answer` once.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

class ModalAnswerer {
public:
  std::function<void(QWidget*)> answer;
  QWidget* lastAnswered = nullptr;  // cleared to answer the same window again
  int answered = 0;                 // windows answered since Start

  void Start() {
    answered = 0;
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != nullptr && answer && modal != lastAnswered) {
        lastAnswered = modal;
        ++answered;
        answer(modal);
      }
    });
    m_timer.start(20);
  }

  void Stop() {
    m_timer.stop();
    m_timer.disconnect();
    answer = {};
    lastAnswered = nullptr;
  }

private:
  QTimer m_timer;
};
