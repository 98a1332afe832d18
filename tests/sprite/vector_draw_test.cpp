// Vector sprites drawn into the offscreen target and read back: frame choice, stencil clipping
// and the states it leaves, fringes, integer colour transforms, over-large meshes, tiling, the
// user-shader texture coordinates, and one composite picture against its reviewed reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "draw/draw_fixture.h"
#include "gfx/device_state.h"
#include "gfx/gl_api.h"
#include "gfx/shader_resource.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "platform/memory_manager.h"
#include "sprite/render_switches.h"
#include "sprite/sprite.h"
#include "sprite/vector_sprite.h"
#include "support/temp_dirs.h"
#include "vector_writer.h"

namespace {

using namespace vxdf;

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;
// Drawn in white at alpha 1, a full channel comes out as ((255 x 255) >> 8) x 256 >> 8 = 254. The
// window keeps no alpha.
constexpr uint32_t kRedOut = 0xFF0000FEu, kGreenOut = 0xFF00FE00u, kBlueOut = 0xFFFE0000u, kWhiteOut = 0xFFFEFEFEu,
                   kEmpty = 0xFF000000u;
constexpr float kPx = 20.0f;  // twips

VecFill Solid(uint32_t colour)
{
    VecFill f;
    f.colour = colour;
    return f;
}

// A shape of one solid rectangle given in pixels.
VecItem Rect(uint32_t colour, float x0, float y0, float x1, float y1)
{
    return RectShape(0, Solid(colour), {{x0 * kPx, y0 * kPx, x1 * kPx, y1 * kPx}});
}

class VectorDraw : public DrawTarget {
protected:
    void SetUp() override
    {
        DrawTarget::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        Graphics::Clear(0, 1.0f, 0, eClear_Colour | eClear_Stencil);
        g_SWF_AA = 0;
        g_AA_extrascale = 1.0f;
        // Pixels read back are the vertex colours themselves.
        g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
        keptPort[0] = g_ViewPortW, keptPort[1] = g_ViewPortH;
        g_ViewPortW = g_ViewPortH = 64;
    }
    void TearDown() override
    {
        g_SWF_AA = 0;
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        g_ViewPortW = keptPort[0], g_ViewPortH = keptPort[1];
        DrawTarget::TearDown();
    }
    void Load(const VectorBlock& b)
    {
        const auto bytes = WriteVectorBlock(b);
        ASSERT_TRUE(sprite.BuildSWFData(bytes.data(), bytes.size(), 0, 0)) << SWF_LastError();
        sprite.m_kind = SPRITE_KIND_VECTOR;
    }
    VectorBlock Block(std::vector<VecItem> items, std::vector<std::vector<VecObject>> frames)
    {
        VectorBlock b;
        b.items = std::move(items);
        for (auto& objects : frames) {
            VecFrame f;
            f.objects = std::move(objects);
            b.frames.push_back(f);
        }
        b.bounds[1] = b.bounds[3] = 64 * kPx;
        return b;
    }
    void Draw(int frame, float x = 0, float y = 0)
    {
        sprite.DrawSWF(frame, 0, 0, x, y, 1, 1, 0, 0xFFFFFF, 1);
    }
    CSprite sprite;
    int keptPort[2] = {};
};

TEST_F(VectorDraw, FrameIndicesWrapBothWays)
{
    Load(Block({Rect(kRed, 0, 0, 64, 64), Rect(kGreen, 0, 0, 64, 64)}, {{PlaceItem(0)}, {PlaceItem(1)}}));
    struct Case {
        int frame;
        uint32_t colour;
    } cases[] = {{-1, kGreenOut}, {2, kRedOut}, {1, kGreenOut}, {-2, kRedOut}, {7, kGreenOut}};
    for (const Case& c : cases) {
        Graphics::Clear(0, 1.0f, 0, eClear_Colour);
        Draw(c.frame);
        Show("vector_frames.png");
        EXPECT_EQ(At(20, 20), c.colour) << c.frame;
    }
}

// A clip at depth 1 reaching depth 5 over the left half; strips at depths 2, 3 (clipped) and 6.
TEST_F(VectorDraw, ClipsReachOnlyTheirDepthsAndStatesComeBack)
{
    Load(Block({Rect(kWhite, 0, 0, 32, 64), Rect(kRed, 0, 0, 64, 16), Rect(kGreen, 0, 16, 64, 32),
                Rect(kBlue, 0, 32, 64, 48)},
               {{PlaceItem(0, 1, 5), PlaceItem(1, 2), PlaceItem(2, 3), PlaceItem(3, 6)}}));
    g_States.SetRenderState(eRS_ColorWriteEnable, 0xF);
    g_States.SetRenderState(eRS_ZWriteEnable, 1);
    g_States.SetRenderState(eRS_StencilRef, 3);
    g_States.SetRenderState(eRS_StencilFunc, eCmp_Always);
    g_States.SetSamplerState(0, eSS_AddressU, 1);
    g_States.SetSamplerState(0, eSS_AddressV, 0);
    Graphics::Flush();
    const eRenderState kStates[] = {eRS_StencilRef, eRS_StencilEnable, eRS_StencilFunc, eRS_StencilPass,
                                    eRS_ColorWriteEnable, eRS_ZWriteEnable};
    unsigned before[6];
    for (int i = 0; i < 6; ++i) before[i] = g_States.GetRenderState(kStates[i]);
    GLint glBefore[4];
    gl.GetIntegerv(GL_STENCIL_REF, &glBefore[0]);
    gl.GetIntegerv(GL_STENCIL_FUNC, &glBefore[1]);
    gl.GetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &glBefore[2]);
    glBefore[3] = gl.IsEnabled(GL_STENCIL_TEST);

