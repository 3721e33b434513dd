// Memory whose front is given back while the rest is still being written:
// what is kept stays as written, and what was given back can be written
// and read again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ReleasableMemory.h"

namespace {

constexpr std::size_t kBytes = std::size_t{1} << 22;  // a thousand pages and more

std::uint8_t Pattern(std::size_t i) { return static_cast<std::uint8_t>(i * 7 + i / 4096); }

TEST(ReleasableMemory, KeepsWhatIsNotGivenBack) {
  TReleasableMemory memory(kBytes);
  ASSERT_NE(memory.Data(), nullptr);
  EXPECT_EQ(memory.Size(), kBytes);
  for (std::size_t i = 0; i < kBytes; ++i) memory.Data()[i] = Pattern(i);
  // Not on a page's edge: the page it ends in is kept whole.
  const std::size_t front = kBytes / 2 + 1000;
  memory.ReleaseFront(front);
  for (std::size_t i = front; i < kBytes; ++i) ASSERT_EQ(memory.Data()[i], Pattern(i)) << i;
  // Again, and less: nothing more changes.
  memory.ReleaseFront(front);
  memory.ReleaseFront(100);
  for (std::size_t i = front; i < kBytes; ++i) ASSERT_EQ(memory.Data()[i], Pattern(i)) << i;
}

TEST(ReleasableMemory, WhatWasGivenBackCanBeWrittenAgain) {
  TReleasableMemory memory(kBytes);
  ASSERT_NE(memory.Data(), nullptr);
  std::memset(memory.Data(), 0x5A, kBytes);
  memory.ReleaseFront(kBytes);
  for (std::size_t i = 0; i < kBytes; i += 512) memory.Data()[i] = Pattern(i);
  for (std::size_t i = 0; i < kBytes; i += 512) ASSERT_EQ(memory.Data()[i], Pattern(i)) << i;
  // Beyond its end nothing is touched.
  memory.ReleaseFront(kBytes * 4);
}

}  // namespace
