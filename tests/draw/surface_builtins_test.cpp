// The surface and screen built-ins as scripts call them: argument checks and their messages,
// pixels read back as script values, copies between surfaces, and PNG files of surfaces and of the
// screen checked with pngcheck and read back with PIL.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draw/surface_builtins.h"
#include "draw/surface_variables.h"
#include "script/builtin_variables.h"
#include "ds/ds_call.h"
#include "gfx/gl_context.h"
#include "gfx/texture_table.h"
#include "support/temp_dirs.h"
#include "surface_fixture.h"
#include "table_native.h"

using dstest::Call;
using dstest::Num;
using dstest::Val;

namespace {

// Same packing as the drawing tests: red in the low byte, alpha in the top byte.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
// The message every built-in is expected to give for a surface that is missing or freed.
constexpr char kMissing[] = "Trying to use non-existing surface.";

Val Script(const char* name, std::initializer_list<Val> args)
{
    return Call(TableNative(name), args);
}

// Copies an array result's reals in order; for any other kind of value it returns an empty vector,
// so a real result compares equal to {}.
std::vector<double> Elements(const Val& v)
{
    std::vector<double> out;
    if (v.Kind() != VALUE_ARRAY) return out;
    // The length function takes a non-const pointer, hence the const_cast on a value only read
    // here.
    for (int i = 0; i < ArrayGetLength(const_cast<RValue*>(&v.v)); ++i) out.push_back(v.v.pArray->m_Array[i].val);
    return out;
}

class SurfaceBuiltins : public SurfaceTest {
protected:
    // Paths are built under the sandboxed save area, the only place the save built-ins are
    // expected to write.
    std::string Saved(const std::string& name) const { return m_area.SaveArea() + "/" + name; }
    // pngcheck's verdict and PIL's reading: "WxH" then each pixel as RRGGBBAA.
    static std::string ReadPNG(const std::string& path)
    {
        // A file pngcheck refuses yields a message naming the path instead of pixel data, so the
        // comparison fails and shows which file was bad.
        if (std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()) != 0) return "pngcheck refused " + path;
        // The path is put in single quotes inside the Python source; the print format takes four
        // channels per pixel, so it reads RGBA images only.
        return testsupport::RunCommand("/usr/bin/python3 -c \"from PIL import Image\n"
                                       "im = Image.open('" + path + "')\n"
                                       "print('%dx%d %s' % (im.size[0], im.size[1], im.mode), end='')\n"
                                       "for p in im.getdata(): print(' %02x%02x%02x%02x' % p, end='')\"");
    }

    // The sandbox whose root is later searched for files that escaped it.
    testsupport::SandboxedSaveArea m_area;
};

}  // namespace

