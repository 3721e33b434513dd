#include "Controls.h"

#include <algorithm>

#include "BmpReader.h"
#include "Exceptions.h"
#include "Painting.h"
#include "PropertyValues.h"
#include "Resources.h"

// --- TControl

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  // Elements that outlive this one (owned elsewhere) no longer lie on it.
  for (TControl* child : fControls) child->fParent = nullptr;
  fControls.clear();
  SetParent(nullptr);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (fBounds.Left == left && fBounds.Top == top && fBounds.Width() == width && fBounds.Height() == height) return;
  fBounds = Rect(left, top, left + width, top + height);
  RealignChildren();
  // Where a form lies on the screen, or how large its frame is, changes
  // nothing in the client area it shows.
  if (fParent != nullptr) Invalidate();
}

void TControl::SetVisible(bool visible) {
  if (fVisible == visible) return;
  fVisible = visible;
  Invalidate();
}

void TControl::SetAlign(TAlign align) {
  fAlign = align;
  if (fParent != nullptr) fParent->RealignChildren();
}

void TControl::SetParent(TControl* parent) {
  if (fParent == parent) return;
  if (fParent != nullptr) {
    auto& siblings = fParent->fControls;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    fParent->Invalidate();
  }
  fParent = parent;
  if (parent != nullptr) {
    parent->fControls.push_back(this);
    parent->RealignChildren();
    Invalidate();
  }
}

void TControl::RealignChildren() {
  const TSize client = ClientSizeForAlign();
  for (TControl* child : fControls) {
    if (child->fAlign == alClient) child->SetBounds(0, 0, client.cx, client.cy);
  }
}

bool TControl::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (name == "Left") {
    SetLeft(IntegerValue(*this, name, value));
  } else if (name == "Top") {
    SetTop(IntegerValue(*this, name, value));
  } else if (name == "Width") {
    SetWidth(IntegerValue(*this, name, value));
  } else if (name == "Height") {
    SetHeight(IntegerValue(*this, name, value));
  } else if (name == "Visible") {
    SetVisible(BooleanValue(*this, name, value));
  } else if (name == "Align") {
    SetAlign(IdentifierValue(*this, name, value, {"alClient", "alNone"}) == "alClient" ? alClient : alNone);
  } else if (name == "Anchors") {
    // Elements never move with their parent's size here: the form is fixed.
    IdentifierValue(*this, name, value, {"none"});
  } else {
    return TComponent::SetProperty(name, value);
  }
  return true;
}

bool TControl::SetParentComponent(TComponent* parent) {
  auto* control = dynamic_cast<TControl*>(parent);
  if (control == nullptr) return false;
  SetParent(control);
  return true;
}

void TControl::Invalidate() const {
  const TControl* top = this;
  while (top->fParent != nullptr) top = top->fParent;
  top->ClientChanged();
}

void TControl::PaintTo(TBitmap& target, int originX, int originY, const TRect& clip) const {
  PaintChildren(target, originX, originY, clip);
}

void TControl::PaintChildren(TBitmap& target, int originX, int originY, const TRect& clip) const {
  for (const TControl* child : fControls) {
    if (!child->Visible()) continue;
    const TRect bounds = Rect(originX + child->Left(), originY + child->Top(), originX + child->Left() + child->Width(),
                              originY + child->Top() + child->Height());
    const TRect childClip = painting::Intersect(bounds, clip);
    if (painting::IsEmpty(childClip)) continue;
    child->PaintTo(target, originX, originY, childClip);
  }
}

// --- TImage

class TImage::ImageCanvas : public TCanvas {
 public:
  explicit ImageCanvas(TImage& image) : fImage(image) {}

 protected:
  const TBitmap& PixelsForReading() override { return *Bitmap(); }
  TBitmap* PixelsForWriting() override {
    // Whatever is written shows on the next paint.
    fImage.Invalidate();
    return Bitmap();
  }

