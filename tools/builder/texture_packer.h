// Places rectangles on square texture pages in shelves: tallest first, each on the first shelf of
// the first page with room. The same sizes give the same places on every build.
#pragma once

#include <vector>

namespace builder {

struct PackSize {
    int width = 0, height = 0;
};

struct PackPlace {
    int page = 0;
    int x = 0, y = 0;
};

// Places of the rectangles (in the order given) on pages of side `pageSize`, `gap` pixels apart
// and from nothing else; `pages` receives the number of pages used. A rectangle larger than a page
// gets page -1.
std::vector<PackPlace> PackShelves(const std::vector<PackSize>& sizes, int pageSize, int gap, int& pages);

}  // namespace builder