TEST_F(SurfaceBuiltins, CreationResizeAndFreeCheckTheirArguments)
{
    struct Case {
        const char* name;
        std::vector<double> args;
        double result;
        std::string error;
    };
    const Case cases[] = {
        {"surface_create", {0, 10}, -1, "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {"surface_create", {10, -1}, -1, "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {"surface_create", {10, 10, 7}, -1, "Surface can't be created with format 7\n"},
        {"surface_create", {10, 10, 16}, -1, "Surface can't be created with format 16\n"},
        {"surface_create_ext", {10, 10, 0}, -1, "surface_create_ext() not supported"},
        {"surface_resize", {0, 8193, 10}, -2, "Invalid surface dimensions"},
        {"surface_resize", {0, 10, 0}, -2, "Invalid surface dimensions"},
        {"surface_resize", {999, 10, 10}, -2, "Surface does not exist"},
        {"surface_format_is_supported", {7}, 0, ""},
        {"surface_format_is_supported", {6}, 1, ""},
        {"surface_exists", {999}, 0, ""},
        {"surface_get_width", {999}, -1, ""},
        {"surface_get_format", {999}, 0, ""},
        {"surface_free", {-1}, -2, ""},
    };
    for (const Case& c : cases) {
        // Each double becomes a Val, and the raw values are passed in the listed order and number,
        // including extra arguments such as a format.
        std::vector<Val> args(c.args.begin(), c.args.end());
        std::vector<RValue> raw;
        for (Val& v : args) raw.push_back(v.v);
        Val result = dstest::CallRaw(TableNative(c.name), raw);
        // A result of -2 in the table means the call must return undefined rather than a number.
        if (c.result == -2) EXPECT_TRUE(result.IsUndefined()) << c.name;
        else EXPECT_EQ(Num(result), c.result) << c.name << " " << c.args[0];
        // Takes the error the call raised, empty when there was none, so it does not carry into
        // the next case.
        EXPECT_EQ(TakeError(), c.error) << c.name << " " << c.args[0];
    }

    // A surface created without a format gets format 6, and its texture value is the same pointer
    // GR_Surface_Get_Texture returns.
    const double id = Num(Script("surface_create", {Val(8), Val(4)}));
    ASSERT_GE(id, 0);
    EXPECT_EQ(Num(Script("surface_get_format", {Val(id)})), 6);
    const Val texture = Script("surface_get_texture", {Val(id)});
    EXPECT_EQ(texture.Kind(), unsigned(VALUE_PTR));
    EXPECT_EQ(texture.v.v64, GR_Surface_Get_Texture(static_cast<int>(id)));
    EXPECT_EQ(Num(Script("surface_resize", {Val(id), Val(3), Val(5)})), 1);
    EXPECT_EQ(Num(Script("surface_get_height", {Val(id)})), 5);

    // A bound surface is neither freed nor resized.
    ASSERT_EQ(Num(Script("surface_set_target", {Val(id)})), 1);
    // While bound as the target, the free is refused with a message and the surface stays the
    // target.
    Script("surface_free", {Val(id)});
    EXPECT_EQ(TakeError(), "Surface in use via surface_set_target(). It can not be freed until it has been removed "
                           "from the surface stack.");
    EXPECT_EQ(Num(Script("surface_get_target", {})), id);
    // The resize is refused too, returning 0; its error text is discarded on the next line.
    EXPECT_EQ(Num(Script("surface_resize", {Val(id), Val(4), Val(4)})), 0);
    TakeError();
    // Only after the target is reset does the free go through.
    EXPECT_EQ(Num(Script("surface_reset_target", {})), 1);
    Script("surface_free", {Val(id)});
    EXPECT_EQ(Num(Script("surface_exists", {Val(id)})), 0);

    // New surfaces get depth buffers until asked not to.
    Script("surface_depth_disable", {Val(1)});
    EXPECT_EQ(Num(Script("surface_get_depth_disable", {})), 1);
    EXPECT_FALSE(g_createsurfacedepthbuffers);
    Script("surface_depth_disable", {Val(0)});
    EXPECT_TRUE(g_createsurfacedepthbuffers);
}

TEST_F(SurfaceBuiltins, TheApplicationSurfaceIsResizedLaterAndSwitchedByItsBuiltins)
{
    // The application size globals are saved here and restored at the end, since the test
    // overwrites them.
    const int savedWidth = g_ApplicationWidth, savedHeight = g_ApplicationHeight;
    g_ApplicationSurface = GR_Surface_Create(20, 10, -1, 6);
    // Built-in variables are set up only when none exist yet, so repeating the test does not
    // register them twice.
    if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
    InitSurfaceVariables();
    RValue variable = testsupport::RawReal(-1);
    // The application_surface variable, read as a script would, must hold the id made above.
    ASSERT_TRUE(Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find("application_surface"), ARRAY_INDEX_NO_INDEX,
                                           &variable));
    EXPECT_EQ(variable.val, g_ApplicationSurface);
    // The size check applies to the application surface too; 8193 is refused with the same
    // message.
    Script("surface_resize", {Val(g_ApplicationSurface), Val(8193), Val(10)});
    EXPECT_EQ(TakeError(), "Invalid surface dimensions");
    // A valid resize returns 1 but only records the new size and raises g_NewApplicationSize; the
    // surface keeps its width of 20.
    EXPECT_EQ(Num(Script("surface_resize", {Val(g_ApplicationSurface), Val(30), Val(40)})), 1);
    EXPECT_TRUE(g_NewApplicationSize);
    EXPECT_EQ((std::vector<int>{g_NewApplicationWidth, g_NewApplicationHeight}), (std::vector<int>{30, 40}));
    EXPECT_EQ(GR_Surface_Get(g_ApplicationSurface)->width, 20) << "applied by the room drawer before its next use";
    // The pending size is cleared, so it is not applied to the next test's surface.
    g_NewApplicationSize = false;
    Script("surface_free", {Val(g_ApplicationSurface)});
    EXPECT_TRUE(GR_Surface_Exists(g_ApplicationSurface)) << "only the room drawer frees it";

    g_ApplicationWidth = 20, g_ApplicationHeight = 10;
    g_AppSurfaceEnabled = true;
    // Switching off records the current 20 x 10 as the old size.
    Script("application_surface_enable", {Val(0)});
    EXPECT_EQ(Num(Script("application_surface_is_enabled", {})), 0);
    EXPECT_EQ((std::vector<int>{g_OldApplicationWidth, g_OldApplicationHeight}), (std::vector<int>{20, 10}));
    g_ApplicationWidth = 64;
    // Switching back on does not overwrite the old size, so it still reads 20 even though the
    // width is now 64.
    Script("application_surface_enable", {Val(1)});
    EXPECT_EQ(g_OldApplicationWidth, 20) << "the size is remembered only while the surface is on";
    EXPECT_EQ(Num(Script("application_surface_is_enabled", {})), 1);
    // 0.4 counts as off and 0.6 as on, so the switch is not a plain nonzero test.
    Script("application_surface_draw_enable", {Val(0.4)});
    EXPECT_FALSE(g_Application_Surface_Autodraw);
    Script("application_surface_draw_enable", {Val(0.6)});
    EXPECT_TRUE(g_Application_Surface_Autodraw);
    g_ApplicationWidth = savedWidth, g_ApplicationHeight = savedHeight;
}

