#include "RunTurn.h"

#include <windows.h>
#include <sddl.h>

#include <cstdlib>
#include <memory>
#include <string>

// The turn is a named mutex of the user's logon session. A mutex belongs to
// the thread that waited for it, not to a handle, so a program a run starts
// (a browser) never holds it; when the run ends, however it ends, Windows
// gives the mutex up ("abandoned"), and the next run waiting gets it.
namespace {

// The user's security identifier as text ("S-1-5-21-..."), so that another
// user started in the same session (runas) keeps turns of their own and
// cannot hold ours. Empty where it cannot be had.
std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::wstring text;
  if (size > 0) {
    auto buffer = std::make_unique<unsigned char[]>(size);
    if (GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
      LPWSTR sid = nullptr;
      if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
      }
    }
  }
  CloseHandle(token);
  return text;
}

// Windows lets a program take the foreground (and with it the keyboard)
// only on some conditions: started by the program in the foreground, or
// the last to have had the user's input. A run that waited for its turn
// while the user answered the run before meets neither, and its window
// and report would come up behind the window the user is in. The run that
// ends has the foreground (its report was just answered) and passes the
// right to take it on.
void HandTheForegroundOn() { AllowSetForegroundWindow(ASFW_ANY); }

}  // namespace

namespace process {

void WaitForTurn() {
  static bool asked = false;
  if (asked) return;
  asked = true;

  const std::wstring sid = UserSid();
  if (sid.empty()) return;
  // "Local\": the objects of this logon session only. Not inheritable, and
  // deliberately never closed: the handle lives as long as the process.
  const std::wstring name = L"Local\\Orvessa.Turn." + sid;
  HANDLE turn = CreateMutexW(nullptr, FALSE, name.c_str());
  // Someone else made an object of that name that we may not use: going on
  // at once is better than waiting for a turn that may never come.
  if (turn == nullptr) return;
  const DWORD waited = WaitForSingleObject(turn, INFINITE);
  // WAIT_ABANDONED: the run before ended without giving the turn back (it
  // was killed); the turn is ours all the same.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(turn);
    return;
  }
  std::atexit(HandTheForegroundOn);
}

}  // namespace process
