/*
 * Implements the gpu_* script natives on top of the global render-state cache g_States. Each
 * native presets its result, checks its argument count through HasArgs, which raises the script
 * error given as the message, and then reads or writes cache states. Float states live in the
 * unsigned cache as their bit pattern and are converted by ReadStateValue and StateNumber. The
 * eight texture sampler settings share one table-driven path: SamplerSetting rows go to four
 * dispatchers, which GPU_SAMPLER_NATIVES binds to natives. gpu_get_state and gpu_set_state copy
 * the states named in two key tables to and from a ds map while holding the data-structure lock.
 */
#include "gfx/gpu_state_builtins.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "gfx/vertex_batch.h"
#include "platform/console.h"
#include "platform/debugger_hooks.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"
#include "value/ref_string.h"

namespace {

// A state of the gpu_get_state / gpu_set_state maps; floats are held as their bit pattern.
struct StateKey {
    // The ds map key; sampler keys get the stage number appended, so "magfilter" becomes
    // "magfilter0" to "magfilter7".
    const char* key;
    // An eRenderState or eSamplerState value, depending on the table; it is cast back to the
    // matching enum at each use.
    int state;
    // True when the cache holds the state as float bits, so map values pass through the float
    // conversions instead of a plain integer one.
    bool isFloat;
};

// Render states are matched by exact key in gpu_set_state and are checked before the sampler
// table.
constexpr StateKey kSaveRenderStates[] = {
    {"blendenable", eRS_AlphaBlendEnable, false},
    {"ztestenable", eRS_ZEnable, false},
    {"zfunc", eRS_ZFunc, false},
    {"zwriteenable", eRS_ZWriteEnable, false},
    {"fogenable", eRS_FogEnable, false},
    {"fogcolor", eRS_FogColor, false},
    {"fogstart", eRS_FogStart, true},
    {"fogend", eRS_FogEnd, true},
    {"cullmode", eRS_CullMode, false},
    {"srcblend", eRS_SrcBlend, false},
    {"destblend", eRS_DestBlend, false},
    {"srcblendalpha", eRS_SrcBlendAlpha, false},
    {"destblendalpha", eRS_DestBlendAlpha, false},
    {"sepalphaenable", eRS_SeparateAlphaBlendEnable, false},
    {"colorwriteenable", eRS_ColorWriteEnable, false},
    {"alphatestenable", eRS_AlphaTestEnable, false},
    {"alphatestref", eRS_AlphaRef, false},
    {"alphatestfunc", eRS_AlphaFunc, false},
};

// Sampler keys are matched as a prefix of the map key, with the rest parsed as the stage. No key
// here is a prefix of another, so "mipbias2" can only reach the mipbias row.
constexpr StateKey kSaveSamplerStates[] = {
    {"magfilter", eSS_MagFilter, false},
    {"minfilter", eSS_MinFilter, false},
    {"mipfilter", eSS_MipFilter, false},
    {"addressu", eSS_AddressU, false},
    {"addressv", eSS_AddressV, false},
    {"mipmip", eSS_MinMip, true},
    {"maxmip", eSS_MaxMip, true},
    {"mipbias", eSS_MipBias, true},
    {"maxaniso", eSS_MaxAniso, false},
    {"mipenable", eSS_MipEnable, false},
};

// Float states keep the float's bits, so a fog start of 2.5 survives the unsigned cache instead of
// being cut to 2.
unsigned ReadStateValue(const RValue* value, bool isFloat)
{
    return isFloat ? std::bit_cast<unsigned>(VXGetFloat(value, 0)) : VXGetUint32(value, 0);
}

// The inverse of ReadStateValue: the bits stored for 2.5 read back as 2.5 rather than as a large
// integer.
double StateNumber(unsigned value, bool isFloat)
{
    return isFloat ? static_cast<double>(std::bit_cast<float>(value)) : static_cast<double>(value);
}

// Every caller has already preset its result, so on a mismatch the script sees that preset
// alongside the raised error.
bool HasArgs(int argc, int expected, const char* message)
{
    if (argc == expected) return true;
    VXErrorC(message);
    return false;
}

// The count values of a call made either with count arguments or with one array of count
// (atLeast: count or more) values; null after raising the matching error.
const RValue* ValuesOf(int argc, RValue* args, int count, bool atLeast, const char* countMessage,
                       const char* arrayMessage)
{
    // Separate arguments are used in place: args already holds count values.
    if (argc == count) return args;
    if (argc != 1) {
        VXErrorC(countMessage);
        return nullptr;
    }
    const RValue* a = &args[0];
    // length stays -1 for anything but a non-null array, so such an argument fails both checks
    // below.
    const int length = KIND_RValue(a) == VALUE_ARRAY && a->pArray != nullptr ? a->pArray->length : -1;
    // With atLeast, a longer array is accepted and only its first count values are read;
    // gpu_set_blendmode_ext([a,b,c]) uses a and b.
    if (length == count || (atLeast && length > count)) return a->pArray->m_Array;
    VXErrorC(arrayMessage);
    return nullptr;
}

// asBool turns any truthy value into 1 and anything else into 0; otherwise the value is stored as
// a raw uint32. The result stays -1 either way.
void SetRender(RValue& result, int argc, RValue* args, eRenderState state, bool asBool, const char* message)
{
    SetResultReal(result, -1.0);
    if (!HasArgs(argc, 1, message)) return;
    g_States.SetRenderState(state, asBool ? (VXGetBool(args, 0) ? 1u : 0u) : VXGetUint32(args, 0));
}

// Any non-zero state reads back as 1, so a raw 5 stored by gpu_set_blendenable returns 1.
void GetRenderFlag(RValue& result, int argc, eRenderState state, const char* message)
{
    SetResultReal(result, 0.0);
    if (HasArgs(argc, 0, message)) SetResultReal(result, g_States.GetRenderState(state) != 0 ? 1.0 : 0.0);
}

void GetRenderValue(RValue& result, int argc, eRenderState state, const char* message)
{
    SetResultReal(result, 0.0);
    if (HasArgs(argc, 0, message)) SetResultReal(result, g_States.GetRenderState(state));
}

// The separate-alpha flag is 0 for the single-pair setters and 1 only for
// gpu_set_blendmode_ext_sepalpha.
void SetBlendFactors(unsigned src, unsigned dest, unsigned srcAlpha, unsigned destAlpha, unsigned separate)
{
    g_States.SetRenderState(eRS_SrcBlend, src);
    g_States.SetRenderState(eRS_DestBlend, dest);
    g_States.SetRenderState(eRS_SrcBlendAlpha, srcAlpha);
    g_States.SetRenderState(eRS_DestBlendAlpha, destAlpha);
    g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, separate);
}

