/*
 * Draws a two-column table on the performance overlay from g_TextureGroupInfo. A title goes at
 * (10, 100) and a header two lines lower, followed by one row per group whose name does not start
 * with "__VX__", showing its name and status.
 */
#include "draw/texture_group_display.h"

#include <algorithm>
#include <cstring>

#include "draw/graphics_perf.h"
#include "gfx/texture_group.h"

namespace {

constexpr uint32_t kOutline = 0xFF000000u;
constexpr uint32_t kText = 0xFFFFFFFFu;

const char* StatusName(int status)
{
    switch (status) {
    case eTextureGroup_Unloaded: return "Unloaded";
    case eTextureGroup_Loading: return "Loading";
    case eTextureGroup_Loaded: return "Loaded";
    case eTextureGroup_Fetched: return "Fetched";
    default: return "Unknown";
    }
}

bool Internal(const TextureGroupInfo& g)
{
    return g.name != nullptr && std::strncmp(g.name, "__VX__", 6) == 0;
}

}  // namespace

void TextureGroupInfo_DrawDebugDisplay()
{
    int widest = 0;
    for (int i = 0; i < g_NumTextureGroupInfo; ++i) {
        const char* name = g_TextureGroupInfo[i].name;
        widest = std::max(widest, GraphicsPerf::strwidth(name != nullptr ? name : "", -1));
    }
    // The status column sits 30 pixels past the widest name and never nearer than 210. Internal
    // names count toward that width, though their rows are skipped.
    const float statusX = static_cast<float>(std::max(200, widest + 20) + 10);
    const float line = GraphicsPerf::ms_heightFont;
    GraphicsPerf::oprintf(10, 100, kOutline, kText, "Texture Group Info");
    float y = 100 + 2 * line;
    GraphicsPerf::oprintf(10, y, kOutline, kText, "Name:");
    GraphicsPerf::oprintf(statusX, y, kOutline, kText, "Status:");
    for (int i = 0; i < g_NumTextureGroupInfo; ++i) {
        const TextureGroupInfo& g = g_TextureGroupInfo[i];
        if (Internal(g)) continue;
        y += line;
        GraphicsPerf::oprintf(10, y, kOutline, kText, "%s", g.name != nullptr ? g.name : "");
        GraphicsPerf::oprintf(statusX, y, kOutline, kText, "%s", StatusName(TextureGroupInfo_GetStatus(i)));
    }
}
