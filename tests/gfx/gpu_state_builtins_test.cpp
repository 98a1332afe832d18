// The gpu_* built-ins: what they request from the render-state cache, what they read back, the
// maps of gpu_get_state / gpu_set_state and their errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "builtin/builtin_call.h"
#include "builtin/builtin_table.h"
#include "ds/ds_builtins.h"
#include "ds/ds_call.h"
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "gfx/gpu_state_builtins.h"
#include "gfx/render_state.h"
#include "gfx/state_fixture.h"

using builtintest::CallArgs;
using dstest::Call;
using dstest::Num;
using dstest::Val;
using testsupport::ErrorOf;

namespace {

// Every requested state, render states first.
std::vector<unsigned> Snapshot()
{
    // Entries sit at fixed indices: render state s at s, then sampler state s of a stage at
    // eRS_MAX + stage * eSS_MAX + s. MapKeysNameAStageAfterTheStateName edits the expected vector
    // by these indices, so the two loops must keep this order.
    std::vector<unsigned> all;
    for (int s = 0; s < eRS_MAX; ++s) all.push_back(g_States.GetRenderState(static_cast<eRenderState>(s)));
    for (int stage = 0; stage < kTextureStages; ++stage)
        for (int s = 0; s < eSS_MAX; ++s) all.push_back(g_States.GetSamplerState(stage, static_cast<eSamplerState>(s)));
    return all;
}

unsigned Render(eRenderState s) { return g_States.GetRenderState(s); }
unsigned Sampler(int stage, eSamplerState s) { return g_States.GetSamplerState(stage, s); }
// The cache holds float-valued states as the raw bits of a 32-bit float, so the tests compare them
// with Bits(f); for example, fog start 10 is stored as Bits(10.0f).
unsigned Bits(float f) { return std::bit_cast<unsigned>(f); }

Val ArrayOf(std::initializer_list<double> values)
{
    Val a;
    // The array starts empty and each value is appended in turn, so Elements reads them back in
    // the order given. The caller owns the array and must release it with FreeArrays.
    CreateArray(&a.v, 0);
    for (double d : values) {
        RValue v = RealRValue(d);
        AddRValueToArray(&a.v, &v);
    }
    return a;
}

std::vector<double> Elements(const Val& array)
{
    std::vector<double> out;
    // A value that is not an array yields an empty vector, so a getter that returns the wrong kind
    // fails the comparison instead of being read as an array.
    if (array.Kind() != VALUE_ARRAY) return out;
    for (int i = 0; i < array.v.pArray->length; ++i) out.push_back(array.v.pArray->m_Array[i].val);
    return out;
}

// Frees the arrays among values, each once however many values share it (no collector runs).
void FreeArrays(const std::vector<Val*>& values)
{
    // Copies of a Val (such as the case arguments copied from pair) share one pArray. Collecting
    // each distinct pointer first lets every array be freed exactly once.
    std::vector<VXObjectBase*> arrays;
    for (Val* v : values) {
        if (v->Kind() == VALUE_ARRAY && std::find(arrays.begin(), arrays.end(), v->v.pArray) == arrays.end())
            arrays.push_back(v->v.pArray);
        // Each value is released and left undefined, so it no longer refers to an array that is
        // about to be freed.
        FREE_RValue(&v->v);
        SetUndefined(&v->v);
    }
    // Arrays are freed only after every value that points at them has been cleared.
    for (VXObjectBase* a : arrays) VXObjectBase::Free(a, false);
}

class GpuBuiltins : public dstest::DsTest {
protected:
    void SetUp() override
    {
        DsTest::SetUp();
        // Resetting the cache before each test gives every test the same default states, whatever
        // earlier tests set.
        gfxtest::ResetStatesWithoutGL();
    }
    void TearDown() override
    {
        // Resets again on the way out, so later tests start from defaults even when this one
        // changed states.
        gfxtest::ResetStatesWithoutGL();
        DsTest::TearDown();
    }
    // The map's value under a string key, or NaN.
    static double MapValue(int map, const char* key)
    {
        Val v = Call(F_DsMapFindValue, {map, key});
        // A missing key or a value that is not a real gives NaN. NaN equals nothing, so an
        // EXPECT_EQ on a missing key fails.
        return v.Kind() == VALUE_REAL ? Num(v) : std::nan("");
    }
};

TEST_F(GpuBuiltins, WrongArgumentsRaiseTheBuiltinsMessageAndChangeNothing)
{
    Val one = 1, two = 2;
    // The arrays have lengths that each array-taking builtin refuses: two where four are needed,
    // three for fog, and five for the four-factor blend.
    Val pair = ArrayOf({5, 2}), triple = ArrayOf({5, 2, 1}), five = ArrayOf({1, 1, 1, 1, 1});
    struct Case {
        dstest::Native f;
        std::vector<Val> args;
        const char* message;
    } cases[] = {
        {F_GPUSetBlendEnable, {}, "gpu_set_blendenable() - should be passed a single parameter"},
        {F_GPUSetZTestEnable, {one, one}, "gpu_set_ztestenable() - should be passed a single parameter"},
        {F_GPUSetZWriteEnable, {}, "gpu_set_zwriteenable() - should be passed a single parameter"},
        {F_GPUSetAlphaTestEnable, {}, "gpu_set_alphatestenable() - should be passed a single parameter"},
        {F_GPUSetZFunc, {}, "gpu_set_zfunc() - should be passed a single parameter"},
        {F_GPUSetCullMode, {one, two}, "gpu_set_cullmode() - should be passed a single parameter"},
        {F_GPUSetAlphaTestRef, {},
         "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
        {F_GPUGetBlendEnable, {one}, "gpu_get_blendenable() - shouldn't take any arguments"},
        {F_GPUGetZTestEnable, {one}, "gpu_get_ztestenable() - shouldn't take any arguments"},
        {F_GPUGetZWriteEnable, {one}, "gpu_get_zwriteenable() - shouldn't take any arguments"},
        {F_GPUGetAlphaTestEnable, {one}, "gpu_get_alphatestenable() - shouldn't take any arguments"},
        {F_GPUGetZFunc, {one}, "gpu_get_zfunc() - shouldn't take any arguments"},
        {F_GPUGetCullMode, {one}, "gpu_get_cullmode() - shouldn't take any arguments"},
        {F_GPUGetAlphaTestRef, {one}, "gpu_get_alphatestref() - shouldn't take any arguments"},
        {F_GPUGetBlendModeSrc, {one}, "gpu_get_blendmode_src() - shouldn't take any arguments"},
        {F_GPUGetBlendModeDest, {one}, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
        {F_GPUGetBlendModeSrcAlpha, {one}, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
        {F_GPUGetBlendModeDestAlpha, {one}, "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
        {F_GPUSetBlendMode, {}, "gpu_set_blendmode() - should be passed a single parameter"},
        {F_GPUSetBlendModeExt, {one, two, one}, "gpu_set_blendmode_ext() - should be passed two parameters"},
        {F_GPUSetBlendModeExt, {one}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {F_GPUSetBlendModeExt, {ArrayOf({5})}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {F_GPUSetBlendModeExtSepAlpha, {one, two}, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters"},
        {F_GPUSetBlendModeExtSepAlpha, {five}, "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"},
        {F_GPUGetBlendMode, {one}, "gpu_get_blendmode() - shouldn't take any arguments"},
        {F_GPUGetBlendModeExt, {one}, "gpu_get_blendmode_ext() - shouldn't take any arguments"},
        {F_GPUGetBlendModeExtSepAlpha, {one}, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments"},
        {F_GPUSetFog, {one, one}, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
        {F_GPUSetFog, {triple}, "gpu_set_fog() - invalid array (must be 4 values)"},
        {F_GPUSetColourWriteEnable, {}, "gpu_set_colourwriteenable() - should be passed four parameters"},
        {F_GPUSetColourWriteEnable, {pair}, "gpu_set_colourwriteenable() - invalid array (must be 4 values)"},
        {F_GPUGetColourWriteEnable, {one}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {F_GPUSetTexFilter, {}, "gpu_set_texfilter() - should be passed a single parameter"},
        {F_GPUSetTexFilterExt, {one}, "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
        {F_GPUGetTexFilter, {one}, "gpu_get_texfilter() - shouldn't take any arguments"},
        {F_GPUGetTexFilterExt, {}, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
        {F_GPUSetTexRepeat, {}, "gpu_set_texrepeat() - should be passed a single parameter"},
        {F_GPUSetTexRepeatExt, {one}, "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
        {F_GPUGetTexRepeat, {one}, "gpu_get_texrepeat() - shouldn't take any arguments"},
        {F_GPUGetTexRepeatExt, {}, "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
        {F_GPUSetTexMipFilter, {}, "gpu_set_texmipfilter() - should be passed a single parameter"},
        {F_GPUSetTexMipFilterExt, {one}, "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
        {F_GPUGetTexMipFilter, {one}, "gpu_get_texmipfilter() - shouldn't take any arguments"},
        {F_GPUGetTexMipFilterExt, {}, "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
        {F_GPUSetTexMipBias, {}, "gpu_set_texmipbias() - should be passed a single parameter"},
        {F_GPUSetTexMipBiasExt, {one}, "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
        {F_GPUGetTexMipBias, {one}, "gpu_get_texmipbias() - shouldn't take any parameters"},
        {F_GPUGetTexMipBiasExt, {}, "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
        {F_GPUSetTexMinMip, {}, "gpu_set_texminmip() - should be passed a single parameter"},
        {F_GPUSetTexMinMipExt, {one}, "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
        {F_GPUGetTexMinMip, {one}, "gpu_get_texminmip() - shouldn't take any parameters"},
        {F_GPUGetTexMinMipExt, {}, "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
        {F_GPUSetTexMaxMip, {}, "gpu_set_texmaxmip() - should be passed a single parameter"},
        {F_GPUSetTexMaxMipExt, {one}, "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
        {F_GPUGetTexMaxMip, {one}, "gpu_get_texmaxmip() - shouldn't take any parameters"},
        {F_GPUGetTexMaxMipExt, {}, "gpu_get_texmaxmip_ext() - should take stage index"},
        {F_GPUSetTexMaxAniso, {}, "gpu_set_texmaxaniso() - should be passed a single parameter"},
        {F_GPUSetTexMaxAnisoExt, {one}, "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
        {F_GPUGetTexMaxAniso, {one}, "gpu_get_texmaxaniso() - shouldn't take any parameters"},
        {F_GPUGetTexMaxAnisoExt, {}, "gpu_get_texmaxaniso_ext() - should take stage index"},
        {F_GPUSetTexMipEnable, {}, "gpu_set_texmipenable() - should be passed a single parameter"},
        {F_GPUSetTexMipEnableExt, {one}, "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
        {F_GPUGetTexMipEnable, {one}, "gpu_get_texmipenable() - shouldn't take any parameters"},
        {F_GPUGetTexMipEnableExt, {}, "gpu_get_texmipenable_ext() - should take stage index"},
        {F_GPUSetState, {}, "gpu_set_state() - wrong number of arguments - should take ds_map"},
        {F_GPUSetState, {Val(57)}, "gpu_set_state() - ds_map index is invalid"},
        {F_GPUSetState, {Val(-1)}, "gpu_set_state() - ds_map index is invalid"},
    };
    // One snapshot taken before all the cases: every refused call must leave every render and
    // sampler state as it was, so argument checks must come before any write.
    const std::vector<unsigned> before = Snapshot();
    for (const Case& c : cases) {
        // ErrorOf returns the message the builtin raised. A single non-array argument to a
        // multi-argument setter is taken as the array form and reports the array error.
        // gpu_set_state refuses both 57, which names no map here, and -1.
        EXPECT_EQ(ErrorOf([&] { CallArgs(c.f, c.args); }), c.message);
        // The message is streamed so that a failure names the case that changed state.
        EXPECT_EQ(Snapshot(), before) << c.message;
    }
    std::vector<Val*> arrays = {&pair, &triple, &five};
    // The case arguments hold copies of pair, triple and five, plus the inline ArrayOf({5}).
    // FreeArrays frees each shared array once and also clears the plain numbers.
    for (Case& c : cases)
        for (Val& a : c.args) arrays.push_back(&a);
    FreeArrays(arrays);
}

TEST_F(GpuBuiltins, SingleRenderStatesRoundTrip)
{
    const struct {
        dstest::Native set, get;
        eRenderState state;
        // in is the value passed, stored is what the cache holds, and out is what the getter
        // returns. Blend enable 3 is stored as 3 but read back as 1, while z-write 7 is stored as
        // 1, and alpha test 0.9 is stored as 1, so a fraction counts as true.
        double in, stored, out;
    } cases[] = {
        {F_GPUSetBlendEnable, F_GPUGetBlendEnable, eRS_AlphaBlendEnable, 0, 0, 0},
        {F_GPUSetBlendEnable, F_GPUGetBlendEnable, eRS_AlphaBlendEnable, 3, 3, 1},
        {F_GPUSetZTestEnable, F_GPUGetZTestEnable, eRS_ZEnable, 1, 1, 1},
        {F_GPUSetZWriteEnable, F_GPUGetZWriteEnable, eRS_ZWriteEnable, 0, 0, 0},
        {F_GPUSetZWriteEnable, F_GPUGetZWriteEnable, eRS_ZWriteEnable, 7, 1, 1},
        {F_GPUSetAlphaTestEnable, F_GPUGetAlphaTestEnable, eRS_AlphaTestEnable, 0.9, 1, 1},
        {F_GPUSetZFunc, F_GPUGetZFunc, eRS_ZFunc, 7, 7, 7},
        {F_GPUSetCullMode, F_GPUGetCullMode, eRS_CullMode, 2, 2, 2},
        {F_GPUSetAlphaTestRef, F_GPUGetAlphaTestRef, eRS_AlphaRef, 200, 200, 200},
    };
    for (const auto& c : cases) {
        // Every setter returns -1 on success.
        EXPECT_EQ(Num(Call(c.set, {c.in})), -1);
        EXPECT_EQ(Render(c.state), c.stored) << c.state;
        EXPECT_EQ(Num(Call(c.get, {})), c.out) << c.state;
    }
}

TEST_F(GpuBuiltins, BlendModesAreNamedFactorSets)
{
    const struct {
        double mode;
        unsigned src, dest;
        double readBack;
    } cases[] = {{0, 5, 6, 0}, {1, 5, 2, 1}, {2, 5, 4, 2}, {3, 1, 4, 3}, {7, 5, 6, 0}, {-1, 5, 6, 0}};
    for (const auto& c : cases) {
        // Separate alpha is switched on before each call to show that setting a mode turns it off
        // and copies the colour factors into the alpha factors.
        g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 1);
        Call(F_GPUSetBlendMode, {c.mode});
        EXPECT_EQ(Render(eRS_SrcBlend), c.src) << c.mode;
        EXPECT_EQ(Render(eRS_DestBlend), c.dest) << c.mode;
        EXPECT_EQ(Render(eRS_SrcBlendAlpha), c.src) << c.mode;
        EXPECT_EQ(Render(eRS_DestBlendAlpha), c.dest) << c.mode;
        EXPECT_EQ(Render(eRS_SeparateAlphaBlendEnable), 0u);
        EXPECT_EQ(Num(Call(F_GPUGetBlendMode, {})), c.readBack) << c.mode;
    }

    // Factor sets that are no mode.
    Call(F_GPUSetBlendModeExtSepAlpha, {5, 6, 2, 1});
    // Four distinct factors turn separate alpha on, and get_blendmode then gives -1 even though
    // the colour pair (5, 6) is mode 0's.
    EXPECT_EQ(Render(eRS_SeparateAlphaBlendEnable), 1u);
    EXPECT_EQ(Num(Call(F_GPUGetBlendMode, {})), -1);
    // Each pair differs from every mode's pair in at least one factor, so no mode is read back.
    Call(F_GPUSetBlendModeExt, {1, 6});
    EXPECT_EQ(Num(Call(F_GPUGetBlendMode, {})), -1);
    Call(F_GPUSetBlendModeExt, {5, 9});
    EXPECT_EQ(Num(Call(F_GPUGetBlendMode, {})), -1);
    Call(F_GPUSetBlendModeExt, {2, 2});
    EXPECT_EQ(Num(Call(F_GPUGetBlendMode, {})), -1);

    // Arrays stand for the argument lists; an array of more than two serves the two-factor form.
    Val three = ArrayOf({5, 2, 9});
    // Only the first two elements are used: (5, 2) is mode 1's pair, so the mode reads back as 1
    // and the extra 9 is ignored.
    Call(F_GPUSetBlendModeExt, {three});
    EXPECT_EQ(Num(Call(F_GPUGetBlendMode, {})), 1);
    Val four = ArrayOf({3, 4, 7, 8});
    Call(F_GPUSetBlendModeExtSepAlpha, {four});
    // The ext getter returns a new two-element array of the colour factors, and the sepalpha
    // getter returns all four. Both are freed below with the inputs.
    Val ext = Call(F_GPUGetBlendModeExt, {});
    Val sep = Call(F_GPUGetBlendModeExtSepAlpha, {});
    EXPECT_EQ(Elements(ext), (std::vector<double>{3, 4}));
    EXPECT_EQ(Elements(sep), (std::vector<double>{3, 4, 7, 8}));
    EXPECT_EQ(Num(Call(F_GPUGetBlendModeSrc, {})), 3);
    EXPECT_EQ(Num(Call(F_GPUGetBlendModeDest, {})), 4);
    EXPECT_EQ(Num(Call(F_GPUGetBlendModeSrcAlpha, {})), 7);
    EXPECT_EQ(Num(Call(F_GPUGetBlendModeDestAlpha, {})), 8);
    FreeArrays({&three, &four, &ext, &sep});
}

TEST_F(GpuBuiltins, FogIsSetOnlyWhileEnabled)
{
    // The array form stands for (enable, colour, start, end).
    Val four = ArrayOf({1, 0x123456, 10, 20.5});
    Call(F_GPUSetFog, {four});
    EXPECT_EQ(Render(eRS_FogEnable), 1u);
    // The stored colour gets an opaque alpha byte: 0x123456 becomes 0xFF123456.
    EXPECT_EQ(Render(eRS_FogColor), 0xFF123456u);
    EXPECT_EQ(Render(eRS_FogStart), Bits(10.0f));
    // 20.5 is exact in a float, so its bits compare exactly.
    EXPECT_EQ(Render(eRS_FogEnd), Bits(20.5f));

    // Turning fog off keeps the colour and range.
    Call(F_GPUSetFog, {0, 0xFF00FF, 1, 2});
    Val fog = Call(F_GPUGetFog, {});
    // The getter reads the cache back as (enable, colour with alpha, start, end). The second call
    // therefore changed only the enable flag.
    EXPECT_EQ(Elements(fog), (std::vector<double>{0, 0xFF123456u, 10, 20.5}));
    FreeArrays({&four, &fog});
}

TEST_F(GpuBuiltins, ColourWriteMaskTakesFourFlagsOrAnArrayOfFour)
{
    Val flags = ArrayOf({1, 0, 1, 0});
    Call(F_GPUSetColourWriteEnable, {flags});
    // The flags pack as bits in argument order: (1, 0, 1, 0) sets bits 0 and 2, which is 5.
    EXPECT_EQ(Render(eRS_ColorWriteEnable), 5u);
    Val back = Call(F_GPUGetColourWriteEnable, {});
    EXPECT_EQ(Elements(back), (std::vector<double>{1, 0, 1, 0}));
    // Any nonzero flag counts, including 2 and -1: the second and fourth flags set bits 1 and 3,
    // giving 10.
    Call(F_GPUSetColourWriteEnable, {0, 2, 0, -1});
    EXPECT_EQ(Render(eRS_ColorWriteEnable), 10u);
    FreeArrays({&flags, &back});
}

TEST_F(GpuBuiltins, SamplerSettingsForAllStagesAndForOne)
{
    const struct {
        dstest::Native setAll, setOne, getAll, getOne;
        eSamplerState state;
        double in;
        unsigned stored;
        // stored is the cache value at the checked state, out is what the getters return, and
        // preset is what the stage getter gives for a stage that does not exist: 0 for filter and
        // repeat, -1 for the rest. Repeat 1 is stored as address value 0.
        double out, preset;
    } cases[] = {
        {F_GPUSetTexFilter, F_GPUSetTexFilterExt, F_GPUGetTexFilter, F_GPUGetTexFilterExt, eSS_MinFilter, 0, 0, 0, 0},
        {F_GPUSetTexRepeat, F_GPUSetTexRepeatExt, F_GPUGetTexRepeat, F_GPUGetTexRepeatExt, eSS_AddressV, 1, 0, 1, 0},
        {F_GPUSetTexMipFilter, F_GPUSetTexMipFilterExt, F_GPUGetTexMipFilter, F_GPUGetTexMipFilterExt, eSS_MipFilter, 2, 2, 2, -1},
        {F_GPUSetTexMipBias, F_GPUSetTexMipBiasExt, F_GPUGetTexMipBias, F_GPUGetTexMipBiasExt, eSS_MipBias, -0.5, Bits(-0.5f), -0.5, -1},
        {F_GPUSetTexMinMip, F_GPUSetTexMinMipExt, F_GPUGetTexMinMip, F_GPUGetTexMinMipExt, eSS_MinMip, 2.25, Bits(2.25f), 2.25, -1},
        {F_GPUSetTexMaxMip, F_GPUSetTexMaxMipExt, F_GPUGetTexMaxMip, F_GPUGetTexMaxMipExt, eSS_MaxMip, 3, Bits(3.0f), 3, -1},
        {F_GPUSetTexMaxAniso, F_GPUSetTexMaxAnisoExt, F_GPUGetTexMaxAniso, F_GPUGetTexMaxAnisoExt, eSS_MaxAniso, 4, 4, 4, -1},
        {F_GPUSetTexMipEnable, F_GPUSetTexMipEnableExt, F_GPUGetTexMipEnable, F_GPUGetTexMipEnableExt, eSS_MipEnable, 1, 1, 1, -1},
    };
    for (const auto& c : cases) {
        // A reset per case makes initial the default for this state.
        gfxtest::ResetStatesWithoutGL();
        const unsigned initial = Sampler(0, c.state);
        EXPECT_EQ(Num(Call(c.setOne, {5, c.in})), -1);
        Call(c.setOne, {8, c.in});  // no such stage: ignored
        for (int stage = 0; stage < kTextureStages; ++stage)
            EXPECT_EQ(Sampler(stage, c.state), stage == 5 ? c.stored : initial) << c.state << " stage " << stage;
        EXPECT_EQ(Num(Call(c.getOne, {5})), c.out) << c.state;
        // Both a stage past the end (8) and a negative stage give the preset value rather than
        // reading out of range.
        EXPECT_EQ(Num(Call(c.getOne, {8})), c.preset) << c.state;
        EXPECT_EQ(Num(Call(c.getOne, {-1})), c.preset) << c.state;

        gfxtest::ResetStatesWithoutGL();
        EXPECT_EQ(Num(Call(c.setAll, {c.in})), -1);
        // The set-all form writes the same value into every stage.
        for (int stage = 0; stage < kTextureStages; ++stage) EXPECT_EQ(Sampler(stage, c.state), c.stored) << c.state;
        EXPECT_EQ(Num(Call(c.getAll, {})), c.out) << c.state;
    }

    // Filter and repeat set both of their states.
    Call(F_GPUSetTexFilter, {0});
    Call(F_GPUSetTexRepeat, {1});
    // Set-all also writes the second state of each pair: here stage 7's mag filter and address U.
    EXPECT_EQ(Sampler(7, eSS_MagFilter), 0u);
    EXPECT_EQ(Sampler(7, eSS_AddressU), 0u);
    Call(F_GPUSetTexFilterExt, {2, 1});
    Call(F_GPUSetTexRepeatExt, {2, 0});
    EXPECT_EQ(Sampler(2, eSS_MagFilter), 1u);
    // One call sets both min and mag filter to 1 for stage 2.
    EXPECT_EQ(Sampler(2, eSS_MinFilter), 1u);
    EXPECT_EQ(Sampler(2, eSS_AddressU), 1u);
    // Repeat 0 is stored as 1 in both address states, the reverse of the flag.
    EXPECT_EQ(Sampler(2, eSS_AddressV), 1u);
    EXPECT_EQ(Num(Call(F_GPUGetTexFilterExt, {2})), 1);
    // The getters turn the stored values back into the flags that were passed: filter 1 and repeat
    // 0.
    EXPECT_EQ(Num(Call(F_GPUGetTexRepeatExt, {2})), 0);
}

TEST_F(GpuBuiltins, AnisotropyOutsideOneToSixteenIsRefusedWithAConsoleLine)
{
    const std::vector<unsigned> before = Snapshot();
    // The refusal is printed to stdout instead of being raised, so the test captures the output.
    const char* line = "gpu_set_tex_max_aniso() - value must be between 1 and 16\n";
    testing::internal::CaptureStdout();
    Call(F_GPUSetTexMaxAniso, {0});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
    testing::internal::CaptureStdout();
    Call(F_GPUSetTexMaxAnisoExt, {9, 17});  // the value is checked before the stage
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
    // Neither refused call changed any state.
    EXPECT_EQ(Snapshot(), before);
    Call(F_GPUSetTexMaxAniso, {1});
    // Both bounds, 1 and 16, are accepted.
    Call(F_GPUSetTexMaxAnisoExt, {3, 16});
    EXPECT_EQ(Sampler(0, eSS_MaxAniso), 1u);
    EXPECT_EQ(Sampler(3, eSS_MaxAniso), 16u);
}

TEST_F(GpuBuiltins, PushAndPopBracketChanges)
{
    Call(F_GPUSetZFunc, {2});
    Call(F_GPUPushState, {});
    Call(F_GPUSetZFunc, {7});
    Call(F_GPUSetTexMipBias, {1.5});
    Call(F_GPUPopState, {});
    // Pop restores render states and sampler states alike: z func returns to 2 and stage 6's mip
    // bias to 0. Bits(0.0f) is 0, so 0u matches.
    EXPECT_EQ(Render(eRS_ZFunc), 2u);
    EXPECT_EQ(Sampler(6, eSS_MipBias), 0u);
    testing::internal::CaptureStdout();
    // Popping with nothing pushed prints this line instead of raising.
    Call(F_GPUPopState, {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Attempting to drop below bottom of GPU state stack\n");
}

TEST_F(GpuBuiltins, StateMapHoldsEveryStateUnderItsKey)
{
    Call(F_GPUSetTexRepeat, {1});
    Call(F_GPUSetFog, {1, 0x00FF00, 2.5, 9});
    Call(F_GPUSetTexMaxMipExt, {6, 4.5});
    const int map = static_cast<int>(Num(Call(F_GPUGetState, {})));
    ASSERT_NE(GetDsMap(map), nullptr);
    // 18 render-state keys plus 10 sampler keys for each of the 8 stages gives 98 entries.
    EXPECT_EQ(GetDsMap(map)->Size(), 18 + 10 * 8);
    for (int stage = 0; stage < kTextureStages; ++stage)
        EXPECT_EQ(MapValue(map, ("addressu" + std::to_string(stage)).c_str()), 0);
    EXPECT_EQ(MapValue(map, "fogstart"), 2.5);
    // The fog colour comes back with its opaque alpha byte added.
    EXPECT_EQ(MapValue(map, "fogcolor"), 0xFF00FF00u);
    EXPECT_EQ(MapValue(map, "maxmip6"), 4.5);
    // Only stage 6 received 4.5, so stage 5 still shows its reset value of 16. Untouched states
    // such as alphatestfunc and mipenable7 appear with their reset values.
    EXPECT_EQ(MapValue(map, "maxmip5"), 16);
    EXPECT_EQ(MapValue(map, "alphatestfunc"), 5);
    EXPECT_EQ(MapValue(map, "mipenable7"), 2);
}

TEST_F(GpuBuiltins, SettingTheStateFromItsOwnMapChangesNothing)
{
    // Every mapped state off its default, float states with fractions, the fog colour with its
    // alpha byte (above the 32-bit signed range).
    Call(F_GPUSetFog, {1, 0xABCDEF, -1.25, 1e6});
    Call(F_GPUSetBlendModeExtSepAlpha, {3, 4, 7, 8});
    Call(F_GPUSetColourWriteEnable, {1, 0, 0, 1});
    Call(F_GPUSetAlphaTestEnable, {1});
    Call(F_GPUSetAlphaTestRef, {77});
    Call(F_GPUSetCullMode, {1});
    Call(F_GPUSetZFunc, {6});
    // Alpha func is set on the cache directly so that this mapped state is also off its default.
    g_States.SetRenderState(eRS_AlphaFunc, 3);
    for (int stage = 0; stage < kTextureStages; ++stage) {
        Call(F_GPUSetTexMipBiasExt, {stage, 0.125 * stage});
        Call(F_GPUSetTexMaxAnisoExt, {stage, 1 + stage});
        // Values differ per stage and stage / 3.0 is not exact in a float, so the map must carry
        // each stage's float bits unchanged through a real.
        Call(F_GPUSetTexMinMipExt, {stage, stage / 3.0});
    }
    const std::vector<unsigned> before = Snapshot();
    const int map = static_cast<int>(Num(Call(F_GPUGetState, {})));
    // After the reset, only gpu_set_state can bring the states back, and each must match the
    // snapshot taken before the map was built.
    gfxtest::ResetStatesWithoutGL();
    EXPECT_EQ(Num(Call(F_GPUSetState, {map})), -1);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(GpuBuiltins, MapKeysNameAStageAfterTheStateName)
{
    // Filter 0 first, so magfilter3 = 1 shows up as a change.
    Call(F_GPUSetTexFilter, {0});
    Val m = Call(F_DsMapCreate, {});
    Call(F_DsMapAdd, {m, "magfilter3", 1});
    Call(F_DsMapAdd, {m, "maxaniso", 5});           // no digits: stage 0
    Call(F_DsMapAdd, {m, "mipbias9", 2});           // no such stage
    Call(F_DsMapAdd, {m, "mipbias4294967301", 2});  // not a stage even cut to 32 bits
    Call(F_DsMapAdd, {m, "mipbias-1", 2});
    Call(F_DsMapAdd, {m, "nonsense", 3});
    Call(F_DsMapAdd, {m, 12, 0});                   // a number key is skipped
    Call(F_DsMapAdd, {m, "fogend", 0.5});
    std::vector<unsigned> expected = Snapshot();
    // Only these three slots may change: stage 3's mag filter (base eRS_MAX + 3 * eSS_MAX), stage
    // 0's max aniso, and fog end as float bits. Every other key must be skipped without touching
    // any state.
    expected[int(eRS_MAX) + 3 * int(eSS_MAX) + int(eSS_MagFilter)] = 1;
    expected[int(eRS_MAX) + int(eSS_MaxAniso)] = 5;
    expected[eRS_FogEnd] = Bits(0.5f);
    Call(F_GPUSetState, {m});
    EXPECT_EQ(Snapshot(), expected);
}

TEST_F(GpuBuiltins, TheNamesAreBoundInTheBuiltinTable)
{
    const struct {
        const char* name;
        BuiltinFunction native;
    } rows[] = {
        {"gpu_set_colorwriteenable", F_GPUSetColourWriteEnable}, {"gpu_set_colourwriteenable", F_GPUSetColourWriteEnable},
        {"gpu_get_colorwriteenable", F_GPUGetColourWriteEnable}, {"gpu_set_tex_filter", F_GPUSetTexFilter},
        {"gpu_set_texfilter", F_GPUSetTexFilter},                {"gpu_get_tex_repeat_ext", F_GPUGetTexRepeatExt},
        {"gpu_get_tex_max_aniso", F_GPUGetTexMaxAniso},          {"gpu_get_tex_max_aniso_ext", F_GPUGetTexMaxAnisoExt},
        {"gpu_set_state", F_GPUSetState},                        {"draw_flush", F_DrawFlush},
        {"draw_texture_flush", F_DrawTextureFlush},
    };
    for (const auto& r : rows) {
        const BuiltinRegistration* found = nullptr;
        for (const BuiltinRegistration& row : g_BuiltinTable)
            if (std::strcmp(row.name, r.name) == 0) found = &row;
        ASSERT_NE(found, nullptr) << r.name;
        EXPECT_EQ(found->function, r.native) << r.name;
    }
    int gpuRows = 0;
    for (const BuiltinRegistration& row : g_BuiltinTable) {
        if (std::strncmp(row.name, "gpu_", 4) != 0) continue;
        ++gpuRows;
        EXPECT_NE(row.function, nullptr) << row.name;
        // Every gpu_ row must have a function and carry the OstrelOnly condition; the count below
        // pins how many such rows there are.
        EXPECT_EQ(row.condition, BuiltinCondition::OstrelOnly) << row.name;
    }
    EXPECT_EQ(gpuRows, 74);
}

using GpuFlush = gfxtest::GLStates;

TEST_F(GpuFlush, DrawFlushSendsThePendingStates)
{
    Call(F_GPUSetBlendEnable, {0});
    // Setting a state only marks it pending in the cache; GL still has blending on until a flush.
    EXPECT_NE(g_States.Pending(), 0u);
    EXPECT_TRUE(gl.IsEnabled(GL_BLEND));
    // draw_flush returns 0, sends the pending state to GL and clears the pending set.
    EXPECT_EQ(Num(Call(F_DrawFlush, {})), 0);
    EXPECT_EQ(g_States.Pending(), 0u);
    EXPECT_FALSE(gl.IsEnabled(GL_BLEND));

    Call(F_GPUSetZTestEnable, {1});
    // draw_texture_flush flushes pending states the same way.
    EXPECT_EQ(Num(Call(F_DrawTextureFlush, {})), 0);
    EXPECT_TRUE(gl.IsEnabled(GL_DEPTH_TEST));
}

}  // namespace
