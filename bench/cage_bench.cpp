// What reading a photo in the decoder's cage costs beside reading it in the
// program's own process: the same reads (a JPEG's header, then its pixels
// at the window's draw sizes, by one decoder; any other kind's pixels), each way, timed on
// the wall clock and on the processor (the decoders' time counted), and
// the peak memory of the program and of its decoders.
//
//   cage_bench in-process|caged <photo> [repetitions]
//
// prints "wall-ms <median> cpu-ms <median> self-peak-mb <..> decoder-peak-mb <..>", and for a JPEG read
// caged " decoder-pss-mb <..>": the decoder's proportional share of memory once it has read the header
// (its libraries' pages are shared with the program and counted in part).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CagedReading.h"
#include "FileIO.h"
#include "JpegReader.h"
#include "PhotoPlaces.h"
#include "PictureReaders.h"

namespace {

double CpuSeconds() {
  rusage self{};
  rusage children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  const auto seconds = [](const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  return seconds(self) + seconds(children);
}

// The proportional set size, in MB, of this process's one child.
double ChildPssMegabytes() {
  std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
  long pid = 0;
  if (!(children >> pid)) return 0;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::strtod(line.c_str() + 4, nullptr) / 1024;
  }
  return 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s in-process|caged photo [repetitions]\n", argv[0]);
    return 2;
  }
  const bool caged = std::string(argv[1]) == "caged";
  const std::string path = argv[2];
  const int repetitions = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
  std::vector<double> wall;
  std::vector<double> cpu;
  double decoderPss = 0;
  for (int i = 0; i < repetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    const auto file = std::make_shared<TOpenedFile>(path);
    const TPictureKind kind = PictureKindOfFile(*file);
    TDecodedPicture picture;
    if (caged) {
      if (kind == TPictureKind::Jpeg) {
        TCagedJpeg jpeg(file);
        if (i == 0) decoderPss = ChildPssMegabytes();
        picture = jpeg.Decode(PhotoDrawSizes());
      } else {
        picture = ReadPictureCaged(*file, path, kind, PhotoDrawSizes());
      }
    } else {
      if (kind == TPictureKind::Jpeg) {
        TJpegBytes bytes;
        bytes.file = file.get();
        (void)ReadJpegHeader(bytes);
      }
      ReadPicture(kind, *file, path, picture, PhotoDrawSizes());
    }
    cpu.push_back(CpuSeconds() - cpuStart);
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  rusage self{};
  rusage children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  std::printf("wall-ms %.2f cpu-ms %.2f self-peak-mb %.1f decoder-peak-mb %.1f decoder-pss-mb %.1f\n",
              Median(wall) * 1000, Median(cpu) * 1000, static_cast<double>(self.ru_maxrss) / 1024,
              static_cast<double>(children.ru_maxrss) / 1024, decoderPss);
  return 0;
}
