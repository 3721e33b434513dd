// The window a form is shown in, as the form sees it: the form says what
// changed, the window (FormWindow) shows it. No toolkit types.
#pragma once

#include <memory>

class TBitmap;
class TForm;

class NativeWindow {
 public:
  NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  virtual ~NativeWindow() = default;

  // Window flags, title and size from the form's settings.
  virtual void ApplySettings() = 0;
  // The form's caption changed.
  virtual void CaptionChanged() = 0;
  // Moves the outer rectangle's corner to (left, top).
  virtual void MoveOuter(int left, int top) = 0;
  // Something in the client area changed: draw it anew.
  virtual void ContentChanged() = 0;
  // Tells the form the window's outer size, caption bar and borders
  // included, as far as it is known yet.
  virtual void ReportOuterSize() = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Reads the client area back from the screen as it is displayed, pixel
  // for pixel, where the system can: the whole of it on the screen, one
  // screen pixel to a pixel. Otherwise false, and the form's own picture of
  // it stands for what is shown.
  virtual bool ReadBackClient(TBitmap& /*into*/) const { return false; }
};

// The window for `form`, not yet shown.
std::unique_ptr<NativeWindow> CreateNativeWindow(TForm& form);
