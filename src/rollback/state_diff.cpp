/*
 * Compares two serialized game states field by field and prints every difference to the console.
 * It also scans the live instances for references to instances outside the managed set. Show
 * reports the first differing byte, reads the frame and room headers, deserializes both instance
 * lists and compares them pairwise. Built-in fields go through the typed CheckAndPrintDiff
 * overloads, and variable maps recurse through hash maps, values, arrays and objects. That
 * recursion shares _visited, so each struct or array is followed once. _showAll prints equal
 * values too; ShowAllValues uses it to dump a state by diffing it against itself.
 */
#include "rollback/state_diff.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include "builtin/method.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/hash_map.h"
#include "rollback/save_state.h"
#include "sequence/sequence.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/variable_names.h"

namespace Rollback {

namespace {

// Check_Dead_Refs treats an instance as live when, of these three flags, only MANAGED is set.
constexpr uint32_t kLiveManagedMask = INSTANCE_FLAG_MANAGED | INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DESTROY_DEFERRED;
// Frame (uint64) and room (int32) come before the instance section.
constexpr size_t kInstancesAt = 12;

// Prints the shared start of a difference line without a newline; each caller then prints both
// values and ends the line.
void Line(int index, const char* object, const std::string& field)
{
    rel_csol->Output("Instance %d (%s) diff in %s: ", index, object, field.c_str());
}

const char* VariableName(int id) { return Code_Variable_Find_Name(0, id); }

// Arrays and objects both come back as VXObjectBase, so CheckAndPrintDiffInRVar can track either
// in _visited. Every other kind gives null.
VXObjectBase* AsObject(const RValue& v)
{
    const uint32_t kind = v.kind & KIND_MASK;
    if (kind == VALUE_ARRAY) return v.pArray;
    return kind == VALUE_OBJECT ? v.pObj : nullptr;
}

// The bound self as method_get_self gives it: an instance as its id, a struct as itself.
RValue BoundSelf(VXObjectBase* method)
{
    // The caller owns the returned value and releases it with FREE_RValue, as
    // CheckAndPrintDiffInObj does.
    RValue result, arg = ObjectRValue(method);
    SetUndefined(&result);
    F_MethodGetSelf(result, nullptr, nullptr, 1, &arg);
    return result;
}

}  // namespace

// ---- Fields ----

void DumpDiff::CheckAndPrintDiff(int index, const char* object, const std::string& field, uint32_t a, uint32_t b)
{
    // Equal values are skipped unless _showAll is set, in which case every field prints.
    if (a == b && !_showAll) return;
    Line(index, object, field);
    rel_csol->Output("%u %u\n", a, b);
}

void DumpDiff::CheckAndPrintDiff(int index, const char* object, const std::string& field, int32_t a, int32_t b)
{
    if (a == b && !_showAll) return;
    Line(index, object, field);
    rel_csol->Output("%d %d\n", a, b);
}

void DumpDiff::CheckAndPrintDiff(int index, const char* object, const std::string& field, float a, float b)
{
    // Bitwise, so that a NaN on both sides is equal and -0 and 0 differ as the bytes do.
    if (std::memcmp(&a, &b, sizeof a) == 0 && !_showAll) return;
    Line(index, object, field);
    rel_csol->Output("%f %f\n", double(a), double(b));
}

void DumpDiff::CheckAndPrintDiff(int index, const char* object, const std::string& field, uint64_t a, uint64_t b)
{
    if (a == b && !_showAll) return;
    Line(index, object, field);
    rel_csol->Output("%" PRIu64 " %" PRIu64 "\n", a, b);
}

void DumpDiff::CheckAndPrintDiff(int index, const char* object, const std::string& field, int64_t a, int64_t b)
{
    if (a == b && !_showAll) return;
    Line(index, object, field);
    rel_csol->Output("%" PRId64 " %" PRId64 "\n", a, b);
}

void DumpDiff::CheckAndPrintDiff(int index, const char* object, const std::string& field, const char* a, const char* b)
{
    // Null on either side counts as different, so two nulls are still printed, as "(null) (null)".
    const bool same = a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
    if (same && !_showAll) return;
    Line(index, object, field);
    rel_csol->Output("%s %s\n", a != nullptr ? a : "(null)", b != nullptr ? b : "(null)");
}

void DumpDiff::CheckAndPrintDiff(int index, const char* object, const std::string& field, CAnimCurve* a, CAnimCurve* b)
{
    CheckAndPrintDiff(index, object, field + ".name", a->m_pName, b->m_pName);
    CheckAndPrintDiff(index, object, field + ".fromWAD", a->m_fromWAD, b->m_fromWAD);
    // Only the common prefix of the channels is compared. For example, 3 channels against 5 prints
    // "3 5" for the count, then compares channels 0 to 2.
    const int32_t na = int32_t(a->m_channels.size()), nb = int32_t(b->m_channels.size());
    CheckAndPrintDiff(index, object, field + ".channels", na, nb);
    for (int32_t i = 0; i < std::min(na, nb); ++i)
        CheckAndPrintDiff(index, object, field + ".channels[" + std::to_string(i) + "]", a->m_channels[size_t(i)],
                          b->m_channels[size_t(i)]);
}

void DumpDiff::CheckAndPrintDiff(int index, const char* object, const std::string& field, CAnimCurveChannel* a,
                                 CAnimCurveChannel* b)
{
    CheckAndPrintDiff(index, object, field + ".name", a->m_pName, b->m_pName);
    CheckAndPrintDiff(index, object, field + ".type", a->m_curveType, b->m_curveType);
    CheckAndPrintDiff(index, object, field + ".iterations", a->m_iterations, b->m_iterations);
    const int32_t na = int32_t(a->m_points.size()), nb = int32_t(b->m_points.size());
    // As with channels, only points up to the shorter count are compared.
    CheckAndPrintDiff(index, object, field + ".points", na, nb);
    for (int32_t i = 0; i < std::min(na, nb); ++i)
        CheckAndPrintDiff(index, object, field + ".points[" + std::to_string(i) + "]", a->m_points[size_t(i)],
                          b->m_points[size_t(i)]);
}

void DumpDiff::CheckAndPrintDiff(int index, const char* object, const std::string& field, CCurvePoint* a,
                                 CCurvePoint* b)
{
    CheckAndPrintDiff(index, object, field + ".x", a->m_x, b->m_x);
    CheckAndPrintDiff(index, object, field + ".value", a->m_value, b->m_value);
    CheckAndPrintDiff(index, object, field + ".inX", a->m_inX, b->m_inX);
    CheckAndPrintDiff(index, object, field + ".inY", a->m_inY, b->m_inY);
    CheckAndPrintDiff(index, object, field + ".outX", a->m_outX, b->m_outX);
    CheckAndPrintDiff(index, object, field + ".outY", a->m_outY, b->m_outY);
}

// ---- Values ----

void DumpDiff::CheckAndPrintDiffInVariables(int index, const char* object, const std::string& field, VXObjectBase* a,
                                            VXObjectBase* b)
{
    // A variable map present on one side only is reported but not walked.
    if (a->m_yyvarsMap != nullptr && b->m_yyvarsMap != nullptr) {
        CheckAndPrintDiffInHashMap(index, object, field, a->m_yyvarsMap, b->m_yyvarsMap);
    } else if (a->m_yyvarsMap != nullptr || b->m_yyvarsMap != nullptr) {
        rel_csol->Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n", index,
                         unsigned(a->m_yyvarsMap != nullptr), unsigned(b->m_yyvarsMap != nullptr));
    }
}