TEST_F(SurfaceBuiltins, AMissingOrFreedSurfaceGivesTheMessageNeverACrash)
{
    // One surface is live and one has been freed; each case names the freed one or an id that was
    // never created, sometimes as the copy's source and sometimes as its destination.
    const int live = Filled(4, 4, kRed);
    const int freed = GR_Surface_Create(4, 4, -1, 6);
    GR_Surface_Free(freed, true);
    struct Case {
        const char* name;
        std::vector<Val> args;
    };
    const std::vector<Case> cases = {
        {"draw_surface", {freed, 0, 0}},
        {"draw_surface_ext", {freed, 0, 0, 1, 1, 0, 0xFFFFFF, 1}},
        {"draw_surface_stretched", {freed, 0, 0, 4, 4}},
        {"draw_surface_stretched_ext", {freed, 0, 0, 4, 4, 0xFFFFFF, 1}},
        {"draw_surface_part", {freed, 0, 0, 1, 1, 0, 0}},
        {"draw_surface_part_ext", {freed, 0, 0, 1, 1, 0, 0, 1, 1, 0xFFFFFF, 1}},
        {"draw_surface_general", {freed, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1}},
        {"surface_save", {freed, "missing.png"}},
        {"surface_save_part", {freed, "missing.png", 0, 0, 1, 1}},
        {"surface_getpixel", {freed, 0, 0}},
        {"surface_getpixel_ext", {12345, 0, 0}},
        {"surface_copy", {freed, 0, 0, live}},
        {"surface_copy", {live, 0, 0, freed}},
        {"surface_copy_part", {live, 0, 0, freed, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<RValue> raw;
        for (const Val& v : c.args) raw.push_back(v.v);
        Val result = dstest::CallRaw(TableNative(c.name), raw);
        EXPECT_EQ(TakeError(), kMissing) << c.name;
    }
    // No call may leave values on the stack after failing.
    EXPECT_EQ(StackSP, 0);
    // A failed save must not write a file.
    EXPECT_FALSE(std::filesystem::exists(Saved("missing.png")));
    // Without a running room nothing is tiled, and nothing is checked.
    Script("draw_surface_tiled", {Val(freed), Val(0), Val(0)});
    Script("draw_surface_tiled_ext", {Val(freed), Val(0), Val(0), Val(1), Val(1), Val(0), Val(1)});
    EXPECT_EQ(TakeError(), "");
}

TEST_F(SurfaceBuiltins, PixelsReadBackInTheSurfacesFormat)
{
    const int rgba = Filled(4, 4, 0x800000FFu);  // red 255, alpha 128
    EXPECT_EQ(Num(Script("surface_getpixel", {Val(rgba), Val(1), Val(1)})), 255);
    // The _ext form adds alpha in the top byte: 0x800000FF is 2147483648 + 255 = 2147483903, while
    // the plain form returns the colour alone, 255.
    EXPECT_EQ(Num(Script("surface_getpixel_ext", {Val(rgba), Val(1), Val(1)})), 2147483903.0);
    // x 4 is one past the right edge of a 4-wide surface, so the result is 0.
    EXPECT_EQ(Num(Script("surface_getpixel_ext", {Val(rgba), Val(4), Val(0)})), 0) << "outside the surface";

    if (!GR_Texture_Is_Format_Supported(10)) GTEST_SKIP() << "no float surfaces on this device";
    const int floats = Filled(2, 2, 0xFF0000FFu, 10);
    Val ext = Script("surface_getpixel_ext", {Val(floats), Val(0), Val(0)});
    Val plain = Script("surface_getpixel", {Val(floats), Val(0), Val(0)});
    // Float surfaces give arrays instead of reals: four channels from _ext and three from the
    // plain form.
    EXPECT_EQ(Elements(ext), (std::vector<double>{1, 0, 0, 0}));
    EXPECT_EQ(Elements(plain), (std::vector<double>{1, 0, 0}));
    // The arrays made by the calls are released so they do not outlive the test.
    dstest::FreeArrays({&ext, &plain});
    EXPECT_EQ(TakeError(), "");
}

TEST(SurfacePixelConversion, EachFormatBecomesItsScriptValue)
{
    struct Case {
        const char* name;
        int format;
        std::vector<uint8_t> bytes;
        int status;
        double real;                  // when the result is a real
        std::vector<double> elements; // when it is an array
    };
    const Case cases[] = {
        {"rgba8unorm", 6, {0x01, 0x02, 0x03, 0x80}, 1, 0x80030201, {}},
        {"r8unorm", 12, {200}, 1, 200, {}},
        {"rg8unorm", 13, {1, 2}, 1, 513, {}},
        // 4-4-4-4 shorts read back red in the top field: red 15, green 0, blue 5, alpha 10.
        {"rgba4unorm", 11, {0x5A, 0xF0}, 1, 255 + 85 * 65536.0 + 170 * 16777216.0, {}},
        {"r16float", 9, {0x00, 0x3C}, 1, 0, {1, 0, 0, 0}},
        {"rgba16float", 14, {0x00, 0x3C, 0x00, 0xC0, 0x00, 0x38, 0x00, 0x00}, 1, 0, {1, -2, 0.5, 0}},
        {"r32float", 10, {0x00, 0x00, 0x20, 0x40}, 1, 0, {2.5, 0, 0, 0}},
        {"unknown", 7, {1, 2, 3, 4}, -1, 0, {}},
    };
    for (const Case& c : cases) {
        Val result;
        EXPECT_EQ(ConvertSurfColToRValue(result.v, c.bytes.data(), c.format), c.status) << c.name;
        // An empty element list means the result is compared as a real.
        if (c.elements.empty()) EXPECT_EQ(Num(result), c.real) << c.name;
        else EXPECT_EQ(Elements(result), c.elements) << c.name;
        dstest::FreeArrays({&result});
    }
    Val none;
    // Null bytes give status 0 and a result of 0.
    EXPECT_EQ(ConvertSurfColToRValue(none.v, nullptr, 6), 0);
    EXPECT_EQ(Num(none), 0);
}

TEST_F(SurfaceBuiltins, SurfaceCopiesReplaceTheDestinationsPixels)
{
    const int destination = Filled(4, 4, kBlue), source = Filled(3, 3, 0x400000FFu);
    // The 2 x 2 block from the source's corner lands at (2, 1), so row 1 keeps blue in x 0-1 and
    // row 3 is untouched.
    Script("surface_copy_part", {Val(destination), Val(2), Val(1), Val(source), Val(0), Val(0), Val(2), Val(2)});
    EXPECT_EQ(Pixels(destination, 0, 1, 4, 1), (std::vector<uint32_t>{kBlue, kBlue, 0x400000FFu, 0x400000FFu}));
    EXPECT_EQ(Pixels(destination, 0, 3, 4, 1), (std::vector<uint32_t>(4, kBlue)));
    // The 3 x 3 source placed at (-1, -1) is cut to the destination's x 0-1 and y 0-1; row 1's x
    // 2-3 already came from the earlier copy.
    Script("surface_copy", {Val(destination), Val(-1), Val(-1), Val(source)});
    EXPECT_EQ(Pixels(destination, 0, 0, 4, 1), (std::vector<uint32_t>{0x400000FFu, 0x400000FFu, kBlue, kBlue}));
    // Pixels are replaced, not blended: alpha 0x40 survives the copy.
    EXPECT_EQ(Pixels(destination, 0, 1, 4, 1), (std::vector<uint32_t>{0x400000FFu, 0x400000FFu, 0x400000FFu, 0x400000FFu}));
    EXPECT_EQ(StackSP, 0);
    EXPECT_EQ(TakeError(), "");
}

TEST_F(SurfaceBuiltins, BuffersTakeASurfacesPixelsAndGiveThemToAnother)
{
    const auto Real = [](const Val& v) { return REAL_RValue(&v.v); };
    const auto Peek = [&](const Val& buffer, int offset) {
        return Real(Script("buffer_peek", {buffer, Val(offset), Val(1)}));  // buffer_u8
    };
    const int source = Filled(2, 2, 0x400000FFu), destination = Filled(2, 2, kBlue);
    // Starts at 4 bytes and grows; 2 x 2 pixels at 4 bytes each bring it to 16.
    const Val buffer = Script("buffer_create", {Val(4), Val(1), Val(1)});  // grows
    Script("buffer_get_surface", {buffer, Val(source), Val(0)});
    EXPECT_EQ(Real(Script("buffer_get_size", {buffer})), 16);
    // Bytes are stored in red, green, blue, alpha order: byte 0 is red, 0xFF, and byte 3 is alpha,
    // 0x40.
    EXPECT_EQ(Peek(buffer, 0), 0xFF);  // red
    EXPECT_EQ(Peek(buffer, 3), 0x40);  // alpha
    // Offset 4 is the second pixel's red byte; writing 0 there turns 0x400000FF into 0x40000000.
    Script("buffer_poke", {buffer, Val(4), Val(1), Val(0)});                // second pixel loses its red
    Script("buffer_set_surface", {buffer, Val(destination), Val(0)});
    EXPECT_EQ(Pixels(destination, 0, 0, 2, 1), (std::vector<uint32_t>{0x400000FFu, 0x40000000u}));
    // For a missing surface the message names the id.
    Script("buffer_get_surface", {buffer, Val(destination + 100), Val(0)});
    EXPECT_EQ(TakeError(), "surface does not exist " + std::to_string(destination + 100));
    Script("buffer_delete", {buffer});
}

TEST_F(SurfaceBuiltins, SurfaceSavesArePNGFilesInTheSaveArea)
{
    const int id = Filled(3, 2, kRed);
    // Draws onto the surface; corners are inclusive, so (1, 0)-(1, 1) colours column 1 on both
    // rows, as the saved PNG shows.
    ASSERT_TRUE(VXQSL_surface_set_target(id));
    GR_Draw_Rectangle_Ext(1, 0, 1, 1, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, false);
    VXQSL_surface_reset_target();

    Script("surface_save", {Val(id), Val("shots/whole.png")});
    EXPECT_EQ(ReadPNG(Saved("shots/whole.png")), "3x2 RGBA ff0000ff 00ff00ff ff0000ff ff0000ff 00ff00ff ff0000ff");
    // A rectangle reaching past the surface is cut to it.
    Script("surface_save_part", {Val(id), Val("part.png"), Val(-1), Val(1), Val(3), Val(5)});
    EXPECT_EQ(ReadPNG(Saved("part.png")), "2x1 RGBA ff0000ff 00ff00ff");
    // Starting at x 3 on a 3-wide surface leaves nothing, so no file is written.
    Script("surface_save_part", {Val(id), Val("nothing.png"), Val(3), Val(0), Val(2), Val(2)});
    EXPECT_FALSE(std::filesystem::exists(Saved("nothing.png")));
    // Names leaving the save area are refused.
    for (const char* name : {"../escape.png", "/tmp/../escape.png"}) Script("surface_save", {Val(id), Val(name)});
    // Searches the whole save area so that an escaped file is found even when it lands in a
    // subfolder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_area.Root()))
        EXPECT_NE(entry.path().filename(), "escape.png") << entry.path();
    EXPECT_FALSE(std::filesystem::exists("/escape.png"));
    EXPECT_EQ(TakeError(), "");

    // The format check is tested only where format 9 exists; both save forms refuse it, naming the
    // format.
    if (!GR_Texture_Is_Format_Supported(9)) return;
    const int half = GR_Surface_Create(2, 2, -1, 9);
    Script("surface_save", {Val(half), Val("half.png")});
    EXPECT_EQ(TakeError(), "F_SurfaceSave: surface format is surface_r16float but must be surface_rgba8unorm");
    Script("surface_save_part", {Val(half), Val("half.png"), Val(0), Val(0), Val(1), Val(1)});
    EXPECT_EQ(TakeError(), "F_SurfaceSavePart: surface format is surface_r16float but must be surface_rgba8unorm");
    EXPECT_FALSE(std::filesystem::exists(Saved("half.png")));
}

TEST_F(SurfaceBuiltins, ScreenSavesAreOpaquePNGFilesOfTheWindow)
{
    // The background is red with alpha 0; the screen save must still write alpha 255 everywhere.
    GR_Draw_Clear(0x000000FFu);  // red, alpha 0
    // Inclusive corners make columns 0-4 green, as left.png shows with five green pixels.
    GR_Draw_Rectangle_Ext(0, 0, 4, 63, kGreen, kGreen, kGreen, kGreen, false);
    Graphics::Flush();

    Script("screen_save", {Val("screen.png")});
    const std::string whole = ReadPNG(Saved("screen.png"));
    EXPECT_EQ(whole.substr(0, 10), "64x64 RGBA");
    EXPECT_NE(whole.find(" 00ff00ff"), std::string::npos);
    EXPECT_NE(whole.find(" ff0000ff"), std::string::npos);
    // The header "64x64 RGBA" takes 10 characters, then each pixel takes 9, " RRGGBBAA", so the
    // alpha sits 6 characters into each pixel.
    for (size_t at = 11; at + 8 <= whole.size(); at += 9)
        ASSERT_EQ(whole.substr(at + 6, 2), "ff") << "every alpha is 255: " << whole.substr(at, 8);

    // x -10 with width 20 is cut to x 0-9: five green pixels, then five red.
    Script("screen_save_part", {Val("left.png"), Val(-10), Val(0), Val(20), Val(1)});
    EXPECT_EQ(ReadPNG(Saved("left.png")), "10x1 RGBA 00ff00ff 00ff00ff 00ff00ff 00ff00ff 00ff00ff ff0000ff ff0000ff "
                                          "ff0000ff ff0000ff ff0000ff");
    // 62, 63 with size 5 x 5 is cut to the last two pixels of the bottom row.
    Script("screen_save_part", {Val("right.png"), Val(62), Val(63), Val(5), Val(5)});
    EXPECT_EQ(ReadPNG(Saved("right.png")), "2x1 RGBA ff0000ff ff0000ff");
    // Starting at x 64 lies past the 64-wide window, so nothing is saved.
    Script("screen_save_part", {Val("none.png"), Val(64), Val(0), Val(5), Val(5)});
    EXPECT_FALSE(std::filesystem::exists(Saved("none.png")));

    Command_ScreenShot("");
    EXPECT_EQ(TakeError(), "Trying to save screen to empty image file name.");
    Command_ScreenShot("command.png");
    EXPECT_EQ(ReadPNG(Saved("command.png")).substr(0, 10), "64x64 RGBA");
    EXPECT_EQ(TakeError(), "");
}

TEST_F(SurfaceBuiltins, DrawGetPixelReadsTheTargetUnderARoomPosition)
{
    GR_Draw_Clear(0x80FF0000u);
    GR_Draw_Rectangle_Ext(5, 5, 5, 5, kGreen, kGreen, kGreen, kGreen, false);
    Graphics::Flush();
    // The plain form returns the colour without alpha: green reads 0x00FF00 and the blue
    // background 0xFF0000.
    EXPECT_EQ(Num(Script("draw_getpixel", {Val(5), Val(5)})), 0x00FF00);
    EXPECT_EQ(Num(Script("draw_getpixel", {Val(6), Val(5)})), 0xFF0000);
    const double ext = Num(Script("draw_getpixel_ext", {Val(5), Val(5)}));
    // Only the low 24 bits are compared, since the _ext form also carries alpha above them.
    EXPECT_EQ(static_cast<uint32_t>(ext) & 0xFFFFFF, 0x00FF00u);

    // The switch sets g_MarkVerts directly, on for 1 and off for 0.
    Script("shader_enable_corner_id", {Val(1)});
    EXPECT_TRUE(g_MarkVerts);
    Script("shader_enable_corner_id", {Val(0)});
    EXPECT_FALSE(g_MarkVerts);
}