    for (int aa : {0, 1}) {
        g_SWF_AA = static_cast<uint8_t>(aa);
        Graphics::Clear(0, 1.0f, 0, eClear_Colour | eClear_Stencil);
        Draw(0);
        Show(aa ? "vector_clip_aa.png" : "vector_clip.png");
        EXPECT_EQ(At(10, 8), kRedOut) << aa;
        EXPECT_EQ(At(50, 8), kEmpty) << aa;
        EXPECT_EQ(At(10, 24), kGreenOut) << aa;
        EXPECT_EQ(At(50, 24), kEmpty) << aa;
        EXPECT_EQ(At(10, 40), kBlueOut) << aa;
        EXPECT_EQ(At(50, 40), kBlueOut) << aa;
        // The clip itself never gets a fringe: nothing clipped leaks past its edge.
        EXPECT_EQ(At(32, 8), kEmpty) << aa;
        EXPECT_EQ(At(33, 24), kEmpty) << aa;
        // Everything the clip added to the stencil it took back.
        uint8_t stencil[64 * 64];
        gl.ReadPixels(0, 0, 64, 64, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
        EXPECT_EQ(std::count(stencil, stencil + 64 * 64, 0), 64 * 64) << aa;
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g_States.GetRenderState(kStates[i]), before[i]) << kStates[i];
    EXPECT_EQ(g_States.GetSamplerState(0, eSS_AddressU), 1u);
    EXPECT_EQ(g_States.GetSamplerState(0, eSS_AddressV), 0u);
    GLint glAfter[4];
    gl.GetIntegerv(GL_STENCIL_REF, &glAfter[0]);
    gl.GetIntegerv(GL_STENCIL_FUNC, &glAfter[1]);
    gl.GetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &glAfter[2]);
    glAfter[3] = gl.IsEnabled(GL_STENCIL_TEST);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(glAfter[i], glBefore[i]) << i;
}

