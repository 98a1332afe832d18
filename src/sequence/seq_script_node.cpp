// The script face of evaluation nodes ("SequenceEvalNode"): what a playing track produced, which
// scripts may read and overwrite before the frame applies it.
#include <cmath>
#include <iterator>
#include "platform/error_raise.h"
#include "sequence/seq_player.h"
#include "sequence/seq_script.h"
#include "value/array.h"
#include "value/conversions.h"
#include "value/struct_builtins.h"

namespace {

// Prototype slot shared by every evaluation node, filled through JS_EvalNodeObjectConstructor.
VXObjectBase* g_pEvalNodePrototype = nullptr;

// Used by the properties that handle their own index (matrix, colours, children); the scalar
// properties go through NodeRead and NodeWrite.
TrackEvalNode* AsNode(CInstance* self)
{
    return SeqAs<TrackEvalNode, OBJECT_KIND_TRACK_EVAL_NODE>(self);
}
TrackEvalNode* NodeRead(CInstance* self, int argc, VXRValue** args)
{
    return SeqScalarRead<TrackEvalNode, OBJECT_KIND_TRACK_EVAL_NODE>(self, argc, args);
}
TrackEvalNode* NodeWrite(CInstance* self, int argc, VXRValue** args, const RValue*& value)
{
    return SeqScalarWrite<TrackEvalNode, OBJECT_KIND_TRACK_EVAL_NODE>(self, argc, args, value);
}

// A node with no track counts as eSTT_None, so every kind-specific getter gives its fallback.
int32_t TrackType(const TrackEvalNode* n)
{
    return n->m_pTrack != nullptr ? n->m_pTrack->m_type : eSTT_None;
}

// The node's matrix from its parts: minus the origin, scaled, turned, then moved.
void RebuildMatrix(TrackEvalNode* n)
{
    // The matrix is rebuilt from identity each time, so only the current parts count. The parts
    // are multiplied on in the order origin, scale, rotation, translation.
    const TrackEval& e = n->m_eval;
    vxMatrix o, s, r, t;
    o.SetIdentity();
    // When both origins are zero the origin matrix stays identity, which gives the same product as
    // an offset of zero.
    if (e.xorigin != 0.0f || e.yorigin != 0.0f) {
        o.m[12] = -e.xorigin;
        o.m[13] = -e.yorigin;
    }
    s.SetIdentity();
    s.m[0] = e.scalex;
    s.m[5] = e.scaley;
    r.SetIdentity();
    // Degrees to radians; for example 90 gives about 1.5708, where cos is 0 and sin is 1.
    const float angle = e.rotation * 0.017453292f;
    r.m[0] = std::cos(angle);
    r.m[1] = -std::sin(angle);
    r.m[4] = std::sin(angle);
    r.m[5] = std::cos(angle);
    t.SetIdentity();
    t.m[12] = e.x;
    t.m[13] = e.y;
    vxMatrix& m = n->m_eval.matrix;
    m.SetIdentity();
    vxMatrix::Multiply(m, m, o);
    vxMatrix::Multiply(m, m, s);
    vxMatrix::Multiply(m, m, r);
    vxMatrix::Multiply(m, m, t);
}

template <float TrackEval::*Field>
VXRValue& GetEvalFloat(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (TrackEvalNode* n = NodeRead(self, argc, args)) ResultReal(result, n->m_eval.*Field);
    return result;
}

// Transform parts rebuild the matrix; the origins and image values also set their override bit.
template <float TrackEval::*Field, bool Rebuild, uint8_t Override>
VXRValue& SetEvalFloat(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const RValue* v = nullptr;
    TrackEvalNode* n = NodeWrite(self, argc, args, v);
    if (n == nullptr) return result;
    n->m_eval.*Field = static_cast<float>(REAL_RValue(v));
    // Override is 0 for the transform parts and leaves overrides unchanged; xorigin sets bit 1,
    // yorigin bit 2, and the image values their own flags.
    n->m_eval.overrides |= Override;
    // Rebuild is a template constant, so only the transform fields recompute the matrix; gain,
    // pitch, falloff and the image values do not.
    if (Rebuild) RebuildMatrix(n);
    return result;
}

// Writing the matrix marks rotation, position and scale as present together, because the matrix
// carries all three.
constexpr uint32_t kMatrixBits = Bit(eT_Rotation) | Bit(eT_Position) | Bit(eT_Scale);

VXRValue& GetMatrix(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    TrackEvalNode* n = AsNode(self);
    if (n == nullptr) return result;
    const int64_t index = SeqPropIndex(argc, args, 0);
    // Without an index, the result is a 16-element array of reals in stored order.
    if (index == ARRAY_INDEX_NO_INDEX) {
        FREE_RValue(&result);
        CreateArray(&result, 0);
        for (float f : n->m_eval.matrix.m) {
            RValue v{};
            v.val = f;
            v.kind = VALUE_REAL;
            AddRValueToArray(&result, &v);
        }
    } else if (index < 0 || index > 15) {
        VXError("trying to access index %d from an array with 16 elements", static_cast<int>(index));
    } else {
        ResultReal(result, n->m_eval.matrix.m[index]);
    }
    return result;
}

VXRValue& SetMatrix(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    TrackEvalNode* n = AsNode(self);
    const RValue* v = SeqPropValue(argc, args);
    if (n == nullptr || v == nullptr) return result;
    if (SeqPropIndex(argc, args, 1) != ARRAY_INDEX_NO_INDEX) {
        // The index is read again from argument 1 as a 32-bit integer and must be 0..15.
        const int32_t index = INT32_RValue(args[1]);
        if (index < 0 || index > 15) {
            VXError("Trying to access index %d from an array with 16 elements", index);
            return result;
        }
        n->m_eval.matrix.m[index] = static_cast<float>(REAL_RValue(v));
    } else {
        const RefDynamicArrayOfRValue* array = KIND_RValue(v) == VALUE_ARRAY ? v->pArray : nullptr;
        if (array == nullptr || array->length != 16 || array->m_Array == nullptr) {
            VXErrorC("Invalid array passed to matrix property");
            return result;
        }
        // A whole write needs exactly 16 entries. The stored parts are not updated, so a later
        // write to posx or another transform part rebuilds the matrix and replaces these values.
        for (int k = 0; k < 16; ++k) n->m_eval.matrix.m[k] = static_cast<float>(REAL_RValue(&array->m_Array[k]));
    }
    // Set on both indexed and whole writes.
    n->m_eval.presentMask |= kMatrixBits;
    return result;
}

// Array element k to colour channel: [alpha, red, green, blue] over c0..c3 = red..alpha.
constexpr int kColourChannel[4] = {3, 0, 1, 2};

template <float (TrackEval::*Colour)[4]>
VXRValue& GetColour(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    TrackEvalNode* n = AsNode(self);
    if (n == nullptr) return result;
    const float* c = n->m_eval.*Colour;
    const int64_t index = SeqPropIndex(argc, args, 0);
    if (index == ARRAY_INDEX_NO_INDEX) {
        FREE_RValue(&result);
        // A whole read reorders the stored red..alpha into alpha, red, green, blue: c[3], c[0],
        // c[1], c[2].
        CreateArray(&result, 4, static_cast<double>(c[3]), static_cast<double>(c[0]), static_cast<double>(c[1]),
                    static_cast<double>(c[2]));
    } else if (index < 0 || index > 3) {
        VXError("trying to access index %d from an array with 4 elements", static_cast<int>(index));
    } else {
        ResultReal(result, c[kColourChannel[index]]);
    }
    return result;
}

template <float (TrackEval::*Colour)[4], int32_t Builtin>
VXRValue& SetColour(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    TrackEvalNode* n = AsNode(self);
    const RValue* v = SeqPropValue(argc, args);
    if (n == nullptr || v == nullptr) return result;
    float* c = n->m_eval.*Colour;
    if (SeqPropIndex(argc, args, 1) != ARRAY_INDEX_NO_INDEX) {
        const int32_t index = INT32_RValue(args[1]);
        if (index < 0 || index > 3) {
            VXError("Trying to access index %d from an array with 4 elements", index);
            return result;
        }
        // The array position is mapped through kColourChannel; for example index 0 writes c[3],
        // the alpha.
        c[kColourChannel[index]] = static_cast<float>(REAL_RValue(v));
    } else if (KIND_RValue(v) == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = v->pArray;
        if (array == nullptr || array->length != 4 || array->m_Array == nullptr) {
            VXErrorC(Builtin == eT_BlendMultiply ? "Invalid array passed to colorMultiply property"
                                                 : "Invalid array passed to colorAdd property");
            return result;
        }
        for (int k = 0; k < 4; ++k) c[kColourChannel[k]] = static_cast<float>(REAL_RValue(&array->m_Array[k]));
    } else {
        const auto colour = static_cast<uint32_t>(INT32_RValue(v));
        // Byte k of the integer goes to c[k]; for example 0xFF0000FF sets red (c0) and alpha (c3)
        // to 1 and leaves green and blue at 0.
        for (int k = 0; k < 4; ++k) c[k] = static_cast<float>((colour >> (8 * k)) & 0xFFu) / 255.0f;
    }
    // The blend bit is set after any successful write, whether indexed, array or integer.
    n->m_eval.presentMask |= Bit(Builtin);
    return result;
}

// Kind-specific values: the node's own when its track is of the kind, else the fallback.
template <typename F, F TrackEvalNode::*Field, int32_t Type, int Fallback>
VXRValue& GetKindValue(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    // The fallback is returned as a real; for example instanceID gives -4 on a node whose track is
    // not an instance track.
    if (TrackEvalNode* n = NodeRead(self, argc, args))
        ResultReal(result, TrackType(n) == Type ? static_cast<double>(n->*Field) : Fallback);
    return result;
}

VXRValue& GetAudioIndex(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args, bool emitter)
{
    if (TrackEvalNode* n = NodeRead(self, argc, args))
        ResultReal(result, TrackType(n) == eSTT_Audio ? (emitter ? n->m_emitterIndex : n->m_soundIndex) : -1);
    return result;
}
VXRValue& GetEmitterIndex(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args)
{
    return GetAudioIndex(self, other, result, argc, args, true);
}
VXRValue& GetSoundIndex(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args)
{
    return GetAudioIndex(self, other, result, argc, args, false);
}

VXRValue& GetSequence(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (TrackEvalNode* n = NodeRead(self, argc, args))
        ResultObjectOrNone(result, TrackType(n) == eSTT_Sequence ? n->m_pSequence : nullptr);
    return result;
}

template <float TrackEval::*Field>
VXRValue& GetTextValue(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (TrackEvalNode* n = NodeRead(self, argc, args))
        ResultReal(result, TrackType(n) == eSTT_Text ? static_cast<double>(n->m_eval.*Field) : -1.0);
    return result;
}

// Text parameters of a node of another kind are left alone.
template <float TrackEval::*Field, int32_t Builtin>
VXRValue& SetTextValue(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    const RValue* v = nullptr;
    TrackEvalNode* n = NodeWrite(self, argc, args, v);
    // A write to a node of another kind is dropped without an error and does not touch
    // presentMask.
    if (n == nullptr || TrackType(n) != eSTT_Text) return result;
    n->m_eval.*Field = static_cast<float>(REAL_RValue(v));
    n->m_eval.presentMask |= Bit(Builtin);
    return result;
}

VXRValue& GetTrack(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (TrackEvalNode* n = NodeRead(self, argc, args)) ResultObjectOrNone(result, n->m_pTrack);
    return result;
}

VXRValue& GetParent(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    if (TrackEvalNode* n = NodeRead(self, argc, args)) ResultObjectOrNone(result, n->m_pParent);
    return result;
}

VXRValue& GetChildren(CInstance* self, CInstance*, VXRValue& result, int argc, VXRValue** args)
{
    TrackEvalNode* n = AsNode(self);
    if (n == nullptr) return result;
    std::vector<VXObjectBase*> children;
    // Children are gathered by walking the sibling links from m_pFirstChild, in list order.
    for (TrackEvalNode* c = n->m_pFirstChild; c != nullptr; c = c->m_pNext) children.push_back(c);
    ResultObjectList(result, children, SeqPropIndex(argc, args, 0));
    return result;
}

#define VX_EVAL(field, rebuild, override) GetEvalFloat<&TrackEval::field>, SetEvalFloat<&TrackEval::field, rebuild, override>
#define VX_TEXT(field, bit) GetTextValue<&TrackEval::field>, SetTextValue<&TrackEval::field, bit>

// Both spellings of the colour properties share their accessors. frameSizeX and frameSizeY set the
// same eT_FrameSize bit. Entries with a null setter have only a getter.
const PropListEntry kEvalNodeProps[] = {
    {"posx", VX_EVAL(x, true, 0)},
    {"posy", VX_EVAL(y, true, 0)},
    {"rotation", VX_EVAL(rotation, true, 0)},
    {"scalex", VX_EVAL(scalex, true, 0)},
    {"scaley", VX_EVAL(scaley, true, 0)},
    {"xorigin", VX_EVAL(xorigin, true, 1)},
    {"yorigin", VX_EVAL(yorigin, true, 2)},
    {"gain", VX_EVAL(gain, false, 0)},
    {"pitch", VX_EVAL(pitch, false, 0)},
    {"falloff", VX_EVAL(falloff, false, 0)},
    {"imageindex", VX_EVAL(imageIndex, false, kEvalOverrideImageIndex)},
    {"imagespeed", VX_EVAL(imageSpeed, false, kEvalOverrideImageSpeed)},
    {"matrix", GetMatrix, SetMatrix},
    {"colormultiply", GetColour<&TrackEval::colourMultiply>, SetColour<&TrackEval::colourMultiply, eT_BlendMultiply>},
    {"colourmultiply", GetColour<&TrackEval::colourMultiply>, SetColour<&TrackEval::colourMultiply, eT_BlendMultiply>},
    {"coloradd", GetColour<&TrackEval::colourAdd>, SetColour<&TrackEval::colourAdd, eT_BlendAdd>},
    {"colouradd", GetColour<&TrackEval::colourAdd>, SetColour<&TrackEval::colourAdd, eT_BlendAdd>},
    {"spriteIndex", GetKindValue<int32_t, &TrackEvalNode::m_spriteIndex, eSTT_Graphic, -1>, nullptr},
    {"emitterIndex", GetEmitterIndex, nullptr},
    {"soundIndex", GetSoundIndex, nullptr},
    {"instanceID", GetKindValue<int32_t, &TrackEvalNode::m_instanceID, eSTT_Instance, -4>, nullptr},
    {"sequenceID", GetKindValue<int32_t, &TrackEvalNode::m_sequenceID, eSTT_Sequence, -1>, nullptr},
    {"sequence", GetSequence, nullptr},
    {"frameSizeX", VX_TEXT(frameWidth, eT_FrameSize)},
    {"frameSizeY", VX_TEXT(frameHeight, eT_FrameSize)},
    {"characterSpacing", VX_TEXT(characterSpacing, eT_CharacterSpacing)},
    {"lineSpacing", VX_TEXT(lineSpacing, eT_LineSpacing)},
    {"paragraphSpacing", VX_TEXT(paragraphSpacing, eT_ParagraphSpacing)},
    {"track", GetTrack, nullptr},
    {"parent", GetParent, nullptr},
    {"activeTracks", GetChildren, nullptr},
};
#undef VX_EVAL
#undef VX_TEXT

}  // namespace

void JS_EvalNodeObjectConstructor(TrackEvalNode* node)
{
    // Every node is given the same shared prototype slot and property table.
    JS_SharedPrototypeObjectConstructor(node, &g_pEvalNodePrototype, "SequenceEvalNode", "SequenceEvalNodePrototype",
                                        kEvalNodeProps, static_cast<int>(std::size(kEvalNodeProps)));
}