void DumpDiff::CheckAndPrintDiffInHashMap(int index, const char* object, const std::string& field,
                                          CHashMap<int, RValue*, 3>* a, CHashMap<int, RValue*, 3>* b)
{
    // Both maps' used slots, in slot order, in step.
    auto next = [](CHashMap<int, RValue*, 3>* map, int& at) {
        // Advances at to the next slot with a nonzero hash, which marks a used slot; a null
        // element array counts as empty. Since at starts at -1, the first call examines slot 0.
        while (map->m_elements != nullptr && ++at < map->m_curSize)
            if (map->m_elements[at].hash != 0) return true;
        // Parking at m_curSize keeps later calls answering false once a map is exhausted.
        at = map->m_curSize;
        return false;
    };
    int ia = -1, ib = -1;
    for (;;) {
        const bool moreA = next(a, ia);
        const bool moreB = next(b, ib);
        // The maps are walked in slot order, not matched by key. When one runs out first, only
        // that fact is printed, not which variables remain.
        if (!moreA || !moreB) {
            if (moreA != moreB)
                rel_csol->Output("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n",
                                 index, unsigned(moreA), unsigned(moreB));
            return;
        }
        const auto& ea = a->m_elements[ia];
        const auto& eb = b->m_elements[ib];
        // The name is built from a's key before the keys are compared, so the mismatch line
        // carries it.
        const std::string name = field + "." + VariableName(ea.k);
        if (ea.k != eb.k) {
            rel_csol->Output("Instance %d (%s) diff in variable ids %s: %d %d\n", index, object, name.c_str(), ea.k, eb.k);
            // With mismatched ids the values aren't compared; the next pass moves both walks on.
            continue;
        }
        CheckAndPrintDiffInRVar(index, object, name, *ea.v, *eb.v);
    }
}

