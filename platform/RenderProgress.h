#pragma once
// Progress of a render job's steps. The steps report through the sink of the
// thread they run on: the render thread installs one that sends the text and
// fraction synchronously to the GUI thread; tests install a recorder. The text
// and fraction are valid only during the call. Without a sink nothing happens.

#include <functional>
#include <string>

namespace platform {

using RenderProgressSink = std::function<void(const std::string& text, double fraction)>;

// Installs the sink of the calling thread and returns the one it replaces.
RenderProgressSink SetRenderProgressSink(RenderProgressSink sink);

// Reports to the calling thread's sink, and waits until it has returned.
void SendRenderProgress(const std::string& text, double fraction);

}  // namespace platform