// A rectangle's two triangles, and with fringes the eight of its four edges.
TEST_F(VectorDraw, FringesOnlyWithAntiAliasing)
{
    Load(Block({Rect(kWhite, 10, 10, 30, 30)}, {{PlaceItem(0)}}));
    vxMatrix m, g;
    m.SetIdentity();
    g.SetIdentity();
    const int32_t inner[4] = {255, 255, 255, 255}, fringe[4] = {255, 255, 255, 0}, mul[4] = {256, 256, 256, 256},
                  add[4] = {};
    EXPECT_EQ(sprite.DrawDictionaryItem(sprite.m_ppSWFDictionary[0], m, 1, false, false, g, inner, fringe, mul, add,
                                        add, nullptr, 0, 0),
              2);
    EXPECT_EQ(sprite.DrawDictionaryItem(sprite.m_ppSWFDictionary[0], m, 1, true, false, g, inner, fringe, mul, add, add,
                                        nullptr, 0, 0),
              10);
    Graphics::Flush();
    // Drawn: the fringe fades out over about a pixel beyond the edge, and only with the switch on.
    for (int aa : {0, 1}) {
        g_SWF_AA = static_cast<uint8_t>(aa);
        Graphics::Clear(0, 1.0f, 0, eClear_Colour);
        Draw(0);
        Show(aa ? "vector_fringe_on.png" : "vector_fringe_off.png");
        EXPECT_EQ(At(20, 20), kWhiteOut);
        EXPECT_EQ(At(30, 20) != kEmpty, aa == 1) << aa;
        EXPECT_EQ(At(32, 20), kEmpty);
    }
}

// Colour transforms in integers: the shifts keep the sign, the sums clamp.
TEST_F(VectorDraw, ColourTransformsClamp)
{
    struct Case {
        int32_t mul[4], add[4];
        uint32_t expected;
    } cases[] = {
        {{256, 256, 256, 128}, {0, 0, 0, 0}, 0x7FFEFEFEu},
        {{256, 256, 256, 256}, {300, -300, 0, 0}, 0xFEFE00FFu},
        // -254 + 300 = 46: an unsigned shift would have made the product huge.
        {{-256, 256, 256, 256}, {300, 0, 0, 0}, 0xFEFEFE2Eu},
    };
    for (const Case& c : cases) {
        VectorBlock b = Block({Rect(kWhite, 0, 0, 64, 64)}, {{PlaceItem(0)}});
        std::memcpy(b.frames[0].objects[0].mul, c.mul, sizeof c.mul);
        std::memcpy(b.frames[0].objects[0].add, c.add, sizeof c.add);
        Load(b);
        Graphics::Flush();
        Draw(0);
        ASSERT_EQ(g_CurrentVertexCount, 6);
        const auto* v = reinterpret_cast<const Vertex_PosColour*>(Graphics::g_BatchVerts);
        EXPECT_EQ(v[0].colour, c.expected) << std::hex << c.expected;
        Graphics::Flush();
    }
}

TEST_F(VectorDraw, OverLargeMeshes)
{
    // 65537 fill vertices: the mesh, line included, is skipped with a console line.
    VecItem fills = Rect(kRed, 0, 0, 32, 64);
    VecMesh& big = fills.subshapes[0].meshes[0];
    big.fillAAOffsets.clear();
    big.fillAAEdges.clear();
    big.fillVerts.resize(2 * 65537, 0.0f);
    fills.subshapes[0].lineColours = {kGreen};
    big.lineStyle = 0;
    big.lineVerts = {0, 0, 640, 0, 640, 1280};
    big.lineTris = {0, 1, 2};
    // 65537 line vertices: the first 65536 draw; the triangle uses the last of them.
    VecItem lines = Rect(kBlue, 32, 0, 64, 64);
    VecMesh& lm = lines.subshapes[0].meshes[0];
    lm.fillStyle = -1;
    lines.subshapes[0].lineColours = {kGreen};
    lm.lineStyle = 0;
    lm.lineVerts.assign(2 * 65537, 0.0f);
    lm.lineVerts[2 * 65535] = 64 * kPx, lm.lineVerts[2 * 65535 + 1] = 64 * kPx;
    lm.lineVerts[2 * 1] = 64 * kPx, lm.lineVerts[2 * 1 + 1] = 0;
    lm.lineTris = {0, 1, 65535};
    Load(Block({fills, lines}, {{PlaceItem(0), PlaceItem(1)}}));
    testing::internal::CaptureStdout();
    Draw(0);
    Show("vector_big_meshes.png");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SWF subshape has too many verts!!"), std::string::npos) << out;
    EXPECT_EQ(At(5, 40), kEmpty);           // the skipped mesh drew neither fill nor line
    EXPECT_EQ(At(60, 10), kGreenOut);      // the line mesh did
}