// The four factors of the blend modes that scripts name.
int BlendModeOf(unsigned src, unsigned dest, unsigned srcAlpha, unsigned destAlpha)
{
    // Only the factor pairs are compared, never eRS_SeparateAlphaBlendEnable, so a separate-alpha
    // call with two equal pairs still maps to a named mode.
    if (src != srcAlpha || dest != destAlpha) return -1;
    // The mode numbers mirror the cases of F_GPUSetBlendMode; 3 is the only mode with a zero
    // source factor.
    if (src == eBlend_Zero) return dest == eBlend_InvSrcColour ? 3 : -1;
    if (src != eBlend_SrcAlpha) return -1;
    switch (dest) {
    case eBlend_One: return 1;
    case eBlend_InvSrcColour: return 2;
    case eBlend_InvSrcAlpha: return 0;
    default: return -1;
    }
}

// One script setting of the texture samplers and how its script value maps to states.
struct SamplerSetting {
    // Filter stores 1 or 0 for a truthy value; Repeat stores the inverse (true stores 0); Float
    // stores the float's bits; Integer stores the number as given.
    enum Kind { Filter, Repeat, Integer, Float } kind;
    // For Filter and Repeat, this is the state read back; the writer also sets its partner, min
    // filter or address V.
    eSamplerState state;
    // What a getter returns when its argument count or stage is refused: 0 for the filter and
    // repeat getters, -1 for the others.
    double getPreset;
    const char* setMessage;
    const char* setExtMessage;
    const char* getMessage;
    const char* getExtMessage;
};

