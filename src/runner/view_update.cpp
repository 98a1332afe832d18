/*
 * Rebuilds the window layer's eight views from the running room's views on each call. It then
 * derives the display scale from the bounding box of the visible views' ports.
 */
#include "runner/view_update.h"

#include <algorithm>

#include "datafile/header.h"
#include "room/room.h"
#include "room/window_views.h"

void UpdateViews()
{
    const CRoom* room = Run_Room;
    if (room == nullptr) return;
    if (!room->m_enableViews) {
        // Undefining all eight clears any window views that an earlier call defined.
        for (int i = 0; i < 8; ++i) GR_Window_View_UnDefine(i);
        return;
    }
    // These sentinels let the first visible port set all four edges; with no visible view, right
    // stays below left.
    float left = 999999, top = 999999, right = -999999, bottom = -999999;
    for (int i = 0; i < 8; ++i) {
        GR_Window_View_UnDefine(i);
        const CViewQS* v = room->m_pViews[i];
        if (v == nullptr || !v->visible) continue;
        const float px = static_cast<float>(v->xport), py = static_cast<float>(v->yport);
        const float pw = static_cast<float>(v->wport), ph = static_cast<float>(v->hport);
        GR_Window_View_Define(i, px, py, pw, ph, v->xview, v->yview, v->wview, v->hview, v->angle, v->surfaceId,
                              v->camera);
        left = std::min(left, px);
        top = std::min(top, py);
        right = std::max(right, px + pw);
        bottom = std::max(bottom, py + ph);
    }
    // No visible view, or ports of no extent, leave the scale as it was.
    if (right > left) g_DisplayScaleX = static_cast<float>(g_ApplicationWidth) / (right - left);
    // Ports covering x 0..640 and y 0..360 on a 1280 by 720 application surface give a scale of 2
    // on each axis.
    if (bottom > top) g_DisplayScaleY = static_cast<float>(g_ApplicationHeight) / (bottom - top);
}
