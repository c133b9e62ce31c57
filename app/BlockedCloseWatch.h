#pragma once
// Sees the window system's close of a window while a modal window blocks it.
// Qt drops such a close without telling the window (as a disabled window
// takes no close); a close sent just before a modal window came up, which
// the window manager passed on a little later, would be lost so. The watch
// tells its owner instead, who decides what the close does.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWindow>

#include <cstdint>
#include <functional>

class BlockedCloseWatch : public QAbstractNativeEventFilter {
public:
  // `closed` runs, on the window's thread, for each close of `window` that
  // comes while a modal window blocks it. Watches from now until destroyed;
  // does nothing where the window system is not X11.
  BlockedCloseWatch(QWindow* window, std::function<void()> closed);
  ~BlockedCloseWatch() override;
  BlockedCloseWatch(const BlockedCloseWatch&) = delete;
  BlockedCloseWatch& operator=(const BlockedCloseWatch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
  QPointer<QWindow> m_window;
  std::function<void()> m_closed;
  bool m_installed = false;
  uint32_t m_protocolsAtom = 0;
  uint32_t m_deleteAtom = 0;
};
