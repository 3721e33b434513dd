#include "JpegScanData.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kEnd = -1;

// Reads the file forward through a window; jumps over what it skips.
class TForwardReader {
 public:
  explicit TForwardReader(const TByteReader& read) : fRead(read), fWindow(64 * 1024) {}

  int Next() {
    if (fAt == fEnd && !Fill()) return kEnd;
    return fWindow[fAt++];
  }

  void Skip(std::uint64_t count) {
    const std::size_t inWindow = fEnd - fAt;
    if (count <= inWindow) {
      fAt += static_cast<std::size_t>(count);
      return;
    }
    fStart += fAt + count;
    fAt = fEnd = 0;
  }

  // The bytes before the next 0xFF in the window (all of it when there is
  // none), passed over; refills the window first when it is used up.
  // Returns kEnd at the end of the file.
  long long PassOverRun() {
    if (fAt == fEnd && !Fill()) return kEnd;
    const std::uint8_t* from = fWindow.data() + fAt;
    const void* mark = std::memchr(from, 0xFF, fEnd - fAt);
    const std::size_t run = mark == nullptr ? fEnd - fAt : static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - from);
    fAt += run;
    return static_cast<long long>(run);
  }

 private:
  bool Fill() {
    fStart += fEnd;
    fAt = 0;
    fEnd = fRead(fStart, fWindow.data(), fWindow.size());
    return fEnd > 0;
  }

  const TByteReader& fRead;
  std::vector<std::uint8_t> fWindow;
  std::uint64_t fStart = 0;  // file offset of fWindow[0]
  std::size_t fAt = 0;
  std::size_t fEnd = 0;
};

bool IsRestart(int code) { return code >= 0xD0 && code <= 0xD7; }

// The code of the next marker: like libjpeg, anything up to a 0xFF is
// passed over, and so are fill bytes (further 0xFF).
int NextMarker(TForwardReader& in) {
  for (;;) {
    int c = in.Next();
    while (c != kEnd && c != 0xFF) c = in.Next();
    while (c == 0xFF) c = in.Next();
    if (c != 0) return c;  // 0xFF 0x00 outside a scan is junk too
  }
}

}  // namespace

long long CountScanBytes(const TByteReader& read, long long enough) {
  TForwardReader in(read);
  long long count = 0;
  int marker = NextMarker(in);  // the start of image
  while (marker != kEnd && count < enough) {
    const int code = marker;
    marker = kEnd;
    if (code == 0xD9) break;  // end of image
    if (code == 0xD8 || code == 0x01 || IsRestart(code)) {
      marker = NextMarker(in);
      continue;
    }
    const int high = in.Next();
    const int low = in.Next();
    if (low == kEnd) break;
    const int length = (high << 8) | low;
    // libjpeg skips nothing for a length below 2 (and refuses it on a scan).
    if (length < 2 && code == 0xDA) break;
    if (length > 2) in.Skip(static_cast<std::uint64_t>(length - 2));
    if (code != 0xDA) {
      marker = NextMarker(in);
      continue;
    }
    // The entropy-coded data of a scan runs up to the first marker other
    // than a restart; 0xFF 0x00 stands for a data byte 0xFF.
    while (count < enough) {
      const long long run = in.PassOverRun();
      if (run == kEnd) return count;
      count += run;
      if (count >= enough) break;
      int c = in.Next();
      if (c == kEnd) return count;
      if (c != 0xFF) {  // the window ended before a 0xFF
        ++count;
        continue;
      }
      do c = in.Next();
      while (c == 0xFF);
      if (c == kEnd) return count;
      if (c == 0) {
        ++count;
      } else if (!IsRestart(c)) {
        marker = c;
        break;
      }
    }
  }
  return count;
}
