// Global variables: the declared-globals table, reading and writing globals, the scope chain and
// the globals block of the game-state save.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <cstring>
#include <string>
#include <vector>
#include "buffer/buffer.h"
#include "buffer/globals_save.h"
#include "script/builtin_variables.h"
#include "platform/error_raise.h"
#include "script/function_table.h"
#include "script/globals.h"
#include "value/variable_names.h"
#include "script/variables_sweep.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/struct_property.h"
#include "buffer/value_serialise.h"

using testsupport::ErrorOf;

namespace {

// Sentinel index meaning "the whole variable": reads and writes given it touch the cell itself,
// not an array element.
constexpr int kNoIndex = ARRAY_INDEX_NO_INDEX;
// Lowest global id these tests use. DeclaredTable shows 99999 is never recorded as declared. The
// round-trip test shows a cell below this id is not saved in the globals block.
constexpr int kFirst = 100000;

// Shorthand for a plain real RValue built by the test support helper. Every value the tests write
// or compare as a number goes through it.
RValue Real(double d) { return testsupport::RawReal(d); }

// Gives each test its own global object and global count. It puts the process-wide ones back
// afterwards, so the tests can write ids freely without disturbing other suites.
class Globals : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Script errors are made to throw. ErrorOf can then catch them and compare their text, as
        // the refused save blocks do.
        testsupport::ScriptErrorsThrow();
        // The built-in variable table is filled once per process; a count of zero means it has not
        // been filled yet.
        if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
        // Both values are process-wide, so they are saved here and restored in TearDown.
        m_savedGlobal = g_pGlobal;
        m_savedCount = g_nGlobalVariables;
        // A fresh struct object is both the global object and the head of the scope chain. Scope
        // writes with no other head therefore land in the globals.
        g_pGlobal = VXObjectBase::Alloc(4, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        g_pScopeHead = g_pGlobal;
        // The globals block of a save must name exactly this many values. That is why DeSerialise
        // refuses counts of 2 and 4 below, while the good block of 3 loads.
        g_nGlobalVariables = 3;
        // Resets the declared table to its starting length of 10000 with nothing declared, as
        // DeclaredTable checks first.
        Variable_Global_Init();
    }
    void TearDown() override
    {
        // The globals' own storage is released before the object holding them is deleted.
        Variable_Global_Free();
        // Scope objects a test registered are deleted here, so a test that fails part way does not
        // leak them.
        for (VXObjectBase* s : m_scopes) delete s;
        delete g_pGlobal;
        g_pGlobal = m_savedGlobal;
        // SetUp does not save the scope head, so it is cleared rather than restored. No later test
        // sees a pointer into the deleted global object.
        g_pScopeHead = nullptr;
        g_nGlobalVariables = m_savedCount;
        // Pops every context entry a test may have left, however many there are.
        PopContextStack(INT_MAX);
    }

    // Pointer to the global's cell in the current global object, or nullptr when that object has
    // no cell for the id, as the refused-block checks rely on.
    RValue* Cell(int id) { return g_pGlobal->InternalReadVXVar(id); }

    // Writes the whole variable (no index). The value is passed by copy, so the caller's RValue is
    // not consumed.
    void SetGlobal(int id, RValue v) { Variable_Global_SetVar(id, kNoIndex, &v); }

    // Reads a global as a number for comparisons.
    double GlobalReal(int id)
    {
        RValue* c = Cell(id);
        // Gives -1 for a missing cell or a non-real kind. Every value compared against it in these
        // tests is non-negative, so -1 always shows as a mismatch.
        return c != nullptr && c->kind == VALUE_REAL ? c->val : -1;
    }

    VXObjectBase* m_savedGlobal = nullptr;
    int m_savedCount = 0;
    std::vector<VXObjectBase*> m_scopes;
    testsupport::NewObjectSweep m_sweep;
};

