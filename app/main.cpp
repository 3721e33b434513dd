// Entry point: the application object, the main window, the message loop.
#include <string>
#include <vector>

#include "Application.h"
#include "CommandLine.h"
#include "DroppedPhotos.h"
#include "FileIO.h"
#include "MainWindow1.h"
#include "RunTurn.h"

int main(int argc, char* argv[]) {
  // Photos dropped together are mounted one after the other: until the runs
  // before this one have ended, it waits, showing nothing. A run without a
  // photo only explains itself, and neither waits nor holds up the runs
  // after it, however long its box stays open.
  TakeProcessCommandLine(argc, argv);
  if (ParamCount() > 0) process::WaitForTurn();
  try {
    Application->Initialize(argc, argv);
    Application->Title = "Orvessa";
    // Photos dropped together are mounted one after the other, each in a
    // window of its own, as if it had come alone.
    std::vector<std::string> arguments;
    for (int i = 1; i <= ParamCount(); ++i) arguments.push_back(ParamStr(i));
    const std::vector<std::vector<std::string>> runs = orvessa::RunsForArguments(arguments, FileExists);
    for (std::size_t run = 0; run < runs.size(); ++run) {
      if (run > 0) Application->DestroyForms();
      SetArguments(runs[run]);
      Application->CreateForm(MainForm1);
      Application->Run();
    }
  } catch (const Exception& exception) {
    Application->ShowException(exception);
  } catch (...) {
    Application->ShowException(Exception(""));
  }
  Application->Finalize();
  return 0;
}
