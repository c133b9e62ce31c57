#pragma once
// The private messages that pass between the render thread, the main frame,
// the model-library palette and the view, with the small message types they
// travel in. Every message from the worker is a queued call on the GUI
// thread; the worker never waits for one. Progress reports replace each other
// and are shown at a steady rate; a job's end and a kept frame keep their order.

#include <cstdint>

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// A point in pixels (client or screen coordinates, as the user says).
struct POINT {
  int x = 0;
  int y = 0;
};

// A rectangle in pixels; right and bottom lie just outside it.
struct RECT {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

constexpr unsigned WM_USER = 0x0400;

// wParam: POINT* drop point in screen coordinates; lParam: std::string* path of the .3ds file.
constexpr unsigned WM_ADD_MODEL = WM_USER + 100;
// wParam: std::string* status text; lParam: double* fraction done, 0..1. Valid only during the call.
constexpr unsigned WM_RENDER_PROGRESS = WM_USER + 101;
constexpr unsigned WM_RENDER_PREVIEW_DONE = WM_USER + 102;
constexpr unsigned WM_RENDER_CANCEL = WM_USER + 103;
// WM_USER + 104 is not used.
constexpr unsigned WM_RENDER_SWF_FRAME_DONE = WM_USER + 105;
constexpr unsigned WM_RENDER_SWF_SEGMENT_DONE = WM_USER + 106;
constexpr unsigned WM_RENDER_JPEG_DONE = WM_USER + 107;
constexpr unsigned WM_RENDER_LINES_DONE = WM_USER + 108;
