#include "Application.h"

#include <cstdio>

#include "CommandLine.h"
#include "FileIO.h"
#include "Forms.h"
#include "MessageBox.h"
#include "backend/DisplayConnection.h"

namespace {

TApplication gApplication;

// Index of the first byte of the last UTF-8 character.
std::size_t LastCharacterStart(const std::string& text) {
  std::size_t i = text.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0U) == 0x80U) --i;
  return i;
}

}  // namespace

TApplication* Application = &gApplication;

TFormHost& FormHost() { return gApplication; }

TApplication::TApplication() = default;

TApplication::~TApplication() { Finalize(); }

void TApplication::Initialize(int argc, char** argv) {
  TakeProcessCommandLine(argc, argv);
  if (fDisplay) return;
  // While this is the only thread: the toolkit starts others.
  PrepareSaving();
  fDisplay = DisplayConnection::Open(argc, argv);
  if (!fDisplay) throw Exception("ディスプレイに接続できません");
}

bool TApplication::Initialized() const { return fDisplay != nullptr; }

void TApplication::AdoptForm(TForm* form) {
  fForms.emplace_back(form);
  form->DoCreate();
  if (fMainForm == nullptr) fMainForm = form;
}

void TApplication::Run() {
  if (fTerminated || !Initialized()) return;
  if (fMainForm != nullptr) fMainForm->Show();
  if (fTerminated) return;
  fRunning = true;
  fDisplay->Run();
  fRunning = false;
}

void TApplication::Terminate() {
  fTerminated = true;
  if (fRunning) fDisplay->Quit();
}

std::string ExceptionBoxText(const std::string& message) {
  if (message.empty()) return message;
  const std::size_t last = LastCharacterStart(message);
  // Compared as characters: any character above "." gets a full stop,
  // Japanese ones included.
  if (static_cast<unsigned char>(message[last]) > static_cast<unsigned char>('.')) return message + ".";
  return message;
}

void TApplication::ShowException(const Exception& exception) {
  const std::string text = ExceptionBoxText(exception.Message());
  if (!Initialized()) {
    // No display to show a box on: say it where a terminal sees it, named
    // as command-line tools name themselves.
    std::string name = Title;
    if (name.empty()) {
      const std::string path = ParamStr(0);
      name = path.substr(path.find_last_of(kPathDelimiters) + 1);
    }
    std::fprintf(stderr, "%s: %s\n", name.c_str(), text.c_str());
    return;
  }
  ShowBox(Title, text, BoxIcon::Error, {{"OK", 1}}, 0, 1);
}

void TApplication::HandleException(const std::exception_ptr& failure) {
  try {
    try {
      std::rethrow_exception(failure);
    } catch (const Exception& exception) {
      ShowException(exception);
    } catch (const std::bad_alloc&) {
      ShowException(Exception(std::string(kOutOfMemoryText)));
    } catch (const std::exception& exception) {
      ShowException(Exception(exception.what()));
    } catch (...) {
      ShowException(Exception(""));
    }
  } catch (...) {
    // Showing the failure failed too (no memory left for the box): there is
    // nothing more that can be told.
  }
}

void TApplication::DestroyForms() {
  while (!fForms.empty()) fForms.pop_back();
  fMainForm = nullptr;
  fTerminated = false;
}

void TApplication::Finalize() {
  // Forms (and their windows) go before the connection to the display.
  DestroyForms();
  fDisplay.reset();
}
