/*
 * Provides the matrix and light built-ins. Matrices pass to and from scripts as arrays of 16
 * reals, in the order of vxMatrix::m: ReadMatrix reads them and MatrixResult writes them. The
 * view, projection and world matrices live in m_CurrentMatrix and are set through
 * Graphics::SetMatrix. The script matrix stack g_matstack, with top index g_matstacktop, holds
 * products of pushed matrices above a base entry 0. For each of the 8 lights, the g_Light_ arrays
 * keep a copy of what the define functions sent to the GR_3D_ device calls, which draw_light_get
 * reads back.
 */
#include "builtin/matrix_builtins.h"

#include <algorithm>
#include <cmath>

#include "camera/transform3d.h"
#include "gfx/device_state.h"
#include "gfx/lights.h"
#include "gfx/view_extents.h"
#include "gfx/viewport.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"

namespace {

// Degrees to radians in single precision: pi / 180 rounded to float.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr int kLightCount = 8;

vxMatrix IdentityMatrix()
{
    vxMatrix m;
    m.SetIdentity();
    return m;
}

// result becomes a new array of length 16, and entry i takes m.m[i] as a real.
void MatrixResult(RValue& result, const vxMatrix& m)
{
    CreateArray(&result, 0);
    Array_SetLength(result.pArray, 16);
    for (int i = 0; i < 16; ++i) result.pArray->m_Array[i].val = m.m[i];
}

void FloatsResult(RValue& result, const float* values, int count)
{
    CreateArray(&result, 0);
    Array_SetLength(result.pArray, count);
    for (int i = 0; i < count; ++i) result.pArray->m_Array[i].val = values[i];
}

// A null array pointer counts as not an array.
bool IsArray(const RValue& v) { return KIND_RValue(&v) == VALUE_ARRAY && v.pArray != nullptr; }

// The argument's 16 entries as a matrix; false, with message raised, when it is not an array of 16.
bool ReadMatrix(const RValue& v, vxMatrix& out, const char* notArray, const char* notSixteen)
{
    if (!IsArray(v)) {
        VXErrorC(notArray);
        return false;
    }
    // The length must be exactly 16: an array of 15 or 17 raises notSixteen. Nothing is written to
    // out until both checks pass.
    if (v.pArray->length != 16) {
        VXErrorC(notSixteen);
        return false;
    }
    // Each entry is converted with REAL_RValue and narrowed to float.
    for (int i = 0; i < 16; ++i) out.m[i] = static_cast<float>(REAL_RValue(&v.pArray->m_Array[i]));
    return true;
}

// The matrix type argument: 0 view, 1 projection, 2 world; -1 after raising the error.
int ReadMatrixType(RValue* args)
{
    const int type = VXGetInt32(args, 0);
    if (type < eMatrix_View || type > eMatrix_World) {
        VXErrorC("Illegal matrix type");
        return -1;
    }
    return type;
}

// The projection without the y-mirror that drawing to the window adds.
vxMatrix UnmirroredProjection()
{
    vxMatrix projection = m_CurrentMatrix[eMatrix_Projection];
    // When g_RenderTargetActive is 1, entries 1, 5, 9 and 13 change sign. Otherwise the current
    // projection is returned as it is.
    if (g_RenderTargetActive == 1) {
        for (int row = 0; row < 4; ++row) projection.m[row * 4 + 1] = -projection.m[row * 4 + 1];
    }
    return projection;
}

// The light index argument, or -1 after raising message.
int ReadLightIndex(RValue* args, int i, const char* message)
{
    const int index = VXGetInt32(args, i);
    if (index < 0 || index >= kLightCount) {
        VXErrorC(message);
        return -1;
    }
    return index;
}

constexpr const char* kLightIndexMessage = "Light index out of range - must be between 0 and 7 (inclusive)";

void SetFour(float* out, float a, float b, float c, float d)
{
    out[0] = a, out[1] = b, out[2] = c, out[3] = d;
}

}  // namespace

// The brace list sets only entry 0 to identity. Higher entries are read only after a push has
// written them, since a push writes the next entry before it moves the top.
vxMatrix g_matstack[kScriptMatrixStackSize] = {IdentityMatrix()};
// Index of the current top. 0 means only the base entry is left, which matrix_stack_is_empty
// reports as empty.
int g_matstacktop = 0;

