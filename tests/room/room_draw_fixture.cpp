/*
 * Builds the room-draw fixture. SetUp installs three compiled event functions that append each run
 * to g_runs, makes two textures of known coloured quadrants, publishes two sprites through the
 * global sprite table, and turns background 0 into the tile set. Start loads the objects, then the
 * rooms, and makes room 0 the running room with its layer runtime data built. AddOn places
 * instances, and Expect flushes, saves and samples the window. TearDown detaches fixture-owned
 * arrays from the globals before freeing the tables that point at them.
 */
#include "room/room_draw_fixture.h"

#include <ostream>

#include "camera/camera_manager.h"
#include "camera/window_state.h"
#include "datafile/header.h"
#include "draw/draw_color.h"
#include "draw/surface.h"
#include "draw/primitives.h"
#include "gfx/device_state.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "instance/event.h"
#include "instance/event_context.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "platform/error_raise.h"
#include "room/layer_manager.h"
#include "room/room_draw.h"
#include "room/room_draw_views.h"
#include "room/room_lifecycle.h"
#include "room/room_table.h"
#include "room/window_views.h"
#include "script/compiled.h"
#include "sequence/seq_player.h"
#include "sprite/sprite_table.h"
#include "support/compiled_units.h"
#include "support/gl_context.h"
#include "instance/instance.h"
#include "support/room_teardown.h"

namespace roomdrawtest {

std::vector<DrawRun> g_runs;

std::ostream& operator<<(std::ostream& os, const DrawRun& r)
{
    return os << "(" << r.subtype << " @" << r.self << " v" << r.view << ")";
}

namespace {

void Note(CInstance* self)
{
    // The subtype comes from Current_Event_Number and the view from Current_View. A null self is
    // recorded as -1.
    g_runs.push_back(DrawRun{Current_Event_Number, self != nullptr ? self->i_id : -1, Current_View});
}

void qsl_Object_record(CInstance* self, CInstance*)
{
    Note(self);
}

void qsl_Object_spot(CInstance* self, CInstance*)
{
    Note(self);
    const int yellow = 0x00FFFF;
    // The square covers i_x to i_x + 3. For an instance at (20, 20), pixel (21, 21) is yellow and
    // (25, 25) is left unchanged.
    GR_Draw_Rectangle_Ext(self->i_x, self->i_y, self->i_x + 3, self->i_y + 3, yellow, yellow, yellow, yellow, false);
}

void qsl_Object_centreWhole(CInstance* self, CInstance*)
{
    Note(self);
    CSprite* whole = Sprite_Data(RoomDraw::kWhole);
    // This changes the shared sprite object, so the new origin holds for the rest of the test,
    // until TearDown destroys the sprites.
    whole->m_xorigin = whole->m_yorigin = 8;
}

// Entry order must match the Unit values kRecord, kSpot and kCentreWhole, which object events use
// to pick a function.
SCompiledFunction g_functions[kUnitCount] = {
    {"qsl_Object_oDraw_record", {.event = qsl_Object_record}, nullptr},
    {"qsl_Object_oDraw_spot", {.event = qsl_Object_spot}, nullptr},
    {"qsl_Object_oDraw_centreWhole", {.event = qsl_Object_centreWhole}, nullptr},
};
SLLVMVars g_vars;

int Texture(int w, int h, const std::function<uint32_t(int, int)>& colour)
{
    std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) texels[static_cast<size_t>(y) * w + x] = colour(x, y);
    // Texels are row-major, so the byte size is w * h * 4. SetUp asserts that the returned id is
    // not negative.
    return GR_Texture_Create_And_Fill(w, h, texels.data(), w * h * 4, 6);
}

uint32_t Quadrant(int x, int y, int half)
{
    // For example, with half 8 the point (10, 3) has y < 8 and x >= 8, so it is green.
    return y < half ? (x < half ? kRed : kGreen) : (x < half ? kBlue : kWhite);
}

}  // namespace

