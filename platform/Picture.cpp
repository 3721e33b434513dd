#include "Picture.h"

#include "CagedReading.h"
#include "Exceptions.h"
#include "FileIO.h"
#include "JpegImage.h"
#include "PictureReaders.h"

void TPicture::SetGraphic(std::unique_ptr<TGraphic> graphic) {
  fGraphic = std::move(graphic);
  Changed();
}

void TPicture::Assign(const TGraphic* source) { SetGraphic(source != nullptr ? source->Clone() : nullptr); }

void TPicture::LoadFromFile(const std::string& fileName) {
  auto file = std::make_shared<TOpenedFile>(fileName);
  TPictureKind kind = PictureKindOfFile(*file);
  if (kind == TPictureKind::Unknown) {
    const std::string ext = [&] {
      const std::size_t slash = fileName.find_last_of(kPathDelimiters);
      const std::size_t dot = fileName.rfind('.');
      std::string e =
          (dot == std::string::npos || (slash != std::string::npos && slash > dot)) ? "" : fileName.substr(dot);
      for (char& c : e) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
      return e;
    }();
    if (ext == ".bmp") {
      kind = TPictureKind::Bitmap;
    } else if (ext == ".jpg" || ext == ".jpeg") {
      kind = TPictureKind::Jpeg;
    } else {
      throw EInvalidGraphic(FormatText(kUnknownExtensionText, {ext}));
    }
  }
  LoadFromFile(file, fileName, kind);
}

void TPicture::LoadFromFile(const std::shared_ptr<TOpenedFile>& file, const std::string& fileName, TPictureKind kind) {
  if (kind == TPictureKind::Jpeg) {
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->LoadFromFile(file);
    jpeg->DrawSizes = DrawSizes;
    SetGraphic(std::move(jpeg));
    return;
  }
  SetGraphic(std::make_unique<TBitmap>(ReadPictureCaged(*file, fileName, kind, DrawSizes)));
}

void TPicture::Changed() {
  if (OnChange) OnChange();
}
