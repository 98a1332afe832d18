// Variable names and ids, and variable access: the object-level reads and writes and every target
// entry point over self, other, all, noone, global, object indexes and instance ids.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "instance/event_context.h"
#include "instance/managed_guard.h"
#include "room/room.h"
#include "room/variable_targets.h"
#include "script/builtin_variables.h"
#include "script/compiled.h"
#include "script/error.h"
#include "script/globals.h"
#include "script/targets.h"
#include "script/variable_access.h"
#include "script/variable_binding.h"
#include "value/variable_names.h"
#include "script/variables_sweep.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/vx_rvalue.h"

using testsupport::ErrorOf;

namespace {

// Passed as the array index by every read and write below to address a whole variable rather than
// one element; the expected messages in kTargets show it printed as -2147483648.
constexpr int kNoIndex = ARRAY_INDEX_NO_INDEX;

void EnsureBuiltins()
{
    // The built-in table is filled only while builtin_numb is still zero, so the fixtures can call
    // this in every SetUp without building it twice.
    if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
}

RValue Real(double d) { return RealRValue(d); }

// Replaces every occurrence of from in text. Each search resumes just past the inserted text, so a
// replacement that itself contains from is not rescanned and cannot loop. For example,
// Replace("{id}.{id}", "{id}", "7") gives "7.7".
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

// ============================================================================================
// Names and ids

class VariableNames : public ::testing::Test {
protected:
    // Each test starts from empty name tables and zero counts. That is why the first user variable
    // a test allocates is always expected to get id 100000.
    void SetUp() override
    {
        EnsureBuiltins();
        // The global object is saved and cleared here, then restored in TearDown, so the name
        // tests run with no global object.
        m_savedGlobal = g_pGlobal;
        g_pGlobal = nullptr;
        Code_Variable_Init(0, 0, 0);
        g_nGlobalVariables = 0;
        g_nInstanceVariables = 0;
        g_subFunctionsOption = true;
    }
    void TearDown() override
    {
        // Repeats the SetUp reset so names allocated here do not leak into later tests or
        // fixtures.
        Code_Variable_Init(0, 0, 0);
        g_nGlobalVariables = 0;
        g_nInstanceVariables = 0;
        g_subFunctionsOption = true;
        g_pGlobal = m_savedGlobal;
    }
    VXObjectBase* m_savedGlobal = nullptr;
};

// The game's own variables first, then built-ins its code uses, as the compiled code hands them over.
LinkRecord g_VAR_va_health = {"va_health", -1};
LinkRecord g_VAR_va_name = {"va_name", -1};
LinkRecord g_VAR_va_items = {"va_items", -1};
LinkRecord g_VAR_x = {"x", -1};
LinkRecord g_VAR_room = {"room", -1};
LinkRecord g_VAR_keyboard_string = {"keyboard_string", -1};
// Null-terminated list. The first three entries are the game's own variables (HandOver is given 3
// globals), and the rest are built-in names. The list position decides each user id: va_health
// gets 100000, va_name 100001 and va_items 100002.
SCompiledSymbol* g_gameVars[] = {&g_VAR_va_health, &g_VAR_va_name,          &g_VAR_va_items, &g_VAR_x,
                                 &g_VAR_room,      &g_VAR_keyboard_string, nullptr};

// Packs the counts and the symbol list into an otherwise zeroed SLLVMVars, as the binding calls
// expect to receive them.
SLLVMVars HandOver(SCompiledSymbol** vars, int globals, int instances)
{
    SLLVMVars v{};
    v.nGlobalVariables = globals;
    v.nInstanceVariables = instances;
    v.ppVars = vars;
    return v;
}

TEST_F(VariableNames, GameVariablesAreBoundFrom100000InListOrderAndBuiltinsToTheirIds)
{
    // The records are globals shared across runs of this test, so their ids are put back to -1
    // before every binding.
    for (SCompiledSymbol** p = g_gameVars; *p; ++p) (*p)->id = -1;
    SLLVMVars vars = HandOver(g_gameVars, 3, 3);
    Code_Variable_BindGlobals(&vars);
    // Before the final binding the game's variables already hold their ids.
    EXPECT_EQ(g_VAR_va_health.id, 100000);
    EXPECT_EQ(g_VAR_va_items.id, 100002);
    // Built-in names such as x are not resolved until Code_Variable_BindCompiled, so after the
    // first step x still holds -1.
    EXPECT_EQ(g_VAR_x.id, -1);
    Code_Variable_BindCompiled(&vars);

    EXPECT_EQ(g_VAR_va_health.id, 100000);
    EXPECT_EQ(g_VAR_va_name.id, 100001);
    EXPECT_EQ(g_VAR_va_items.id, 100002);
    EXPECT_EQ(g_VAR_x.id, 0);
    EXPECT_EQ(g_VAR_room.id, Variable_BuiltIn_Find("room"));
    EXPECT_EQ(g_VAR_keyboard_string.id, Variable_BuiltIn_Find("keyboard_string"));
    // The built-in ids of room and keyboard_string fall at or above g_nStartGlobalVariables,
    // unlike x, which binds to 0.
    EXPECT_GE(g_VAR_room.id, g_nStartGlobalVariables);

    EXPECT_EQ(g_nGlobalVariables, 3);
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 100000), "va_health");
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 100002), "va_items");
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 0), "x");
    // Only three user ids were handed over, so 100003 names nothing and yields the fallback text.
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 100003), "<unknown variable>");
    EXPECT_STREQ(Variable_GetName(100001), "va_name");
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "va_name"), 100001);
    // The global-name lookup answers with the position in the global table (va_items sits at 2),
    // not the 100000-based id. x is not in that table, so it gives -1.
    EXPECT_EQ(Code_Variable_Find_Slot_From_Global_Name("va_items"), 2);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Global_Name("x"), -1);
}

