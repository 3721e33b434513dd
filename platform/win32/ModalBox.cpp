#include "backend/ModalBox.h"

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "Forms.h"
#include "FormWindow.h"
#include "Utf16.h"

// Every box is a Windows message box, owned by the window it belongs to (so
// that it stays above it, and the window waits beneath it while it is
// open). Windows gives its buttons the captions of its own language, and a
// box with Yes and No ignores Escape; the layer's boxes have captions of
// their own, and Escape presses the button the layer names. A hook on this
// thread sees the box appear before it is shown and sets both, and centres
// it on the primary screen.
namespace {

struct BoxSettings {
  std::vector<std::wstring> captions;  // for the buttons, in order
  std::vector<int> ids;                // the buttons' identifiers, in order
  int escapeId = 0;                    // pressed by Escape; 0: none
  HHOOK hook = nullptr;
};

BoxSettings* gShown = nullptr;

constexpr UINT_PTR kEscapeSubclass = 1;

LRESULT CALLBACK EscapePresses(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                               DWORD_PTR escapeId) {
  // Escape reaches a dialog as the command IDCANCEL; a box without a
  // Cancel button would let it pass unheeded.
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && escapeId != IDCANCEL) {
    return SendMessageW(box, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(escapeId), BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(box, static_cast<int>(escapeId))));
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(box, EscapePresses, kEscapeSubclass);
  return DefSubclassProc(box, message, wParam, lParam);
}

LRESULT CALLBACK WatchForTheBox(int code, WPARAM wParam, LPARAM lParam) {
  BoxSettings* settings = gShown;
  if (settings == nullptr) return 0;
  const HHOOK hook = settings->hook;
  if (code == HCBT_ACTIVATE) {
    const auto box = reinterpret_cast<HWND>(wParam);
    for (std::size_t i = 0; i < settings->ids.size() && i < settings->captions.size(); ++i) {
      SetDlgItemTextW(box, settings->ids[i], settings->captions[i].c_str());
    }
    if (settings->escapeId != 0) {
      SetWindowSubclass(box, EscapePresses, kEscapeSubclass, static_cast<DWORD_PTR>(settings->escapeId));
    }
    // Centred on the primary screen, whose corner is (0, 0).
    RECT frame{};
    GetWindowRect(box, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(box, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Its work is done; the box's own buttons may now go on.
    UnhookWindowsHookEx(hook);
    settings->hook = nullptr;
    return 0;
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

int RunModalBox(const TShownBox& shown, int escapeButton, const TForm* owner) {
  const int count = static_cast<int>(shown.buttons.size());
  BoxSettings settings;
  UINT type = MB_OK;
  if (count == 2) {
    type = MB_YESNO;
    settings.ids = {IDYES, IDNO};
  } else {
    settings.ids = {IDOK};
  }
  for (const std::string& caption : shown.buttons) settings.captions.push_back(win32::Widen(caption));
  if (escapeButton >= 0 && escapeButton < static_cast<int>(settings.ids.size())) {
    settings.escapeId = settings.ids[static_cast<std::size_t>(escapeButton)];
  }
  switch (shown.icon) {
    case BoxIcon::Error:
      type |= MB_ICONERROR;
      break;
    case BoxIcon::Question:
      type |= MB_ICONQUESTION;
      break;
    case BoxIcon::None:
      break;
  }
  if (shown.defaultButton == 1) type |= MB_DEFBUTTON2;
  // Brought to the front: the program was started by the user's drop or
  // click, and its box is what the user waits for.
  type |= MB_SETFOREGROUND;

  HWND ownerWindow = nullptr;
  if (owner != nullptr) {
    FormWindow& window = FormWindowOf(*owner);
    window.ComeToRest();
    ownerWindow = window.Handle();
  }
  settings.hook = SetWindowsHookExW(WH_CBT, WatchForTheBox, nullptr, GetCurrentThreadId());
  BoxSettings* const outer = gShown;
  gShown = &settings;
  const int answer = MessageBoxW(ownerWindow, win32::Widen(shown.text).c_str(), win32::Widen(shown.caption).c_str(), type);
  gShown = outer;
  if (settings.hook != nullptr) UnhookWindowsHookEx(settings.hook);

  for (std::size_t i = 0; i < settings.ids.size(); ++i) {
    if (answer == settings.ids[i]) return static_cast<int>(i);
  }
  return -1;
}