 private:
  TBitmap* Bitmap() {
    TPicture& picture = *fImage.Picture();
    if (picture.Graphic() == nullptr) {
      auto bitmap = std::make_unique<TBitmap>();
      bitmap->SetSize(fImage.Width(), fImage.Height());
      picture.SetGraphic(std::move(bitmap));
    }
    auto* bitmap = dynamic_cast<TBitmap*>(picture.Graphic());
    if (bitmap == nullptr) throw Exception("ビットマップ以外のイメージは変更できません");
    return bitmap;
  }
  TImage& fImage;
};

TImage::TImage(TComponent* owner) : TControl(owner) {
  SetBounds(0, 0, 105, 105);
  fPicture.OnChange = [this] { PictureChanged(); };
}

TImage::~TImage() = default;

void TImage::SetStretch(bool stretch) {
  fStretch = stretch;
  Invalidate();
}

void TImage::SetAutoSize(bool autoSize) {
  fAutoSize = autoSize;
  PictureChanged();
}

void TImage::PictureChanged() {
  if (fAutoSize && fPicture.Width() > 0 && fPicture.Height() > 0) {
    SetBounds(Left(), Top(), fPicture.Width(), fPicture.Height());
  }
  Invalidate();
}

TCanvas* TImage::Canvas() {
  if (!fCanvas) fCanvas = std::make_unique<ImageCanvas>(*this);
  return fCanvas.get();
}

bool TImage::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (name == "Stretch") {
    SetStretch(BooleanValue(*this, name, value));
  } else if (name == "AutoSize") {
    SetAutoSize(BooleanValue(*this, name, value));
  } else if (name == "Picture.Resource") {
    // Artwork built into the program, read like any bitmap file.
    const TResource resource = FindResource(TextValue(*this, name, value));
    TDecodedPicture artwork;
    ReadBmp(resource.data, resource.size, artwork, {});
    fPicture.SetGraphic(std::make_unique<TBitmap>(std::move(artwork)));
  } else {
    return TControl::SetProperty(name, value);
  }
  return true;
}

void TImage::PaintTo(TBitmap& target, int originX, int originY, const TRect& clip) const {
  const auto* bitmap = dynamic_cast<const TBitmap*>(fPicture.Graphic());
  if (bitmap == nullptr || bitmap->Empty()) return;
  const int left = originX + Left();
  const int top = originY + Top();
  if (!fStretch) {
    painting::DrawAt(*bitmap, target, left, top, clip);
    return;
  }
  // Stretched into a picture of the element's size, then drawn 1:1.
  TBitmap stretched;
  stretched.SetSize(Width(), Height());
  StretchNearest(*bitmap, stretched, Rect(0, 0, Width(), Height()));
  painting::DrawAt(stretched, target, left, top, clip);
}

// --- TPanel

TPanel::TPanel(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 185, 41); }

bool TPanel::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (name == "Color") {
    Color = ColorValue(*this, name, value);
  } else if (name == "TabOrder") {
    TabOrder = IntegerValue(*this, name, value);
  } else {
    return TControl::SetProperty(name, value);
  }
  return true;
}

void TPanel::PaintTo(TBitmap& target, int originX, int originY, const TRect& clip) const {
  painting::FillRect(target, clip, Color);
  PaintChildren(target, originX + Left(), originY + Top(), clip);
}

// --- TButton

TButton::TButton(TComponent* owner) : TControl(owner) { SetBounds(0, 0, 75, 25); }

TNotifyEvent* TButton::EventProperty(const std::string& name) { return name == "OnClick" ? &OnClick : nullptr; }

bool TButton::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (name == "Caption") {
    Caption = TextValue(*this, name, value);
  } else if (name == "TabOrder") {
    TabOrder = IntegerValue(*this, name, value);
  } else {
    return TControl::SetProperty(name, value);
  }
  return true;
}

void TButton::PaintTo(TBitmap& target, int /*originX*/, int /*originY*/, const TRect& clip) const {
  // A plain face; no element that is ever shown here is a button.
  painting::FillRect(target, clip, clBtnFace);
}