const SamplerSetting kTexFilter = {
    SamplerSetting::Filter, eSS_MagFilter, 0.0,
    "gpu_set_texfilter() - should be passed a single parameter",
    "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)",
    "gpu_get_texfilter() - shouldn't take any arguments",
    "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"};
const SamplerSetting kTexRepeat = {
    SamplerSetting::Repeat, eSS_AddressU, 0.0,
    "gpu_set_texrepeat() - should be passed a single parameter",
    "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)",
    "gpu_get_texrepeat() - shouldn't take any arguments",
    "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"};
const SamplerSetting kTexMipFilter = {
    SamplerSetting::Integer, eSS_MipFilter, -1.0,
    "gpu_set_texmipfilter() - should be passed a single parameter",
    "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)",
    "gpu_get_texmipfilter() - shouldn't take any arguments",
    "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"};
const SamplerSetting kTexMipBias = {
    SamplerSetting::Float, eSS_MipBias, -1.0,
    "gpu_set_texmipbias() - should be passed a single parameter",
    "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)",
    "gpu_get_texmipbias() - shouldn't take any parameters",
    "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"};
const SamplerSetting kTexMinMip = {
    SamplerSetting::Float, eSS_MinMip, -1.0,
    "gpu_set_texminmip() - should be passed a single parameter",
    "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)",
    "gpu_get_texminmip() - shouldn't take any parameters",
    "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"};
const SamplerSetting kTexMaxMip = {
    SamplerSetting::Float, eSS_MaxMip, -1.0,
    "gpu_set_texmaxmip() - should be passed a single parameter",
    "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)",
    "gpu_get_texmaxmip() - shouldn't take any parameters",
    "gpu_get_texmaxmip_ext() - should take stage index"};
// Integer kind, but ReadSetting range-checks this one state.
const SamplerSetting kTexMaxAniso = {
    SamplerSetting::Integer, eSS_MaxAniso, -1.0,
    "gpu_set_texmaxaniso() - should be passed a single parameter",
    "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)",
    "gpu_get_texmaxaniso() - shouldn't take any parameters",
    "gpu_get_texmaxaniso_ext() - should take stage index"};
const SamplerSetting kTexMipEnable = {
    SamplerSetting::Integer, eSS_MipEnable, -1.0,
    "gpu_set_texmipenable() - should be passed a single parameter",
    "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)",
    "gpu_get_texmipenable() - shouldn't take any parameters",
    "gpu_get_texmipenable_ext() - should take stage index"};

// The setting's state value for script argument i; false when the value is refused.
bool ReadSetting(const SamplerSetting& s, const RValue* args, int i, unsigned& value)
{
    switch (s.kind) {
    case SamplerSetting::Filter: value = VXGetBool(args, i) ? 1 : 0; return true;
    case SamplerSetting::Repeat: value = VXGetBool(args, i) ? 0 : 1; return true;
    case SamplerSetting::Float: value = std::bit_cast<unsigned>(VXGetFloat(args, i)); return true;
    case SamplerSetting::Integer: break;
    }
    // Every Integer setting except max anisotropy takes the value unchecked.
    if (s.state != eSS_MaxAniso) {
        value = VXGetUint32(args, i);
        return true;
    }
    const int aniso = VXGetInt32(args, i);
    // A value of 0 or 32 is refused with a console line, not a script error, and no stage is
    // changed; 8 is stored as 8.
    if (aniso < 1 || aniso > 16) {
        dbg_csol->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
        return false;
    }
    value = static_cast<unsigned>(aniso);
    return true;
}