TEST_F(VectorDraw, Tiling)
{
    // An 8 x 8 sprite whose picture is a 4 x 4 square at its top left.
    VectorBlock b = Block({Rect(kRed, 0, 0, 4, 4)}, {{PlaceItem(0)}});
    b.bounds[1] = b.bounds[3] = 8 * kPx;
    Load(b);
    ASSERT_EQ(sprite.m_width, 8);
    sprite.DrawSWFTiled(0, 20, 3, 1, 1, false, true, 0, 0, 64, 64, 0xFFFFFF, 1);
    Show("vector_tiled_column.png");
    // Copies every 8 pixels through y = 3: squares at rows 3..6, 11..14, ...
    for (int y : {4, 12, 36, 60}) {
        EXPECT_EQ(At(21, y), kRedOut) << y;
        EXPECT_EQ(At(13, y), kEmpty) << y;
        EXPECT_EQ(At(29, y), kEmpty) << y;
    }
    for (int y : {1, 8, 9, 58}) EXPECT_EQ(At(21, y), kEmpty) << y;

    // Mirrored: copies extend left of their positions, so the last one still covers the right edge.
    Graphics::Clear(0, 1.0f, 0, eClear_Colour);
    sprite.m_xorigin = 2;
    sprite.DrawSWFTiled(0, 0, 0, -1, 1, true, false, 0, 0, 64, 64, 0xFFFFFF, 1);
    Show("vector_tiled_mirrored.png");
    for (int x : {0, 6, 9, 62, 63}) EXPECT_EQ(At(x, 1), kRedOut) << x;
    for (int x : {3, 11, 59}) EXPECT_EQ(At(x, 1), kEmpty) << x;

    // No width: nothing to repeat.
    Graphics::Clear(0, 1.0f, 0, eClear_Colour);
    sprite.m_width = 0;
    sprite.m_xorigin = 0;
    sprite.DrawSWFTiled(0, 0, 0, 1, 1, true, false, 0, 0, 64, 64, 0xFFFFFF, 1);
    sprite.DrawSWFTiled(0, 0, 0, 1, 0, false, false, 0, 0, 64, 64, 0xFFFFFF, 1);
    Show("vector_tiled_empty.png");
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 7) ASSERT_EQ(At(x, y), kEmpty) << x << "," << y;
}

TEST_F(VectorDraw, UserShaderGivesSolidsThePageCoordinates)
{
    std::vector<uint32_t> texels(16 * 16, kWhite);
    const int texture = GR_Texture_Create_And_Fill(16, 16, texels.data(), 16 * 16 * 4, 6);
    ASSERT_GE(texture, 0);
    VXTPageEntry entry{4, 8, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(texture)};
    VXTPageEntry* entries[1] = {&entry};
    Load(Block({Rect(kRed, 0, 0, 10, 10)}, {{PlaceItem(0)}}));
    sprite.m_ppTPE = entries;
    sprite.m_numSWFTPE = 1;
    Graphics::Flush();
    // Only whether a user shader is in force matters; the batch is dropped before it could draw.
    Shader* const kept = g_ActiveUserShader;
    g_ActiveUserShader = reinterpret_cast<Shader*>(&entry);
    Draw(0);
    const int count = g_CurrentVertexCount;
    ASSERT_EQ(count, 6);
    EXPECT_EQ(g_LastVertexFormat, kVertexFormat_PosColourUV);
    EXPECT_EQ(g_pLastTexture, GR_Texture_Get(texture)->texture);
    const auto* v = reinterpret_cast<const Vertex_PosColourUV*>(Graphics::g_BatchVerts);
    for (int i = 0; i < count; ++i) {
        EXPECT_FLOAT_EQ(v[i].u, 4.0f / 16.0f) << i;
        EXPECT_FLOAT_EQ(v[i].v, 8.0f / 16.0f) << i;
    }
    Graphics::FreeVerts(count);
    g_ActiveUserShader = kept;
    // Without one the same fill goes untextured.
    Draw(0);
    EXPECT_EQ(g_LastVertexFormat, kVertexFormat_PosColour);
    Graphics::Flush();
    sprite.m_ppTPE = nullptr;
    sprite.m_numSWFTPE = 0;
    GR_Texture_Free(texture);
}