TEST_F(Globals, DeclaredTable)
{
    // The table starts with room for 10000 ids counted from kFirst.
    EXPECT_EQ(globdecl_length, 10000);
    EXPECT_FALSE(Variable_Global_Declared(kFirst));
    // An id below kFirst is ignored rather than recorded.
    Variable_Global_Declare(99999);
    EXPECT_FALSE(Variable_Global_Declared(99999));
    // Offset 10500 lies past the 10000 entries, so the table grows. The next check shows the
    // growth is one step of 1000, to 11000.
    Variable_Global_Declare(kFirst + 10500);
    EXPECT_EQ(globdecl_length, 11000);
    EXPECT_TRUE(Variable_Global_Declared(kFirst + 10500));
    EXPECT_FALSE(Variable_Global_Declared(kFirst + 10499));
    // An id past the current length reads as not declared rather than reading outside the table.
    EXPECT_FALSE(Variable_Global_Declared(kFirst + 20000));
    // An id further out than one step of growth is still kept, not written past the table.
    Variable_Global_Declare(kFirst + 50000);
    EXPECT_TRUE(Variable_Global_Declared(kFirst + 50000));
    // Init throws away every declaration and shrinks the table back to its starting length.
    Variable_Global_Init();
    EXPECT_EQ(globdecl_length, 10000);
    EXPECT_FALSE(Variable_Global_Declared(kFirst + 10500));
}

TEST_F(Globals, WritesKeepChangedAttributesAndReadsPrepareArrays)
{
    // A first write creates the cell with attribute flags 7.
    SetGlobal(kFirst, Real(2));
    EXPECT_EQ(Cell(kFirst)->flags, 7u);
    // The attributes are changed by hand to check that a later plain write keeps them.
    Cell(kFirst)->flags = 3;
    SetGlobal(kFirst, Real(4));
    EXPECT_EQ(Cell(kFirst)->flags, 3u);
    EXPECT_EQ(GlobalReal(kFirst), 4);

    RValue out = Real(0);
    // With both flags false the read copies the value and sets no container pointer.
    EXPECT_TRUE(Variable_Global_GetVar(kFirst, kNoIndex, &out, false, false));
    EXPECT_EQ(out.val, 4);
    EXPECT_EQ(g_pGetRValueContainer, nullptr);

    // With the first flag true, reading a real global converts the cell itself into an array. The
    // copy handed out is an array too.
    EXPECT_TRUE(Variable_Global_GetVar(kFirst, kNoIndex, &out, true, false));
    EXPECT_EQ(Cell(kFirst)->kind, VALUE_ARRAY);
    EXPECT_EQ(out.kind, VALUE_ARRAY);
    // The array copy holds a reference of its own, so it is released here.
    FREE_RValue(&out);

    // An indexed write makes the global an array.
    RValue v = Real(9);
    // Index 2 on an unset global creates an array long enough to hold it: elements 0 to 2, length
    // 3.
    Variable_Global_SetVar(kFirst + 1, 2, &v);
    ASSERT_EQ(Cell(kFirst + 1)->kind, VALUE_ARRAY);
    EXPECT_EQ(Cell(kFirst + 1)->pArray->length, 3);
    out = Real(0);
    EXPECT_TRUE(Variable_Global_GetVar(kFirst + 1, 2, &out, false, false));
    EXPECT_EQ(out.val, 9);

    // A global object without variables reads nothing and takes no writes.
    VXObjectBase* empty = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    // Registered so TearDown deletes it after the swap back below.
    m_scopes.push_back(empty);
    // A global object with no variable slots: reads report false and writes create no cell.
    std::swap(g_pGlobal, empty);
    EXPECT_FALSE(Variable_Global_GetVar(kFirst, kNoIndex, &out, false, false));
    Variable_Global_SetVar(kFirst, kNoIndex, &v);
    EXPECT_EQ(g_pGlobal->InternalReadVXVar(kFirst), nullptr);
    // Swapped back so TearDown deletes the real global object and the empty one through m_scopes.
    std::swap(g_pGlobal, empty);
}

// Native registered under a global's name. Only its address is compared; it is never called here.
void GlobalFunction(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    result.val = 1;
}