// Filter and Repeat each set two states to the same value, so one script call keeps min and mag
// filter, or U and V addressing, in step.
void WriteSetting(const SamplerSetting& s, int stage, unsigned value)
{
    switch (s.kind) {
    case SamplerSetting::Filter:
        g_States.SetSamplerState(stage, eSS_MagFilter, value);
        g_States.SetSamplerState(stage, eSS_MinFilter, value);
        break;
    case SamplerSetting::Repeat:
        g_States.SetSamplerState(stage, eSS_AddressU, value);
        g_States.SetSamplerState(stage, eSS_AddressV, value);
        break;
    default: g_States.SetSamplerState(stage, s.state, value); break;
    }
}

// Only the state named in the setting is read, so a min filter changed alone through gpu_set_state
// does not show in gpu_get_texfilter.
double ReadBack(const SamplerSetting& s, int stage)
{
    const unsigned value = g_States.GetSamplerState(stage, s.state);
    switch (s.kind) {
    // Only an exact 1 counts as on, so a filter value of 2 set through gpu_set_state reads back as
    // 0.
    case SamplerSetting::Filter: return value == 1 ? 1.0 : 0.0;
    case SamplerSetting::Repeat: return value == 0 ? 1.0 : 0.0;
    case SamplerSetting::Float: return std::bit_cast<float>(value);
    case SamplerSetting::Integer: break;
    }
    return value;
}

// The value is read and checked once, then written to every stage; a refused value leaves all
// stages as they were.
void SetAllStages(const SamplerSetting& s, RValue& result, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    unsigned value = 0;
    if (!HasArgs(argc, 1, s.setMessage) || !ReadSetting(s, args, 0, value)) return;
    for (int stage = 0; stage < kTextureStages; ++stage) WriteSetting(s, stage, value);
}

// Argument 0 is the stage and argument 1 the value, so the value is read at index 1.
void SetOneStage(const SamplerSetting& s, RValue& result, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    unsigned value = 0;
    if (!HasArgs(argc, 2, s.setExtMessage) || !ReadSetting(s, args, 1, value)) return;
    WriteSetting(s, VXGetInt32(args, 0), value);  // the cache ignores a stage outside 0-7
}

// Only stage 0 is read, so settings changed on other stages through the _ext setters are not
// reflected here.
void GetStageZero(const SamplerSetting& s, RValue& result, int argc)
{
    SetResultReal(result, s.getPreset);
    if (HasArgs(argc, 0, s.getMessage)) SetResultReal(result, ReadBack(s, 0));
}

void GetOneStage(const SamplerSetting& s, RValue& result, int argc, RValue* args)
{
    SetResultReal(result, s.getPreset);
    if (!HasArgs(argc, 1, s.getExtMessage)) return;
    const int stage = VXGetInt32(args, 0);
    // A stage outside the range returns the preset without raising an error.
    if (stage >= 0 && stage < kTextureStages) SetResultReal(result, ReadBack(s, stage));
}

// The stage number after a sampler key's name: decimal, no digits meaning 0; -1 for a number
// outside the stages, however large (the cache ignores it then).
int StageSuffix(const char* text)
{
    // Text after the digits is ignored: "3x" gives 3. A negative number such as "-1" also gives
    // -1, and strtol's clamp on overflow still lands past the last stage.
    const long stage = std::strtol(text, nullptr, 10);
    return stage < 0 || stage >= kTextureStages ? -1 : static_cast<int>(stage);
}