// Light type as the define functions set it: 0 for the direction define, 1 for the point define.
int g_Light_Type[8];
float g_Light_Colours[8][4];
float g_Light_Direction[8][4];
float g_Light_Point[8][4];
// 1 or 0 per light, used as a colour multiplier by the shader light hook.
float g_Light_Enable[8];
int g_AmbientColour = 0;
bool g_LightingEnabled = false;

void F_MatrixGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int type = ReadMatrixType(args);
    if (type < 0) return;
    MatrixResult(result, m_CurrentMatrix[type]);
}

void F_MatrixSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int type = ReadMatrixType(args);
    if (type < 0) return;
    vxMatrix m;
    // argc is checked before args[1] is read. A missing matrix raises the same message as a matrix
    // of the wrong type.
    if (argc < 2) {
        VXErrorC("Illegal argument type, expecting matrix");
        return;
    }
    if (!ReadMatrix(args[1], m, "Illegal argument type, expecting matrix", "Illegal matrix")) return;
    // Setting view or projection recomputes the view extents from the new matrix and the other
    // current one. The view case passes UnmirroredProjection, so both cases use a projection
    // without the window y-mirror. A world matrix only marks room extents dirty.
    switch (type) {
    case eMatrix_View:
        Graphics::SetMatrix(eMatrix_View, m.m);
        UpdateViewExtents(m, UnmirroredProjection(), nullptr, nullptr);
        break;
    case eMatrix_Projection:
        Graphics::SetMatrix(eMatrix_Projection, m.m);
        UpdateViewExtents(m_CurrentMatrix[eMatrix_View], m, nullptr, nullptr);
        break;
    default:
        DirtyRoomExtents();
        Graphics::SetMatrix(eMatrix_World, m.m);
        break;
    }
}

void F_MatrixBuildIdentity(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    MatrixResult(result, IdentityMatrix());
}

void F_MatrixBuild(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 9) {
        VXErrorC("Illegal argument count or type");
        return;
    }
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1), z = VXGetFloat(args, 2);
    // The three angles are read in degrees and negated before conversion to radians.
    const float a = -VXGetFloat(args, 3) * kDegreesToRadians;
    const float b = -VXGetFloat(args, 4) * kDegreesToRadians;
    const float c = -VXGetFloat(args, 5) * kDegreesToRadians;
    const float sx = VXGetFloat(args, 6), sy = VXGetFloat(args, 7), sz = VXGetFloat(args, 8);
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
    const float sc = std::sin(c), cc = std::cos(c);
    // With all three angles at 0, this is a diagonal of sx, sy and sz with a bottom row of x, y,
    // z, 1. Each column is scaled by one factor, and the translation sits in entries 12 to 14.
    const vxMatrix m = {{
        (cb * cc - sa * sb * sc) * sx, (cb * sc + sa * sb * cc) * sy, -ca * sb * sz, 0.0f,
        -ca * sc * sx, ca * cc * sy, sa * sz, 0.0f,
        (sa * cb * sc + sb * cc) * sx, (sb * sc - sa * cb * cc) * sy, ca * cb * sz, 0.0f,
        x, y, z, 1.0f,
    }};
    MatrixResult(result, m);
}

void F_MatrixBuildLookAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    vxMatrix m;
    vxMatrix::LookAtLH(m, {VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2)},
                       {VXGetFloat(args, 3), VXGetFloat(args, 4), VXGetFloat(args, 5)},
                       {VXGetFloat(args, 6), VXGetFloat(args, 7), VXGetFloat(args, 8)});
    MatrixResult(result, m);
}

void F_MatrixBuildProjectionOrtho(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    vxMatrix m;
    vxMatrix::OrthoLH(m, VXGetFloat(args, 0), VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3));
    MatrixResult(result, m);
}

