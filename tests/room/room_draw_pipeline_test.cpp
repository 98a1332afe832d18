// The frame drawing of a writer-made room: the layers of every kind in depth order through one
// view and through two, the draw-type events in their fixed order, and the room without views.
#include "room/room_draw_fixture.h"

#include "camera/camera_manager.h"
#include "datafile/header.h"
#include "instance/event.h"
#include "instance/instance.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room_draw.h"
#include "room/tilemap.h"
#include "room/window_views.h"

using namespace roomdrawtest;
using roomtest::Layer;
using insttest::Obj;

namespace {

constexpr int kViewsOn = 0x20000 | 1;

vxdf::RoomView View(int x, int y, int w, int h, int px, int py, int pw, int ph)
{
    vxdf::RoomView v;
    v.visible = 1;
    v.xview = x, v.yview = y, v.wview = w, v.hview = h;
    v.xport = px, v.yport = py, v.wport = pw, v.hport = ph;
    return v;
}

// Blue tiled background at the back; a tilemap with two cells (one hidden under the sprite);
// an assets layer with a red sprite doubled and a white tile; an instance layer in front.
vxdf::Room LayeredRoom()
{
    vxdf::Room r;
    r.width = r.height = 64;
    r.colour = 0x000000;
    r.flags = kViewsOn;
    vxdf::RoomLayer back = Layer(1, 1, 400, "Back");
    back.background.spriteIndex = RoomDraw::kQuadrants;
    back.background.htiled = back.background.vtiled = 1;
    back.background.imageIndex = 2;
    vxdf::RoomLayer map = Layer(2, 4, 300, "Map");
    map.tileset = RoomDraw::kTileSet;
    map.cellsWide = map.cellsHigh = 8;
    map.cells.assign(64, 0);
    map.cells[1 + 8 * 1] = 1;
    map.cells[5 + 8 * 1] = 1;
    vxdf::RoomLayer assets = Layer(3, 3, 200, "Assets");
    vxdf::RoomLayerAsset sprite{"red", RoomDraw::kQuadrants, 8, 8, 2, 2, 0xFFFFFFFFu, 0, 0, 0, 0};
    assets.sprites = {sprite};
    vxdf::RoomTile tile;
    tile.x = 24, tile.y = 40, tile.index = RoomDraw::kWhole;
    tile.left = 8, tile.top = 8, tile.width = 8, tile.height = 8;
    assets.tiles = {tile};
    vxdf::RoomLayer instances = Layer(4, 2, 100, "Instances");
    r.layers = {back, map, assets, instances};
    return r;
}

std::vector<std::optional<insttest::ObjectRecord>> DrawingObjects()
{
    insttest::ObjectRecord plain = Obj("oSprite");
    plain.sprite = RoomDraw::kWhole;
    return {plain, Obj("oSpot", -1, {{EVENT_DRAW, {{0, kSpot}}}})};
}

class RoomDrawPipeline : public RoomDraw {};

TEST_F(RoomDrawPipeline, EveryLayerKindDrawsInDepthOrderThroughOneView)
{
    vxdf::Room r = LayeredRoom();
    r.views = {View(0, 0, 64, 64, 0, 0, 64, 64)};
    Start(DrawingObjects(), r);
    AddOn("Instances", 0, 40, 40);
    AddOn("Instances", 1, 20, 20);
    Draw_Room();
    Expect("/tmp/vx_roomdraw_one_view.png",
           {{2, 2, kBlue}, {60, 30, kBlue},                                  // background
            {10, 10, kRed}, {22, 14, kRed},                                  // sprite over the hidden cell
            {41, 9, kRed}, {46, 9, kGreen}, {41, 14, kBlue}, {46, 14, kWhite},  // tilemap cell (5, 1)
            {26, 42, kWhite}, {33, 42, kBlue},                               // tile element
            {42, 42, kRed}, {54, 42, kGreen}, {42, 54, kBlue}, {54, 54, kWhite},  // instance sprite
            {21, 21, kYellow}, {25, 25, kBlue}});                            // draw event in front
}

TEST_F(RoomDrawPipeline, TwoViewsDrawTheRoomIntoTheirPorts)
{
    vxdf::Room r = LayeredRoom();
    r.views = {View(0, 0, 64, 64, 0, 0, 32, 32), View(32, 32, 32, 32, 32, 32, 32, 32)};
    Start(DrawingObjects(), r);
    AddOn("Instances", 0, 40, 40);
    Draw_Room();
    Expect("/tmp/vx_roomdraw_two_views.png",
           {{6, 6, kRed}, {30, 2, kBlue}, {21, 21, kRed}, {27, 27, kWhite},       // view 0 at half size
            {42, 42, kRed}, {54, 42, kGreen}, {42, 54, kBlue}, {54, 54, kWhite},  // view 1 one to one
            {10, 50, kBlack}, {50, 10, kBlack}});                                 // outside both ports
}

TEST_F(RoomDrawPipeline, ViewCamerasShowTheSamePictureAsLegacyViews)
{
    g_isOstrel = true;  // the rooms' views get cameras as they load
    vxdf::Room r = LayeredRoom();
    r.views = {View(0, 0, 64, 64, 0, 0, 32, 32), View(32, 32, 32, 32, 32, 32, 32, 32)};
    Start(DrawingObjects(), r);
    ASSERT_NE(g_CM.GetCamera(m_room->m_pViews[1]->camera), nullptr);
    AddOn("Instances", 0, 40, 40);
    Draw_Room();
    Expect("/tmp/vx_roomdraw_two_cameras.png",
           {{6, 6, kRed}, {30, 2, kBlue}, {21, 21, kRed}, {27, 27, kWhite}, {42, 42, kRed}, {54, 42, kGreen},
            {42, 54, kBlue}, {54, 54, kWhite}, {10, 50, kBlack}, {50, 10, kBlack}});
}

TEST_F(RoomDrawPipeline, WithoutViewsTheWholeRoomFillsTheWindow)
{
    vxdf::Room r = LayeredRoom();
    r.flags = 0x20000;
    r.width = r.height = 128;
    Start(DrawingObjects(), r);
    AddOn("Instances", 0, 80, 80);
    Draw_Room();
    // The 128 x 128 room is seen at half size.
    Expect("/tmp/vx_roomdraw_no_views.png", {{6, 6, kRed}, {41, 41, kRed}, {47, 47, kWhite}, {60, 2, kBlue}});
}

// Every draw-type event of an object, recorded with the view being drawn.
std::vector<std::optional<insttest::ObjectRecord>> RecordingObject()
{
    std::vector<insttest::ObjectEvent> events;
    for (int subtype : {0, 64, 72, 73, 74, 75, 76, 77}) events.push_back({subtype, kRecord});
    return {Obj("oRecord", -1, {{EVENT_DRAW, events}})};
}

TEST_F(RoomDrawPipeline, DrawTypeEventsRunInTheirFixedOrderAroundEachView)
{
    vxdf::Room r = LayeredRoom();
    r.views = {View(0, 0, 64, 64, 0, 0, 32, 32), View(0, 0, 64, 64, 32, 0, 32, 32)};
    Start(RecordingObject(), r);
    const int front = AddOn("Instances", 0, 0, 0)->i_id;
    // A nearer layer is walked after the farther one.
    CLayer* nearer = CLayerManager::AddLayer(m_room, 50, "Nearer");
    const int near = m_room->AddInstance(0, 0, nearer, 0)->i_id;
    Draw_Room();
    auto both = [&](int subtype, int view) { return std::vector<DrawRun>{{subtype, front, view}, {subtype, near, view}}; };
    std::vector<DrawRun> want;
    // The view loop leaves the current view at its last index until the frame ends.
    for (auto part : {both(76, 0), both(72, 0), both(0, 0), both(73, 0), both(72, 1), both(0, 1), both(73, 1),
                      both(77, 7), both(74, 7), both(64, 7), both(75, 7)})
        want.insert(want.end(), part.begin(), part.end());
    EXPECT_EQ(g_runs, want);
}

TEST_F(RoomDrawPipeline, ARoomWithNoVisibleViewRunsOnlyTheWindowAndGUIEvents)
{
    vxdf::Room r = LayeredRoom();
    vxdf::RoomView hidden = View(0, 0, 64, 64, 0, 0, 64, 64);
    hidden.visible = 0;
    r.views = {hidden};
    Start(RecordingObject(), r);
    const int id = AddOn("Instances", 0, 0, 0)->i_id;
    Draw_Room();
    EXPECT_EQ(g_runs, (std::vector<DrawRun>{{76, id, 0}, {77, id, 7}, {74, id, 7}, {64, id, 7}, {75, id, 7}}));
    EXPECT_EQ(Current_View, 0);
    EXPECT_LT(g_DisplayScaleX, 0.0f);
    EXPECT_EQ(At(2, 2), kBlack);  // no layer drawn
}

TEST_F(RoomDrawPipeline, InvisibleAndMarkedInstancesAndHiddenLayersGetNoDrawEvents)
{
    vxdf::Room r = LayeredRoom();
    r.views = {View(0, 0, 64, 64, 0, 0, 64, 64)};
    Start(RecordingObject(), r);
    CInstance* hidden = AddOn("Instances", 0, 0, 0);
    hidden->m_Instflags &= ~INSTANCE_FLAG_VISIBLE;
    CInstance* marked = AddOn("Instances", 0, 0, 0);
    marked->m_Instflags |= INSTANCE_FLAG_MARKED;
    CLayer* off = CLayerManager::AddLayer(m_room, 50, "Off");
    off->m_visible = false;
    m_room->AddInstance(0, 0, off, 0);
    const int shown = AddOn("Instances", 0, 0, 0)->i_id;
    Draw_Room();
    std::vector<DrawRun> want;
    for (int subtype : {76, 72, 0, 73}) want.push_back({subtype, shown, 0});
    for (int subtype : {77, 74, 64, 75}) want.push_back({subtype, shown, 7});
    EXPECT_EQ(g_runs, want);
}

}  // namespace