TEST_F(VariableNames, ANameListedTwiceIsReboundToTheFirstOnesId)
{
    LinkRecord first = {"va_twice", -1};
    LinkRecord second = {"va_twice", -1};
    SCompiledSymbol* list[] = {&first, &second, nullptr};
    SLLVMVars vars = HandOver(list, 2, 2);
    Code_Variable_BindGlobals(&vars);
    // The second meets the first in the global name table: its position, a number below 100000.
    EXPECT_EQ(first.id, 100000);
    // The second record still holds the first record's table position, 0, rather than a user id.
    EXPECT_EQ(second.id, 0);
    Code_Variable_BindCompiled(&vars);
    // The final binding replaces that position with the first record's user id.
    EXPECT_EQ(second.id, 100000);
}

TEST_F(VariableNames, AllocatingLookupsCreateIdsOnceAndPlainLookupsNever)
{
    const int a = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "va_fresh");
    // The tables were emptied in SetUp, so the first allocation lands at 100000.
    EXPECT_EQ(a, 100000);
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "va_fresh"), a);
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "va_other"), a + 1);
    // A built-in name returns the built-in's id and allocates no user id.
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "depth"), Variable_BuiltIn_Find("depth"));

    // Recording the count shows that none of the three plain lookups below adds a name.
    const int count = g_VarNamesInstance.Count;
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "va_never_seen"), -1);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Local_Name("va_never_seen"), -1);
    EXPECT_EQ(New_Code_Variable_Find("va_never_seen", EVariableType(0)), -1);
    EXPECT_EQ(g_VarNamesInstance.Count, count);
}

TEST_F(VariableNames, LookupsByKind)
{
    const int id = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "va_kind");
    // Kinds 0, 1, 2 and 4 find the user variable, while kinds 3, 5 and -6 do not. Kind 3 still
    // resolves a built-in name such as speed, as shown below.
    for (int kind : {0, 1, 2, 4}) EXPECT_EQ(New_Code_Variable_Find("va_kind", EVariableType(kind)), id) << kind;
    for (int kind : {3, 5, -6}) EXPECT_EQ(New_Code_Variable_Find("va_kind", EVariableType(kind)), -1) << kind;
    EXPECT_EQ(New_Code_Variable_Find("speed", EVariableType(3)), Variable_BuiltIn_Find("speed"));
}

TEST_F(VariableNames, FindSetGivesAGlobalsPositionThenUserIdsThenBuiltins)
{
    // Sizes the global table for two names and fills both positions by hand, so Find_Set can meet
    // an existing global.
    Code_Variable_Init(2, 4, 0);
    g_VarNamesGlobal.SetPointer(0, VXStrDup("va_g0"));
    g_VarNamesGlobal.SetPointer(1, VXStrDup("va_g1"));
    // A global name returns its table position (1), not an id in the 100000 range.
    EXPECT_EQ(Code_Variable_Find_Set("va_g1", 0, 0), 1);
    EXPECT_EQ(Code_Variable_Find_Set("va_new", 0, 0), 100000);
    // Asking again for the same new name returns the same id; no second entry is made.
    EXPECT_EQ(Code_Variable_Find_Set("va_new", 0, 0), 100000);
    EXPECT_EQ(Code_Variable_Find_Set("alarm", 0, 0), Variable_BuiltIn_Find("alarm"));
}

TEST_F(VariableNames, FindSetPastTheSizedTableGrowsIt)
{
    // The table is sized for one name, yet the third name still gets a consecutive id, 100002, and
    // can be named back from it.
    Code_Variable_Init(0, 1, 0);
    EXPECT_EQ(Code_Variable_Find_Set("va_s0", 0, 0), 100000);
    EXPECT_EQ(Code_Variable_Find_Set("va_s1", 0, 0), 100001);
    EXPECT_EQ(Code_Variable_Find_Set("va_s2", 0, 0), 100002);
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 100002), "va_s2");
}

TEST_F(VariableNames, OlderLayoutNames)
{
    // x is a built-in and maps to 0, while a name not seen before is allocated a user id at or
    // above 100000.
    EXPECT_EQ(Code_Variable_Find("x"), 0);
    const int id = Code_Variable_Find("va_old");
    EXPECT_GE(id, 100000);
    EXPECT_EQ(Code_Variable_Find("va_old"), id);
    EXPECT_EQ(Variable_FindNameNoAlloc("va_old"), id);
    EXPECT_EQ(Variable_FindNameNoAlloc("va_old_missing"), -1);
    // With this option off, a user id still names back correctly. Variable_GetName_Scope does not
    // resolve built-in id 3, while Code_Variable_Find_Name returns the built-in table's own entry.
    g_subFunctionsOption = false;
    EXPECT_STREQ(Code_Variable_Find_Name(-1, id), "va_old");
    EXPECT_STREQ(Variable_GetName(id + 1000), "<unknown variable>");
    EXPECT_STREQ(Variable_GetName_Scope(-1, 3), "<unknown variable>");
    EXPECT_STREQ(Code_Variable_Find_Name(-1, 3), builtin_variables[3].f_name);
}

