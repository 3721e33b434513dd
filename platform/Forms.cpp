#include "Forms.h"

#include <algorithm>

#include "Exceptions.h"
#include "FormHost.h"
#include "Painting.h"
#include "PropertyValues.h"
#include "Resources.h"
#include "Timer.h"
#include "backend/NativeWindow.h"

namespace {

// The elements a window definition may create.
std::unique_ptr<TComponent> CreateElement(std::string_view className, TComponent* owner) {
  if (className == "TImage") return std::make_unique<TImage>(owner);
  if (className == "TPanel") return std::make_unique<TPanel>(owner);
  if (className == "TButton") return std::make_unique<TButton>(owner);
  if (className == "TTimer") return std::make_unique<TTimer>(owner);
  return nullptr;
}

}  // namespace

class TForm::FormCanvas : public TCanvas {
 public:
  explicit FormCanvas(TForm& form) : fForm(form) {}

 protected:
  // What the screen shows of the client area where the window can read it
  // back; what the form composes for it otherwise, which is the same.
  const TBitmap& PixelsForReading() override {
    if (fForm.fWindow->ReadBackClient(fShown)) return fShown;
    return fForm.ClientImage();
  }
  TBitmap* PixelsForWriting() override { return nullptr; }

 private:
  TForm& fForm;
  TBitmap fShown;
};

TForm::TForm(TComponent* owner) : TControl(owner), fWindow(CreateNativeWindow(*this)) { SetVisible(false); }

TForm::~TForm() {
  // Elements go while the form is whole, and before the window they are
  // drawn in.
  fWindow->Hide();
  DestroyComponents();
}

void TForm::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  fWindow->MoveOuter(left, top);
}

void TForm::SetClientWidth(int width) {
  fClientWidth = std::max(width, 0);
  ClientResized();
}

void TForm::SetClientHeight(int height) {
  fClientHeight = std::max(height, 0);
  ClientResized();
}

void TForm::ClientResized() {
  ClientChanged();
  RealignChildren();
  fWindow->ApplySettings();
  // A tool window draws its own frame and knows its outer size from the
  // start; any other window learns it when a window manager frames it.
  fWindow->ReportOuterSize();
}

void TForm::SetCaption(const std::string& caption) {
  fCaption = caption;
  fWindow->CaptionChanged();
}

void TForm::SetColor(TColor color) {
  fColor = color;
  ClientChanged();
}

void TForm::OuterSizeChanged(int width, int height) {
  // Only the size is taken over: the position stays the one the program set.
  TControl::SetBounds(Left(), Top(), width, height);
}

void TForm::Show() {
  SetVisible(true);
  fWindow->MoveOuter(Left(), Top());
  fWindow->Show();
}

void TForm::Hide() {
  SetVisible(false);
  fWindow->Hide();
}

void TForm::Close() {
  if (FormHost().MainForm() == this) {
    Hide();
    FormHost().Terminate();
  } else {
    Hide();
  }
}

void TForm::UserClosed() {
  CallHandler([this] { Close(); });
}

void TForm::ClientChanged() const {
  fClientImageValid = false;
  fWindow->ContentChanged();
}

const TBitmap& TForm::ClientImage() const {
  if (!fClientImageValid || fClientImage.Width() != fClientWidth || fClientImage.Height() != fClientHeight) {
    TBitmap image;
    image.SetSize(fClientWidth, fClientHeight);
    const TRect client = Rect(0, 0, fClientWidth, fClientHeight);
    painting::FillRect(image, client, fColor);
    PaintChildren(image, 0, 0, client);
    fClientImage.Assign(&image);
    fClientImageValid = true;
  }
  return fClientImage;
}

TCanvas* TForm::Canvas() {
  if (!fCanvas) fCanvas = std::make_unique<FormCanvas>(*this);
  return fCanvas.get();
}

bool TForm::SetProperty(const std::string& name, const TPropertyValue& value) {
  if (name == "Caption") {
    SetCaption(TextValue(*this, name, value));
  } else if (name == "ClientWidth") {
    SetClientWidth(IntegerValue(*this, name, value));
  } else if (name == "ClientHeight") {
    SetClientHeight(IntegerValue(*this, name, value));
  } else if (name == "Color") {
    SetColor(ColorValue(*this, name, value));
  } else if (name == "BorderStyle") {
    const bool tool = IdentifierValue(*this, name, value, {"bsToolWindow", "bsSizeable"}) == "bsToolWindow";
    fBorderStyle = tool ? bsToolWindow : bsSizeable;
    ClientResized();
  } else if (name == "FormStyle") {
    const bool onTop = IdentifierValue(*this, name, value, {"fsStayOnTop", "fsNormal"}) == "fsStayOnTop";
    fFormStyle = onTop ? fsStayOnTop : fsNormal;
    fWindow->ApplySettings();
  } else if (name == "HorzScrollBar.Visible" || name == "VertScrollBar.Visible") {
    // The client area never scrolls; only hidden scroll bars are accepted.
    if (BooleanValue(*this, name, value)) WrongValue(*this, name);
  } else if (name == "Font.Charset" || name == "Font.Name" || name == "Font.Height" || name == "Font.Color" ||
             name == "Font.Style" || name == "PixelsPerInch" || name == "OldCreateOrder") {
    // No element of a form draws text; the settings are kept in the
    // definition for completeness only. The layout is in pixels at 96 dpi.
    if (name == "PixelsPerInch" && IntegerValue(*this, name, value) != 96) WrongValue(*this, name);
    if (name == "OldCreateOrder" && BooleanValue(*this, name, value)) WrongValue(*this, name);
  } else {
    return TControl::SetProperty(name, value);
  }
  return true;
}

TNotifyEvent* TForm::EventProperty(const std::string& name) { return name == "OnCreate" ? &OnCreate : nullptr; }

void TForm::DoCreate() {
  if (OnCreate) CallHandler([this] { OnCreate(this); });
}

void TForm::ReadDefinition(std::string_view resourceName) {
  const TObjectDefinition definition = ParseFormDefinition(FindResource(resourceName).Text());
  if (definition.className != ClassName()) {
    throw Exception(FormatText("クラス %s が見つかりません", {definition.className}));
  }
  Published published;
  Publish(published);
  Name = definition.name;
  ReadComponent(*this, definition, published, CreateElement);
  Loaded();
}