void RoomDraw::SetUp()
{
    RoomFixture::SetUp();
    VX_REQUIRE_GL();
    g_runs.clear();
    testsupport::InstallCompiledUnits(g_vars, g_functions, kUnitCount);
    g_isOstrel = false;
    INITIALIZE_Graphics_Window();
    New_Room = -1;
    g_fSuppressErrors = false;
    g_ApplicationWidth = g_ApplicationHeight = 64;
    g_RenderTargetActive = 1;
    g_CurrentFrameBufferWidth = g_DeviceWidth;
    g_CurrentFrameBufferHeight = g_DeviceHeight;
    Draw_Alpha = 255;
    Draw_Color = 0xFFFFFFFFu;
    GR_Window_Set_Color(0x000000);
    Graphics::Clear(kBlack, 1.0f, 0, eClear_Colour | eClear_DepthStencil);

    m_texture = Texture(16, 16, [](int x, int y) { return Quadrant(x, y, 8); });
    // The left 8 columns stay 0, forming transparent cell 0. For example, the point (12, 5) maps
    // to Quadrant(4, 5, 4), which is white.
    m_tileTexture = Texture(16, 8, [](int x, int y) { return x < 8 ? 0u : Quadrant(x - 8, y, 4); });
    ASSERT_GE(m_texture, 0);
    ASSERT_GE(m_tileTexture, 0);
    const auto t = static_cast<int16_t>(m_texture);
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks the column and bit 1 picks the row. For example, i = 2 gives (0, 8),
        // the blue quadrant.
        m_entries[i] = {static_cast<int16_t>(8 * (i & 1)), static_cast<int16_t>(8 * (i >> 1)), 8, 8, 0, 0, 8, 8, 8, 8, t};
        m_frames[i] = &m_entries[i];
    }
    m_entries[4] = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, t};
    m_wholeFrame[0] = &m_entries[4];
    for (int s = 0; s < 2; ++s) {
        auto sprite = std::make_unique<CSprite>();
        // Sprite 0 gets four 8 x 8 frames and sprite 1 a single 16 x 16 frame.
        sprite->m_numb = s == kQuadrants ? 4 : 1;
        sprite->m_width = sprite->m_height = s == kQuadrants ? 8 : 16;
        sprite->m_ppTPE = s == kQuadrants ? m_frames : m_wholeFrame;
        sprite->m_pName = "spr";
        sprite->m_index = s;
        sprite->ComputeCullRadius();
        m_slots.push_back(sprite.get());
        m_names.push_back(nullptr);
        m_sprites.push_back(std::move(sprite));
    }
    // The table points into m_slots and m_names, so these vectors must not grow until TearDown
    // resets the table.
    g_SpriteTable.m_Count = static_cast<int32_t>(m_slots.size());
    g_SpriteTable.m_pSlots = m_slots.data();
    g_SpriteTable.m_pNames = m_names.data();

    // The tile set must land at index 0 to match kTileSet.
    ASSERT_EQ(Background_AddEmpty(), kTileSet);
    CBackground* set = Background_Data(kTileSet);
    set->m_TextureId = m_tileTexture;
    set->m_Width = 16;
    set->m_Height = 8;
    set->m_TileWidth = set->m_TileHeight = 8;
    set->m_TileColumns = 2;
    set->m_TileCount = 2;
    set->m_FramesPerTile = 1;
    set->m_pTileIds = m_tileIds;
    // The batch array grows on demand; start it grown so counts do not depend on test order.
    Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColourUV, 4096);
    Graphics::FreeVerts(4096);
    Graphics::Flush();
    g_States.Flush();
}

void RoomDraw::TearDown()
{
    if (m_room != nullptr) {
        // Layer runtime data is cleaned before the instances it refers to are freed.
        CLayerManager::CleanRoomLayerRuntimeData(m_room);
        // The room belongs to the room table, which frees it with its records.
        testsupport::FreeTestRoomInstances(*m_room);
        m_room = nullptr;
    }
    GR_View_Undefine_All();
    Graphics::Flush();
    if (GR_Surface_Exists(g_ApplicationSurface)) GR_Surface_Free(g_ApplicationSurface, true);
    g_ApplicationSurface = kNoApplicationSurface;
    if (CBackground* set = Background_Data(kTileSet)) {
        // The tile ids belong to the fixture, and the texture is freed further down by the
        // fixture, so both are detached before Background_Free.
        set->m_pTileIds = nullptr;
        set->m_TextureId = -1;
    }
    Background_Free();
    // m_ppTPE points at fixture arrays, so it is cleared before the sprites are destroyed.
    for (auto& s : m_sprites) s->m_ppTPE = nullptr;
    g_SpriteTable = SSpriteTable{};
    m_sprites.clear();
    m_slots.clear();
    m_names.clear();
    if (m_texture >= 0) GR_Texture_Free(m_texture);
    if (m_tileTexture >= 0) GR_Texture_Free(m_tileTexture);
    m_texture = m_tileTexture = -1;
    FINALIZE_Object_Lists();
    FINALIZE_Object_Main();
    Event_FreeAll();
    g_ID2Instance.Clear();
    ClearCachedCameras();
    g_CM.Clean();
    g_DefaultCameraID = -1;
    ResetDisplayAndGUIState();
    testsupport::RemoveCompiledUnits();
    g_isOstrel = false;
    RoomFixture::TearDown();
}

void RoomDraw::StartSequenceRoom()
{
    SequencePlayer_Init();
    vxdf::Room r;
    r.width = r.height = 64;
    r.colour = 0x000000;
    vxdf::RoomLayer layer;
    layer.id = 1;
    layer.kind = 2;
    layer.depth = 0;
    layer.name = "Instances";
    r.layers = {layer};
    Start({insttest::Obj("o")}, r);
    GR_D3D_Set_View_Port(0, 0, 64, 64);
    GR_D3D_Set_View_Area(0, 0, 64, 64, 0);
}

void RoomDraw::Start(const std::vector<std::optional<insttest::ObjectRecord>>& objects, const vxdf::Room& room)
{
    const insttest::ObjtImage image(objects);
    // Objects are loaded and their lists created before the room loads, so the room's instances
    // can refer to them.
    ASSERT_TRUE(Object_LoadChunk(image.Chunk(), image.ChunkSize(), image.Base(), image.Size(), image.Version()));
    Create_Object_Lists();
    ASSERT_TRUE(Load({room})) << LoadError_Text();
    m_room = Room_Data(0);
    Run_Room = m_room;
    CLayerManager::BuildRoomLayerRuntimeData(m_room);
}

CInstance* RoomDraw::AddOn(const char* layer, int object, float x, float y)
{
    // The arguments are reordered, since AddInstanceOnLayer takes x, y, layer, object.
    return m_room->AddInstanceOnLayer(x, y, layer, object);
}

uint32_t RoomDraw::At(int x, int y)
{
    return testsupport::PixelAt(x, y);
}

void RoomDraw::Expect(const char* png, std::initializer_list<Probe> probes)
{
    // Batched vertices are flushed first so the read-back pixels include everything drawn.
    Graphics::Flush();
    testsupport::SavePNG(png, testsupport::ReadPixels(0, 0, 64, 64), 64, 64);
    for (const Probe& p : probes) EXPECT_EQ(At(p.x, p.y), p.colour) << png << " at " << p.x << "," << p.y;
}

}  // namespace roomdrawtest
