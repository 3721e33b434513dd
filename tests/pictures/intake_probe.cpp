// Takes a JPEG photo in as the window does (read, decode what is drawn,
// convert from its colour profile), then prints what that cost the process,
// as the system counts it, and a digest of the pixels:
//
//   cpu-seconds <user + system>
//   peak-rss-kb <largest resident set>
//   pixels <FNV-1a of every stored pixel>
//
//   intake_probe <photo.jpg>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <exception>

#include "JpegImage.h"
#include "PhotoPlaces.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s photo.jpg\n", argv[0]);
    return 2;
  }
  std::uint64_t digest = 14695981039346656037ULL;
  try {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(argv[1]);
    jpeg.DrawSizes = PhotoDrawSizes();
    TBitmap photo;
    photo.Assign(&jpeg);
    const TConstPixelRows pixels = static_cast<const TBitmap&>(photo).Pixels();
    for (int y = 0; y < pixels.height; ++y) {
      const std::uint8_t* row = pixels.data + y * pixels.stride;
      for (int x = 0; x < pixels.width * 3; ++x) digest = (digest ^ row[x]) * 1099511628211ULL;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "refused: %s\n", e.what());
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("cpu-seconds %.6f\npeak-rss-kb %ld\npixels %016llx\n", cpu, usage.ru_maxrss,
              static_cast<unsigned long long>(digest));
  return 0;
}
