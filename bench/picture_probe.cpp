// Reads a picture of any kind as the window does (what its first bytes say,
// decoded for the window's draw sizes), in a process that does nothing
// else, then prints what the reading cost, as the system counts it, and a
// digest of the kept pixels:
//
//   cpu-seconds <user + system, all threads>
//   peak-rss-kb <largest resident set>
//   pixels <FNV-1a of every stored pixel>
//
//   bench_picture_probe <picture> [whole]
//
// With "whole", every pixel is kept (the draw sizes of a full decode).
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "Exceptions.h"
#include "FileIO.h"
#include "PhotoPlaces.h"
#include "PictureReaders.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s picture [whole]\n", argv[0]);
    return 2;
  }
  std::uint64_t digest = 14695981039346656037ULL;
  try {
    const TOpenedFile file(argv[1]);
    TDecodedPicture picture;
    const bool whole = argc == 3 && std::string(argv[2]) == "whole";
    ReadPicture(PictureKindOfFile(file), file, argv[1], picture, whole ? TDrawSizes{} : PhotoDrawSizes());
    const TConstPixelRows pixels = static_cast<const TDecodedPicture&>(picture).Rows();
    for (int y = 0; y < pixels.height; ++y) {
      const std::uint8_t* row = pixels.Row(y);
      for (int x = 0; x < pixels.width * 3; ++x) digest = (digest ^ row[x]) * 1099511628211ULL;
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "refused: %s\n", e.Message().c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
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
