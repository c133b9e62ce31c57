#pragma once
// Saves a painted bitmap as a JPEG file, telling the user when it cannot.

#include <atomic>
#include <string>

namespace platform {
class AtomicFileWriter;
class CBitmap;
}

class CBitmapSaver {
public:
  platform::CBitmap* m_pBitmap = nullptr;  // not owned
  // The size the caller painted; the file takes its size from the bitmap.
  int m_width = 0;
  int m_height = 0;

  CBitmapSaver(platform::CBitmap* bitmap, int width, int height)
      : m_pBitmap(bitmap), m_width(width), m_height(height) {}

  // Writes the bitmap at the given quality (0..100). Returns 1 when the file
  // was written, 0 after a message box that says why it was not.
  int SaveJpeg(const std::string& fileName, int quality);
  // The image into the file, without putting the file in its place
  // (JpegFileWriter.h) and without the message box, for any thread: 0 with
  // `error` set to what the message box would say.
  // With `cancelled`, stops soon after it is set (0, the file abandoned).
  int WriteJpegUncommitted(platform::AtomicFileWriter& file, int quality, std::string& error,
                           const std::atomic<bool>* cancelled = nullptr);
};
