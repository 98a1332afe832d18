/*
 * Packs rectangles onto square pages in shelves. Rectangles are visited tallest first, then wider
 * first, then in index order. Each goes to the first shelf on the first page that is tall enough
 * and has room on its right; failing that, onto a new shelf at that page's bottom; failing that,
 * onto a new page. Shelves keep their next free x and pages their next free y.
 */
#include "builder/texture_packer.h"

#include <algorithm>
#include <numeric>

namespace builder {

std::vector<PackPlace> PackShelves(const std::vector<PackSize>& sizes, int pageSize, int gap, int& pages)
{
    struct Shelf {
        int y, height, x;
    };
    struct Page {
        std::vector<Shelf> shelves;
        int bottom = 0;  // where the next shelf starts
    };
    // Each rectangle takes its gap on the right and below; the page gets one more gap so that a
    // rectangle may touch its far edges.
    const int side = pageSize + gap;
    std::vector<size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (sizes[a].height != sizes[b].height) return sizes[a].height > sizes[b].height;
        return sizes[a].width > sizes[b].width;
    });
    std::vector<Page> open;
    std::vector<PackPlace> places(sizes.size(), PackPlace{-1, 0, 0});
    for (size_t i : order) {
        const int w = sizes[i].width + gap, h = sizes[i].height + gap;
        // Too large for any page: its place stays at page -1, and no page is opened for it.
        if (w > side || h > side) continue;
        bool placed = false;
        for (size_t p = 0; p < open.size() && !placed; ++p) {
            for (Shelf& s : open[p].shelves)
                if (h <= s.height && s.x + w <= side) {
                    places[i] = {static_cast<int>(p), s.x, s.y};
                    s.x += w;
                    placed = true;
                    break;
                }
            if (!placed && open[p].bottom + h <= side) {
                open[p].shelves.push_back({open[p].bottom, h, w});
                places[i] = {static_cast<int>(p), 0, open[p].bottom};
                open[p].bottom += h;
                placed = true;
            }
        }
        if (!placed) {
            open.push_back(Page{{{0, h, w}}, h});
            places[i] = {static_cast<int>(open.size() - 1), 0, 0};
        }
    }
    pages = static_cast<int>(open.size());
    return places;
}

}  // namespace builder