// A data-file image: the local-names block at the front, the names after it.
struct LocalNamesFile {
    // The whole image. Name offsets written into the block are counted from its first byte.
    std::vector<uint8_t> bytes;
    // Size of the reserved block at the front; the names are appended after it.
    size_t blockSize = 0;
    void U32(uint32_t v)
    {
        // Appends v least significant byte first. For example, 2 becomes 02 00 00 00.
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    uint32_t Name(const char* text)
    {
        // The returned offset is where the text starts. The terminating zero is copied too, so the
        // reader can take the name in place.
        const auto offset = uint32_t(bytes.size());
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        return offset;
    }
};

LocalNamesFile MakeLocalNames(uint32_t badOffset)
{
    // Block: 2 functions; f1 with locals "i" and "j", f2 with no locals.
    LocalNamesFile f;
    // 36 bytes are reserved. That is 4 for the function count, 8 for f1's local count and name
    // offset, 16 for its two locals, and 8 for f2's count and name.
    f.bytes.resize(4 + 8 + 16 + 8);
    // Recorded before any name is appended, so every name lies past the block.
    f.blockSize = f.bytes.size();
    const uint32_t f1 = f.Name("f1");
    const uint32_t i = f.Name("i");
    // A nonzero badOffset replaces j's offset. 0x7FFFFFF0 points far beyond an image only a few
    // dozen bytes long.
    const uint32_t j = badOffset != 0 ? badOffset : f.Name("j");
    const uint32_t f2 = f.Name("f2");
    // The block is built in a separate buffer because the name offsets are known only after the
    // names are appended. It is then copied over the zeroed front.
    LocalNamesFile block;
    // Written in this order: function count 2, f1's local count 2, f1's name, local 0 with name i,
    // local 1 with name j, then f2's local count 0 and f2's name.
    block.U32(2);
    block.U32(2);
    block.U32(f1);
    block.U32(0);
    block.U32(i);
    block.U32(1);
    block.U32(j);
    block.U32(0);
    block.U32(f2);
    std::copy(block.bytes.begin(), block.bytes.end(), f.bytes.begin());
    return f;
}

TEST_F(VariableNames, LocalNamesAreReadAndABlockPointingOutsideTheFileIsRefused)
{
    LocalNamesFile good = MakeLocalNames(0);
    const uint8_t* end =
        Code_Variable_Read_Local_Names(good.bytes.data(), good.blockSize, good.bytes.data(), good.bytes.size());
    // On success the reader returns the first byte after the block, here blockSize bytes past the
    // start.
    EXPECT_EQ(end, good.bytes.data() + good.blockSize);
    ASSERT_EQ(g_numFunctionsForLocalVars, 2);
    EXPECT_STREQ(g_localVariableNamesForFunctions[0].pFunctionName, "f1");
    ASSERT_EQ(g_localVariableNamesForFunctions[0].count, 2);
    EXPECT_STREQ(g_localVariableNamesForFunctions[0].ppNames[1], "j");
    EXPECT_EQ(g_localVariableNamesForFunctions[1].count, 0);

    // Only j's offset differs from the good image, so the refusal comes from that one out-of-file
    // name.
    LocalNamesFile bad = MakeLocalNames(0x7FFFFFF0u);
    EXPECT_NE(ErrorOf([&] {
                  Code_Variable_Read_Local_Names(bad.bytes.data(), bad.blockSize, bad.bytes.data(), bad.bytes.size());
              }),
              "<no error>");
    // A count that the block cannot hold is refused before anything is allocated.
    std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0x7F};
    EXPECT_NE(ErrorOf([&] { Code_Variable_Read_Local_Names(huge.data(), huge.size(), huge.data(), huge.size()); }),
              "<no error>");
    // Neither refusal disturbed the names already read from the good image.
    EXPECT_STREQ(g_localVariableNamesForFunctions[0].ppNames[1], "j");
}

// ============================================================================================
// Access: a room with objects and instances

