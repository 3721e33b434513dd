// The Windows window behind a form. Internal to the Windows side; the
// boxes reach it through FormWindowOf.
//
// A tool window is what Windows makes of one: a small caption bar with a
// close box, a thin border, no taskbar button, drawn by the system; a form
// kept on top is a topmost window. The client area shows the picture the
// form composes.
//
// The primary monitor is the program's screen; its corner is (0, 0) on
// Windows. Until the window comes to rest (a box of ours opens over it)
// only its part on the primary monitor is shown, so that a monitor beside
// it never shows it waiting or on its way.
#pragma once

#include <windows.h>

#include "Graphics.h"
#include "backend/NativeWindow.h"

class TForm;

class FormWindow : public NativeWindow {
 public:
  explicit FormWindow(TForm& form);
  ~FormWindow() override;

  void ApplySettings() override;
  void CaptionChanged() override;
  void MoveOuter(int left, int top) override;
  void ContentChanged() override;
  void ReportOuterSize() override;
  void Show() override;
  void Hide() override;
  bool ReadBackClient(TBitmap& into) const override;

  HWND Handle() const { return fWindow; }
  // A box is about to open over the window: it is shown whole from now on.
  void ComeToRest();

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Receive(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint(HDC target);
  const TBitmap& ShownPicture();
  DWORD Style() const;
  DWORD ExtendedStyle() const;
  // The client area's size in screen pixels, and the whole window's on the
  // primary monitor.
  SIZE ClientSize() const;
  SIZE OuterSize() const;
  // The frame's extent around the client area at `dpi` (left and top
  // negative), and the scale Windows draws the window's frame at.
  RECT Frame(int dpi) const;
  int WindowDpi() const;
  // The window's rectangle when its corner on the primary monitor would be
  // at (x, y), screen pixels.
  RECT PlaceAt(int x, int y) const;
  // Shows only `part` of the window (its own coordinates), or all of it.
  void ShowPart(const RECT* part);

  TForm& fForm;
  HWND fWindow = nullptr;
  // The client picture enlarged for a scaled screen, and whether it is
  // still what the form shows.
  TBitmap fEnlarged;
  bool fEnlargedValid = false;
  // What the window shows of itself while it is cut to the primary monitor.
  bool fCut = false;
  RECT fShownPart{};
  bool fAtRest = false;
};

// The window behind `form`.
FormWindow& FormWindowOf(const TForm& form);