void DumpDiff::CheckAndPrintDiffInRVar(int index, const char* object, const std::string& field, const RValue& a,
                                       const RValue& b)
{
    // The raw kinds are compared for the report line, but dispatch uses only the KIND_MASK bits.
    // Two values that differ only outside the mask print the kind line and are still compared.
    const uint32_t kind = a.kind & KIND_MASK;
    if (a.kind != b.kind) {
        rel_csol->Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", index, object, field.c_str(),
                         int(a.kind), int(b.kind));
    }
    const bool sameKind = kind == (b.kind & KIND_MASK);
    const VXObjectBase* oa = AsObject(a);
    // When the masked kinds differ, b is treated as empty for real, string, array and object
    // values. For example, a real 1.5 against a string prints "1.500000 0.000000".
    const VXObjectBase* ob = sameKind ? AsObject(b) : nullptr;
    if (oa != nullptr) {
        // seenA and seenB differ when one graph reaches an already-visited object where the other
        // does not. Only seenA decides whether to stop.
        const bool seenA = _visited.count(oa) != 0;
        const bool seenB = ob != nullptr && _visited.count(ob) != 0;
        if (seenA != seenB)
            rel_csol->Output(
                "Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n", index,
                object, unsigned(seenA), unsigned(seenB));
        // Both objects are recorded before descending, so a cycle back to either stops at its next
        // meeting instead of looping.
        _visited.insert(oa);
        if (ob != nullptr) _visited.insert(ob);
        if (seenA) return;
    }
    switch (kind) {
    // Reals are narrowed to float first, so the bitwise float comparison applies to the narrowed
    // values.
    case VALUE_REAL: CheckAndPrintDiff(index, object, field, float(a.val), float(sameKind ? b.val : 0.0)); break;
    case VALUE_STRING:
        CheckAndPrintDiff(index, object, field, StringText(&a), sameKind ? StringText(&b) : nullptr);
        break;
    case VALUE_ARRAY: CheckAndPrintDiffInArray(index, object, field, a.pArray, sameKind ? b.pArray : nullptr); break;
    case VALUE_PTR:
    case VALUE_INT64:
    // These three kinds compare the raw 64-bit payload.
    case VALUE_REF: CheckAndPrintDiff(index, object, field, uint64_t(a.v64), uint64_t(b.v64)); break;
    case VALUE_UNDEFINED:
    case VALUE_NULL: break;
    case VALUE_OBJECT: CheckAndPrintDiffInObj(index, object, field, a.pObj, sameKind ? b.pObj : nullptr); break;
    case VALUE_INT32: CheckAndPrintDiff(index, object, field, a.v32, b.v32); break;
    case VALUE_BOOL: CheckAndPrintDiff(index, object, field, int32_t(a.val), int32_t(b.val)); break;
    default: VXError("Type unknown\n"); break;
    }
}

