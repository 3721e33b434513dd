// A Little CMS context whose allocations together never pass a budget. A
// profile that a photo brings is read, and its transform built, in one of
// these: an allocation that would pass the budget is refused, and Little
// CMS then gives up on the tag or the transform as it does on a damaged
// profile, instead of taking the memory (a table of a few bytes in the file
// may claim hundreds of megabytes). Internal to the platform layer.
#pragma once

#include <cstddef>
#include <memory>

#include <lcms2.h>

class TCmsMemoryBudget {
 public:
  explicit TCmsMemoryBudget(std::size_t bytes);
  // Deletes the context, and with it everything still allocated in it.
  ~TCmsMemoryBudget();
  TCmsMemoryBudget(const TCmsMemoryBudget&) = delete;
  TCmsMemoryBudget& operator=(const TCmsMemoryBudget&) = delete;

  // Null when Little CMS could not make one.
  cmsContext Context() const { return fContext; }
  // The most the context has held at once.
  std::size_t PeakBytes() const;

  // What every allocation of a budgeted context is charged against; its
  // address must not change while the context lives.
  struct TAccount {
    std::size_t limit;
    std::size_t used = 0;
    std::size_t peak = 0;
  };

 private:
  std::unique_ptr<TAccount> fAccount;
  cmsContext fContext = nullptr;
};
