#include "render/CBitmapSaver.h"

#include "platform/FileIo.h"
#include "platform/MessageBox.h"
#include "render/DibConversion.h"
#include "render/JpegFileWriter.h"

int CBitmapSaver::SaveJpeg(const std::string& fileName, int quality) {
  std::string error;
  int ok = 0;
  {
    const PackedDib dib = DdbToDib(m_pBitmap, BI_RGB, nullptr);
    ok = WriteJpegFile(dib, quality, fileName, &error);
  }  // the DIB's memory goes here, before the user is told anything
  if (ok == 0) {
    platform::AfxMessageBox(error, platform::MB_OK);
    return 0;
  }
  return 1;
}

int CBitmapSaver::WriteJpegUncommitted(platform::AtomicFileWriter& file, int quality,
                                       std::string& error, const std::atomic<bool>* cancelled) {
  const PackedDib dib = DdbToDib(m_pBitmap, BI_RGB, nullptr, cancelled);
  // The image's pixels took a while to copy: a cancel meanwhile stops here.
  if (cancelled != nullptr && cancelled->load(std::memory_order_relaxed)) {
    error = kJpegCancelledText;
    file.Abandon();
    return 0;
  }
  return WriteJpegFile(dib, quality, file, &error, false, cancelled);
}