void F_MatrixBuildProjectionPerspective(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float width = VXGetFloat(args, 0), height = VXGetFloat(args, 1);
    // Zero width or height is rejected before the matrix is built; the last two arguments are
    // passed unchecked.
    if (width == 0.0f || height == 0.0f) {
        VXErrorC("matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    vxMatrix m;
    vxMatrix::PerspectiveLH(m, width, height, VXGetFloat(args, 2), VXGetFloat(args, 3));
    MatrixResult(result, m);
}

void F_MatrixBuildProjectionPerspectiveFov(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const float fov = VXGetFloat(args, 0), aspect = VXGetFloat(args, 1);
    if (fov == 0.0f || aspect == 0.0f) {
        VXErrorC("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        return;
    }
    vxMatrix m;
    // The field of view is read in degrees and converted to radians for PerspectiveFovLH.
    vxMatrix::PerspectiveFovLH(m, fov * kDegreesToRadians, aspect, VXGetFloat(args, 2), VXGetFloat(args, 3));
    MatrixResult(result, m);
}

void F_MatrixMultiply(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 2) {
        VXError("Illegal argument count expected 2 got %d", argc);
        return;
    }
    vxMatrix a, b;
    constexpr const char* kNotArray = "Illegal argument type expected array";
    constexpr const char* kNotSixteen = "Illegal matrix expected array with 16 elements";
    // The second matrix is read only when the first succeeded, and either failure leaves result
    // unwritten.
    if (!ReadMatrix(args[0], a, kNotArray, kNotSixteen) || !ReadMatrix(args[1], b, kNotArray, kNotSixteen)) return;
    vxMatrix product;
    vxMatrix::Multiply(product, a, b);
    MatrixResult(result, product);
}

void F_MatrixTransformVertex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    vxMatrix m;
    if (argc < 1) {
        VXErrorC("Illegal argument type");
        return;
    }
    if (!ReadMatrix(args[0], m, "Illegal argument type", "Illegal argument type")) return;
    // Four coordinates need argc >= 5. Otherwise w is 1 and only three values are returned.
    const bool withW = argc >= 5;
    const float p[4] = {VXGetFloat(args, 1), VXGetFloat(args, 2), VXGetFloat(args, 3),
                        withW ? VXGetFloat(args, 4) : 1.0f};
    float out[4];
    // The point is a row vector times the matrix: out[col] sums p[k] x m[4k + col]. With (2, 3, 4)
    // in entries 12 to 14 of an otherwise identity matrix, (1, 1, 1) becomes (3, 4, 5).
    for (int col = 0; col < 4; ++col) {
        out[col] = p[0] * m.m[col] + p[1] * m.m[4 + col] + p[2] * m.m[8 + col] + p[3] * m.m[12 + col];
    }
    FloatsResult(result, out, withW ? 4 : 3);
}

// Checked before the top moves, so that a failed push leaves the stack as it was.
void F_MatrixStackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // With a stack of size N the top can reach N - 1; a push at that point raises the error.
    if (g_matstacktop >= kScriptMatrixStackSize - 1) {
        VXErrorC("matrix_stack_push() - stack is full");
        return;
    }
    const vxMatrix& below = g_matstack[g_matstacktop];
    // Without an argument the current top is duplicated.
    if (argc == 0) {
        g_matstack[g_matstacktop + 1] = below;
        ++g_matstacktop;
        return;
    }
    vxMatrix m;
    if (!ReadMatrix(args[0], m, "matrix_stack_push() - argument must be matrix", "matrix_stack_push() - matrix not valid"))
        return;
    // With an argument, the new top is m multiplied by the current top, in that order, so each
    // push composes onto what is below it.
    vxMatrix::Multiply(g_matstack[g_matstacktop + 1], m, below);
    ++g_matstacktop;
}

void F_MatrixStackPop(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // A pop at the base does not move below 0; it resets entry 0 to identity instead, as
    // F_MatrixStackClear does.
    if (g_matstacktop > 0) {
        --g_matstacktop;
        return;
    }
    g_matstacktop = 0;
    g_matstack[0].SetIdentity();
}

void F_MatrixStackSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1 || !IsArray(args[0])) {
        VXErrorC("matrix_stack_set() - expects matrix");
        return;
    }
    // The not-an-array message is empty because IsArray was checked above. A wrong length raises
    // the second message and leaves the top unchanged.
    ReadMatrix(args[0], g_matstack[g_matstacktop], "", "matrix_stack_set() - Illegal matrix");
}

void F_MatrixStackClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_matstacktop = 0;
    g_matstack[0].SetIdentity();
}

void F_MatrixStackTop(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    MatrixResult(result, g_matstack[g_matstacktop]);
}

void F_MatrixStackIsEmpty(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Empty means only the base entry is left, even when matrix_stack_set has put a matrix there.
    SetResultReal(result, g_matstacktop == 0 ? 1.0 : 0.0);
}