void SetStateFromEntry(const char* key, const RValue* value)
{
    // Exact render keys come first; the first matching row wins and the entry is applied once.
    for (const StateKey& k : kSaveRenderStates) {
        if (std::strcmp(key, k.key) != 0) continue;
        g_States.SetRenderState(static_cast<eRenderState>(k.state), ReadStateValue(value, k.isFloat));
        return;
    }
    // A key matching neither table is skipped without an error, so a map may carry extra entries.
    for (const StateKey& k : kSaveSamplerStates) {
        const size_t length = std::strlen(k.key);
        if (std::strncmp(key, k.key, length) != 0) continue;
        g_States.SetSamplerState(StageSuffix(key + length), static_cast<eSamplerState>(k.state),
                                 ReadStateValue(value, k.isFloat));
        return;
    }
}

}  // namespace

// The self and other instances are left unnamed because no native reads them; GPU_ARGS_NONE also
// drops args for natives that take none.
#define GPU_ARGS RValue& result, CInstance*, CInstance*, int argc, RValue* args
#define GPU_ARGS_NONE RValue& result, CInstance*, CInstance*, int argc, RValue*

// The raw value is stored, not a 0 or 1; a later read with gpu_get_blendenable still reports 0 or
// 1.
void F_GPUSetBlendEnable(GPU_ARGS)
{
    SetRender(result, argc, args, eRS_AlphaBlendEnable, false, "gpu_set_blendenable() - should be passed a single parameter");
}
void F_GPUSetZTestEnable(GPU_ARGS)
{
    SetRender(result, argc, args, eRS_ZEnable, false, "gpu_set_ztestenable() - should be passed a single parameter");
}
void F_GPUSetZWriteEnable(GPU_ARGS)
{
    // Unlike blend and z-test enable, z-write and alpha-test enable are normalised to 0 or 1
    // before storing.
    SetRender(result, argc, args, eRS_ZWriteEnable, true, "gpu_set_zwriteenable() - should be passed a single parameter");
}
void F_GPUSetAlphaTestEnable(GPU_ARGS)
{
    SetRender(result, argc, args, eRS_AlphaTestEnable, true,
              "gpu_set_alphatestenable() - should be passed a single parameter");
}
void F_GPUSetZFunc(GPU_ARGS)
{
    SetRender(result, argc, args, eRS_ZFunc, false, "gpu_set_zfunc() - should be passed a single parameter");
}
void F_GPUSetCullMode(GPU_ARGS)
{
    SetRender(result, argc, args, eRS_CullMode, false, "gpu_set_cullmode() - should be passed a single parameter");
}
void F_GPUSetAlphaTestRef(GPU_ARGS)
{
    // The value is stored as a uint32 with no clamp to the 0-255 range named in the message.
    SetRender(result, argc, args, eRS_AlphaRef, false,
              "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)");
}

void F_GPUGetBlendEnable(GPU_ARGS_NONE)
{
    GetRenderFlag(result, argc, eRS_AlphaBlendEnable, "gpu_get_blendenable() - shouldn't take any arguments");
}
void F_GPUGetZTestEnable(GPU_ARGS_NONE)
{
    GetRenderFlag(result, argc, eRS_ZEnable, "gpu_get_ztestenable() - shouldn't take any arguments");
}
void F_GPUGetZWriteEnable(GPU_ARGS_NONE)
{
    GetRenderFlag(result, argc, eRS_ZWriteEnable, "gpu_get_zwriteenable() - shouldn't take any arguments");
}
void F_GPUGetAlphaTestEnable(GPU_ARGS_NONE)
{
    GetRenderFlag(result, argc, eRS_AlphaTestEnable, "gpu_get_alphatestenable() - shouldn't take any arguments");
}
void F_GPUGetZFunc(GPU_ARGS_NONE)
{
    GetRenderValue(result, argc, eRS_ZFunc, "gpu_get_zfunc() - shouldn't take any arguments");
}
void F_GPUGetCullMode(GPU_ARGS_NONE)
{
    GetRenderValue(result, argc, eRS_CullMode, "gpu_get_cullmode() - shouldn't take any arguments");
}
void F_GPUGetAlphaTestRef(GPU_ARGS_NONE)
{
    GetRenderValue(result, argc, eRS_AlphaRef, "gpu_get_alphatestref() - shouldn't take any arguments");
}
void F_GPUGetBlendModeSrc(GPU_ARGS_NONE)
{
    GetRenderValue(result, argc, eRS_SrcBlend, "gpu_get_blendmode_src() - shouldn't take any arguments");
}
void F_GPUGetBlendModeDest(GPU_ARGS_NONE)
{
    GetRenderValue(result, argc, eRS_DestBlend, "gpu_get_blendmode_dest() - shouldn't take any arguments");
}
void F_GPUGetBlendModeSrcAlpha(GPU_ARGS_NONE)
{
    GetRenderValue(result, argc, eRS_SrcBlendAlpha, "gpu_get_blendmode_srcalpha() - shouldn't take any arguments");
}
void F_GPUGetBlendModeDestAlpha(GPU_ARGS_NONE)
{
    GetRenderValue(result, argc, eRS_DestBlendAlpha, "gpu_get_blendmode_destalpha() - shouldn't take any arguments");
}

