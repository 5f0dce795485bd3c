#include "platform/gtk/gtk_memory_advice.hpp"

#include <sys/mman.h>

namespace tamo::platform::gtk {

void advise_huge_pages(std::uint8_t* start, std::size_t size) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    if (size < 2 * kHuge) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t last = (begin + size) & ~(kHuge - 1);
    if (last <= first) return;
    // Advice only: a kernel without huge pages says no and nothing changes.
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace tamo::platform::gtk
