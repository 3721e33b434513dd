// The Windows boxes as they come up, measured from inside while they are
// open: whole on the primary monitor however long their text, every
// button wide enough for its caption (which Windows sizes for captions of
// its own), no text cut off or lying under the buttons. And a fault in a
// timer's callback, where the slide, the save and the report run, ends the
// program rather than being swallowed. Runs under Wine on a private X
// server (box_test.sh) with the Japanese font the boxes' texts need.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "DialogHook.h"
#include "backend/DisplayConnection.h"
#include "backend/ModalBox.h"
#include "backend/TimerClock.h"
#include "win32/Utf16.h"

namespace {

constexpr int kTextId = 0xFFFF;

HWND gBox = nullptr;

BOOL CALLBACK FindBox(HWND window, LPARAM) {
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
    gBox = window;
    return FALSE;
  }
  return TRUE;
}

// What the box showed: its place, and each control's place and text.
struct Control {
  int id;
  RECT place;  // in the box's client area
  std::wstring text;
  int textWidth;   // the widest line of its text as drawn, in its own font
  int textHeight;  // all its lines
};
struct Seen {
  RECT box{};
  RECT client{};
  RECT work{};
  std::vector<Control> controls;
};

Seen gSeen;
int gAnswer = 0;

Control Measure(HWND box, HWND control) {
  Control seen{GetDlgCtrlID(control), {}, {}, 0, 0};
  GetWindowRect(control, &seen.place);
  MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&seen.place), 2);
  seen.text.resize(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1);
  seen.text.resize(
      static_cast<std::size_t>(GetWindowTextW(control, seen.text.data(), static_cast<int>(seen.text.size()))));
  HDC dc = GetDC(control);
  const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  // The text as the box draws it, in lines as wide as its place; a
  // button's caption in one line, its mnemonic's "&" not drawn.
  RECT drawn{0, 0, seen.id == kTextId ? seen.place.right - seen.place.left : 0, 0};
  DrawTextW(dc, seen.text.c_str(), static_cast<int>(seen.text.size()), &drawn,
            DT_CALCRECT | (seen.id == kTextId ? DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX : DT_SINGLELINE));
  seen.textWidth = drawn.right;
  seen.textHeight = drawn.bottom;
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return seen;
}

void CALLBACK LookAtTheBox(HWND, UINT, UINT_PTR id, DWORD) {
  gBox = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, 0);
  if (gBox == nullptr) return;
  KillTimer(nullptr, id);
  gSeen = Seen{};
  GetWindowRect(gBox, &gSeen.box);
  GetClientRect(gBox, &gSeen.client);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  gSeen.work = monitor.rcWork;
  for (HWND child = GetWindow(gBox, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsWindowVisible(child)) gSeen.controls.push_back(Measure(gBox, child));
  }
  PostMessageW(gBox, WM_COMMAND, MAKEWPARAM(gAnswer, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(gBox, gAnswer)));
}

// Shows the box, looks at it and answers it with the button `answer`.
int ShowAndLook(const TShownBox& shown, int answer) {
  gAnswer = answer;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, LookAtTheBox);
  const int pressed = RunModalBox(shown, -1, nullptr);
  KillTimer(nullptr, timer);
  return pressed;
}

std::string Named(const Control& control) { return std::to_string(control.id) + " " + win32::Narrow(control.text); }

struct BoxCase {
  const char* name;
  TShownBox box;
  int answer;   // the button pressed
  int pressed;  // its index
  bool whole;   // whether all its text fits on the screen
};

// Failures name the case, not its bytes.
void PrintTo(const BoxCase& box, std::ostream* out) { *out << box.name; }

class BoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxTest, IsWholeOnThePrimaryMonitorWithEverythingInItShown) {
  EXPECT_EQ(ShowAndLook(GetParam().box, GetParam().answer), GetParam().pressed);
  const Seen& seen = gSeen;
  ASSERT_FALSE(seen.controls.empty()) << "no box came";
  EXPECT_GE(seen.box.left, seen.work.left);
  EXPECT_GE(seen.box.top, seen.work.top);
  EXPECT_LE(seen.box.right, seen.work.right);
  EXPECT_LE(seen.box.bottom, seen.work.bottom);
  int buttonsTop = seen.client.bottom;
  for (const Control& control : seen.controls) {
    if (control.id == IDOK || control.id == IDYES || control.id == IDNO) {
      buttonsTop = std::min(buttonsTop, static_cast<int>(control.place.top));
      // The caption and a little room on each side.
      EXPECT_LE(control.textWidth + 8, control.place.right - control.place.left) << Named(control);
    }
    EXPECT_GE(control.place.left, 0) << Named(control);
    EXPECT_LE(control.place.right, seen.client.right) << Named(control);
    EXPECT_LE(control.place.bottom, seen.client.bottom) << Named(control);
  }
  // The buttons in the box's middle, as Wine lays them out (Windows keeps
  // them at its right).
  int buttonsLeft = seen.client.right;
  int buttonsRight = 0;
  for (const Control& control : seen.controls) {
    if (control.id == IDOK || control.id == IDYES || control.id == IDNO) {
      buttonsLeft = std::min(buttonsLeft, static_cast<int>(control.place.left));
      buttonsRight = std::max(buttonsRight, static_cast<int>(control.place.right));
    }
  }
  EXPECT_LE(std::abs(buttonsLeft - (seen.client.right - buttonsRight)), 12) << "the buttons are not in the middle";
  for (const Control& control : seen.controls) {
    if (control.id != kTextId) continue;
    EXPECT_LE(control.textWidth, control.place.right - control.place.left) << "a line runs past the text's place";
    if (GetParam().whole) {
      EXPECT_LE(control.textHeight, control.place.bottom - control.place.top) << "lines are cut off";
    }
    EXPECT_LE(control.place.bottom, buttonsTop) << "the text lies under the buttons";
  }
}

std::string LongName(int characters) {
  std::string name = "Z:\\photos\\";
  for (int i = 0; i < characters; ++i) name += static_cast<char>('a' + i % 26);
  return name + ".jpg";
}

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxTest,
    ::testing::Values(
        BoxCase{"QuestionWithJapaneseCaptions",
                {"確認", "インフォメーションを参照しますか？", BoxIcon::Question, {"はい(&Y)", "いいえ(&N)"}, 0, false},
                IDNO,
                1,
                true},
        BoxCase{"ReportOfTheSave",
                {"Orvessa", "600 x 600 のOrvessa形式で保存しました。", BoxIcon::None, {"OK"}, 0, false},
                IDOK,
                0,
                true},
        BoxCase{"PhotoWithA250CharacterName",
                {"Orvessa", "ファイル " + LongName(250) + " が見つかりません。", BoxIcon::Error, {"OK"}, 0, false},
                IDOK,
                0,
                true},
        BoxCase{
            "TextWithoutAnyBlank", {"Orvessa", Repeated("写", 600), BoxIcon::Error, {"OK"}, 0, false}, IDOK, 0, true},
        BoxCase{"LatinTextWithoutAnyBlank",
                {"Orvessa", Repeated("x", 600), BoxIcon::Error, {"OK"}, 0, false},
                IDOK,
                0,
                true},
        // Taller than the screen: what does not fit is cut.
        BoxCase{
            "TextOfManyLines", {"Orvessa", Repeated("line\n", 80), BoxIcon::Error, {"OK"}, 0, false}, IDOK, 0, false},
        BoxCase{"LongCaptions",
                {"確認", "?", BoxIcon::Question, {"Yes, open the information page", "No, thank you"}, 1, false},
                IDYES,
                0,
                true}),
    [](const ::testing::TestParamInfo<BoxCase>& p) { return std::string(p.param.name); });

// --- A fault in a timer's tick

void RunAClockThatFaults() {
  const auto display = DisplayConnection::Open(0, nullptr);
  // An access violation, as a fault in the save or in a library would
  // raise one.
  TimerClock clock([] { RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr); });
  clock.Set(true, 10);
  // Had the fault been swallowed, the loop would go on and end here.
  const ULONGLONG until = GetTickCount64() + 2000;
  MSG message;
  while (GetTickCount64() < until) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    } else {
      Sleep(5);
    }
  }
  std::exit(0);
}

// The same fault in a callback of Windows' own timers, which the program
// does not use, is swallowed as Microsoft documents for them: here Wine
// does what Windows does by default.
void RunATimerCallbackThatFaults() {
  const auto display = DisplayConnection::Open(0, nullptr);
  SetTimer(nullptr, 0, 10,
           [](HWND, UINT, UINT_PTR, DWORD) { RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr); });
  const ULONGLONG until = GetTickCount64() + 500;
  MSG message;
  while (GetTickCount64() < until) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    } else {
      Sleep(5);
    }
  }
  std::exit(0);
}

TEST(Clocks, AFaultInATickEndsTheProgram) {
  EXPECT_EXIT(
      RunAClockThatFaults(), [](int status) { return status != 0; }, "");
  // Where Windows calls a timer's own callback, as the clocks once had it
  // do, the same fault is swallowed and the program goes on (here Wine does
  // what Windows does by default).
  EXPECT_EXIT(RunATimerCallbackThatFaults(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