void DumpDiff::CheckAndPrintDiffInArray(int index, const char* object, const std::string& field,
                                        RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b)
{
    // A missing array on one side is reported as presence flags, e.g. "1 0".
    if (a == nullptr || b == nullptr) {
        if (a != nullptr || b != nullptr)
            rel_csol->Output("Instance %d (%s) diff in %s arrays: %d %d\n", index, object, field.c_str(),
                             int(a != nullptr), int(b != nullptr));
        return;
    }
    // Different lengths end the comparison. Elements are compared only when the lengths match,
    // each under "field[i]".
    if (a->length != b->length) {
        rel_csol->Output("Instance %d (%s) diff in %s array lengths: %d %d\n", index, object, field.c_str(), a->length,
                         b->length);
        return;
    }
    for (int i = 0; i < a->length; ++i)
        CheckAndPrintDiffInRVar(index, object, field + "[" + std::to_string(i) + "]", a->m_Array[i], b->m_Array[i]);
}

void DumpDiff::CheckAndPrintDiffInObj(int index, const char* object, const std::string& field, VXObjectBase* a,
                                      VXObjectBase* b)
{
    if (a == nullptr || b == nullptr) {
        if (a != nullptr || b != nullptr)
            rel_csol->Output("Instance %d (%s) diff in %s ojbs: %d %d\n", index, object, field.c_str(), int(a != nullptr),
                             int(b != nullptr));
        return;
    }
    // Objects of different kinds are not compared further.
    if (a->m_kind != b->m_kind) {
        rel_csol->Output("Instance %d (%s) diff in %s kind: %u %u\n", index, object, field.c_str(), unsigned(a->m_kind),
                         unsigned(b->m_kind));
        return;
    }
    switch (a->m_kind) {
    case OBJECT_KIND_INSTANCE:
        // Another instance is compared by identity; its own fields belong to its own record.
        CheckAndPrintDiff(index, object, field, static_cast<CInstance*>(a)->i_id, static_cast<CInstance*>(b)->i_id);
        return;
    case OBJECT_KIND_SCRIPTREF: {
        // Script references are compared by their bound self: an instance self compares as its id,
        // and a struct self recurses.
        RValue sa = BoundSelf(a), sb = BoundSelf(b);
        CheckAndPrintDiffInRVar(index, object, field + ".self", sa, sb);
        FREE_RValue(&sa);
        FREE_RValue(&sb);
        break;
    }
    case OBJECT_KIND_ANIMCURVE:
        CheckAndPrintDiff(index, object, field, static_cast<CAnimCurve*>(a), static_cast<CAnimCurve*>(b));
        break;
    case OBJECT_KIND_ANIMCURVE_CHANNEL:
        CheckAndPrintDiff(index, object, field, static_cast<CAnimCurveChannel*>(a), static_cast<CAnimCurveChannel*>(b));
        break;
    case OBJECT_KIND_ANIMCURVE_POINT:
        CheckAndPrintDiff(index, object, field, static_cast<CCurvePoint*>(a), static_cast<CCurvePoint*>(b));
        break;
    default: break;
    }
    // After the kind-specific check, the object's own variable map is walked under "field.varMap".
    // The instance case has already returned, so an instance's map is skipped here.
    if (a->m_yyvarsMap != nullptr && b->m_yyvarsMap != nullptr) {
        CheckAndPrintDiffInHashMap(index, object, field + ".varMap", a->m_yyvarsMap, b->m_yyvarsMap);
    } else if (a->m_yyvarsMap != nullptr || b->m_yyvarsMap != nullptr) {
        rel_csol->Output("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", index, object, field.c_str(),
                         unsigned(a->m_yyvarsMap != nullptr), unsigned(b->m_yyvarsMap != nullptr));
    }
}

// ---- Instances ----

