// Small plots drawn with the GUI library's draw lists: scrolling lines with a fill under them, a
// horizontal stacked bar, a legend and colour maps. Enough for the frame-time and audio windows.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

namespace debugplot {

// A plot area of fixed axis ranges; Begin answers false (and nothing is drawn) when the area is
// clipped away.
struct Plot {
    ImRect frame;
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
    struct Entry {
        const char* name;
        ImU32 colour;
    };
    std::vector<Entry> legend;

    bool Begin(const char* id, ImVec2 size, double x0, double x1, double y0, double y1);
    ImVec2 Map(double x, double y) const;
    // Points from offset on, then those before it (the oldest first); filled down to y 0 at half
    // the line's alpha when fill is set.
    void Line(const char* name, const ImVec2* points, int count, int offset, ImU32 colour, bool fill);
    // One bar across the plot: segments of the given lengths from x 0, each labelled.
    void StackedBar(const char* const* names, const double* lengths, int count, const ImU32* colours);
    // The legend, horizontal, at the top right; then the plot is done.
    void End();
};

// A colour map: a list of colours items take in order.
int AddColormap(const char* name, const ImU32* colours, int count);
const std::vector<ImU32>& Colormap(int id);

}  // namespace debugplot