// Every kind of fill together, anti-aliased, turned and scaled, under a clip: compared with the
// picture reviewed when it was made (sprite/fixtures/vector_composite.png).
TEST_F(VectorDraw, CompositeMatchesItsReference)
{
    VecFill linear;
    linear.type = 2;
    linear.kind = 0;
    linear.records = {{0, kRed}, {128, kGreen}, {255, kBlue}};
    // Gradient space spans -16384..16384 across the shape's 0..400 twips.
    linear.matrix = {32768.0f / 400.0f, 0, -16384, 0, 32768.0f / 400.0f, -16384};
    VecFill radial = linear;
    radial.kind = 1;
    radial.records = {{0, kWhite}, {255, 0xFF800000u}};
    // Centred on (550, 150) twips, reaching the ramp's end 150 twips out.
    const float k = 16384.0f / 150.0f;
    radial.matrix = {k, 0, -550 * k, 0, k, -150 * k};
    VecItem checker;
    checker.type = 2;
    checker.id = 77;
    checker.format = 7;
    checker.width = checker.height = 2;
    checker.image = {0xFF, 0xFF, 0, 0xFF, 0, 0, 0x80, 0xFF, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0, 0xFF};
    VecFill bitmapFill;
    bitmapFill.type = 3;
    bitmapFill.kind = 0;
    bitmapFill.bitmapId = 77;
    // Twips to bitmap pixels: one pixel of the 2 x 2 bitmap every 60 twips, repeated.
    bitmapFill.matrix = {1.0f / 60.0f, 0, 0, 0, 1.0f / 60.0f, 0};
    VecItem shape = RectShape(1, linear, {{0, 0, 400, 400}});
    VecSubshape& sub = shape.subshapes[0];
    sub.fills.push_back(radial);
    sub.fills.push_back(bitmapFill);
    sub.meshes.push_back(RectMesh(400, 0, 700, 300, 1));
    sub.meshes.push_back(RectMesh(0, 400, 400, 700, 2));
    sub.lineColours = {0xFFFFFF00u};
    VecMesh line;
    line.fillStyle = -1;
    line.lineStyle = 0;
    line.lineVerts = {0, 720, 1200, 720, 1200, 760, 0, 760};
    line.lineTris = {0, 1, 2, 0, 2, 3};
    line.lineAAEdges = {0, 1, 2, 3};
    line.lineAAOffsets = {0, -1, 0, -1, 0, 1, 0, 1};
    sub.meshes.push_back(line);
    // The line reaches past the clip's right edge, and is cut there.
    VecItem clip = Rect(kWhite, 0, 0, 40, 60);
    VectorBlock b = Block({checker, shape, clip}, {{PlaceItem(2, 1, 3), PlaceItem(1, 2), PlaceItem(1, 4)}});
    b.version = 7;
    VecObject& turned = b.frames[0].objects[2];
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    turned.matrix = {c * 0.45f, -s * 0.45f, 860, s * 0.45f, c * 0.45f, 600};
    turned.mul[3] = 200;
    Load(b);
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    g_SWF_AA = 1;
    Graphics::Clear(0xFF202020u, 1.0f, 0, eClear_Colour | eClear_Stencil);
    sprite.DrawSWF(0, 0, 0, 2, 2, 1.0f, 1.0f, 0, 0xFFFFFF, 1);
    Show("vector_composite.png");
    const std::vector<uint8_t> got = testsupport::ReadPixels(0, 0, 64, 64);
    const std::string reference = std::string(VX_TEST_SPRITE_FIXTURES) + "vector_composite.png";
    // The reference is decoded by an outside library.
    const std::string hex = testsupport::RunCommand(
        "/usr/bin/python3 -c \"from PIL import Image; print(Image.open('" + reference +
        "').convert('RGBA').tobytes().hex())\" 2>&1");
    ASSERT_EQ(hex.size(), got.size() * 2 + 1) << hex.substr(0, 200);
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(got[i] - std::stoi(hex.substr(2 * i, 2), nullptr, 16)));
    // Rasterisers may round a fringe texel differently; a misplaced shape differs by far more.
    EXPECT_LE(worst, 8);
}

