#pragma once
// Progress of a render job's steps. The steps report through the sink of the
// thread they run on: the render thread installs one that publishes the text
// and fraction for the GUI thread and returns at once; tests install a
// recorder. The text and fraction are valid only during the call. Without a
// sink nothing happens.

#include <functional>
#include <string>

namespace platform {

using RenderProgressSink = std::function<void(const std::string& text, double fraction)>;

// Installs the sink of the calling thread and returns the one it replaces.
RenderProgressSink SetRenderProgressSink(RenderProgressSink sink);

// Reports to the calling thread's sink and returns when the sink has.
void SendRenderProgress(const std::string& text, double fraction);

}  // namespace platform