// oBase (0) and its child oChild (1); oEmpty (2) has no instances; index 7 names no object.
// Instances: d (100003, oBase, deactivated), a (100001, oBase), b (100002, oChild) and
// e (100004, oBase, marked), in that order in the room's active list and in oBase's list.
class VariableAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureBuiltins();
        // Script errors are turned into exceptions so that ErrorOf can capture their text.
        testsupport::ScriptErrorsThrow();
        m_savedGlobal = g_pGlobal;
        // Allocated first, so every instance, struct and the global object below stores its value
        // under this same id.
        m_hp = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "va_hp");

        Object_Init();
        m_base = Object_Data(Object_Add());
        m_base->SetName("oBase");
        m_child = Object_Data(Object_Add());
        m_child->SetName("oChild");
        // The parent link is set both as an index and as a pointer. oBase then takes in oChild's
        // instance b, and target 0 reaches b.
        m_child->m_ParentIndex = m_base->m_Index;
        m_child->m_pParent = m_base;
        Object_Data(Object_Add())->SetName("oEmpty");

        // Target lookups walk this room's active list, which Make fills in creation order.
        Run_Room = &m_room;
        // The creation order d, a, b, e fixes the list order, and the distinct values 3, 1, 2 and
        // 4 show which instance a read answered from.
        d = Make(100003, m_base, 3);
        a = Make(100001, m_base, 1);
        b = Make(100002, m_child, 2);
        e = Make(100004, m_base, 4);
        d->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
        e->m_Instflags |= INSTANCE_FLAG_MARKED;

        // The global object holds 5, so a read of 5 identifies it and Written can report it as g.
        g_pGlobal = VXObjectBase::Alloc(8, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        RValue five = Real(5);
        Variable_SetValue_Direct(g_pGlobal, m_hp, kNoIndex, &five);
    }

    void TearDown() override
    {
        // Each instance is unlinked from the id map, the active lists and the room before it is
        // deleted, so no list keeps a pointer to freed memory.
        for (CInstance* inst : m_instances) {
            g_ID2Instance.Delete(inst->i_id);
            RemoveFromActiveLists(inst);
            m_room.m_Active.Remove(inst);
            delete inst;
        }
        m_instances.clear();
        // The step lists may hold instances that the test added and that were just deleted.
        g_InstanceChangeArray.Free();
        g_InstanceActivateDeactive.Free();
        g_InstanceChangeDepth.Free();
        Run_Room = nullptr;
        FINALIZE_Object_Main();
        delete g_pGlobal;
        g_pGlobal = m_savedGlobal;
        g_enableManagedObjects = false;
        g_nManagedObjectGuard = 0;
        g_fIndexOutOfRange = false;
        g_fInstanceNotFound = false;
        // Pops any event contexts a failed call left pushed.
        PopContextStack(INT_MAX);
    }

    CInstance* Make(int id, CObjectQS* object, double hp)
    {
        // The instance is registered with its object, the room's active list and the id map, in
        // the order the lookups use them. It is kept in m_instances so TearDown can undo all
        // three.
        auto* inst = new CInstance(0, 0, id, object->m_Index, false);
        inst->m_pObject = object;
        object->AddInstance(inst);
        m_room.m_Active.Append(inst);
        g_ID2Instance.Insert(id, inst);
        RValue v = Real(hp);
        WriteHp(inst, v);
        m_instances.push_back(inst);
        return inst;
    }

    // InternalGetVXVar makes the cell if it is missing; SET_RValue then stores the value into it.
    void WriteHp(VXObjectBase* obj, RValue v) { SET_RValue(obj->InternalGetVXVar(m_hp), &v, obj, kNoIndex); }

    // Returns -1 when the object has no cell for the id or the cell holds no real.
    double Hp(VXObjectBase* obj)
    {
        RValue* cell = obj->InternalReadVXVar(m_hp);
        return cell != nullptr && cell->kind == VALUE_REAL ? cell->val : -1;
    }

    // Which of the instances (and the global object) hold 42 after a write.
    std::string Written()
    {
        // Checks a, b, d, e and then the global object in that fixed order. A write to target 0
        // therefore reads back as "ab".
        std::string s;
        const std::pair<const char*, VXObjectBase*> all[] = {{"a", a}, {"b", b}, {"d", d}, {"e", e}, {"g", g_pGlobal}};
        for (const auto& [name, obj] : all) {
            if (Hp(obj) == 42) s += name;
        }
        return s;
    }

    void ResetValues()
    {
        WriteHp(a, Real(1));
        WriteHp(b, Real(2));
        WriteHp(d, Real(3));
        WriteHp(e, Real(4));
        WriteHp(g_pGlobal, Real(5));
    }

    std::string Expand(const std::string& text, int target)
    {
        // {id} becomes the numeric id of va_hp. {name} becomes the target's object name as
        // Object_Name gives it.
        std::string s = Replace(text, "{id}", std::to_string(m_hp));
        return Replace(s, "{name}", Object_Name(target));
    }

    int m_hp = -1;
    CRoom m_room;
    CObjectQS* m_base = nullptr;
    CObjectQS* m_child = nullptr;
    CInstance* a = nullptr;
    CInstance* b = nullptr;
    CInstance* d = nullptr;
    CInstance* e = nullptr;
    std::vector<CInstance*> m_instances;
    VXObjectBase* m_savedGlobal = nullptr;
    // Built with the fixture before SetUp and destroyed after TearDown. It therefore frees the
    // arrays, properties and method objects that SetUp or the test created.
    testsupport::NewObjectSweep m_sweep;
};

// What a read gave: the error, or its result and value ("untouched": what the caller put there).
template <typename F>
std::string Read(F read)
{
    // Preset to -999 so that a call which never writes out shows as "untouched".
    RValue out = Real(-999);
    bool ok = false;
    // ErrorOf yields "<no error>" when nothing was thrown. Any other text is reported in place of
    // the value.
    const std::string error = ErrorOf([&] { ok = read(&out); });
    std::string value;
    if (error != "<no error>") return "error: " + error;
    // Reals are truncated to int for the text, so a read of 2.5 would show as 2.
    if (out.kind == VALUE_REAL) value = out.val == -999 ? "untouched" : std::to_string(int(out.val));
    else if (out.kind == VALUE_UNDEFINED) value = "undefined";
    else if (out.kind == VALUE_UNSET) value = "unset";
    else value = "kind " + std::to_string(out.kind);
    // Freed because a read may have put a string or array into out.
    FREE_RValue(&out);
    return (ok ? "true " : "false ") + value;
}

struct TargetCase {
    int target;
    const char* vxqslGet;     // VXQSL_Variable_GetValue
    const char* errCheckGet;  // VXQSL_ErrCheck_Variable_GetValue
    const char* plainGet;     // Variable_GetValue
    const char* vxqslSet;     // VXQSL_Variable_SetValue: result and what was written
    const char* plainSet;     // Variable_SetValue
};

// {t} is filled with the target number and {name} with its object name when the case runs.
const char* const kNoInstance = "error: Unable to find any instance for object index '{t}' name '{name}'";

// Target -3 writes a and b and skips the deactivated d and the marked e. -5 reads the global's 5.
// 100003 reaches d despite its flag. The marked e (100004) is neither read nor written. An object
// without instances, or an unknown index, fails differently per entry point.
const TargetCase kTargets[] = {
    {-1, "error: Variable Get -1 ({id}, -2147483648)", kNoInstance, "false untouched", "false", "false"},
    {-2, "error: Variable Get -2 ({id}, -2147483648)", kNoInstance, "false untouched", "false", "false"},
    {-3, "true 1", "true 1", "true 1", "true ab", "true ab"},
    {-4, "true undefined", kNoInstance, "false untouched", "false", "false"},
    {-5, "true 5", kNoInstance, "false untouched", "false", "false"},
    {0, "true 1", "true 1", "true 1", "true ab", "true ab"},
    {1, "true 2", "true 2", "true 2", "true b", "true b"},
    {2, "true untouched", kNoInstance, "false untouched", "true",
     "error: Unable to find any instance for object index '2' name 'oEmpty'"},
    {7, "true untouched", kNoInstance, "false untouched", "true",
     "error: Unable to find any instance for object index '7' name '(null)'"},
    {100003, "true 3", "true 3", "true 3", "true d", "true d"},
    {100004, "true untouched", kNoInstance, "false untouched", "true", "false"},
    {100009, "true untouched", kNoInstance, "false untouched", "true",
     "error: Unable to find any instance for object index '100009'"},
};

