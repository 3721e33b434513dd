// The picture holder of an image element: the graphic it shows, read from
// a file of any kind Orvessa takes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Classes.h"
#include "Graphics.h"
#include "PictureKind.h"

class TOpenedFile;

// The graphic of an image element; owns it.
class TPicture : public TObject {
 public:
  TGraphic* Graphic() const { return fGraphic.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic);
  int Width() const { return fGraphic ? fGraphic->Width() : 0; }
  int Height() const { return fGraphic ? fGraphic->Height() : 0; }

  // A copy of `source` (a bitmap copy shares its pixels), or nothing.
  void Assign(const TGraphic* source);

  // Picks the reader by the kind the file's first bytes show, whatever its
  // name; by its extension (.bmp, .jpg or .jpeg) only when they show none.
  // A JPEG becomes a TJPEGImage, decoded when it is drawn or assigned;
  // every other kind is read into a bitmap at once.
  void LoadFromFile(const std::string& fileName);
  // The same from a file already opened, as a picture of `kind`.
  void LoadFromFile(const std::shared_ptr<TOpenedFile>& file, const std::string& fileName, TPictureKind kind);
  // Sizes the picture will be drawn at, so that large files keep less.
  TDrawSizes DrawSizes;

  std::function<void()> OnChange;

 private:
  void Changed();
  std::unique_ptr<TGraphic> fGraphic;
};
