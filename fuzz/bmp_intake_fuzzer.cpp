// Feeds arbitrary bytes to the Windows-bitmap reader the way the main window
// does: the bytes become a file, and TBitmap::LoadFromFile reads it with the
// photo's draw sizes (only the head, then the kept rows where they lie, or
// the RLE stream through its window); then the result is grayed and drawn.
//
// EInvalidGraphic is the reader's one way of refusing a file; any other
// exception, a sanitizer report, running out of the memory limits given to
// libFuzzer or its timeout is a bug.
//
// Two bits of the file header's first reserved field, which the reader
// ignores and every sample file leaves zero, steer the run:
// - bit 0 of byte 7 set: the file goes on after the input with a hole of
//   zeros, as far as its header says can matter (at most 4 GiB), as a sparse
//   file on a disk does. A header claiming a huge picture then has the
//   length it needs, and memory and time must still follow what is drawn.
// - bit 0 of byte 6 clear: a picture of moderate size is also read in full
//   from the file and the two are drawn side by side: they must give the same
//   pixels. Without the hole, the full picture read from the input's bytes
//   in memory must equal the one read from the file, pixel for pixel.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "BmpReader.h"
#include "Exceptions.h"
#include "IntakeChecks.h"

namespace {

constexpr std::uint64_t kLongestHole = std::uint64_t{4} << 30;

// The input as a file: an in-memory one, opened by its name under /proc like
// any photo. Its holes cost no memory.
class TInputFile {
 public:
  TInputFile() : fDescriptor(memfd_create("fuzz-input.bmp", MFD_CLOEXEC)) {
    fuzzcheck::Expect(fDescriptor >= 0, "no in-memory file for the input");
    fPath = "/proc/self/fd/" + std::to_string(fDescriptor);
  }

  // Holds `data`, then zeros up to `length` bytes when that is longer.
  const std::string& Hold(const std::uint8_t* data, std::size_t size, std::uint64_t length) {
    fuzzcheck::Expect(ftruncate(fDescriptor, 0) == 0, "cannot empty the input file");
    for (std::size_t done = 0; done < size;) {
      const ssize_t written = pwrite(fDescriptor, data + done, size - done, static_cast<off_t>(done));
      fuzzcheck::Expect(written > 0, "cannot write the input file");
      done += static_cast<std::size_t>(written);
    }
    if (length > size) fuzzcheck::Expect(ftruncate(fDescriptor, static_cast<off_t>(length)) == 0, "no hole");
    return fPath;
  }

 private:
  int fDescriptor;
  std::string fPath;
};

// False when the reader refuses the file.
bool Load(const std::string& path, const TDrawSizes& drawSizes, TBitmap& bitmap) {
  try {
    bitmap.LoadFromFile(path, drawSizes);
  } catch (const EInvalidGraphic&) {
    return false;
  }
  return true;
}

// The other way in: the file's bytes in memory, as far as a file is read.
bool LoadFromMemory(const std::uint8_t* data, std::size_t size, TBitmap& bitmap) {
  if (size >= kBmpHeadBytes) size = static_cast<std::size_t>(std::min<std::uint64_t>(size, BmpBytesWanted(data, size)));
  try {
    TDecodedPicture picture;
    ReadBmp(data, size, picture, {});
    bitmap = TBitmap(std::move(picture));
  } catch (const EInvalidGraphic&) {
    return false;
  }
  return true;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y) {
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<std::size_t>(a.Width()) * 3) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TInputFile input;
  const bool crossCheck = size <= 6 || (data[6] & 1U) == 0;
  const bool hole = size > 7 && (data[7] & 1U) != 0;
  std::uint64_t length = size;
  if (hole) {
    // The head the reader looks at: the input, then zeros.
    std::uint8_t head[kBmpHeadBytes] = {};
    std::memcpy(head, data, std::min(size, sizeof head));
    length = std::max<std::uint64_t>(size, std::min(BmpBytesWanted(head, sizeof head), kLongestHole));
  }
  try {
    const std::string& path = input.Hold(data, size, length);
    TBitmap photo;
    if (!Load(path, PhotoDrawSizes(), photo)) return 0;
    fuzzcheck::CheckShape(photo);
    fuzzcheck::RunDrawSteps(photo);

    if (crossCheck && static_cast<long long>(photo.Width()) * photo.Height() <= fuzzcheck::kMaxCrossCheckPixels) {
      TBitmap full;
      fuzzcheck::Expect(Load(path, {}, full), "refused in full although it loaded for its draw sizes");
      fuzzcheck::CheckShape(full);
      fuzzcheck::Expect(!full.IsSampled(), "a full read kept only samples");
      fuzzcheck::CheckSameDrawing(full, photo);
      if (!hole) {
        TBitmap fromMemory;
        fuzzcheck::Expect(LoadFromMemory(data, size, fromMemory), "refused from memory although the file loaded");
        fuzzcheck::Expect(SamePixels(full, fromMemory), "the file and its bytes in memory give different pixels");
      }
    }
  } catch (const std::exception& e) {
    fuzzcheck::UnexpectedException(e);
  }
  return 0;
}