// Shapes drawn one at a time by id keep their masks between calls; -1 and -2 begin and end.
TEST_F(VectorDraw, ShapesByIdKeepTheirMasksBetweenCalls)
{
    VecItem clip = Rect(kWhite, 0, 0, 32, 64), red = Rect(kRed, 0, 0, 64, 16), blue = Rect(kBlue, 0, 16, 64, 32);
    clip.id = 10, red.id = 11, blue.id = 12;
    Load(Block({clip, red, blue}, {{PlaceItem(0)}}));
    g_States.SetRenderState(eRS_ColorWriteEnable, 0xF);
    g_States.SetRenderState(eRS_StencilEnable, 0);
    g_States.SetRenderState(eRS_StencilRef, 0);
    sprite.DrawShape(-1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    sprite.DrawShape(10, 1, 3, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    sprite.DrawShape(11, 2, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    EXPECT_EQ(g_numActiveMaskObjects, 1);
    // Past the mask's depth: it is taken back first.
    sprite.DrawShape(12, 5, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    EXPECT_EQ(g_numActiveMaskObjects, 0);
    sprite.DrawShape(99, 6, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);  // no such shape: nothing
    sprite.DrawShape(-2, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    Show("vector_shapes.png");
    // Multiplied by 255: (254 x 255) >> 8 = 253.
    EXPECT_EQ(At(10, 8), 0xFF0000FDu);
    EXPECT_EQ(At(50, 8), kEmpty);
    EXPECT_EQ(At(10, 24), 0xFFFD0000u);
    EXPECT_EQ(At(50, 24), 0xFFFD0000u);
    EXPECT_EQ(g_States.GetRenderState(eRS_StencilEnable), 0u);
    EXPECT_EQ(g_States.GetRenderState(eRS_ColorWriteEnable), 0xFu);

    // More masks than the list holds: the extra ones are left out with a console line, and the
    // end takes back exactly those drawn.
    Graphics::Clear(0, 1.0f, 0, eClear_Colour | eClear_Stencil);
    sprite.DrawShape(-1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    testing::internal::CaptureStdout();
    for (int i = 0; i < kSWFMaxActiveMasks + 2; ++i) sprite.DrawShape(10, 1, 1000, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_numActiveMaskObjects, kSWFMaxActiveMasks);
    EXPECT_NE(out.find("mask ignored"), std::string::npos) << out;
    sprite.DrawShape(-2, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0, 1);
    EXPECT_EQ(g_numActiveMaskObjects, 0);
    Graphics::Flush();
    uint8_t stencil[64 * 64];
    gl.ReadPixels(0, 0, 64, 64, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
    EXPECT_EQ(std::count(stencil, stencil + 64 * 64, 0), 64 * 64);
}

// Fills that have nothing to draw with leave the mesh's line; a page entry that cannot be found
// ends its subshape, line included, and the next subshape draws.
TEST_F(VectorDraw, MissingFillsKeepTheirLinesAndMissingPagesEndTheSubshape)
{
    VecFill noRamp;
    noRamp.type = 2;
    noRamp.kind = 5;
    noRamp.records = {{0, kRed}};
    VecFill noBitmap;
    noBitmap.type = 3;
    noBitmap.bitmapId = 4321;
    VecFill unknown;
    unknown.type = 8;
    VecFill missingPage = noRamp;
    missingPage.kind = 0;
    missingPage.tpe = 5;
    struct Case {
        const char* what;
        VecFill fill;
        bool lineDrawn;
    } cases[] = {{"gradient of no kind", noRamp, true},
                 {"bitmap id of no item", noBitmap, true},
                 {"unknown fill type", unknown, true},
                 {"page entry that does not exist", missingPage, false}};
    for (const Case& c : cases) {
        // Subshape 0: the fill over the left half and a line across the top; subshape 1: a blue
        // square at the bottom right.
        VecItem shape = RectShape(0, c.fill, {{0, 0, 32 * kPx, 64 * kPx}});
        VecSubshape& first = shape.subshapes[0];
        first.lineColours = {kGreen};
        first.meshes[0].lineStyle = 0;
        first.meshes[0].lineVerts = {0, 0, 64 * kPx, 0, 64 * kPx, 4 * kPx, 0, 4 * kPx};
        first.meshes[0].lineTris = {0, 1, 2, 0, 2, 3};
        shape.subshapes.push_back(Rect(kBlue, 40, 40, 64, 64).subshapes[0]);
        VectorBlock b = Block({shape}, {{PlaceItem(0)}});
        b.version = 8;
        Load(b);
        Graphics::Clear(0, 1.0f, 0, eClear_Colour);
        Draw(0);
        Show("vector_missing_fills.png");
        EXPECT_EQ(At(10, 30), kEmpty) << c.what;
        EXPECT_EQ(At(50, 2), c.lineDrawn ? kGreenOut : kEmpty) << c.what;
        EXPECT_EQ(At(50, 50), kBlueOut) << c.what;
    }
}

// From block version 8 bitmaps and gradients may be images on a texture page: their fills sample
// only their entry's rectangle of the page.
TEST_F(VectorDraw, PageEntriesMapFillsOntoTheirImages)
{
    // A 16 x 16 page of four 8 x 8 quadrants: red, green / blue, white.
    std::vector<uint32_t> texels(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) texels[y * 16 + x] = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
    const int texture = GR_Texture_Create_And_Fill(16, 16, texels.data(), 16 * 16 * 4, 6);
    ASSERT_GE(texture, 0);
    const auto t = static_cast<int16_t>(texture);
    VXTPageEntry green{8, 0, 8, 8, 0, 0, 8, 8, 8, 8, t}, blue{0, 8, 8, 8, 0, 0, 8, 8, 8, 8, t};
    VXTPageEntry* entries[2] = {&green, &blue};

    VecItem bitmap;
    bitmap.type = 2;
    bitmap.id = 3;
    bitmap.tpe = 0;
    VecFill bitmapFill;
    bitmapFill.type = 3;
    bitmapFill.kind = 1;
    bitmapFill.bitmapId = 3;
    // 32 pixels of the sprite cover the entry's 8.
    bitmapFill.matrix = {1.0f / (4 * kPx), 0, 0, 0, 1.0f / (4 * kPx), 0};
    VecFill gradient;
    gradient.type = 2;
    gradient.tpe = 1;
    gradient.records = {{0, kWhite}};
    // Gradient space over the second square, 32..64 pixels.
    gradient.matrix = {32768.0f / (32 * kPx), 0, -16384 - 32768.0f, 0, 32768.0f / (32 * kPx), -16384 - 32768.0f};
    VecItem shape = RectShape(1, bitmapFill, {{0, 0, 32 * kPx, 32 * kPx}});
    shape.subshapes[0].fills.push_back(gradient);
    shape.subshapes[0].meshes.push_back(RectMesh(32 * kPx, 32 * kPx, 64 * kPx, 64 * kPx, 1));
    VectorBlock b = Block({bitmap, shape}, {{PlaceItem(1)}});
    b.version = 8;
    Load(b);
    sprite.m_ppTPE = entries;
    sprite.m_numSWFTPE = 2;
    Draw(0);
    Show("vector_page_entries.png");
    // Textured fills are tinted by (255 x 256) >> 8 = 255: the page's own colours.
    for (int p : {2, 16, 29}) EXPECT_EQ(At(p, p), kGreen) << p;
    for (int p : {34, 48, 61}) EXPECT_EQ(At(p, p), kBlue) << p;
    EXPECT_EQ(At(50, 10), kEmpty);
    sprite.m_ppTPE = nullptr;
    sprite.m_numSWFTPE = 0;
    GR_Texture_Free(texture);
}

}  // namespace
