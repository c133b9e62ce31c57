#include "render/CBitmapSaver.h"

#include "platform/FileIo.h"
#include "platform/MessageBox.h"
#include "render/DibConversion.h"
#include "render/JpegFileWriter.h"

namespace {

template <class Target>
int SaveAsJpeg(platform::CBitmap* bitmap, Target& target, int quality) {
  std::string error;
  int ok = 0;
  {
    const PackedDib dib = DdbToDib(bitmap, BI_RGB, nullptr);
    ok = WriteJpegFile(dib, quality, target, &error);
  }  // the DIB's memory goes here, before the user is told anything
  if (ok == 0) {
    platform::AfxMessageBox(error, platform::MB_OK);
    return 0;
  }
  return 1;
}

}  // namespace

int CBitmapSaver::SaveJpeg(const std::string& fileName, int quality) {
  return SaveAsJpeg(m_pBitmap, fileName, quality);
}

int CBitmapSaver::SaveJpeg(platform::AtomicFileWriter& file, int quality) { return SaveAsJpeg(m_pBitmap, file, quality); }
