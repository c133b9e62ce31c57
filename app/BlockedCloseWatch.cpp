/*
 * Watches raw X11 events for the window manager's delete request to one window, and calls the
 * owner back when another visible modal window is up. The filter is installed only on X11 with
 * both atoms known, and removed only if it was installed. It never consumes an event.
 */
#include "app/BlockedCloseWatch.h"

#include <QtGui/qguiapplication_platform.h>
#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// only_if_exists is 1, so an atom the server lacks gives 0, as a failed request does. xcb
// allocates the reply with malloc, hence the free.
uint32_t InternAtom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return 0;
  const uint32_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

BlockedCloseWatch::BlockedCloseWatch(QWindow* window, std::function<void()> closed)
    : m_window(window), m_closed(std::move(closed)) {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr || window == nullptr) return;
  m_protocolsAtom = InternAtom(x11->connection(), "WM_PROTOCOLS");
  m_deleteAtom = InternAtom(x11->connection(), "WM_DELETE_WINDOW");
  if (m_protocolsAtom == 0 || m_deleteAtom == 0) return;
  QCoreApplication::instance()->installNativeEventFilter(this);
  m_installed = true;
}

BlockedCloseWatch::~BlockedCloseWatch() {
  if (m_installed && QCoreApplication::instance() != nullptr)
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool BlockedCloseWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (m_window.isNull() || eventType != "xcb_generic_event_t" || message == nullptr) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client; masking it off lets such client messages pass
  // the type check.
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* client = static_cast<const xcb_client_message_event_t*>(message);
  if (client->format != 32 || client->type != m_protocolsAtom ||
      client->data.data32[0] != m_deleteAtom || client->window != uint32_t(m_window->winId()))
    return false;
  // Qt handles the close itself unless a modal window blocks the window.
  QWindow* modal = QGuiApplication::modalWindow();
  // A close with no modal up, or with the window itself modal, is left to Qt. So is a close of a
  // hidden window.
  if (modal == nullptr || modal == m_window || !m_window->isVisible()) return false;
  if (m_closed) m_closed();
  // False lets Qt handle the event as well.
  return false;
}