void DumpDiff::CheckInstancePair(int i, CInstance* a, CInstance* b)
{
    // The object name comes from a's object index and labels every line for this pair, even when
    // b's index differs.
    const char* n = Object_Name(a->i_objectindex);
    CheckAndPrintDiff(i, n, "m_Instflags", a->m_Instflags, b->m_Instflags);
    CheckAndPrintDiff(i, n, "i_objectindex", a->i_objectindex, b->i_objectindex);
    CheckAndPrintDiff(i, n, "i_spriteindex", a->i_spriteindex, b->i_spriteindex);
    // Each entry pairs a printed label with the float member it reads, so checking another float
    // field only needs one more entry.
    const std::pair<const char*, float CInstance::*> floats1[] = {
        {"i_sequencePos", &CInstance::i_sequencePos}, {"i_lastSequencePos", &CInstance::i_lastSequencePos},
        {"i_sequenceDir", &CInstance::i_sequenceDir}, {"i_imageindex", &CInstance::i_imageindex},
        {"i_imagespeed", &CInstance::i_imagespeed},   {"i_imagescalex", &CInstance::i_imagescalex},
        {"i_imagescaley", &CInstance::i_imagescaley}, {"i_imageangle", &CInstance::i_imageangle},
        {"i_imagealpha", &CInstance::i_imagealpha}};
    for (const auto& [name, member] : floats1) CheckAndPrintDiff(i, n, name, a->*member, b->*member);
    CheckAndPrintDiff(i, n, "i_imageblend", a->i_imageblend, b->i_imageblend);
    CheckAndPrintDiff(i, n, "i_maskindex", a->i_maskindex, b->i_maskindex);
    const std::pair<const char*, float CInstance::*> floats2[] = {
        {"i_depth", &CInstance::i_depth},         {"i_x", &CInstance::i_x},
        {"i_y", &CInstance::i_y},                 {"i_xstart", &CInstance::i_xstart},
        {"i_ystart", &CInstance::i_ystart},       {"i_xprevious", &CInstance::i_xprevious},
        {"i_yprevious", &CInstance::i_yprevious}, {"i_direction", &CInstance::i_direction},
        {"i_speed", &CInstance::i_speed},         {"i_friction", &CInstance::i_friction},
        {"i_gravitydir", &CInstance::i_gravitydir}, {"i_gravity", &CInstance::i_gravity},
        {"i_hspeed", &CInstance::i_hspeed},       {"i_vspeed", &CInstance::i_vspeed}};
    for (const auto& [name, member] : floats2) CheckAndPrintDiff(i, n, name, a->*member, b->*member);
    const char* boxNames[] = {"i_bbox.left", "i_bbox.right", "i_bbox.top", "i_bbox.bottom"};
    // The labels map to storage indices left 0, right 2, top 1, bottom 3.
    const int boxOrder[] = {0, 2, 1, 3};
    for (int k = 0; k < 4; ++k) CheckAndPrintDiff(i, n, boxNames[k], a->i_bbox[boxOrder[k]], b->i_bbox[boxOrder[k]]);
    // Persistence is also shown as 0 or 1 on its own line, so it stands out among the other flag
    // bits in m_Instflags.
    CheckAndPrintDiff(i, n, "persistent", int32_t((a->m_Instflags & INSTANCE_FLAG_PERSISTENT) != 0),
                      int32_t((b->m_Instflags & INSTANCE_FLAG_PERSISTENT) != 0));
    // All twelve timers print under the same label "timer[]"; which index differs can only be told
    // from their order.
    for (int k = 0; k < 12; ++k) CheckAndPrintDiff(i, n, "timer[]", a->i_timer[k], b->i_timer[k]);
    // Path state is compared only when both instances have one; otherwise only its presence is
    // reported.
    if (a->m_pPath != nullptr && b->m_pPath != nullptr) {
        const CInstancePathState &pa = *a->m_pPath, &pb = *b->m_pPath;
        CheckAndPrintDiff(i, n, "pPath->i_pathindex", pa.i_pathindex, pb.i_pathindex);
        const std::pair<const char*, float CInstancePathState::*> path1[] = {
            {"pPath->i_pathposition", &CInstancePathState::i_pathposition},
            {"pPath->i_pathpositionprevious", &CInstancePathState::i_pathpositionprevious},
            {"pPath->i_pathspeed", &CInstancePathState::i_pathspeed},
            {"pPath->i_pathscale", &CInstancePathState::i_pathscale},
            {"pPath->i_pathorientation", &CInstancePathState::i_pathorientation}};
        for (const auto& [name, member] : path1) CheckAndPrintDiff(i, n, name, pa.*member, pb.*member);
        CheckAndPrintDiff(i, n, "pPath->i_pathend", pa.i_pathend, pb.i_pathend);
        CheckAndPrintDiff(i, n, "pPath->i_pathxstart", pa.i_pathxstart, pb.i_pathxstart);
        CheckAndPrintDiff(i, n, "pPath->i_pathystart", pa.i_pathystart, pb.i_pathystart);
        CheckAndPrintDiff(i, n, "pPath->i_timelineindex", pa.i_timelineindex, pb.i_timelineindex);
        CheckAndPrintDiff(i, n, "pPath->i_timelineprevposition", pa.i_timelineprevposition, pb.i_timelineprevposition);
        CheckAndPrintDiff(i, n, "pPath->i_timelineposition", pa.i_timelineposition, pb.i_timelineposition);
        CheckAndPrintDiff(i, n, "pPath->i_timelinespeed", pa.i_timelinespeed, pb.i_timelinespeed);
    } else if (a->m_pPath != nullptr || b->m_pPath != nullptr) {
        rel_csol->Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n", i,
                         int(a->m_pPath != nullptr), int(b->m_pPath != nullptr));
    }
    CheckAndPrintDiff(i, n, "m_nMouseOver", int32_t(a->m_nMouseOver), int32_t(b->m_nMouseOver));
    CheckAndPrintDiff(i, n, "i_lastImageNumber", a->i_lastImageNumber, b->i_lastImageNumber);
    CheckAndPrintDiffInVariables(i, n, "varMap", a, b);
}

