// Linked into the application's tests under the thread sanitizer only.
//
// Qt is not instrumented. A call queued with QMetaObject::invokeMethod on one
// thread and run by an event on another is ordered by Qt's own mutex over the
// receiving thread's event queue, which the sanitizer cannot see, so it would
// take everything the sending thread wrote before the call, the call's
// captures among them, for a race with the receiving side. Here each queued
// call is made holding a mutex the sanitizer sees, and every event Qt
// delivers takes that mutex first: what a thread wrote before it queued a
// call is ordered before the call, and nothing it writes after is. (An event
// delivered between the queueing and the call's own event is ordered after
// the queueing too, a little more than Qt promises.)
//
// The link wraps QMetaObject::invokeMethodImpl (tests/app/CMakeLists.txt):
// every functor call the program queues passes through it.

#include <QObject>

#include <mutex>

namespace {

std::mutex g_queueing;

// Before each event is delivered.
bool TakeQueueing(void**) {
  std::lock_guard<std::mutex> lock(g_queueing);
  return false;  // the event is delivered as usual
}

[[maybe_unused]] const bool g_registered =
    QInternal::registerCallback(QInternal::EventNotifyCallback, TakeQueueing);

}  // namespace

extern "C" bool
__real__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type, void* ret);

extern "C" bool
__wrap__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type, void* ret) {
  // A direct or blocking call runs events itself: it is made without the mutex.
  if (type != Qt::QueuedConnection)
    return __real__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
        object, slot, type, ret);
  std::lock_guard<std::mutex> lock(g_queueing);
  return __real__ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
      object, slot, type, ret);
}
