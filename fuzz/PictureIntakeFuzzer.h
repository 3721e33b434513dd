// What every fuzz target of a kind read through its own library does (PNG,
// GIF, WebP, HEIF, TIFF, JPEG XL): the bytes become a file, opened as the
// window opens a photo, and the kind's reader takes it with the photo's
// draw sizes; then the result is grayed and drawn as the window does. The
// libraries are Debian's; what is fuzzed is our glue around them.
//
// EInvalidGraphic is a reader's one way of refusing a file; any other
// exception, a sanitizer report, running out of the memory limits given to
// libFuzzer or its timeout is a bug.
//
// When bit 0 of the last byte is clear, a picture of moderate size is also
// read in full and the two are drawn side by side: they must give the same
// pixels.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "Exceptions.h"
#include "FileIO.h"
#include "IntakeChecks.h"
#include "PictureReaders.h"

namespace fuzzcheck {

// The input as a file in memory, opened by its name under /proc like any
// photo.
class TInputFile {
 public:
  TInputFile() : fDescriptor(memfd_create("fuzz-input", MFD_CLOEXEC)) {
    Expect(fDescriptor >= 0, "no in-memory file for the input");
    fPath = "/proc/self/fd/" + std::to_string(fDescriptor);
  }
  const std::string& Hold(const std::uint8_t* data, std::size_t size) {
    Expect(ftruncate(fDescriptor, 0) == 0, "cannot empty the input file");
    for (std::size_t done = 0; done < size;) {
      const ssize_t written = pwrite(fDescriptor, data + done, size - done, static_cast<off_t>(done));
      Expect(written > 0, "cannot write the input file");
      done += static_cast<std::size_t>(written);
    }
    return fPath;
  }

 private:
  int fDescriptor;
  std::string fPath;
};

// Reads `path` as `kind`; false when the reader refuses it.
inline bool ReadKind(TPictureKind kind, const std::string& path, const TDrawSizes& drawSizes, TBitmap& bitmap) {
  try {
    const TOpenedFile file(path);
    TDecodedPicture picture;
    ReadPicture(kind, file, path, picture, drawSizes);
    bitmap = TBitmap(std::move(picture));
  } catch (const EInvalidGraphic&) {
    return false;
  }
  return true;
}

inline int FuzzPictureIntake(TPictureKind kind, const std::uint8_t* data, std::size_t size) {
  const bool crossCheck = size > 0 && (data[size - 1] & 1U) == 0;
  try {
    static TInputFile input;
    const std::string& path = input.Hold(data, size);
    TBitmap photo;
    if (!ReadKind(kind, path, PhotoDrawSizes(), photo)) return 0;
    CheckShape(photo);
    RunDrawSteps(photo);
    if (crossCheck && static_cast<long long>(photo.Width()) * photo.Height() <= kMaxCrossCheckPixels) {
      TBitmap full;
      Expect(ReadKind(kind, path, {}, full), "refused in full although it loaded for its draw sizes");
      CheckShape(full);
      Expect(!full.IsSampled(), "a full read kept only samples");
      CheckSameDrawing(full, photo);
    }
  } catch (const std::exception& e) {
    UnexpectedException(e);
  }
  return 0;
}

}  // namespace fuzzcheck
