#include "FormWindow.h"

#include <algorithm>
#include <cstring>

#include "Forms.h"
#include "Painting.h"
#include "Scale.h"
#include "Utf16.h"

namespace {

constexpr wchar_t kClassName[] = L"OrvessaForm";

void RegisterWindowClass(WNDPROC procedure) {
  static const bool registered = [procedure] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The program's icon (resource 1), where the program carries one.
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
    // No background brush: the picture covers every pixel.
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

// A top-down 24-bit device-independent bitmap of `width` x `height`, the
// layout of TBitmap's rows (each padded to four bytes).
BITMAPINFO PictureInfo(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace

FormWindow::FormWindow(TForm& form) : fForm(form) {
  RegisterWindowClass(Procedure);
  fWindow = CreateWindowExW(ExtendedStyle(), kClassName, L"", Style(), 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
}

std::unique_ptr<NativeWindow> CreateNativeWindow(TForm& form) { return std::make_unique<FormWindow>(form); }

FormWindow& FormWindowOf(const TForm& form) { return static_cast<FormWindow&>(*form.fWindow); }

FormWindow::~FormWindow() {
  if (fWindow != nullptr) {
    SetWindowLongPtrW(fWindow, GWLP_USERDATA, 0);
    DestroyWindow(fWindow);
  }
}

DWORD FormWindow::Style() const {
  // A tool window has a caption bar with a close box and cannot be resized.
  if (fForm.BorderStyle() == bsToolWindow) return WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
}

DWORD FormWindow::ExtendedStyle() const {
  DWORD style = fForm.BorderStyle() == bsToolWindow ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
  if (fForm.FormStyle() == fsStayOnTop) style |= WS_EX_TOPMOST;
  return style;
}

SIZE FormWindow::ClientSize() const {
  return {win32::ToScreen(fForm.ClientWidth()), win32::ToScreen(fForm.ClientHeight())};
}

RECT FormWindow::Frame(int dpi) const {
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&frame, Style(), FALSE, ExtendedStyle(), static_cast<UINT>(dpi));
  return frame;
}

int FormWindow::WindowDpi() const {
  const UINT dpi = fWindow != nullptr ? GetDpiForWindow(fWindow) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : win32::ScreenDpi();
}

SIZE FormWindow::OuterSize() const {
  // As the window is on the primary monitor, where it is seen.
  const SIZE client = ClientSize();
  const RECT frame = Frame(win32::ScreenDpi());
  return {client.cx + frame.right - frame.left, client.cy + frame.bottom - frame.top};
}

RECT FormWindow::PlaceAt(int x, int y) const {
  // The client area lies where it would in the frame the primary monitor
  // draws; the frame around it is the one of the monitor the window is on
  // (the same, once it is on the primary monitor), so that the picture
  // never jumps when the window passes from one scale to another.
  const SIZE client = ClientSize();
  const RECT primaryFrame = Frame(win32::ScreenDpi());
  const RECT frame = Frame(WindowDpi());
  const int clientX = x - primaryFrame.left;
  const int clientY = y - primaryFrame.top;
  return {clientX + frame.left, clientY + frame.top, clientX + client.cx + frame.right,
          clientY + client.cy + frame.bottom};
}

void FormWindow::ApplySettings() {
  if (fWindow == nullptr) return;
  SetWindowLongPtrW(fWindow, GWL_STYLE, static_cast<LONG_PTR>(Style() | (GetWindowLongPtrW(fWindow, GWL_STYLE) & WS_VISIBLE)));
  // Whether it is kept on top is changed by its place among the windows,
  // not by its style bits.
  SetWindowLongPtrW(fWindow, GWL_EXSTYLE, static_cast<LONG_PTR>(ExtendedStyle() & ~static_cast<DWORD>(WS_EX_TOPMOST)));
  const RECT sized = PlaceAt(0, 0);
  SetWindowPos(fWindow, fForm.FormStyle() == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0,
               sized.right - sized.left, sized.bottom - sized.top, SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  CaptionChanged();
  ContentChanged();
}

void FormWindow::CaptionChanged() {
  if (fWindow != nullptr) SetWindowTextW(fWindow, win32::Widen(fForm.Caption()).c_str());
}

void FormWindow::MoveOuter(int left, int top) {
  if (fWindow == nullptr) return;
  const RECT window = PlaceAt(win32::ToScreen(left), win32::ToScreen(top));
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  RECT now{};
  GetWindowRect(fWindow, &now);
  const UINT keepSize = now.right - now.left == width && now.bottom - now.top == height ? SWP_NOSIZE : 0;
  // Only a window on its way in is cut, and only where another monitor
  // could show it: on one monitor nothing is ever cut.
  const RECT primary{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const RECT everything{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                        GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                        GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  if (!fAtRest && !EqualRect(&primary, &everything)) {
    RECT part{};
    IntersectRect(&part, &primary, &window);
    OffsetRect(&part, -window.left, -window.top);
    // The move and the new cut are two requests: in between, the part cut
    // for the old place would show at the new one. So it is first cut to
    // what both places show.
    if (fCut) {
      RECT both{};
      IntersectRect(&both, &fShownPart, &part);
      ShowPart(&both);
    }
    SetWindowPos(fWindow, nullptr, window.left, window.top, width, height, keepSize | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT whole{0, 0, width, height};
    ShowPart(EqualRect(&part, &whole) ? nullptr : &part);
    return;
  }
  SetWindowPos(fWindow, nullptr, window.left, window.top, width, height, keepSize | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FormWindow::ShowPart(const RECT* part) {
  if (part == nullptr) {
    if (!fCut) return;
    fCut = false;
    SetWindowRgn(fWindow, nullptr, TRUE);
    return;
  }
  if (fCut && EqualRect(part, &fShownPart)) return;
  // The system owns the region once it is set, and frees it.
  HRGN region = CreateRectRgn(part->left, part->top, part->right, part->bottom);
  if (region == nullptr) return;
  if (SetWindowRgn(fWindow, region, TRUE) == 0) {
    DeleteObject(region);
    return;
  }
  fCut = true;
  fShownPart = *part;
}

void FormWindow::ComeToRest() {
  fAtRest = true;
  if (fWindow != nullptr) ShowPart(nullptr);
}

void FormWindow::ContentChanged() {
  fEnlargedValid = false;
  if (fWindow != nullptr) InvalidateRect(fWindow, nullptr, FALSE);
}

void FormWindow::ReportOuterSize() {
  const SIZE outer = OuterSize();
  fForm.OuterSizeChanged(win32::FromScreen(outer.cx), win32::FromScreen(outer.cy));
}

void FormWindow::Show() {
  if (fWindow == nullptr) return;
  ShowWindow(fWindow, SW_SHOW);
  // The window takes the keyboard when it comes (Alt+F4 closes it on its
  // way in), where Windows lets it.
  SetForegroundWindow(fWindow);
  UpdateWindow(fWindow);
}

void FormWindow::Hide() {
  if (fWindow != nullptr) ShowWindow(fWindow, SW_HIDE);
}

const TBitmap& FormWindow::ShownPicture() {
  const TBitmap& picture = fForm.ClientImage();
  const SIZE client = ClientSize();
  if (client.cx == picture.Width() && client.cy == picture.Height()) return picture;
  // A scaled screen: the picture as large to the eye as at 100 %.
  if (!fEnlargedValid || fEnlarged.Width() != client.cx || fEnlarged.Height() != client.cy) {
    fEnlarged.SetSize(client.cx, client.cy);
    painting::Enlarge(picture, fEnlarged);
    fEnlargedValid = true;
  }
  return fEnlarged;
}

void FormWindow::Paint(HDC target) {
  const TBitmap& picture = ShownPicture();
  if (picture.Empty()) return;
  const TConstPixelRows pixels = picture.Pixels();
  const BITMAPINFO info = PictureInfo(pixels.width, pixels.height);
  StretchDIBits(target, 0, 0, pixels.width, pixels.height, 0, 0, pixels.width, pixels.height, pixels.data, &info,
                DIB_RGB_COLORS, SRCCOPY);
}

bool FormWindow::ReadBackClient(TBitmap& into) const {
  const int width = fForm.ClientWidth();
  const int height = fForm.ClientHeight();
  // One screen pixel to a picture pixel (the primary monitor's scale and
  // the window's, as they are now), shown, and all of it on a screen.
  if (fWindow == nullptr || win32::ScreenDpi() != 96 || WindowDpi() != 96 || !IsWindowVisible(fWindow) || width <= 0 ||
      height <= 0) {
    return false;
  }
  RECT client{};
  GetClientRect(fWindow, &client);
  POINT corner{0, 0};
  ClientToScreen(fWindow, &corner);
  const int screenLeft = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int screenTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
  if (client.right != width || client.bottom != height || corner.x < screenLeft || corner.y < screenTop ||
      corner.x + width > screenLeft + GetSystemMetrics(SM_CXVIRTUALSCREEN) ||
      corner.y + height > screenTop + GetSystemMetrics(SM_CYVIRTUALSCREEN)) {
    return false;
  }
  // Whatever is still to be drawn is drawn first.
  UpdateWindow(fWindow);
  bool read = false;
  HDC window = GetDC(fWindow);
  HDC memory = CreateCompatibleDC(window);
  BITMAPINFO info = PictureInfo(width, height);
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memory != nullptr && copy != nullptr && bits != nullptr) {
    const HGDIOBJ previous = SelectObject(memory, copy);
    read = BitBlt(memory, 0, 0, width, height, window, 0, 0, SRCCOPY) != 0;
    GdiFlush();
    SelectObject(memory, previous);
    if (read) {
      into.SetSize(width, height);
      const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
      const std::size_t stride = (rowBytes + 3) & ~static_cast<std::size_t>(3);
      for (int y = 0; y < height; ++y) {
        std::memcpy(into.ScanLine(y), static_cast<const std::uint8_t*>(bits) + stride * static_cast<std::size_t>(y),
                    rowBytes);
      }
    }
  }
  if (copy != nullptr) DeleteObject(copy);
  if (memory != nullptr) DeleteDC(memory);
  ReleaseDC(fWindow, window);
  return read;
}

LRESULT CALLBACK FormWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  if (self->fWindow == nullptr) self->fWindow = window;
  return self->Receive(message, wParam, lParam);
}

LRESULT FormWindow::Receive(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ERASEBKGND:
      // The picture covers every pixel: nothing is ever seen unpainted.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC target = BeginPaint(fWindow, &paint);
      Paint(target);
      EndPaint(fWindow, &paint);
      return 0;
    }
    case WM_DPICHANGED:
      // The window came onto a monitor of another scale, or a monitor's
      // scale changed. Its size follows the primary monitor's scale, where
      // it is seen, and its frame the monitor it is on: it is sized and
      // placed anew by the form's place, rather than by the rectangle
      // Windows proposes, which would scale the picture by the other
      // monitor's scale and move it.
      fEnlargedValid = false;
      MoveOuter(fForm.Left(), fForm.Top());
      ReportOuterSize();
      InvalidateRect(fWindow, nullptr, FALSE);
      return 0;
    case WM_CLOSE:
      // The close box, Alt+F4, the taskbar: the form decides what closing
      // means (the main form ends the program, any other is hidden).
      fForm.UserClosed();
      return 0;
    default:
      return DefWindowProcW(fWindow, message, wParam, lParam);
  }
}
