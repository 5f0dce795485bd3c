#pragma once
// Advice to the kernel about large buffers the update path holds.
#include <cstddef>
#include <cstdint>

namespace tamo::platform::gtk {

// Asks for transparent huge pages over the 2 MiB-aligned inside of a large
// buffer (a package held in memory): one fault per 2 MiB instead of one per
// 4 KiB. Small buffers and refusals are left as they are.
void advise_huge_pages(std::uint8_t* start, std::size_t size);

}  // namespace tamo::platform::gtk