TEST_F(VariableAccess, EveryEntryPointOverEveryKindOfTarget)
{
    for (const TargetCase& c : kTargets) {
        SCOPED_TRACE("target " + std::to_string(c.target));
        const std::string t = std::to_string(c.target);
        // Expands {id} and {name} first, then {t}. A missing object comes out as '(null)'.
        auto expect = [&](const char* text) { return Replace(Expand(text, c.target), "{t}", t); };
        const int id = m_hp;
        const int target = c.target;
        EXPECT_EQ(Read([&](RValue* out) { return VXQSL_Variable_GetValue(target, id, kNoIndex, out, false, false); }),
                  expect(c.vxqslGet));
        EXPECT_EQ(Read([&](RValue* out) { return VXQSL_ErrCheck_Variable_GetValue(target, id, kNoIndex, out); }),
                  expect(c.errCheckGet));
        EXPECT_EQ(Read([&](RValue* out) { return Variable_GetValue(target, id, kNoIndex, out, false, false); }),
                  expect(c.plainGet));

        RValue v = Real(42);
        bool ok = false;
        std::string error = ErrorOf([&] { ok = VXQSL_Variable_SetValue(target, id, kNoIndex, &v); });
        // The result is printed as "true"/"false" followed by the holders of 42, or as the error.
        // For target 0 this gives "true ab".
        EXPECT_EQ(error == "<no error>" ? (ok ? "true" : "false") + std::string(Written().empty() ? "" : " ") + Written()
                                        : "error: " + error,
                  expect(c.vxqslSet));
        // Values are reset between the two writes as well as after them, so the plain write does
        // not inherit the first write's 42s.
        ResetValues();
        error = ErrorOf([&] { ok = Variable_SetValue(target, id, kNoIndex, &v); });
        const std::string written = Written();
        EXPECT_EQ(error == "<no error>" ? (ok ? "true" : "false") + std::string(written.empty() ? "" : " ") + written
                                        : "error: " + error,
                  expect(c.plainSet));
        ResetValues();
    }
}

TEST_F(VariableAccess, InstancesChangingObjectOrActivationThisStepAreFoundThroughTheirObject)
{
    // f has left the object lists (its object changed to oChild this step); g is being activated.
    auto* f = new CInstance(0, 0, 100005, m_child->m_Index, false);
    m_instances.push_back(f);
    g_ID2Instance.Insert(100005, f);
    WriteHp(f, Real(6));
    g_InstanceChangeArray.AddOnce(f);
    auto* g = new CInstance(0, 0, 100006, m_child->m_Index, false);
    m_instances.push_back(g);
    g_ID2Instance.Insert(100006, g);
    WriteHp(g, Real(7));
    g_InstanceActivateDeactive.AddOnce(g);

    // oChild's own list has b; the step lists come after it.
    RValue v = Real(42);
    // The interpreter's write to oChild walks b from oChild's own list, then f and g from the step
    // lists.
    EXPECT_TRUE(Variable_SetValue(m_child->m_Index, m_hp, kNoIndex, &v));
    EXPECT_EQ(Hp(b), 42);
    EXPECT_EQ(Hp(f), 42);
    EXPECT_EQ(Hp(g), 42);
    // The compiled code's write leaves the activation list out.
    WriteHp(f, Real(6));
    WriteHp(g, Real(7));
    EXPECT_TRUE(VXQSL_Variable_SetValue(m_child->m_Index, m_hp, kNoIndex, &v));
    EXPECT_EQ(Hp(f), 42);
    EXPECT_EQ(Hp(g), 7);

    // An object whose only instances are on the step lists is no missing object.
    m_child->ClearInstanceInfo();
    m_base->RemoveInstance(b);
    EXPECT_EQ(ErrorOf([&] { Variable_SetValue(m_child->m_Index, m_hp, kNoIndex, &v); }), "<no error>");
    RValue out = Real(0);
    // The 42 comes from f. g still holds 7 from the reset before the compiled write, so the read
    // skipped the activation list.
    EXPECT_TRUE(VXQSL_Variable_GetValue(m_child->m_Index, m_hp, kNoIndex, &out, false, false));
    EXPECT_EQ(out.val, 42);

    // A dotted target prefers the activation list, then the change list, then the object's list.
    m_child->AddInstance(b);
    // With b back in oChild's list, each Clear reveals the next source in order: g, then f, then
    // b.
    EXPECT_EQ(VXQSL_FindInstance(m_child->m_Index), g);
    g_InstanceActivateDeactive.Clear();
    EXPECT_EQ(VXQSL_FindInstance(m_child->m_Index), f);
    g_InstanceChangeArray.Clear();
    EXPECT_EQ(VXQSL_FindInstance(m_child->m_Index), b);
}

TEST_F(VariableAccess, FindInstance)
{
    // d is found by id although it is deactivated. By object index, the deactivated d, which comes
    // first in oBase's list, is passed over for a.
    EXPECT_EQ(VXQSL_FindInstance(100003), d);  // whatever its flags
    EXPECT_EQ(VXQSL_FindInstance(0), a);
    EXPECT_EQ(ErrorOf([] { VXQSL_FindInstance(2); }), "Unable to find any instance for object index '2' name 'oEmpty'");
    // Index 7 has no object, so its name prints as '(null)', and an unknown instance id gets the
    // same treatment.
    EXPECT_EQ(ErrorOf([] { VXQSL_FindInstance(7); }), "Unable to find any instance for object index '7' name '(null)'");
    EXPECT_EQ(ErrorOf([] { VXQSL_FindInstance(100009); }),
              "Unable to find any instance for object index '100009' name '(null)'");
}

