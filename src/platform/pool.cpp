#include "platform/pool.h"

#include <array>
#include <new>
#include <vector>

namespace cf {

namespace {
constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 64;  // up to 1 KiB
constexpr std::size_t kSlab = 64 * 1024;

struct FreeNode {
    FreeNode* next;
};

struct Pool {
    std::array<FreeNode*, kClasses> free{};
    char* cursor = nullptr;
    char* end = nullptr;
    std::vector<void*> slabs;
    size_t nextSlab = 0;  // slabs before this one are carved
    size_t live = 0;
    ~Pool() {
        for (void* s : slabs) ::operator delete(s);
    }
};

Pool& pool() {
    static Pool p;
    return p;
}

#if defined(CINDER_SANITIZE)
constexpr bool kPooling = false;  // the sanitizer must see every object's own lifetime
#else
constexpr bool kPooling = true;
#endif
}  // namespace

void* poolAllocate(std::size_t size) {
    const std::size_t cls = (size + kGrain - 1) / kGrain;
    if (!kPooling || cls >= kClasses || cls == 0) return ::operator new(size);
    Pool& p = pool();
    ++p.live;
    if (FreeNode* n = p.free[cls]) {
        p.free[cls] = n->next;
        return n;
    }
    const std::size_t bytes = cls * kGrain;
    if (std::size_t(p.end - p.cursor) < bytes) {
        if (p.nextSlab == p.slabs.size()) p.slabs.push_back(::operator new(kSlab));
        p.cursor = static_cast<char*>(p.slabs[p.nextSlab++]);
        p.end = p.cursor + kSlab;
    }
    void* out = p.cursor;
    p.cursor += bytes;
    return out;
}

void poolFree(void* ptr, std::size_t size) noexcept {
    if (!ptr) return;
    const std::size_t cls = (size + kGrain - 1) / kGrain;
    if (!kPooling || cls >= kClasses || cls == 0) {
        ::operator delete(ptr);
        return;
    }
    Pool& p = pool();
    auto* n = static_cast<FreeNode*>(ptr);
    n->next = p.free[cls];
    p.free[cls] = n;
    if (--p.live == 0) {
        // Everything came back (an engine went away): carve the slabs afresh, in order, so the next
        // engine's objects are laid out as they are made instead of in reverse free order.
        p.free.fill(nullptr);
        p.nextSlab = 0;
        p.cursor = p.end = nullptr;
    }
}

}  // namespace cf
