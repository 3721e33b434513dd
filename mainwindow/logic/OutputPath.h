// The name the mount is saved under, next to the photo.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "PathPieces.h"

namespace orvessa {

// "Orvessa" + U+FF5E FULLWIDTH TILDE with a space on each side.
inline constexpr std::string_view kOutputPrefix = "Orvessa \xEF\xBD\x9E ";

// Folder of `sourcePath`, the prefix, then the file name with its last
// extension (and with it the trailing space) replaced by ".jpg". A name
// without "." keeps its trailing space before ".jpg". The prefix also keeps
// the output from ever naming the source itself.
std::string OutputPathFor(std::string_view sourcePath, std::string_view delimiters = kLinuxDelimiters);

// The mount's path when `taken` holds the mounts already saved by this drop
// of photos: OutputPathFor's, unless an earlier photo's mount has it (a
// phone's IMG_0001.HEIC dropped with its IMG_0001.JPG). Then the photo's
// whole name goes before ".jpg" ("Orvessa ～ IMG_0001.HEIC.jpg"), and " (2)",
// " (3)"... after it while that is taken too. `ignoreCase` compares names
// as a file system that ignores the case of letters does.
std::string OutputPathAvoiding(std::string_view sourcePath, const std::vector<std::string>& taken,
                               std::string_view delimiters = kLinuxDelimiters, bool ignoreCase = false);

}  // namespace orvessa
