// The elements a form is composed of: images, panels and buttons.
//
// Elements do not get windows of their own: the form they lie on composes
// its client area from them (later elements over earlier ones) into one
// picture, shows that picture, and hands the same picture out through its
// canvas. What is read back is therefore always exactly what is displayed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Classes.h"
#include "Graphics.h"
#include "Picture.h"

enum TAlign { alNone, alClient };

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  int Left() const { return fBounds.Left; }
  int Top() const { return fBounds.Top; }
  int Width() const { return fBounds.Width(); }
  int Height() const { return fBounds.Height(); }
  void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
  void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
  void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
  void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
  virtual void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return fVisible; }
  void SetVisible(bool visible);
  TAlign Align() const { return fAlign; }
  void SetAlign(TAlign align);

  // The element this one lies on (a form or a panel); null for a form.
  TControl* Parent() const { return fParent; }
  void SetParent(TControl* parent);
  const std::vector<TControl*>& Controls() const { return fControls; }

  bool SetProperty(const std::string& name, const TPropertyValue& value) override;
  bool SetParentComponent(TComponent* parent) override;

  // Draws this element (and what lies on it) into `target`, whose pixel
  // (0, 0) is the parent's client pixel (originX, originY), within `clip`.
  virtual void PaintTo(TBitmap& target, int originX, int originY, const TRect& clip) const;

 protected:
  // Something shown changed: the element everything lies on (the form)
  // hears of it.
  void Invalidate() const;
  // Called on the element everything lies on when anything on it changed.
  virtual void ClientChanged() const {}
  // Client size available to elements aligned to fill it.
  virtual TSize ClientSizeForAlign() const { return {Width(), Height()}; }
  void PaintChildren(TBitmap& target, int originX, int originY, const TRect& clip) const;
  void RealignChildren();

 private:
  TRect fBounds;
  bool fVisible = true;
  TAlign fAlign = alNone;
  TControl* fParent = nullptr;
  std::vector<TControl*> fControls;
};

class TImage : public TControl {
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;
  std::string_view ClassName() const override { return "TImage"; }

  TPicture* Picture() { return &fPicture; }
  const TPicture* Picture() const { return &fPicture; }
  bool Stretch() const { return fStretch; }
  void SetStretch(bool stretch);
  bool AutoSize() const { return fAutoSize; }
  void SetAutoSize(bool autoSize);

  // Drawing surface over the picture's bitmap; an image without a picture
  // gets a black bitmap of its own size the first time.
  TCanvas* Canvas();

  bool SetProperty(const std::string& name, const TPropertyValue& value) override;
  void PaintTo(TBitmap& target, int originX, int originY, const TRect& clip) const override;

 private:
  class ImageCanvas;
  void PictureChanged();
  TPicture fPicture;
  bool fStretch = false;
  bool fAutoSize = false;
  std::unique_ptr<ImageCanvas> fCanvas;
};

class TPanel : public TControl {
 public:
  explicit TPanel(TComponent* owner);
  std::string_view ClassName() const override { return "TPanel"; }
  TColor Color = clBtnFace;
  int TabOrder = 0;
  bool SetProperty(const std::string& name, const TPropertyValue& value) override;
  void PaintTo(TBitmap& target, int originX, int originY, const TRect& clip) const override;
};

class TButton : public TControl {
 public:
  explicit TButton(TComponent* owner);
  std::string_view ClassName() const override { return "TButton"; }
  std::string Caption;
  int TabOrder = 0;
  TNotifyEvent OnClick;
  bool SetProperty(const std::string& name, const TPropertyValue& value) override;
  TNotifyEvent* EventProperty(const std::string& name) override;
  void PaintTo(TBitmap& target, int originX, int originY, const TRect& clip) const override;
};
