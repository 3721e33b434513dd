#include "backend/DisplayConnection.h"

#include <windows.h>
#include <objbase.h>

struct DisplayConnection::Toolkit {
  bool comStarted = false;
};

std::unique_ptr<DisplayConnection> DisplayConnection::Open(int /*argc*/, char** /*argv*/) {
  // Windows calls a timer's own callback inside a handler that swallows
  // every exception raised there, and then goes on as if nothing had
  // happened, unless told not to, as Microsoft recommends before any timer
  // is set. The program's clocks have no such callback (TimerClock), but
  // whatever else in the process sets one is told so too.
  BOOL suppress = FALSE;
  SetUserObjectInformationW(GetCurrentProcess(), UOI_TIMERPROC_EXCEPTION_SUPPRESSION, &suppress, sizeof suppress);
  auto toolkit = std::make_unique<Toolkit>();
  // The shell may hand a web address to extensions that need COM, in a
  // single-threaded apartment as its documentation asks.
  toolkit->comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  return std::unique_ptr<DisplayConnection>(new DisplayConnection(std::move(toolkit)));
}

DisplayConnection::DisplayConnection(std::unique_ptr<Toolkit> toolkit) : fToolkit(std::move(toolkit)) {}

DisplayConnection::~DisplayConnection() {
  if (fToolkit->comStarted) CoUninitialize();
}

void DisplayConnection::Run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void DisplayConnection::Quit() { PostQuitMessage(0); }