TEST_F(Globals, AnUnsetGlobalNamedLikeAFunctionReadsAsAMethod)
{
    // The function count is restored at the end, which removes the function this test adds.
    const int saved = the_numb;
    Function_Add("gl_function", GlobalFunction, 0, false);
    const int id = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "gl_function");
    RValue out = Real(0);
    // The global is unset, and its name matches a registered function. The read succeeds with a
    // script reference whose native pointer is that function.
    EXPECT_TRUE(Variable_Global_GetVar(id, kNoIndex, &out, false, false));
    ASSERT_EQ(out.kind, VALUE_OBJECT);
    ASSERT_EQ(out.pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(static_cast<CScriptRef*>(out.pObj)->m_callCpp, &GlobalFunction);

    // A set global is itself, whatever its name.
    SetGlobal(id, Real(5));
    EXPECT_TRUE(Variable_Global_GetVar(id, kNoIndex, &out, false, false));
    EXPECT_EQ(out.kind, VALUE_REAL);
    // A name with no function behind it still reads successfully, but as VALUE_UNSET.
    const int plain = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "gl_not_a_function");
    out = Real(0);
    EXPECT_TRUE(Variable_Global_GetVar(plain, kNoIndex, &out, false, false));
    EXPECT_EQ(out.kind, VALUE_UNSET);
    // Removes gl_function from the function table for later tests.
    the_numb = saved;
}