void F_DrawSetLighting(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_LightingEnabled = VXGetBool(args, 0);
    // The flag is stored as well as sent to the device, so draw_get_lighting and the shader hook
    // can read it back.
    GR_D3D_Set_Lighting(g_LightingEnabled);
}

void F_DrawGetLighting(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_LightingEnabled ? 1.0 : 0.0);
}

void F_DrawLightDefineAmbient(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_AmbientColour = VXGetInt32(args, 0);
    GR_3D_Set_Ambient(static_cast<unsigned>(g_AmbientColour));
}

void F_DrawLightGetAmbient(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_AmbientColour);
}

void F_DrawLightDefineDirection(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int index = ReadLightIndex(args, 0, kLightIndexMessage);
    if (index < 0) return;
    float dx = VXGetFloat(args, 1), dy = VXGetFloat(args, 2), dz = VXGetFloat(args, 3);
    const unsigned colour = static_cast<unsigned>(VXGetInt32(args, 4));
    // A zero direction stays zero instead of becoming NaN.
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Normalisation example: (3, 0, 4) becomes (0.6, 0, 0.8).
    if (length > 0.0f) dx /= length, dy /= length, dz /= length;
    // The stored direction is the negated normal with w = 1, while the device gets it without
    // negation. The point entry is zeroed for this light.
    SetFour(g_Light_Direction[index], -dx, -dy, -dz, 1.0f);
    SetFour(g_Light_Point[index], 0, 0, 0, 0);
    g_Light_Type[index] = 0;
    // Alpha is forced to 0xFF on whatever colour the script passed.
    GR_3D_Light_Define_Direction(index, dx, dy, dz, colour | 0xFF000000u);
    // The device converted the colour as scripts read it back: channels / 255, alpha 1.
    std::copy_n(g_LightColour[index], 4, g_Light_Colours[index]);
}

void F_DrawLightDefinePoint(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int index = ReadLightIndex(args, 0, kLightIndexMessage);
    if (index < 0) return;
    const float x = VXGetFloat(args, 1), y = VXGetFloat(args, 2), z = VXGetFloat(args, 3);
    const float range = VXGetFloat(args, 4);
    const unsigned colour = static_cast<unsigned>(VXGetInt32(args, 5));
    SetFour(g_Light_Direction[index], 0, 0, 0, 0);
    // Position and range share one four-float entry, and the direction entry is zeroed.
    SetFour(g_Light_Point[index], x, y, z, range);
    g_Light_Type[index] = 1;
    GR_3D_Light_Define_Point(index, x, y, z, range, colour | 0xFF000000u);
    std::copy_n(g_LightColour[index], 4, g_Light_Colours[index]);
}

void F_DrawLightEnable(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int index = ReadLightIndex(args, 0, kLightIndexMessage);
    if (index < 0) return;
    const bool on = VXGetBool(args, 1);
    g_Light_Enable[index] = on ? 1.0f : 0.0f;
    GR_3D_Light_Enable(index, on);
}

void F_DrawLightGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 1) {
        VXErrorC("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    const int index = ReadLightIndex(args, 0, "draw_light_get() - light index out of range");
    if (index < 0) return;
    // Type 0 reports the stored, negated direction; any other type reports the position and range.
    const float* place = g_Light_Type[index] == 0 ? g_Light_Direction[index] : g_Light_Point[index];
    const float* rgb = g_Light_Colours[index];
    // Channels return to 0–255 by rounding, lowest byte first, with 255 in the top byte. For
    // example, rgb (1, 0.5, 0) gives 255 + 256 x 128 + 16777216 x 255. The sum is built in double,
    // so the top byte does not overflow an int.
    const double colour = std::lround(rgb[0] * 255.0f) + 256.0 * std::lround(rgb[1] * 255.0f) +
                          65536.0 * std::lround(rgb[2] * 255.0f) + 16777216.0 * 255.0;
    // Seven entries: the enable value, the type, the four floats chosen above, then the colour.
    CreateArray(&result, 7, static_cast<double>(g_Light_Enable[index]), static_cast<double>(g_Light_Type[index]),
                static_cast<double>(place[0]), static_cast<double>(place[1]), static_cast<double>(place[2]),
                static_cast<double>(place[3]), colour);
}
