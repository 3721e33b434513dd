#include "CmsMemoryBudget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <lcms2_plugin.h>

namespace {

using TAccount = TCmsMemoryBudget::TAccount;

// Each block starts with its size and the account it was charged to, so
// that freeing it needs neither the context nor a look-up.
struct alignas(std::max_align_t) TBlockHead {
  std::size_t size;
  TAccount* account;
};

bool Charge(TAccount* account, std::size_t size) {
  if (account == nullptr) return true;
  if (size > account->limit - account->used) return false;
  account->used += size;
  account->peak = std::max(account->peak, account->used);
  return true;
}

void Refund(TAccount* account, std::size_t size) {
  if (account != nullptr) account->used -= size;
}

void* Allocate(cmsContext context, cmsUInt32Number size) {
  // The context itself is made and deleted through the library's own
  // allocator; everything allocated in it has the account as user data.
  auto* account = static_cast<TAccount*>(cmsGetContextUserData(context));
  if (!Charge(account, size)) return nullptr;
  void* block = std::malloc(sizeof(TBlockHead) + size);
  if (block == nullptr) {
    Refund(account, size);
    return nullptr;
  }
  auto* head = new (block) TBlockHead{size, account};
  return head + 1;
}

void Free(cmsContext /*context*/, void* pointer) {
  if (pointer == nullptr) return;
  TBlockHead* head = static_cast<TBlockHead*>(pointer) - 1;
  Refund(head->account, head->size);
  std::free(head);
}

void* Reallocate(cmsContext context, void* pointer, cmsUInt32Number size) {
  if (pointer == nullptr) return Allocate(context, size);
  const TBlockHead* head = static_cast<TBlockHead*>(pointer) - 1;
  void* moved = Allocate(context, size);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, pointer, std::min<std::size_t>(head->size, size));
  Free(context, pointer);
  return moved;
}

cmsPluginMemHandler gBudgetedMemory = {
    // 2.6: the first version with contexts of their own.
    {cmsPluginMagicNumber, 2060, cmsPluginMemHandlerSig, nullptr},
    Allocate,
    Free,
    Reallocate,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

TCmsMemoryBudget::TCmsMemoryBudget(std::size_t bytes) : fAccount(new TAccount{bytes}) {
  fContext = cmsCreateContext(&gBudgetedMemory, fAccount.get());
}

TCmsMemoryBudget::~TCmsMemoryBudget() {
  if (fContext != nullptr) cmsDeleteContext(fContext);
}

std::size_t TCmsMemoryBudget::PeakBytes() const { return fAccount->peak; }
