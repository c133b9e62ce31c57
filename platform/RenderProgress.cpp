/*
 * Each thread has its own sink, so a sink on the render thread never receives another thread's
 * reports.
 */
#include "platform/RenderProgress.h"

namespace platform {

namespace {
thread_local RenderProgressSink t_sink;
}

RenderProgressSink SetRenderProgressSink(RenderProgressSink sink) {
  RenderProgressSink previous = std::move(t_sink);
  t_sink = std::move(sink);
  return previous;
}

void SendRenderProgress(const std::string& text, double fraction) {
  if (t_sink) t_sink(text, fraction);
}

}  // namespace platform