void F_GPUSetBlendMode(GPU_ARGS)
{
    SetResultReal(result, -1.0);
    if (!HasArgs(argc, 1, "gpu_set_blendmode() - should be passed a single parameter")) return;
    // Any number other than 1, 2 or 3, negative ones included, selects mode 0; every mode clears
    // the separate-alpha flag.
    switch (VXGetInt32(args, 0)) {
    case 3: SetBlendFactors(eBlend_Zero, eBlend_InvSrcColour, eBlend_Zero, eBlend_InvSrcColour, 0); break;
    case 2: SetBlendFactors(eBlend_SrcAlpha, eBlend_InvSrcColour, eBlend_SrcAlpha, eBlend_InvSrcColour, 0); break;
    case 1: SetBlendFactors(eBlend_SrcAlpha, eBlend_One, eBlend_SrcAlpha, eBlend_One, 0); break;
    default: SetBlendFactors(eBlend_SrcAlpha, eBlend_InvSrcAlpha, eBlend_SrcAlpha, eBlend_InvSrcAlpha, 0); break;
    }
}

void F_GPUSetBlendModeExt(GPU_ARGS)
{
    SetResultReal(result, -1.0);
    const RValue* v = ValuesOf(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                               "gpu_set_blendmode_ext() - invalid array (must be 2 values)");
    if (v == nullptr) return;
    const unsigned src = VXGetUint32(v, 0), dest = VXGetUint32(v, 1);
    // The alpha pair copies the colour pair, so gpu_get_blendmode can map the result back to a
    // named mode.
    SetBlendFactors(src, dest, src, dest, 0);
}

