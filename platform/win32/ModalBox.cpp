#include "backend/ModalBox.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "FormWindow.h"
#include "Forms.h"
#include "Utf16.h"

// Every box is a Windows message box, owned by the window it belongs to (so
// that it stays above it, and the window waits beneath it while it is
// open). Windows gives its buttons the captions of its own language, and a
// box with Yes and No ignores Escape; the layer's boxes have captions of
// their own, and Escape presses the button the layer names. A hook on this
// thread sees the box being made and follows it: once the box has laid
// itself out, the captions are set, the buttons widened for them, the box
// kept within the primary monitor (its text broken into lines where it
// would be too wide, or would run past its place) and centred there.
namespace {

struct BoxSettings {
  std::vector<std::wstring> captions;  // for the buttons, in order
  std::vector<int> ids;                // the buttons' identifiers, in order
  int escapeId = 0;                    // pressed by Escape; 0: none
  HHOOK hook = nullptr;
};

BoxSettings* gShown = nullptr;

constexpr UINT_PTR kBoxSubclass = 1;
// The message box's text, as Windows numbers it.
constexpr int kTextId = 0xFFFF;

void FitAndCentre(HWND box, const std::vector<int>& ids);

LRESULT CALLBACK FollowTheBox(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/, DWORD_PTR data) {
  const auto* settings = reinterpret_cast<const BoxSettings*>(data);
  switch (message) {
    case WM_INITDIALOG: {
      // The box lays itself out first, for captions of its own.
      const LRESULT result = DefSubclassProc(box, message, wParam, lParam);
      for (std::size_t i = 0; i < settings->ids.size() && i < settings->captions.size(); ++i) {
        SetDlgItemTextW(box, settings->ids[i], settings->captions[i].c_str());
      }
      FitAndCentre(box, settings->ids);
      return result;
    }
    case WM_COMMAND:
      // Escape reaches a dialog as the command IDCANCEL; a box without a
      // Cancel button would let it pass unheeded.
      if (LOWORD(wParam) == IDCANCEL && settings->escapeId != 0 && settings->escapeId != IDCANCEL) {
        return SendMessageW(box, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(settings->escapeId), BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetDlgItem(box, settings->escapeId)));
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(box, FollowTheBox, kBoxSubclass);
      break;
    default:
      break;
  }
  return DefSubclassProc(box, message, wParam, lParam);
}

int Width(const RECT& area) { return static_cast<int>(area.right - area.left); }
int Height(const RECT& area) { return static_cast<int>(area.bottom - area.top); }

// A control's rectangle in the box's client area.
RECT PlaceIn(HWND box, HWND control) {
  RECT place{};
  GetWindowRect(control, &place);
  MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

std::wstring TextOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A device context with a control's font selected, for measuring its text.
class TControlFont {
 public:
  explicit TControlFont(HWND control) : fControl(control), fDc(GetDC(control)) {
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    if (fDc != nullptr && font != nullptr) fPrevious = SelectObject(fDc, font);
  }
  ~TControlFont() {
    if (fDc == nullptr) return;
    if (fPrevious != nullptr) SelectObject(fDc, fPrevious);
    ReleaseDC(fControl, fDc);
  }
  TControlFont(const TControlFont&) = delete;
  TControlFont& operator=(const TControlFont&) = delete;
  HDC Dc() const { return fDc; }

  // The size `text` takes, drawn with `format` in lines at most `width` wide
  // (no limit: 0).
  SIZE Measure(const std::wstring& text, UINT format, int width = 0) const {
    RECT area{0, 0, width, 0};
    if (fDc == nullptr) return {0, 0};
    DrawTextW(fDc, text.c_str(), static_cast<int>(text.size()), &area, format | DT_CALCRECT);
    return {area.right - area.left, area.bottom - area.top};
  }

 private:
  HWND fControl;
  HDC fDc;
  HGDIOBJ fPrevious = nullptr;
};

// `text` broken into lines no wider than `width` in the font of `measure`:
// after the last blank that fits, or, in a run without blanks (a long file
// name), after the last character that fits; a character of two UTF-16
// units is never cut.
std::wstring Wrapped(const TControlFont& measure, const std::wstring& text, int width) {
  std::wstring wrapped;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    while (!line.empty()) {
      INT fit = 0;
      SIZE size{};
      if (measure.Dc() == nullptr ||
          !GetTextExtentExPointW(measure.Dc(), line.c_str(), static_cast<int>(line.size()), width, &fit, nullptr,
                                 &size) ||
          static_cast<std::size_t>(fit) >= line.size()) {
        break;
      }
      std::size_t cut = static_cast<std::size_t>(std::max(fit, 1));
      if (IS_LOW_SURROGATE(line[cut]) && cut > 1) --cut;
      if (IS_HIGH_SURROGATE(line[cut - 1]) && cut < line.size()) ++cut;
      const std::size_t blank = line.rfind(L' ', cut);
      if (blank != std::wstring::npos && blank > 0 && blank <= cut) {
        wrapped += line.substr(0, blank) + L'\n';
        line.erase(0, blank + 1);
      } else {
        wrapped += line.substr(0, cut) + L'\n';
        line.erase(0, cut);
      }
    }
    wrapped += line;
    if (end == text.size()) break;
    wrapped += L'\n';
    start = end + 1;
  }
  return wrapped;
}

// The primary monitor, and the part of it windows may take.
void PrimaryMonitor(RECT& monitor, RECT& work) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (primary != nullptr && GetMonitorInfoW(primary, &info)) {
    monitor = info.rcMonitor;
    work = info.rcWork;
    return;
  }
  monitor = work = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Lays the box out anew where its buttons are too narrow for their captions
// (Windows sized them for its own) or it does not fit the primary monitor's
// free part, and centres it on the primary monitor, whole within that part.
void FitAndCentre(HWND box, const std::vector<int>& ids) {
  RECT monitor{};
  RECT work{};
  PrimaryMonitor(monitor, work);
  RECT frame{};
  RECT client{};
  GetWindowRect(box, &frame);
  GetClientRect(box, &client);
  const int chromeWidth = Width(frame) - Width(client);
  const int chromeHeight = Height(frame) - Height(client);
  const int dpi = static_cast<int>(GetDpiForWindow(box));
  const int unit = MulDiv(1, dpi > 0 ? dpi : 96, 96);

  // The buttons, each as wide as the widest caption asks.
  std::vector<HWND> buttons;
  std::vector<RECT> places;
  int buttonWidth = 0;
  for (const int id : ids) {
    const HWND button = GetDlgItem(box, id);
    if (button == nullptr) continue;
    const RECT place = PlaceIn(box, button);
    const TControlFont font(button);
    // Room beside the caption as a push button leaves it, and the
    // mnemonic's "&" not counted, as it is not drawn.
    const int needed = font.Measure(TextOf(button), DT_SINGLELINE).cx + 2 * MulDiv(10, dpi > 0 ? dpi : 96, 96);
    buttonWidth = std::max({buttonWidth, Width(place), needed});
    buttons.push_back(button);
    places.push_back(place);
  }
  int clientWidth = Width(client);
  int clientHeight = Height(client);
  int left = 0;
  int gap = 0;
  int right = 0;
  bool centred = true;
  int groupWidth = 0;
  if (!buttons.empty()) {
    left = static_cast<int>(places.front().left);
    right = Width(client) - static_cast<int>(places.back().right);
    gap = buttons.size() > 1 ? static_cast<int>(places[1].left - places[0].right) : 0;
    // Centred as the box had them (Wine), or at its right (Windows): a box
    // may reckon its middle by its frame, a few pixels off its client's.
    centred = std::abs(left - right) <= std::max(12 * unit, Width(client) / 20);
    groupWidth = static_cast<int>(buttons.size()) * buttonWidth + static_cast<int>(buttons.size() - 1) * gap;
    clientWidth = std::max(clientWidth, groupWidth + 2 * std::min(left, right));
  }
  const int widest = Width(work) - chromeWidth;
  const int tallest = Height(work) - chromeHeight;
  clientWidth = std::min(clientWidth, widest);

  // The text, broken into lines where the box became narrower, and cut
  // where it is still too tall for the monitor.
  int heightChange = 0;
  const HWND text = GetDlgItem(box, kTextId);
  if (text != nullptr) {
    const RECT place = PlaceIn(box, text);
    const int oldWidth = Width(place);
    const int oldHeight = Height(place);
    int width = oldWidth;
    int height = oldHeight;
    const TControlFont font(text);
    const LONG style = GetWindowLongW(text, GWL_STYLE);
    const UINT format =
        DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | ((style & SS_EDITCONTROL) != 0 ? DT_EDITCONTROL : 0);
    if (clientWidth < Width(client)) width = std::max(oldWidth - (Width(client) - clientWidth), 8 * unit);
    // A run without blanks wider than the text's place (a long file name)
    // would be cut off where it leaves it.
    const std::wstring shown = TextOf(text);
    if (width != oldWidth || font.Measure(shown, format, width).cx > width) {
      // A little room to spare, so that the box's own drawing of each line
      // never needs to break it again.
      const std::wstring lines = Wrapped(font, shown, width - 2 * unit);
      SetWindowTextW(text, lines.c_str());
      height = static_cast<int>(font.Measure(lines, format, width).cy);
    }
    // Never taller than the monitor's free part: the lines that do not fit
    // are cut.
    height = std::max(std::min(height, oldHeight + tallest - clientHeight), 0);
    heightChange = height - oldHeight;
    if (width != oldWidth || height != oldHeight) {
      SetWindowPos(text, nullptr, place.left, place.top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  clientHeight = std::min(clientHeight + heightChange, tallest);

  // The buttons, moved down with the text and laid out as before: centred,
  // or at the right with the same margin.
  if (!buttons.empty()) {
    int x = centred ? (clientWidth - groupWidth) / 2 : clientWidth - right - groupWidth;
    x = std::max(x, 0);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      SetWindowPos(buttons[i], nullptr, x, static_cast<int>(places[i].top) + heightChange, buttonWidth,
                   Height(places[i]), SWP_NOZORDER | SWP_NOACTIVATE);
      x += buttonWidth + gap;
    }
  }

  // Centred on the primary monitor, and whole within its free part.
  const int width = clientWidth + chromeWidth;
  const int height = clientHeight + chromeHeight;
  int x = static_cast<int>(monitor.left) + (Width(monitor) - width) / 2;
  int y = static_cast<int>(monitor.top) + (Height(monitor) - height) / 2;
  x = std::max(static_cast<int>(work.left), std::min(x, static_cast<int>(work.right) - width));
  y = std::max(static_cast<int>(work.top), std::min(y, static_cast<int>(work.bottom) - height));
  SetWindowPos(box, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK WatchForTheBox(int code, WPARAM wParam, LPARAM lParam) {
  BoxSettings* settings = gShown;
  if (settings == nullptr) return 0;
  const HHOOK hook = settings->hook;
  if (code == HCBT_CREATEWND) {
    // The box is the first dialog made on this thread while it is shown.
    const auto window = reinterpret_cast<HWND>(wParam);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (std::wstring(name) == L"#32770") {
      SetWindowSubclass(window, FollowTheBox, kBoxSubclass, reinterpret_cast<DWORD_PTR>(settings));
      UnhookWindowsHookEx(hook);
      settings->hook = nullptr;
      return 0;
    }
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
  const int answer =
      MessageBoxW(ownerWindow, win32::Widen(shown.text).c_str(), win32::Widen(shown.caption).c_str(), type);
  gShown = outer;
  if (settings.hook != nullptr) UnhookWindowsHookEx(settings.hook);

  for (std::size_t i = 0; i < settings.ids.size(); ++i) {
    if (answer == settings.ids[i]) return static_cast<int>(i);
  }
  return -1;
}
