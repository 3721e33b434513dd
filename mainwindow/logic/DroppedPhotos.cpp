#include "DroppedPhotos.h"

#include <algorithm>

#include "SourceIntake.h"

namespace orvessa {

std::vector<std::vector<std::string>> RunsForArguments(const std::vector<std::string>& arguments,
                                                       const std::function<bool(const std::string&)>& isFile) {
  const bool separatePhotos = arguments.size() > 1 && !isFile(LoadPathOf(BuildSourcePath(arguments))) &&
                              std::all_of(arguments.begin(), arguments.end(), isFile);
  if (!separatePhotos) return {arguments};
  std::vector<std::vector<std::string>> runs;
  for (const std::string& photo : arguments) runs.push_back({photo});
  return runs;
}

}  // namespace orvessa