TEST_F(VariableAccess, ValueTargets)
{
    RValue out = Real(0);
    VXRValue objectIndex(0.0);
    EXPECT_TRUE(VXQSL_Variable_GetValue(objectIndex, m_hp, kNoIndex, &out, false, false));
    EXPECT_EQ(out.val, 1);

    // A struct is read directly; its missing variable is reported by name.
    VXObjectBase* s = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    VXRValue structValue;
    structValue.kind = VALUE_OBJECT;
    structValue.pObj = s;
    const int missing = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "va_missing");
    const std::string message = ErrorOf([&] { VXQSL_Variable_GetValue(structValue, missing, kNoIndex, &out, false, false); });
    EXPECT_EQ(message.rfind("Unable to get variable va_missing from object 0x", 0), 0u) << message;
    RValue v = Real(9);
    // A write makes the missing cell, after which the same read succeeds and returns 9.
    EXPECT_TRUE(VXQSL_Variable_SetValue(structValue, missing, kNoIndex, &v));
    EXPECT_TRUE(VXQSL_Variable_GetValue(structValue, missing, kNoIndex, &out, false, false));
    EXPECT_EQ(out.val, 9);

    // -1 and -2 stand for the instances given; strings are no target of the error-checking read.
    VXRValue self(-1.0);
    VXRValue other(-2.0);
    // The last two arguments supply self and other: -1 reads b's 2 and -2 reads a's 1.
    EXPECT_TRUE(VXQSL_ErrCheck_Variable_GetValue(self, m_hp, kNoIndex, &out, b, a));
    EXPECT_EQ(out.val, 2);
    EXPECT_TRUE(VXQSL_ErrCheck_Variable_GetValue(other, m_hp, kNoIndex, &out, b, a));
    EXPECT_EQ(out.val, 1);
    VXRValue text("0");
    out = Real(-999);
    // out keeps -999, showing that the refused string target writes nothing to it.
    EXPECT_FALSE(VXQSL_ErrCheck_Variable_GetValue(text, m_hp, kNoIndex, &out, b, a));
    EXPECT_EQ(out.val, -999);
    // Strings are no target of the interpreter's write either.
    EXPECT_FALSE(Variable_SetValue(text, m_hp, kNoIndex, &v));
    EXPECT_EQ(Hp(a), 1);
    delete s;
}

TEST_F(VariableAccess, IndexOutOfRangeIsReportedWithTheArraysSize)
{
    RValue array;
    SetUndefined(&array);
    CreateArray(&array, 2, 10.0, 20.0);
    // The cell takes its own hold on the array, so the local copy is freed at once.
    SET_RValue(a->InternalGetVXVar(m_hp), &array, a, kNoIndex);
    FREE_RValue(&array);
    // The message reports the index 5, the array length 2, the target 0 and the variable id twice
    // with the index.
    const std::string text = Expand("Variable Index [5] out of range [2] - 0.{id}({id},5)", 0);
    EXPECT_EQ(Read([&](RValue* out) { return VXQSL_Variable_GetValue(0, m_hp, 5, out, false, false); }), "error: " + text);
    EXPECT_EQ(Read([&](RValue* out) { return VXQSL_ErrCheck_Variable_GetValue(0, m_hp, 5, out); }), "error: " + text);
    // The record of that failure does not colour the next report.
    EXPECT_EQ(Read([&](RValue* out) { return VXQSL_Variable_GetValue(-1, m_hp, kNoIndex, out, false, false); }),
              Expand("error: Variable Get -1 ({id}, -2147483648)", -1));
    EXPECT_EQ(Read([&](RValue* out) { return VXQSL_Variable_GetValue(0, m_hp, 1, out, false, false); }), "true 20");
}

// ============================================================================================
// Object level

TEST_F(VariableAccess, ReadsSearchThePrototypeChainAndPrepareMakesAnArray)
{
    VXObjectBase* grand = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    VXObjectBase* parent = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    VXObjectBase* child = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    // A three-level chain in which only the top object, grand, holds a value.
    child->m_prototype = parent;
    parent->m_prototype = grand;
    WriteHp(grand, Real(11));

    RValue out = Real(0);
    EXPECT_TRUE(Variable_GetValue_Direct(child, m_hp, kNoIndex, &out, false, false));
    EXPECT_EQ(out.val, 11);
    // Reading through the chain leaves the child without a cell of its own and leaves
    // g_pGetRValueContainer null.
    EXPECT_EQ(child->InternalReadVXVar(m_hp), nullptr);
    EXPECT_EQ(g_pGetRValueContainer, nullptr);

    const int list = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "va_list");
    // Without the fifth flag, a missing variable reads as false with out set to unset. With it,
    // the child gets its own cell holding a new array.
    EXPECT_FALSE(Variable_GetValue_Direct(child, list, kNoIndex, &out, false, false));
    EXPECT_EQ(out.kind, VALUE_UNSET);
    EXPECT_TRUE(Variable_GetValue_Direct(child, list, kNoIndex, &out, true, false));
    ASSERT_NE(child->InternalReadVXVar(list), nullptr);
    EXPECT_EQ(child->InternalReadVXVar(list)->kind, VALUE_ARRAY);
    FREE_RValue(&out);
    delete child;
    delete parent;
    delete grand;
}

// The property's setter records what it was given.
double g_propertyWrite = 0;
VXRValue& PropertySetter(CInstance*, CInstance*, VXRValue& result, int, VXRValue** args)
{
    // Records the value it was given; result goes back untouched.
    g_propertyWrite = args[0]->val;
    return result;
}

