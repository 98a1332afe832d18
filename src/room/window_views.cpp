#include "room/window_views.h"

#include <cmath>

#include "input/io_main.h"
#include "room/room.h"
#include "datafile/header.h"

bool g_Visible = true;

namespace {

struct RoomPoint {
    int x, y;
};

int Nearest(float v)
{
    return static_cast<int>(std::nearbyint(v));
}

// A view the pointer can be seen through: a visible room view drawn to the screen.
bool Candidate(const CViewQS* view)
{
    return view != nullptr && view->visible && view->surfaceId == -1 && view->wport != 0 && view->hport != 0;
}

// Window position to room position through one view.
RoomPoint Convert(const CViewQS& view, int wx, int wy)
{
    const float ax = static_cast<float>(wx - view.xport);
    const float ay = static_cast<float>(wy - view.yport);
    // Camera views map through their camera's matrices, which the camera manager does not hold
    // yet: such a view gives the position inside its port.
    if (g_isOstrel) return {static_cast<int>(ax), static_cast<int>(ay)};
    const float cx = ax * view.wview / static_cast<float>(view.wport);
    const float cy = ay * view.hview / static_cast<float>(view.hport);
    if (std::fabs(view.angle) < 0.0001f) return {Nearest(view.xview + cx), Nearest(view.yview + cy)};
    const float a = view.angle * (3.1415927f / 180.0f);
    const float dx = cx - view.wview / 2.0f;
    const float dy = cy - view.hview / 2.0f;
    return {Nearest(view.xview + view.wview / 2.0f + std::cos(a) * dx - std::sin(a) * dy),
            Nearest(view.yview + view.hview / 2.0f + std::sin(a) * dx + std::cos(a) * dy)};
}

bool Hit(const CViewQS& view, int wx, int wy, const RoomPoint& p)
{
    if (g_isOstrel)
        return view.xport <= wx && wx < view.xport + view.wport && view.yport <= wy && wy < view.yport + view.hport;
    return view.xview <= p.x && p.x < view.xview + view.wview && view.yview <= p.y && p.y < view.yview + view.hview;
}

RoomPoint ViewsConvert(int wx, int wy)
{
    const CRoom* room = Run_Room;
    if (room == nullptr) return {wx, wy};
    RoomPoint last{wx, wy};
    bool any = false;
    if (room->m_enableViews) {
        // Higher views are drawn over lower ones, so they take the pointer first.
        for (int i = 7; i >= 0; --i) {
            const CViewQS* view = room->m_pViews[i];
            if (!Candidate(view)) continue;
            any = true;
            last = Convert(*view, wx, wy);
            if (Hit(*view, wx, wy, last)) return last;
        }
    }
    return any ? last : RoomPoint{wx, wy};
}

int Coordinate(int device, bool y)
{
    if (device < 0 || device >= IO_MOUSE_DEVICES) return 0;
    const RoomPoint p = ViewsConvert(GetRawMouseX(device), GetRawMouseY(device));
    return y ? p.y : p.x;
}

}  // namespace

int GR_Window_Views_Mouse_Get_X(int device)
{
    return Coordinate(device, false);
}

int GR_Window_Views_Mouse_Get_Y(int device)
{
    return Coordinate(device, true);
}
