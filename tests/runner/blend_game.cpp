/*
 * Builds the blend test game: a data file with one texture page, two 8 x 8 sprites cut from it,
 * one object "oArt" and one 64 x 64 room holding a single instance of that object. The object's
 * draw and end step events point at entries of g_functions by their Unit values. HandOver passes
 * those two native functions to the runner, and their names match the code entries MakeDataFile
 * writes. The draw function calls the drawing built-ins through Call. The end step only runs
 * g_endStep, if a test has set it.
 */
#include "runner/blend_game.h"

#include "builtin/sprite_draw_builtins.h"
#include "datafile_writer.h"
#include "draw/draw_builtins.h"
#include "draw/text_builtins.h"
#include "instance/event.h"
#include "objt_writer.h"
#include "page_formats.h"
#include "room_writer.h"
#include "sprite_writer.h"
#include "value/ref_string.h"
#include "value/rvalue.h"
#include "support/compiled_units.h"

namespace blendgame {

// This stays empty unless a test assigns it, so the end step checks it before calling.
std::function<void()> g_endStep;

namespace {

using Native = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Passes self as both self and other, then frees the result and every argument. The arguments are
// taken by value, so the values built at the call site are freed here.
void Call(Native f, CInstance* self, std::vector<RValue> args)
{
    RValue result;
    SetUndefined(&result);
    f(result, self, self, static_cast<int>(args.size()), args.data());
    FREE_RValue(&result);
    for (RValue& a : args) FREE_RValue(&a);
}

RValue Text(const char* text)
{
    RValue v;
    SetUndefined(&v);
    VXCreateString(&v, text);
    return v;
}

// These are the sprites' indices in the order MakeDataFile writes them: sprHalfRed, then sprWhite.
constexpr int kAlphaSpriteIndex = 0, kWhiteSpriteIndex = 1;

void qsl_Object_oArt_Draw_0(CInstance* self, CInstance*)
{
    auto sprite = [&](int index, const Box& at, double colour) {
        // The two 2s scale each 8 x 8 sprite to 16 pixels. Drawn at (4, 4), the first one fills
        // kAlphaSprite's 4..20.
        Call(F_DrawSpriteExt, self,
             {RealRValue(index), RealRValue(0), RealRValue(at.left), RealRValue(at.top), RealRValue(2), RealRValue(2),
              RealRValue(0), RealRValue(colour), RealRValue(1)});
    };
    // White keeps the half-transparent red texels as they are, while 0x00FF00 turns the white
    // sprite green.
    sprite(kAlphaSpriteIndex, kAlphaSprite, 0xFFFFFF);
    sprite(kWhiteSpriteIndex, kTintedSprite, 0x00FF00);
    Call(F_DrawSetColour, self, {RealRValue(0xFFFFFF)});
    Call(F_DrawSetAlpha, self, {RealRValue(0.5)});
    const Box& r = kHalfAlphaRectangle;
    // A Box's right and bottom lie outside it, so the rectangle ends one pixel short. For example,
    // 4..19 covers the 16 pixels of kHalfAlphaRectangle.
    Call(F_DrawRectangle, self,
         {RealRValue(r.left), RealRValue(r.top), RealRValue(r.right - 1), RealRValue(r.bottom - 1), RealRValue(0)});
    // Alpha goes back to 1 so the text drawn next is not blended at half alpha.
    Call(F_DrawSetAlpha, self, {RealRValue(1)});
    Call(F_DrawText, self, {RealRValue(kText.left), RealRValue(kText.top), Text("Ag")});
}

void qsl_Object_oArt_Step_2(CInstance*, CInstance*)
{
    if (g_endStep) g_endStep();
}

// These are the positions in g_functions. MakeDataFile's object events refer to the code by these
// values.
enum Unit { kDraw = 0, kEndStep = 1, kUnitCount = 2 };

// The order here must match Unit and the order of the code entries in MakeDataFile.
SCompiledFunction g_functions[kUnitCount] = {
    {"qsl_Object_oArt_Draw_0", {.event = qsl_Object_oArt_Draw_0}, nullptr},
    {"qsl_Object_oArt_Step_2", {.event = qsl_Object_oArt_Step_2}, nullptr},
};

// A page of at least 16 x 8: at its top left, red at alpha 128 and right of it opaque white
// (8 x 8 each); every other texel noise, which no compression makes smaller.
std::vector<uint8_t> Page(int width, int height)
{
    std::vector<uint8_t> rgba;
    rgba.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // A fixed seed gives the same bytes for every page of the same size.
    uint32_t noise = 12345u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (x >= 16 || y >= 8) {
                for (int c = 0; c < 4; ++c) {
                    // This is a linear congruential step. Its top byte is taken because the low
                    // bits of such a generator repeat with short periods.
                    noise = noise * 1103515245u + 12345u;
                    rgba.push_back(static_cast<uint8_t>(noise >> 24));
                }
                continue;
            }
            const bool left = x < 8;
            // The left 8 x 8 block is red at alpha 128, and the right one is all 0xFF.
            const uint8_t texel[4] = {0xFF, left ? uint8_t{0} : uint8_t{0xFF}, left ? uint8_t{0} : uint8_t{0xFF},
                                      left ? uint8_t{128} : uint8_t{0xFF}};
            rgba.insert(rgba.end(), texel, texel + 4);
        }
    return vxdf::EncodePNGPage(rgba.data(), width, height);
}

}  // namespace