TEST_F(VariableAccess, WritesGoThroughTheImmediatePrototypesPropertyOnly)
{
    VXObjectBase* grand = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    VXObjectBase* parent = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    VXObjectBase* child = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    child->m_prototype = parent;
    parent->m_prototype = grand;
    const int p1 = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "va_prop1");
    const int p2 = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "va_prop2");
    // The property for p1 sits on the immediate prototype, and the one for p2 two levels up.
    RValue_AssignProperty(parent->InternalGetVXVar(p1), nullptr, nullptr, PropertySetter);
    RValue_AssignProperty(grand->InternalGetVXVar(p2), nullptr, nullptr, PropertySetter);

    RValue v = Real(8);
    g_propertyWrite = 0;
    EXPECT_TRUE(Variable_SetValue_Direct(child, p1, kNoIndex, &v));
    EXPECT_EQ(g_propertyWrite, 8);
    // The write reached the parent's setter, and the child gained no cell.
    EXPECT_EQ(child->InternalReadVXVar(p1), nullptr);

    g_propertyWrite = 0;
    EXPECT_TRUE(Variable_SetValue_Direct(child, p2, kNoIndex, &v));
    // The grand-prototype's setter is not called. The child gets an ordinary cell holding 8
    // instead.
    EXPECT_EQ(g_propertyWrite, 0);
    ASSERT_NE(child->InternalReadVXVar(p2), nullptr);
    EXPECT_EQ(child->InternalReadVXVar(p2)->val, 8);
    delete child;
    delete parent;
    delete grand;
}

TEST_F(VariableAccess, BuiltinIdsAreBuiltinsOnInstancesAndOrdinaryCellsElsewhere)
{
    const int objectIndex = Variable_BuiltIn_Find("object_index");
    const int friction = Variable_BuiltIn_Find("friction");
    RValue v = Real(3);
    // A read-only built-in on an instance is refused with this message. Neither its field nor a
    // cell changes.
    EXPECT_EQ(ErrorOf([&] { Variable_SetValue_Direct(a, objectIndex, kNoIndex, &v); }),
              "unable to set built in variable object_index\n");
    EXPECT_EQ(a->i_objectindex, 0);
    EXPECT_EQ(a->InternalReadVXVar(objectIndex), nullptr);

    // The interpreter's write reaches the instance field i_friction. The read of object_index
    // comes from the instance's object, 0.
    EXPECT_TRUE(Variable_SetValue(100001, friction, kNoIndex, &v));
    EXPECT_EQ(a->i_friction, 3.0f);
    RValue out = Real(0);
    EXPECT_TRUE(Variable_GetValue(100001, objectIndex, kNoIndex, &out, false, false));
    EXPECT_EQ(out.val, 0);

    // The compiled code's target writes go straight to the cells.
    EXPECT_TRUE(VXQSL_Variable_SetValue(100001, friction, kNoIndex, &v));
    ASSERT_NE(a->InternalReadVXVar(friction), nullptr);

    VXObjectBase* s = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    // On a struct a built-in id is just another cell: written and read back as 3.
    EXPECT_TRUE(Variable_SetValue_Direct(s, objectIndex, kNoIndex, &v));
    EXPECT_TRUE(Variable_GetValue_Direct(s, objectIndex, kNoIndex, &out, false, false));
    EXPECT_EQ(out.val, 3);
    delete s;
}

TEST_F(VariableAccess, ManagedObjectGuard)
{
    g_enableManagedObjects = true;
    m_base->m_Flags |= OBJECT_DEF_MANAGED;
    RValue v = Real(42);

    // With managed objects on and oBase marked managed, a nonzero guard refuses the write. The
    // message ends with g_managedObjectGuardError, and the value stays 1.
    g_nManagedObjectGuard = 1;
    g_managedObjectGuardError = "Draw event.";
    EXPECT_EQ(ErrorOf([&] { Variable_SetValue_Direct(a, m_hp, kNoIndex, &v); }),
              "Writing to variable 'va_hp' in managed object 'oBase' which is read-only. Draw event.");
    EXPECT_EQ(Hp(a), 1);
    g_managedObjectGuardError = "No error";

    g_nManagedObjectGuard = 0;
    RValue ref;
    // A reference whose low 32 bits hold b's id 100002.
    ref.v64 = (int64_t(0x7FF80000) << 32) | 100002;
    ref.flags = 0;
    ref.kind = VALUE_REF;
    EXPECT_EQ(ErrorOf([&] { Variable_SetValue_Direct(a, m_hp, kNoIndex, &ref); }),
              "Writing reference to unmanaged object 'oChild' to variable 'va_hp' in managed object 'oBase'.");
    // With this flag bit set on b, the same reference write is accepted and stored as a reference.
    b->m_Instflags |= 0x200000;
    EXPECT_TRUE(Variable_SetValue_Direct(a, m_hp, kNoIndex, &ref));
    EXPECT_EQ(a->InternalReadVXVar(m_hp)->kind, VALUE_REF);

    // The compiled code's direct writes know no guard.
    g_nManagedObjectGuard = 1;
    // Even with the guard raised, the compiled code's write goes through and stores 42.
    EXPECT_TRUE(VXQSL_Variable_SetValue(100001, m_hp, kNoIndex, &v));
    EXPECT_EQ(Hp(a), 42);
}

// A setter that takes the instance it writes out of the room, as a destroy would.
CRoom* g_unlinkRoom = nullptr;
VXRValue& UnlinkingSetter(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    // Removes the instance being written from the room's active list while the walk over that list
    // is still in progress.
    g_unlinkRoom->m_Active.Remove(self);
    return result;
}

