#pragma once
// A gate at which a test holds one of the program's threads (from one of its
// hooks) until the moment the test needs has come: the gate opens on the
// test's word, not after a pause that guesses how long the rest takes. A
// thread waits at most as long as a hang guard allows, so that a test that
// failed before opening it never leaves a thread waiting for good; when the
// gate goes it opens, and waits for the threads still at it to leave.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "AppTestEnvironment.h"

class ThreadGate {
public:
  ThreadGate() = default;
  ThreadGate(const ThreadGate&) = delete;
  ThreadGate& operator=(const ThreadGate&) = delete;
  ~ThreadGate() {
    Open();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_inside == 0; });
  }

  void Open() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_open = true;
    }
    m_changed.notify_all();
  }

  // On the program's thread: waits until the gate is open. False when the
  // hang guard ended the wait.
  bool Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_arrived;
    ++m_inside;
    m_changed.notify_all();
    const bool opened = m_changed.wait_for(lock, std::chrono::milliseconds(HangGuardMs(60000)),
                                           [this] { return m_open; });
    --m_inside;
    m_changed.notify_all();
    return opened;
  }

  // How many times a thread has come to the gate.
  int Arrived() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_arrived;
  }

private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_open = false;
  int m_arrived = 0;
  int m_inside = 0;
};
