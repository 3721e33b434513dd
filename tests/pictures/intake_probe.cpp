// Takes a photo of any kind in as the window does (read by the kind its
// first bytes show, decode what is drawn, convert from its colour profile,
// in the decoder process), then prints what that cost, as the system counts
// it, and a digest of the pixels, or the box's text when it is refused:
//
//   cpu-seconds <user + system, of the probe and its decoders together>
//   peak-rss-kb <largest resident set of the probe or of a decoder>
//   pixels <FNV-1a of every stored pixel>      or      refused <the text>
//
//   intake_probe <photo>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "Graphics.h"
#include "PhotoPlaces.h"
#include "Picture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s photo\n", argv[0]);
    return 2;
  }
  std::uint64_t digest = 14695981039346656037ULL;
  std::string refusal;
  try {
    TPicture picture;
    picture.DrawSizes = PhotoDrawSizes();
    picture.LoadFromFile(argv[1]);
    TBitmap photo;
    photo.Assign(picture.Graphic());
    const TConstPixelRows pixels = static_cast<const TBitmap&>(photo).Pixels();
    for (int y = 0; y < pixels.height; ++y) {
      const std::uint8_t* row = pixels.data + y * pixels.stride;
      for (int x = 0; x < pixels.width * 3; ++x) digest = (digest ^ row[x]) * 1099511628211ULL;
    }
  } catch (const std::exception& e) {
    refusal = e.what();
  }
  // The probe's own and its decoders', which do the decoding.
  rusage self{};
  rusage children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  const auto seconds = [](const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  std::printf("cpu-seconds %.6f\npeak-rss-kb %ld\n", seconds(self) + seconds(children),
              std::max(self.ru_maxrss, children.ru_maxrss));
  if (refusal.empty()) {
    std::printf("pixels %016llx\n", static_cast<unsigned long long>(digest));
  } else {
    std::printf("refused %s\n", refusal.c_str());
  }
  return 0;
}