void F_GPUSetBlendModeExtSepAlpha(GPU_ARGS)
{
    SetResultReal(result, -1.0);
    const RValue* v =
        ValuesOf(argc, args, 4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                 "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    // The separate-alpha flag is set even when the two pairs are equal.
    SetBlendFactors(VXGetUint32(v, 0), VXGetUint32(v, 1), VXGetUint32(v, 2), VXGetUint32(v, 3), 1);
}

void F_GPUGetBlendMode(GPU_ARGS_NONE)
{
    SetResultReal(result, -1.0);
    if (!HasArgs(argc, 0, "gpu_get_blendmode() - shouldn't take any arguments")) return;
    // Returns -1 for any factor combination that F_GPUSetBlendMode cannot produce.
    SetResultReal(result, BlendModeOf(g_States.GetRenderState(eRS_SrcBlend), g_States.GetRenderState(eRS_DestBlend),
                                      g_States.GetRenderState(eRS_SrcBlendAlpha),
                                      g_States.GetRenderState(eRS_DestBlendAlpha)));
}

void F_GPUGetBlendModeExt(GPU_ARGS_NONE)
{
    SetResultReal(result, -1.0);
    if (!HasArgs(argc, 0, "gpu_get_blendmode_ext() - shouldn't take any arguments")) return;
    FREE_RValue(&result);
    CreateArray(&result, 2, static_cast<double>(g_States.GetRenderState(eRS_SrcBlend)),
                static_cast<double>(g_States.GetRenderState(eRS_DestBlend)));
}

void F_GPUGetBlendModeExtSepAlpha(GPU_ARGS_NONE)
{
    SetResultReal(result, -1.0);
    if (!HasArgs(argc, 0, "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments")) return;
    FREE_RValue(&result);
    CreateArray(&result, 4, static_cast<double>(g_States.GetRenderState(eRS_SrcBlend)),
                static_cast<double>(g_States.GetRenderState(eRS_DestBlend)),
                static_cast<double>(g_States.GetRenderState(eRS_SrcBlendAlpha)),
                static_cast<double>(g_States.GetRenderState(eRS_DestBlendAlpha)));
}

void F_GPUSetFog(GPU_ARGS)
{
    SetResultReal(result, -1.0);
    const RValue* v =
        ValuesOf(argc, args, 4, false, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
                 "gpu_set_fog() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    const unsigned enable = VXGetUint32(v, 0);
    g_States.SetRenderState(eRS_FogEnable, enable);
    // Disabling changes only the enable flag; colour, start and end keep their earlier values for
    // the next enable.
    if (enable == 0) return;
    // The low 24 bits are kept and the top byte forced to full, so colour 0x123456 is stored as
    // 0xFF123456.
    g_States.SetRenderState(eRS_FogColor, (VXGetUint32(v, 1) & 0xFFFFFFu) | 0xFF000000u);
    g_States.SetRenderState(eRS_FogStart, std::bit_cast<unsigned>(VXGetFloat(v, 2)));
    g_States.SetRenderState(eRS_FogEnd, std::bit_cast<unsigned>(VXGetFloat(v, 3)));
}

void F_GPUGetFog(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // No argument count is checked; the array is built whatever the script passed.
    FREE_RValue(&result);
    CreateArray(&result, 4, g_States.GetRenderState(eRS_FogEnable) != 0 ? 1.0 : 0.0,
                static_cast<double>(g_States.GetRenderState(eRS_FogColor)),
                StateNumber(g_States.GetRenderState(eRS_FogStart), true),
                StateNumber(g_States.GetRenderState(eRS_FogEnd), true));
}

void F_GPUSetColourWriteEnable(GPU_ARGS)
{
    SetResultReal(result, -1.0);
    const RValue* v = ValuesOf(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                               "gpu_set_colourwriteenable() - invalid array (must be 4 values)");
    if (v == nullptr) return;
    unsigned mask = 0;
    for (int channel = 0; channel < 4; ++channel)
        if (VXGetInt32(v, channel) != 0) mask |= 1u << channel;
    g_States.SetRenderState(eRS_ColorWriteEnable, mask);
}

void F_GPUGetColourWriteEnable(GPU_ARGS_NONE)
{
    SetResultReal(result, -1.0);
    if (!HasArgs(argc, 0, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
    const unsigned mask = g_States.GetRenderState(eRS_ColorWriteEnable);
    FREE_RValue(&result);
    // Bits 0 to 3 are unpacked in the same channel order as the setter packed them.
    CreateArray(&result, 4, (mask & 1) ? 1.0 : 0.0, (mask & 2) ? 1.0 : 0.0, (mask & 4) ? 1.0 : 0.0,
                (mask & 8) ? 1.0 : 0.0);
}

// Each setting yields four natives: set on all stages, set on one stage, get from stage 0, and get
// from one stage.
#define GPU_SAMPLER_NATIVES(Name, setting)                                                           \
    void F_GPUSet##Name(GPU_ARGS) { SetAllStages(setting, result, argc, args); }                     \
    void F_GPUSet##Name##Ext(GPU_ARGS) { SetOneStage(setting, result, argc, args); }                 \
    void F_GPUGet##Name(GPU_ARGS_NONE) { GetStageZero(setting, result, argc); }                      \
    void F_GPUGet##Name##Ext(GPU_ARGS) { GetOneStage(setting, result, argc, args); }
GPU_SAMPLER_NATIVES(TexFilter, kTexFilter)
GPU_SAMPLER_NATIVES(TexRepeat, kTexRepeat)
GPU_SAMPLER_NATIVES(TexMipFilter, kTexMipFilter)
GPU_SAMPLER_NATIVES(TexMipBias, kTexMipBias)
GPU_SAMPLER_NATIVES(TexMinMip, kTexMinMip)
GPU_SAMPLER_NATIVES(TexMaxMip, kTexMaxMip)
GPU_SAMPLER_NATIVES(TexMaxAniso, kTexMaxAniso)
GPU_SAMPLER_NATIVES(TexMipEnable, kTexMipEnable)
#undef GPU_SAMPLER_NATIVES

void F_GPUPushState(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // No argument is checked and the result is left as the caller passed it; the same holds for
    // pop.
    g_States.SaveStates();
}

void F_GPUPopState(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_States.RestoreStates(false);
}

void F_GPUGetState(GPU_ARGS_NONE)
{
    SetResultReal(result, -1.0);
    // The lock is held from map creation until the slot is filled, so no other ds_map call runs in
    // between.
    DS_AutoMutex lock;
    auto* map = new CDS_Map();
    for (const StateKey& k : kSaveRenderStates)
        map->Add(k.key, StateNumber(g_States.GetRenderState(static_cast<eRenderState>(k.state)), k.isFloat), nullptr);
    // Every sampler state is written once per stage, with the stage number appended to the key;
    // mipbias on stage 2 becomes "mipbias2".
    for (const StateKey& k : kSaveSamplerStates) {
        for (int stage = 0; stage < kTextureStages; ++stage) {
            // The longest sampler name has nine characters, so a name with a stage number fits
            // well within 32 bytes.
            char key[32];
            std::snprintf(key, sizeof key, "%s%d", k.key, stage);
            const unsigned value = g_States.GetSamplerState(stage, static_cast<eSamplerState>(k.state));
            map->Add(key, StateNumber(value, k.isFloat), nullptr);
        }
    }
    // The new map is registered in a free ds_map slot, and the slot's index is the script's handle
    // to it.
    const int slot = FindFreeDsMapIndex();
    themaps.m_pEntries[slot] = map;
    SetResultReal(result, slot);
}

void F_GPUSetState(GPU_ARGS)
{
    SetResultReal(result, -1.0);
    // The lock is taken before the argument check, so the map looked up below cannot change while
    // its entries are applied.
    DS_AutoMutex lock;
    if (!HasArgs(argc, 1, "gpu_set_state() - wrong number of arguments - should take ds_map")) return;
    CDS_Map* map = DS_GetMap(VXGetInt32(args, 0));
    if (map == nullptr) {
        VXErrorC("gpu_set_state() - ds_map index is invalid");
        return;
    }
    map->ForEach([](MapStore* entry) {
        // Entries with non-string keys, and string keys without text, are skipped without an
        // error.
        if (KIND_RValue(&entry->m_key) != VALUE_STRING) return;
        const char* key = StringText(&entry->m_key);
        if (key != nullptr) SetStateFromEntry(key, &entry->m_value);
    });
}

void F_DrawFlush(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    Graphics::Flush();
    SetResultReal(result, 0.0);
}

void F_DrawTextureFlush(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The pending batch is flushed first, so vertices already queued are drawn before the textures
    // are flushed.
    Graphics::Flush();
    Graphics::TextureFlush(true);
    // The debugger tag is added only when a debugger hook is installed.
    if (g_DebuggerHooks.addTag != nullptr) g_DebuggerHooks.addTag(4, "Flushed all textures");
    SetResultReal(result, 0.0);
}
