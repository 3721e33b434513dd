#include "CommandLine.h"

#include "Process.h"

namespace {

std::vector<std::string>& Arguments() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

void TakeProcessCommandLine(int argc, char** argv) {
  std::vector<std::string>& arguments = Arguments();
  arguments.clear();
  arguments.push_back(process::OwnExecutablePath(argc > 0 ? argv[0] : nullptr));
  SetArguments(process::Arguments(argc, argv));
}

void SetCommandLine(int argc, char** argv) {
  std::vector<std::string>& arguments = Arguments();
  arguments.clear();
  arguments.push_back(process::OwnExecutablePath(argc > 0 ? argv[0] : nullptr));
  std::vector<std::string> given;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) given.emplace_back(argv[i]);
  SetArguments(given);
}

void SetArguments(const std::vector<std::string>& given) {
  std::vector<std::string>& arguments = Arguments();
  if (arguments.empty()) arguments.push_back(process::OwnExecutablePath(nullptr));
  arguments.resize(1);
  for (const std::string& argument : given) {
    if (argument.empty()) break;
    arguments.push_back(argument);
  }
}

int ParamCount() {
  const std::size_t size = Arguments().size();
  return size == 0 ? 0 : static_cast<int>(size - 1);
}

std::string ParamStr(int index) {
  const std::vector<std::string>& arguments = Arguments();
  if (index == 0 && arguments.empty()) return process::OwnExecutablePath(nullptr);
  if (index < 0 || static_cast<std::size_t>(index) >= arguments.size()) return {};
  return arguments[static_cast<std::size_t>(index)];
}

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  std::vector<std::string> arguments;
  std::size_t at = 0;
  while (true) {
    while (at < commandLine.size() && blank(commandLine[at])) ++at;
    if (at == commandLine.size()) break;
    std::string argument;
    bool quoted = false;
    for (; at < commandLine.size() && (quoted || !blank(commandLine[at])); ++at) {
      if (commandLine[at] == '"') {
        quoted = !quoted;
      } else {
        argument += commandLine[at];
      }
    }
    if (argument.empty()) break;
    arguments.push_back(std::move(argument));
  }
  return arguments;
}