void DumpDiff::Show(const unsigned char* base, int base_size, const unsigned char* rollback, int rollback_size)
{
    rel_csol->Output("============= Diff =============\n");
    // Negative sizes are clamped to zero, so the byte scan and both readers get non-negative
    // lengths.
    base_size = std::max(base_size, 0);
    rollback_size = std::max(rollback_size, 0);
    const int shorter = std::min(base_size, rollback_size);
    int at = 0;
    while (at < shorter && base[at] == rollback[at]) ++at;
    rel_csol->Output("Diff at byte position %d\n", at);
    StateReader a(base, size_t(base_size)), b(rollback, size_t(rollback_size));
    const uint64_t frameA = a.U64(), frameB = b.U64();
    if (frameA != frameB)
        rel_csol->Output("Diff in current frame: base: %llu rollback: %llu\n", (unsigned long long)frameA,
                         (unsigned long long)frameB);
    if (base_size != rollback_size)
        rel_csol->Output("Diff in state len: base: %d rollback: %d\n", base_size, rollback_size);
    // The room value is read and discarded on both sides to reach the instance section.
    a.I32();
    b.I32();
    std::vector<CInstance*> ia, ib;
    const bool okA = DeserializeInstances(a, ia);
    const bool okB = DeserializeInstances(b, ib);
    // Clearing _visited before and after stops object addresses from an earlier comparison marking
    // objects in this one as seen.
    _visited.clear();
    if (!okA || !okB) {
        // A damaged state is named rather than compared.
        rel_csol->Output("Damaged state: %s\n", (!okA ? a : b).Error().c_str());
    } else if (ia.size() != ib.size()) {
        // Instances are paired by position, so with different counts no pairs are compared.
        rel_csol->Output("Diff in number of instances: %d != %d\n", int(ia.size()), int(ib.size()));
    } else {
        for (size_t i = 0; i < ia.size(); ++i) CheckInstancePair(int(i), ia[i], ib[i]);
    }
    _visited.clear();
    // Both deserialized lists are freed whatever the outcome, including after a read failure.
    FreeDetachedInstances(ia);
    FreeDetachedInstances(ib);
    rel_csol->Output("=========== End Diff ===========\n");
}

