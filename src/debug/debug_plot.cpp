/*
 * Draws small plots straight into the current window's draw list. Begin reserves a layout item,
 * stores the axis ranges and fills the background. Line and StackedBar map their data through Map
 * into that rectangle, clip to it and add legend entries. End lays out the legend from those
 * entries and empties it, so one Plot takes Begin, any number of series, then End. Colour maps
 * live in one function-local static list and are named by their index in it.
 */
#include "debug/debug_plot.h"

#include <algorithm>
#include <string>

namespace debugplot {

namespace {

struct NamedColormap {
    std::string name;
    std::vector<ImU32> colours;
};
// A function-local static, so the list is built on first use; ids from AddColormap are indices
// into it and stay valid because entries are only appended.
std::vector<NamedColormap>& Colormaps()
{
    static std::vector<NamedColormap> maps;
    return maps;
}

ImU32 HalfAlpha(ImU32 colour)
{
    // Only the alpha byte is halved and the colour channels are kept: alpha 255 comes back as 127.
    const ImU32 alpha = (colour >> IM_COL32_A_SHIFT) & 0xFF;
    return (colour & ~IM_COL32_A_MASK) | ((alpha / 2) << IM_COL32_A_SHIFT);
}

}  // namespace

bool Plot::Begin(const char* id, ImVec2 size, double x0, double x1, double y0, double y1)
{
    // Entries left by a Begin that had no End are dropped, so each plot's legend starts empty.
    legend.clear();
    xMin = x0;
    xMax = x1;
    yMin = y0;
    yMax = y1;
    // A zero or negative width means the full available width; the height is always used as given.
    if (size.x <= 0) size.x = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    frame = ImRect(at, ImVec2(at.x + size.x, at.y + size.y));
    // The item is sized before ItemAdd so layout advances even when the plot is clipped; a false
    // return leaves the ranges set but draws nothing.
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, ImGui::GetID(id))) return false;
    ImGui::GetWindowDrawList()->AddRectFilled(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg));
    return true;
}

ImVec2 Plot::Map(double x, double y) const
{
    // An empty or inverted range maps every value to the left or bottom edge instead of dividing
    // by zero. Example: x 5 in 0..10 gives fx 0.5, half the frame's width from its left edge.
    const double fx = xMax > xMin ? (x - xMin) / (xMax - xMin) : 0.0;
    const double fy = yMax > yMin ? (y - yMin) / (yMax - yMin) : 0.0;
    // Screen y grows downward, so the fraction is measured up from the frame's bottom.
    return ImVec2(frame.Min.x + static_cast<float>(fx) * frame.GetWidth(), frame.Max.y - static_cast<float>(fy) * frame.GetHeight());
}

void Plot::Line(const char* name, const ImVec2* points, int count, int offset, ImU32 colour, bool fill)
{
    // The legend entry is added even when there are too few points to draw.
    legend.push_back({name, colour});
    if (count < 2) return;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(frame.Min, frame.Max, true);
    const ImU32 shade = HalfAlpha(colour);
    // The fill's baseline is y 0 clamped into the range: with y from 2 to 10 it sits at 2, the
    // bottom edge.
    const float base = Map(xMin, std::clamp(0.0, yMin, yMax)).y;
    // The points form a ring: index offset is the oldest, so count 4 with offset 3 draws 3, 0, 1,
    // 2.
    ImVec2 previous = Map(points[offset % count].x, points[offset % count].y);
    for (int k = 1; k < count; ++k) {
        const ImVec2& p = points[(offset + k) % count];
        const ImVec2 next = Map(p.x, p.y);
        if (fill) {
            draw->AddQuadFilled(previous, next, ImVec2(next.x, base), ImVec2(previous.x, base), shade);
        }
        draw->AddLine(previous, next, colour);
        previous = next;
    }
    draw->PopClipRect();
}

void Plot::StackedBar(const char* const* names, const double* lengths, int count, const ImU32* colours)
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(frame.Min, frame.Max, true);
    // The bar takes the middle half of the frame's height, with a quarter margin above and below.
    const float top = frame.Min.y + frame.GetHeight() * 0.25f, bottom = frame.Max.y - frame.GetHeight() * 0.25f;
    double x = 0;
    for (int i = 0; i < count; ++i) {
        const float left = Map(x, 0).x;
        // Segments are laid end to end: lengths 2 and 3 cover 0..2 and 2..5 in data units.
        x += lengths[i];
        const float right = Map(x, 0).x;
        draw->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), colours[i]);
        legend.push_back({names[i], colours[i]});
    }
    draw->PopClipRect();
}

void Plot::End()
{
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float line = ImGui::GetTextLineHeight();
    float width = 0;
    // Each entry is estimated at swatch plus text plus 12 pixels, the same amount the loop below
    // advances, so the legend ends 4 pixels inside the right edge.
    for (const Entry& e : legend) width += line + 4 + ImGui::CalcTextSize(e.name).x + 8;
    float x = frame.Max.x - width - 4;
    const float y = frame.Min.y + 4;
    // The legend's background is drawn only when there is at least one entry.
    if (!legend.empty())
        draw->AddRectFilled(ImVec2(x - 4, y - 2), ImVec2(frame.Max.x - 2, y + line + 2), ImGui::GetColorU32(ImGuiCol_PopupBg));
    for (const Entry& e : legend) {
        draw->AddRectFilled(ImVec2(x, y + 2), ImVec2(x + line - 4, y + line - 2), e.colour);
        x += line;
        draw->AddText(ImVec2(x, y), ImGui::GetColorU32(ImGuiCol_Text), e.name);
        x += ImGui::CalcTextSize(e.name).x + 12;
    }
    legend.clear();
}

int AddColormap(const char* name, const ImU32* colours, int count)
{
    // The colours are copied, so the caller's array need not outlive the call; a count of zero
    // stores an empty map.
    Colormaps().push_back({name, std::vector<ImU32>(colours, colours + count)});
    return static_cast<int>(Colormaps().size()) - 1;
}

const std::vector<ImU32>& Colormap(int id)
{
    static const std::vector<ImU32> none(1, IM_COL32_WHITE);
    // A negative or too-large id gets a one-colour white map instead of failing.
    return id >= 0 && id < static_cast<int>(Colormaps().size()) ? Colormaps()[static_cast<size_t>(id)].colours : none;
}

}  // namespace debugplot
