// Forms: the top-level windows, each read from its window definition.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ComponentReader.h"
#include "Controls.h"

class FormWindow;
class NativeWindow;

enum TFormBorderStyle { bsSizeable, bsToolWindow };
enum TFormStyle { fsNormal, fsStayOnTop };

// A form is one top-level window; its client area shows the picture its
// elements compose.
class TForm : public TControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // Outer rectangle on the screen, caption bar and borders included. The
  // position is the one last set: a window manager that keeps the window
  // on the screen does not change what the program reads back.
  void SetBounds(int left, int top, int width, int height) override;

  int ClientWidth() const { return fClientWidth; }
  int ClientHeight() const { return fClientHeight; }
  void SetClientWidth(int width);
  void SetClientHeight(int height);

  std::string Caption() const { return fCaption; }
  void SetCaption(const std::string& caption);
  TColor Color() const { return fColor; }
  void SetColor(TColor color);
  TFormBorderStyle BorderStyle() const { return fBorderStyle; }
  TFormStyle FormStyle() const { return fFormStyle; }

  TNotifyEvent OnCreate;

  void Show();
  void Hide();
  // The main form ends the application; any other form is only hidden.
  void Close();

  // The composed client area, exactly as shown.
  const TBitmap& ClientImage() const;
  TCanvas* Canvas();

  bool SetProperty(const std::string& name, const TPropertyValue& value) override;
  TNotifyEvent* EventProperty(const std::string& name) override;

  // Runs OnCreate, failures shown by the application.
  void DoCreate();

 protected:
  // Reads the window definition `resourceName` into this form: its own
  // settings, then each element, created by class and bound to the field of
  // the same name. Names that the form does not publish fail loudly.
  void ReadDefinition(std::string_view resourceName);

  // The fields and handlers a window definition may name.
  using Published = TPublished;
  virtual void Publish(Published& published) = 0;

  TSize ClientSizeForAlign() const override { return {fClientWidth, fClientHeight}; }
  void ClientChanged() const override;

 private:
  // The window calls back when the user closes it and when it learns its
  // outer size; the layer's boxes and the tests reach it through
  // FormWindowOf (qt/FormWindow.h).
  friend class FormWindow;
  friend FormWindow& FormWindowOf(const TForm& form);
  class FormCanvas;
  void ClientResized();
  void UserClosed();
  void OuterSizeChanged(int width, int height);

  int fClientWidth = 0;
  int fClientHeight = 0;
  std::string fCaption;
  TColor fColor = clBtnFace;
  TFormBorderStyle fBorderStyle = bsSizeable;
  TFormStyle fFormStyle = fsNormal;
  mutable TBitmap fClientImage;
  mutable bool fClientImageValid = false;
  std::unique_ptr<FormCanvas> fCanvas;
  std::unique_ptr<NativeWindow> fWindow;
};
