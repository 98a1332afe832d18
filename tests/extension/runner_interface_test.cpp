// The runner-interface entries as the test library received them at its initialisation.
#include <cstring>
#include <dlfcn.h>

#include "buffer/buffer_manager.h"
#include "ds/ds_builtins.h"
#include "ds/ds_list.h"
#include "ext_fixture.h"
#include "platform/extension.h"
#include "runner/extension/runner_interface.h"
#include "script/function_table.h"
#include "value/struct_builtins.h"

namespace exttest {
namespace {

// Each test runs against a package named iface whose one file is the test library with a single
// function entry, so function slot 0 below belongs to that library.
class RunnerInterface : public ExtTest {
protected:
    void SetUp() override
    {
        ExtTest::SetUp();
        PlaceLibrary("vxext_test.so");
        vxdf::ExtensionPackageRecord p;
        p.name = "iface";
        vxdf::ExtensionFileRecord file;
        file.fileName = "vxext_test.so";
        file.functions = {{"iface_fill", 0, 12, 2, "fill_list", {2, 2}}};
        p.files = {file};
        ASSERT_TRUE(LoadPackages({p}));
        // The library handle of function slot 0 is read only after Extension_PrePrepare, so the
        // lookup of TestInterface depends on this call having run first.
        Extension_PrePrepare();
        auto get = reinterpret_cast<const VXRunnerInterface* (*)()>(dlsym(DLL_GetFunc(0)->m_handle, "TestInterface"));
        ASSERT_NE(get, nullptr);
        m_table = get();
        ASSERT_NE(m_table, nullptr);
    }
    // Points at the table the library returned; the fixture only reads through it and never frees
    // it.
    const VXRunnerInterface* m_table = nullptr;
};

// Five members exist but count limits the copy to two names: the return is the total of 5, count
// stays at the number of names written, and names[2] keeps the null it started with.
TEST_F(RunnerInterface, StructKeysStopAtTheCountGivenAndAnswerTheTotal)
{
    HeldRValue s;
    m_table->StructCreate(&s.value);
    m_table->StructAddDouble(&s.value, "a", 1.0);
    m_table->StructAddBool(&s.value, "b", true);
    m_table->StructAddInt32(&s.value, "c", 3);
    m_table->StructAddInt64(&s.value, "d", 1LL << 40);
    m_table->StructAddString(&s.value, "e", "five");
    // Zero-filled so the test can see which slots StructGetKeys left untouched.
    const char* names[5] = {};
    int count = 2;
    EXPECT_EQ(m_table->StructGetKeys(&s.value, names, &count), 5);
    EXPECT_EQ(count, 2);
    EXPECT_NE(names[0], nullptr);
    EXPECT_NE(names[1], nullptr);
    EXPECT_EQ(names[2], nullptr);
    const RValue* e = m_table->StructGetMember(&s.value, "e");
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(StringText(e), "five");
    EXPECT_EQ(KIND_RValue(m_table->StructGetMember(&s.value, "d")), VALUE_INT64);
    EXPECT_EQ(m_table->StructGetMember(&s.value, "zz"), nullptr);
}

TEST_F(RunnerInterface, Base64EncodeNeedsRoomForEveryGroupAndTheEnd)
{
    // The capacities sit at the edge: "abc" fits in 8 but not in 7, and the empty input fails with
    // 3, so the capacity must exceed the encoded text plus its terminator.
    struct Case {
        const char* bytes;
        size_t capacity;
        bool fits;
        const char* text;
    } cases[] = {
        {"abc", 8, true, "YWJj"}, {"abc", 7, false, ""}, {"ab", 8, true, "YWI="}, {"abcd", 12, true, "YWJjZA=="},
        {"", 3, false, ""},
    };
    for (const Case& c : cases) {
        char out[16] = {};
        EXPECT_EQ(m_table->Base64Encode(c.bytes, std::strlen(c.bytes), out, c.capacity), c.fits) << c.bytes << c.capacity;
        // The output is compared only when the encoding reported success.
        if (c.fits) EXPECT_STREQ(out, c.text);
    }
}

TEST_F(RunnerInterface, BufferContentIsCopiedOut)
{
    Buffer_CreateMutexes();
    const int buffer = m_table->CreateBuffer(16, 1, 1);
    // Preset to a non-null value so the check below proves that an empty buffer reports a null
    // pointer and a length of zero.
    void* data = reinterpret_cast<void*>(1);
    int length = -1;
    EXPECT_TRUE(m_table->BufferGetContent(buffer, &data, &length));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
    // The return is the number of bytes stored, here 5.
    EXPECT_EQ(m_table->BufferSetContent(buffer, 0, "hello", 5, false, false), 5);
    EXPECT_TRUE(m_table->BufferGetContent(buffer, &data, &length));
    ASSERT_EQ(length, 5);
    EXPECT_EQ(std::memcmp(data, "hello", 5), 0);
    // The content comes back as a copy, which the caller frees through the table's VXFree.
    m_table->VXFree(data);
    // An unknown buffer index gives false from the getter and -1 from the setter.
    EXPECT_FALSE(m_table->BufferGetContent(9999, &data, &length));
    EXPECT_EQ(m_table->BufferSetContent(9999, 0, "x", 1, false, false), -1);
    FreeAllBuffers();
}

TEST_F(RunnerInterface, StructArgumentsAreCheckedByKind)
{
    BuiltinFunctionEntry entry{"my_builtin", nullptr, 2};
    HeldRValue s;
    m_table->StructCreate(&s.value);
    RValue args[2] = {RealRValue(1.0), s.value};
    // The scope names the running builtin and its arguments, which is where the error text below
    // takes my_builtin from; argument index 0 is reported as argument 1.
    CurrentFunctionScope scope(&entry, args, 2);
    EXPECT_EQ(m_table->GetStructArgument(args, 1), &args[1]);
    EXPECT_EQ(RaisedBy([&] { m_table->GetStructArgument(args, 0); }),
              "my_builtin argument 1 incorrect type (number) expecting a struct (object)");
}

TEST_F(RunnerInterface, ListEntryPointsResolveInTheRunner)
{
    const int list = m_table->dsListCreate();
    const int map = m_table->CreateDsMap(0);
    Val result;
    Val l = list, m = map;
    RValue args[2] = {l.v, m.v};
    // Calls function slot 0 with the list and map ids; afterwards the list holds five entries with
    // "three" at position 3, which the lines below read straight from the runner's own list
    // functions.
    Extension_Call_DLL_Function(nullptr, nullptr, 0, 2, args, &result.v);
    EXPECT_EQ(dstest::Num(result), 5.0);
    EXPECT_EQ(dstest::Text(dstest::Call(F_DsListFindValue, {list, 3})), "three");
    EXPECT_EQ(dsListGetSize(list), 5);
    EXPECT_EQ(RaisedBy([] { dsListAddInt(12345, 1); }), "Data structure with index does not exist.");
    // Ids are plain numbers, so the list id is no array (length -1) and the map id has the real
    // kind.
    EXPECT_EQ(m_table->ArrayGetLength(&l.v), -1);
    EXPECT_EQ(m_table->KIND_RValue(&m.v), static_cast<int>(VALUE_REAL));
}

}  // namespace
}  // namespace exttest