TEST_F(Globals, ScopeChainWritesAndDeletes)
{
    // A two-slot scope chained in front of the global object through m_pNextObject.
    VXObjectBase* head = VXObjectBase::Alloc(2, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    m_scopes.push_back(head);
    head->m_pNextObject = g_pGlobal;
    g_pScopeHead = head;

    SetGlobal(kFirst, Real(1));
    RValue v = Real(2);
    // The id already exists in the globals, so the scope write updates it there and the head gains
    // no value.
    Variable_Scope_SetVar(kFirst, kNoIndex, &v);
    EXPECT_EQ(GlobalReal(kFirst), 2);
    EXPECT_EQ(head->InternalReadVXVar(kFirst)->kind, VALUE_UNSET);

    // An id found nowhere in the chain is created in the head scope, with the same default flags 7
    // a first global write gets.
    Variable_Scope_SetVar(kFirst + 1, kNoIndex, &v);
    ASSERT_NE(head->InternalReadVXVar(kFirst + 1), nullptr);
    EXPECT_EQ(head->InternalReadVXVar(kFirst + 1)->val, 2);
    EXPECT_EQ(head->InternalReadVXVar(kFirst + 1)->flags, 7u);

    // Deleting resets the cell to unset and reports success.
    EXPECT_TRUE(Variable_Scope_DeleteVar(kFirst, kNoIndex));
    EXPECT_EQ(Cell(kFirst)->kind, VALUE_UNSET);
    SetGlobal(kFirst + 2, Real(3));
    // Flags 5 leave the variable not deletable. The delete below is refused and the value
    // survives.
    Cell(kFirst + 2)->flags = 5;  // not configurable
    EXPECT_FALSE(Variable_Scope_DeleteVar(kFirst + 2, kNoIndex));
    EXPECT_EQ(GlobalReal(kFirst + 2), 3);
    // Deleting an id that no scope holds still reports success.
    EXPECT_TRUE(Variable_Scope_DeleteVar(kFirst + 3, kNoIndex));

    // No head scope to write into: nothing happens.
    g_pScopeHead = nullptr;
    // With no head scope the write is dropped; the test only checks that nothing fails.
    Variable_Scope_SetVar(kFirst + 1, kNoIndex, &v);
}

namespace {
// Written by ScopeSetter, so the test can see which object the setter ran on and with what value.
VXObjectBase* g_setterSelf = nullptr;
double g_setterValue = 0;
void ScopeGetter(RValue&, CInstance*, CInstance*, int, RValue*) {}
// Accessor setter: takes self as the object holding the accessor and records the first argument,
// or -1 when it has none.
void ScopeSetter(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    g_setterSelf = reinterpret_cast<VXObjectBase*>(self);
    g_setterValue = argc >= 1 ? args[0].val : -1;
}
}  // namespace

TEST_F(Globals, ScopeWriteToAnAccessorRunsItsSetterOnTheScopeHoldingIt)
{
    VXObjectBase* head = VXObjectBase::Alloc(2, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    m_scopes.push_back(head);
    head->m_pNextObject = g_pGlobal;
    g_pScopeHead = head;
    // Builds an accessor property object from the getter and setter pair. It is freed at the end
    // of the test.
    VXObjectBase* accessor = JS_SetupProperty(ScopeGetter, ScopeSetter);
    RValue property;
    property.pObj = accessor;
    property.flags = 0;
    property.kind = VALUE_OBJECT;
    // The accessor itself is stored as the global's value, with no attributes.
    SetGlobal(kFirst, property);

    g_setterSelf = nullptr;
    g_setterValue = 0;
    RValue v = Real(8);
    Variable_Scope_SetVar(kFirst, kNoIndex, &v);
    // The setter runs with self set to the global object, the scope where the accessor was found,
    // not the head of the chain.
    EXPECT_EQ(g_setterSelf, g_pGlobal);
    EXPECT_EQ(g_setterValue, 8);
    // The accessor stays where it was; nothing is written to the head scope.
    EXPECT_EQ(Cell(kFirst)->pObj, accessor);
    EXPECT_EQ(head->InternalReadVXVar(kFirst)->kind, VALUE_UNSET);
    // The cell is cleared before the accessor is freed, so the global no longer refers to it.
    SetUndefined(Cell(kFirst));
    VXObjectBase::Free(accessor, false);
}

// ============================================================================================
// The globals block of the save

std::vector<uint8_t> Bytes(const IBuffer& b)
{
    // Copies only the written part of the buffer, m_UsedSize bytes, for byte-exact comparison.
    return std::vector<uint8_t>(b.m_Data, b.m_Data + b.m_UsedSize);
}

TEST_F(Globals, SaveBlockLayout)
{
    // Lowered to one global so the block carries a single value.
    g_nGlobalVariables = 1;
    Variable_Global_Free();
    SetGlobal(kFirst, Real(2));
    // A growing buffer starting empty, so every byte written shows up in Bytes.
    Buffer_Standard buffer(0, eBuffer_Format_Grow, 1);
    Variable_Global_Serialise(&buffer);
    const std::vector<uint8_t> expected = {1, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0x40,  0, 0, 0, 0};
    EXPECT_EQ(Bytes(buffer), expected);
}

TEST_F(Globals, SaveBlockRoundTripsTheGlobalsFrom100000)
{
    // Three kinds are saved: a real, a string and an array with one set element.
    SetGlobal(kFirst, Real(1.5));
    RValue text;
    SetUndefined(&text);
    VXCreateString(&text, "saved text");
    Variable_Global_SetVar(kFirst + 1, kNoIndex, &text);
    // The global keeps its own copy of the string, so the local one is released.
    FREE_RValue(&text);
    RValue nine = Real(9);
    // Writing index 1 makes the global an array of length 2.
    Variable_Global_SetVar(kFirst + 2, 1, &nine);
    // A cell outside the globals' ids is no part of the block.
    RValue* low = g_pGlobal->InternalGetVXVar(1);
    *low = Real(77);
    // Only this id is declared, so after loading the table must show it declared and kFirst not.
    Variable_Global_Declare(kFirst + 1);

    Buffer_Standard buffer(0, eBuffer_Format_Grow, 1);
    Variable_Global_Serialise(&buffer);

    // Everything is overwritten and the declarations reset, so the checks below can only pass if
    // loading restores them.
    SetGlobal(kFirst, Real(0));
    SetGlobal(kFirst + 1, Real(0));
    SetGlobal(kFirst + 2, Real(0));
    *low = Real(0);
    Variable_Global_Init();

    // Rewound, because Serialise left the position at the end of the block.
    buffer.Seek(eBuffer_Start, 0);
    EXPECT_TRUE(Variable_Global_DeSerialise(&buffer));
    EXPECT_EQ(GlobalReal(kFirst), 1.5);
    ASSERT_EQ(Cell(kFirst + 1)->kind, VALUE_STRING);
    EXPECT_STREQ(StringText(Cell(kFirst + 1)), "saved text");
    ASSERT_EQ(Cell(kFirst + 2)->kind, VALUE_ARRAY);
    ASSERT_EQ(Cell(kFirst + 2)->pArray->length, 2);
    EXPECT_EQ(Cell(kFirst + 2)->pArray->m_Array[1].val, 9);
    // A count of 1 shows the loaded array is held only by its global cell.
    EXPECT_EQ(Cell(kFirst + 2)->pArray->m_refCount, 1);
    EXPECT_EQ(low->val, 0);
    EXPECT_TRUE(Variable_Global_Declared(kFirst + 1));
    EXPECT_FALSE(Variable_Global_Declared(kFirst));
    // Loading the block sets the table to its normal length again.
    EXPECT_EQ(globdecl_length, 10000);
}

// A block for `count` globals whose values are the reals 1..count, then `flags` flags of 1.
Buffer_Standard* Block(int count, int flags)
{
    // Block layout, as written here: an S32 count, each value in RValue_Serialise form, an S32
    // flag count, then that many S32 flags. Each real in this form takes 12 bytes, which is why
    // the offsets below are multiples of 12.
    auto* b = new Buffer_Standard(0, eBuffer_Format_Grow, 1);
    RValue v = Real(count);
    b->Write(eBuffer_S32, &v);
    for (int i = 0; i < count; ++i) {
        RValue value = Real(i + 1);
        RValue_Serialise(&value, b);
    }
    v = Real(flags);
    b->Write(eBuffer_S32, &v);
    for (int i = 0; i < flags; ++i) {
        v = Real(1);
        b->Write(eBuffer_S32, &v);
    }
    // Rewound, ready for DeSerialise. The caller owns the returned buffer.
    b->Seek(eBuffer_Start, 0);
    return b;
}

TEST_F(Globals, SaveBlocksThatDoNotFitAreRefusedAndChangeNothing)
{
    SetGlobal(kFirst, Real(50));
    Variable_Global_Declare(kFirst + 2);
    // Every refused block must leave the globals and the declared table as SetUp and the two lines
    // above made them.
    auto unchanged = [&] {
        EXPECT_EQ(GlobalReal(kFirst), 50);
        EXPECT_EQ(Cell(kFirst + 1), nullptr);
        EXPECT_TRUE(Variable_Global_Declared(kFirst + 2));
        EXPECT_EQ(globdecl_length, 10000);
    };

    // Both counts differ from the fixture's three globals.
    for (int count : {2, 4}) {
        std::unique_ptr<Buffer_Standard> b(Block(count, 1));
        EXPECT_EQ(ErrorOf([&] { Variable_Global_DeSerialise(b.get()); }), "Save game format has changed");
        unchanged();
    }

    const std::string damaged = "Save game data is damaged: the global variables cannot be restored";
    // Cut short inside the values.
    std::unique_ptr<Buffer_Standard> shortBlock(Block(3, 0));
    // Kept: the 4-byte count, the first 12-byte value and 6 bytes of the second, so the block ends
    // inside a value.
    shortBlock->Resize(4 + 12 + 6);
    EXPECT_EQ(ErrorOf([&] { Variable_Global_DeSerialise(shortBlock.get()); }), damaged);
    unchanged();
    // A flag count the block cannot hold, and a negative one.
    for (int flags : {-1, 1 << 30}) {
        std::unique_ptr<Buffer_Standard> b(Block(3, 0));
        // Offset 4 + 3 × 12 = 40 is the flag-count word that follows three real values.
        b->Seek(eBuffer_Start, 4 + 3 * 12);
        RValue v = Real(flags);
        b->Write(eBuffer_S32, &v);
        b->Seek(eBuffer_Start, 0);
        EXPECT_EQ(ErrorOf([&] { Variable_Global_DeSerialise(b.get()); }), damaged) << flags;
        unchanged();
    }
    // An array claiming more elements than the block holds.
    Buffer_Standard lying(0, eBuffer_Format_Grow, 1);
    RValue v = Real(3);
    lying.Write(eBuffer_S32, &v);
    v = Real(VALUE_ARRAY);
    lying.Write(eBuffer_S32, &v);
    v = Real(1 << 28);
    lying.Write(eBuffer_S32, &v);
    lying.Seek(eBuffer_Start, 0);
    EXPECT_EQ(ErrorOf([&] { Variable_Global_DeSerialise(&lying); }), damaged);
    unchanged();

    // A good block with a flag count of 0 leaves nothing declared.
    std::unique_ptr<Buffer_Standard> good(Block(3, 0));
    // A block of the right count loads, and its values are 1, 2 and 3.
    EXPECT_TRUE(Variable_Global_DeSerialise(good.get()));
    EXPECT_EQ(GlobalReal(kFirst + 2), 3);
    // A flag count of 0 leaves the declared table empty, length 0. The declaration made above is
    // gone.
    EXPECT_EQ(globdecl_length, 0);
    EXPECT_FALSE(Variable_Global_Declared(kFirst + 2));
}

TEST(ValueBufferForm, NestedArraysAndKindsWithoutAForm)
{
    // A test without the fixture, so it sets up its own object sweep and error throwing.
    testsupport::NewObjectSweep sweep;
    testsupport::ScriptErrorsThrow();
    RValue inner = Real(0);
    // One-element array whose element is then made a bool by hand.
    CreateArray(&inner, 1, 0.0);
    inner.pArray->m_Array[0].kind = VALUE_BOOL;
    inner.pArray->m_Array[0].val = 1.0;
    RValue outer = Real(0);
    CreateArray(&outer, 3, 1.0, 0.0, 0.0);
    VXCreateString(&outer.pArray->m_Array[1], "a");
    // The outer array's third element refers to inner, so both outer and inner are freed at the
    // end.
    COPY_RValue(&outer.pArray->m_Array[2], &inner);

    Buffer_Standard buffer(0, eBuffer_Format_Grow, 1);
    RValue_Serialise(&outer, &buffer);
    const std::vector<uint8_t> expected = {2, 0, 0, 0,  3, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                                           1, 0, 0, 0,  'a', 0,      2, 0, 0, 0,  1, 0, 0, 0,  13, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(Bytes(buffer), expected);

    buffer.Seek(eBuffer_Start, 0);
    RValue back = Real(0);
    // Reading the bytes back rebuilds the whole nested structure.
    ASSERT_TRUE(RValue_DeSerialise(&back, &buffer, nullptr));
    ASSERT_EQ(back.kind, VALUE_ARRAY);
    // The rebuilt top array is held only by back.
    EXPECT_EQ(back.pArray->m_refCount, 1);
    ASSERT_EQ(back.pArray->length, 3);
    EXPECT_STREQ(StringText(&back.pArray->m_Array[1]), "a");
    const RValue& nested = back.pArray->m_Array[2];
    ASSERT_EQ(nested.kind, VALUE_ARRAY);
    EXPECT_EQ(nested.pArray->m_Array[0].kind, VALUE_BOOL);
    EXPECT_EQ(nested.pArray->m_Array[0].val, 1.0);
    FREE_RValue(&back);

    // A struct has no buffer form: its kind word alone, back as an object value holding nothing.
    VXObjectBase* s = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    // The struct is wrapped in an object value by hand, with no flags.
    RValue object;
    object.pObj = s;
    object.flags = 0;
    object.kind = VALUE_OBJECT;
    Buffer_Standard one(0, eBuffer_Format_Grow, 1);
    RValue_Serialise(&object, &one);
    EXPECT_EQ(Bytes(one), (std::vector<uint8_t>{6, 0, 0, 0}));
    one.Seek(eBuffer_Start, 0);
    ASSERT_TRUE(RValue_DeSerialise(&back, &one, nullptr));
    EXPECT_EQ(back.kind, VALUE_OBJECT);
    // Reading back gives the object kind with no object behind it.
    EXPECT_EQ(back.pObj, nullptr);

    // A kind word no value has is refused.
    Buffer_Standard bad(0, eBuffer_Format_Grow, 1);
    // A kind word with no matching value kind.
    RValue word = Real(0x01000002);
    bad.Write(eBuffer_S32, &word);
    bad.Seek(eBuffer_Start, 0);
    // A refused read reports false and leaves the output undefined.
    EXPECT_FALSE(RValue_DeSerialise(&back, &bad, nullptr));
    EXPECT_EQ(back.kind, VALUE_UNDEFINED);

    FREE_RValue(&outer);
    FREE_RValue(&inner);
    // The struct is not owned by any value, so it is deleted directly.
    delete s;
}

}  // namespace