void DumpDiff::ShowAllValues(const unsigned char* state, int size)
{
    // Passing the same buffer on both sides makes every field print, and the byte position printed
    // equals the size.
    _showAll = true;
    Show(state, size, state, size);
    _showAll = false;
}

void LogGameStateDiff(unsigned char* a, int a_size, unsigned char* b, int b_size)
{
    // A fresh DumpDiff per call means no _visited entries carry over between calls.
    DumpDiff diff;
    diff.Show(a, a_size, b, b_size);
}

// ---- Dead references ----

DeadRefsCheckContext::DeadRefsCheckContext(const std::vector<CInstance*>& instances)
{
    // The ids of the given instances are the only ones a reference may name without a warning.
    for (CInstance* i : instances) _ids.insert(i->i_id);
}

// Only the instance's variable map is scanned, not its built-in fields.
void DeadRefsCheckContext::CheckInstance(CInstance* instance) { CheckHashMap(instance, instance->m_yyvarsMap); }

void DeadRefsCheckContext::CheckHashMap(VXObjectBase* object, CHashMap<int, RValue*, 3>* map)
{
    if (map == nullptr || map->m_elements == nullptr) return;
    for (int i = 0; i < map->m_curSize; ++i) {
        const auto& e = map->m_elements[i];
        // Slots with a zero hash or a null value are skipped.
        if (e.hash != 0 && e.v != nullptr) CheckVariable(object, e.k, *e.v);
    }
}

void DeadRefsCheckContext::CheckVariable(VXObjectBase* object, int id, const RValue& value)
{
    if (value.kind != VALUE_UNSET) CheckRValue(object, id, value);
}

void DeadRefsCheckContext::CheckRValue(VXObjectBase* object, int id, const RValue& value)
{
    switch (value.kind & KIND_MASK) {
    case VALUE_REF:
        // The low 32 bits of a reference are taken as an instance id. An id outside the set only
        // prints a warning; nothing is changed here.
        if (_ids.count(int32_t(value.v64 & 0xffffffff)) == 0)
            rel_csol->Output("Warning! Object referenced in variable '%s' does not exist in the current room. Likely "
                             "caused by creating the object in a different room. This reference will be replaced with "
                             "'undefined' in Rollback state.\n",
                             VariableName(id));
        break;
    case VALUE_OBJECT: CheckVXObject(object, value); break;
    case VALUE_ARRAY: CheckVXArray(object, id, value.pArray); break;
    default: break;
    }
}

void DeadRefsCheckContext::CheckVXArray(VXObjectBase* object, int id, RefDynamicArrayOfRValue* array)
{
    // Each array is scanned at most once per context, so shared or cyclic arrays end the
    // recursion.
    if (array == nullptr || IsChecked(object, array)) return;
    for (int i = 0; i < array->length; ++i) CheckRValue(object, id, array->m_Array[i]);
}

void DeadRefsCheckContext::CheckVXObject(VXObjectBase* object, const RValue& value)
{
    VXObjectBase* other = value.pObj;
    // Instances are not descended into; a struct's variables are scanned once, as for arrays.
    if (other == nullptr || other->m_kind == OBJECT_KIND_INSTANCE || IsChecked(object, other)) return;
    CheckHashMap(other, other->m_yyvarsMap);
}

bool DeadRefsCheckContext::IsChecked(VXObjectBase* object, VXObjectBase* other)
{
    // An object referring to itself counts as already checked without being recorded. Any other
    // object is recorded the first time and reported as checked afterwards.
    if (other == object) return true;
    return !_visited.insert(other).second;
}

void Check_Dead_Refs()
{
    // Every collected instance's id is valid as a reference target, but only persistent live
    // instances are scanned.
    const std::vector<CInstance*> instances = CollectManagedInstances();
    DeadRefsCheckContext context(instances);
    for (CInstance* i : instances)
        if ((i->m_Instflags & kLiveManagedMask) == INSTANCE_FLAG_MANAGED && (i->m_Instflags & INSTANCE_FLAG_PERSISTENT) != 0)
            context.CheckInstance(i);
}

}  // namespace Rollback