void HandOver(SLLVMVars* vars)
{
    testsupport::HandOverUnits(vars, g_functions, kUnitCount);
}

std::vector<uint8_t> MakeDataFile(int pageSide)
{
    vxdf::Writer w;
    vxdf::Header header;
    header.roomOrder = {0};
    // This equals placed.id below, the only instance the room holds.
    header.maxInstanceId = 100001;
    header.width = header.height = 64;
    vxdf::WriteHeader(w, header);
    vxdf::WriteOptions(w, vxdf::Options());
    std::vector<vxdf::Label> entries;
    // Both entries lie on page 0, the first at x 0 and the second at x 8, matching the two blocks
    // that Page fills.
    vxdf::WriteTexturePageEntries(w, {{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}, {8, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0}}, &entries);
    // With no page side, the page is 16 x 8, which holds just the two sprites. With a side of
    // 4096, it is 4096 x 4096 and almost all noise.
    const int pageWidth = pageSide > 0 ? pageSide : 16, pageHeight = pageSide > 0 ? pageSide : 8;
    vxdf::WriteTextures(w, {{0, 0, static_cast<uint32_t>(pageWidth), static_cast<uint32_t>(pageHeight), 0,
                             Page(pageWidth, pageHeight)}});
    auto sprite = [&](const char* name, vxdf::Label frame) {
        vxdf::SpriteRecord s;
        s.name = name;
        s.width = s.height = 8;
        // 7 is the last texel of an 8-texel sprite, so the bounding box covers the whole frame.
        s.bboxRight = s.bboxBottom = 7;
        s.frames = {frame};
        return s;
    };
    vxdf::WriteSprites(w, {sprite("sprHalfRed", entries[0]), sprite("sprWhite", entries[1])});
    vxdf::WriteCode(w, {{"qsl_Object_oArt_Draw_0"}, {"qsl_Object_oArt_Step_2"}});
    vxdf::ObjectRecord art;
    art.name = "oArt";
    // Step event 2 runs kEndStep's code and draw event 0 runs kDraw's, as indices into
    // g_functions.
    art.events = {{EVENT_STEP, {{2, kEndStep}}}, {EVENT_DRAW, {{0, kDraw}}}};
    vxdf::WriteObjects(w, {art});
    vxdf::Room room;
    room.name = "rArt";
    room.width = room.height = 64;
    room.colour = 0xFF0000;  // blue
    vxdf::RoomInstance placed;
    placed.objectIndex = 0;
    placed.id = 100001;
    room.instances = {placed};
    vxdf::RoomLayer layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.kind = 2;
    // The instances layer lists the instance by its id, the same id the room's instance list uses.
    layer.instances = {placed.id};
    room.layers = {layer};
    vxdf::WriteRooms(w, {room});
    return w.Finish();
}

}  // namespace blendgame