TEST_F(VariableAccess, AWriteThatUnlinksItsInstanceDoesNotBreakTheWalk)
{
    const int p = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "va_unlink");
    // The unlinking property is put on a, b and d only. e has no such property, and the walk skips
    // it anyway because it is marked.
    for (CInstance* inst : {a, b, d}) RValue_AssignProperty(inst->InternalGetVXVar(p), nullptr, nullptr, UnlinkingSetter);
    g_unlinkRoom = &m_room;
    RValue v = Real(1);
    // The walk survives each removal: a and b are written and dropped, while d and e stay linked
    // in their order.
    EXPECT_TRUE(Variable_SetValue(TARGET_ALL, p, kNoIndex, &v));
    // a and b were both written (and so unlinked); d and e were skipped.
    EXPECT_EQ(m_room.m_Active.m_Count, 2);
    EXPECT_EQ(m_room.m_Active.m_pFirst, d);
    EXPECT_EQ(m_room.m_Active.m_pLast, e);
}

TEST_F(VariableAccess, ObjectNames)
{
    // Self and other give the object of the instance passed. A bare object index gives that
    // object's name.
    EXPECT_STREQ(Variable_GetObjectName(a, nullptr, TARGET_SELF), "oBase");
    EXPECT_STREQ(Variable_GetObjectName(a, b, TARGET_OTHER), "oChild");
    EXPECT_STREQ(Variable_GetObjectName(nullptr, nullptr, 1), "oChild");
    g_fInstanceNotFound = false;
    // oEmpty has no instance, so its name is not found. Instead the placeholder comes back and
    // g_fInstanceNotFound is set.
    EXPECT_STREQ(Variable_GetObjectName(nullptr, nullptr, 2), "<unknown_object>");
    EXPECT_TRUE(g_fInstanceNotFound);

    struct Case {
        const char* className;
        const char* shown;
    };
    // "qsl_Script_" is stripped from a class name, a "___struct___" name shows as "struct", and
    // any other name, even the bare "qsl_Script", is shown as is.
    const Case cases[] = {{"qsl_Script_Enemy", "Enemy"}, {"___struct___7", "struct"}, {"Vector", "Vector"},
                          {"qsl_Script", "qsl_Script"}};
    VXObjectBase* s = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    for (const Case& c : cases) {
        s->m_class = c.className;
        EXPECT_STREQ(Variable_GetObjectName(reinterpret_cast<CInstance*>(s), nullptr, TARGET_SELF), c.shown);
    }
    // An accessor-kind object is named by its kind whatever its class. The kind is restored before
    // delete.
    s->m_kind = OBJECT_KIND_ACCESSOR;
    EXPECT_STREQ(Variable_GetObjectName(reinterpret_cast<CInstance*>(s), nullptr, TARGET_SELF), "accessor");
    s->m_kind = OBJECT_KIND_STRUCT;
    delete s;
}

TEST(OutputValue, PrintsEachKindInItsDebugForm)
{
    // Frees the string and array this test creates once it ends.
    testsupport::NewObjectSweep sweep;
    TErrStreamConsole console;
    auto printed = [&](RValue v) {
        // Each print is read from an emptied buffer.
        console.m_pText[0] = '\0';
        OutputValue(&console, &v);
        return std::string(console.m_pText);
    };
    EXPECT_EQ(printed(Real(3.0)), "3");
    EXPECT_EQ(printed(Real(-7.0)), "-7");
    // Whole reals print without decimals and fractions print with six. 1e10 is whole yet prints
    // with decimals, so the short form covers only a bounded range.
    EXPECT_EQ(printed(Real(2.5)), "2.500000");
    EXPECT_EQ(printed(Real(1e10)), "10000000000.000000");
    EXPECT_EQ(printed(testsupport::MakeRaw(VALUE_UNDEFINED)), "undefined");
    EXPECT_EQ(printed(testsupport::MakeRaw(VALUE_UNSET)), "unset");
    EXPECT_EQ(printed(testsupport::RawInt32(-12)), "-12");
    EXPECT_EQ(printed(testsupport::MakeRaw(VALUE_INT64, 1ll << 40)), "1099511627776");
    // A bool prints true for any nonzero value, 0.5 included.
    EXPECT_EQ(printed(testsupport::RawReal(0.5, VALUE_BOOL)), "true");
    EXPECT_EQ(printed(testsupport::RawReal(0.0, VALUE_BOOL)), "false");
    EXPECT_EQ(printed(testsupport::MakeRaw(VALUE_ITERATOR)), "iterator");
    EXPECT_EQ(printed(testsupport::MakeRaw(VALUE_ACCESSOR)), "UNKNOWN TYPE!!!");
    // A real kind with an extra high bit set is not recognised and prints the same as an accessor.
    EXPECT_EQ(printed(testsupport::MakeRaw(VALUE_REAL | 0x01000000u)), "UNKNOWN TYPE!!!");

    RValue text;
    SetUndefined(&text);
    VXCreateString(&text, "hi");
    // Strings print within double quotes.
    EXPECT_EQ(printed(text), "\"hi\"");
    FREE_RValue(&text);

    RValue array;
    SetUndefined(&array);
    CreateArray(&array, 3, 1.0, 2.5, 3.0);
    EXPECT_EQ(printed(array), "{ 1 ,2.500000 ,3 }");
    // The added elements print as 0.
    Array_SetLength(array.pArray, 40);
    const std::string long40 = printed(array);
    EXPECT_EQ(long40.rfind("{ 1 ,2.500000 ,3 ,0 ,", 0), 0u);
    EXPECT_EQ(long40.substr(long40.size() - 9), ",0 ...  }");
    size_t separators = 0;
    for (size_t p = long40.find(" ,"); p != std::string::npos; p = long40.find(" ,", p + 1)) ++separators;
    // 29 " ," separators mean that the first 30 of the 40 elements are printed before the
    // ellipsis.
    EXPECT_EQ(separators, 29u);
    FREE_RValue(&array);
}

}  // namespace
