// Maps: order, keys of every kind, nesting, copies, the built-ins' results and errors.
#include <gtest/gtest.h>

#include <cmath>
#include "ds/ds_call.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "value/array.h"

using namespace dstest;
using testsupport::ErrorOf;
using testsupport::RawInt32;
using testsupport::MakeRaw;

namespace {

// Tests the map structure through its built-ins, called by handle with Call, and in a few places
// through CDS_Map itself via DS_GetMap. The DsMap fixture walks keys with FindFirst and FindNext.
// It can also place a CDS_List straight into a free list slot, so nesting has a live list handle
// to refer to. The tests cover iteration order, which numeric kinds act as one key, the results of
// add, set and replace, nesting checks and cascading destruction, copies, bad handles and bucket
// counts. DsMapText covers writing and reading maps as text in the record and colon forms,
// including refusals and duplicate keys.
class DsMap : public DsTest {
protected:
    Val Create() { return Call(F_DsMapCreate, {}); }
    // Renders each key as text, truncating numeric keys to int, and stops when FindNext returns
    // undefined.
    std::vector<std::string> KeysByWalk(const Val& m)
    {
        std::vector<std::string> keys;
        Val k = Call(F_DsMapFindFirst, {m});
        while (!k.IsUndefined()) {
            keys.push_back(k.Kind() == VALUE_STRING ? Text(k) : std::to_string(static_cast<int>(Num(k))));
            k = Call(F_DsMapFindNext, {m, k});
        }
        return keys;
    }
    // Takes the lowest free list slot and stores a new CDS_List in it directly, so the slot is a
    // live list handle without going through F_DsListCreate.
    int NewList()
    {
        const int slot = FindFreeDsListIndex();
        thelists.m_pEntries[slot] = new CDS_List();
        return slot;
    }
};

TEST_F(DsMap, IterationFollowsBucketsThenInsertion)
{
    Val m = Create();
    Call(F_DsMapAdd, {m, "a", 1});
    Call(F_DsMapAdd, {m, 2, 2});
    Call(F_DsMapAdd, {m, "b", 3});
    // 2 and b share bucket 6 and keep their insertion order there; a is in bucket 188.
    EXPECT_EQ(KeysByWalk(m), (std::vector<std::string>{"2", "b", "a"}));
    // FindLast returns the last key of the walk.
    EXPECT_EQ(Text(Call(F_DsMapFindLast, {m})), "a");
    // KeysToArray and ValuesToArray follow the walk's order: keys 2, b, a and values 2, 3, 1.
    Val keys = Call(F_DsMapKeysToArray, {m});
    ASSERT_EQ(keys.Kind(), VALUE_ARRAY);
    ASSERT_EQ(keys.v.pArray->length, 3);
    EXPECT_EQ(keys.v.pArray->m_Array[0].val, 2);
    EXPECT_STREQ(StringText(&keys.v.pArray->m_Array[1]), "b");
    Val values = Call(F_DsMapValuesToArray, {m});
    ASSERT_EQ(values.Kind(), VALUE_ARRAY);
    EXPECT_EQ(values.v.pArray->m_Array[0].val, 2);
    EXPECT_EQ(values.v.pArray->m_Array[1].val, 3);
    EXPECT_EQ(values.v.pArray->m_Array[2].val, 1);
    // Deleting a key other than the current one leaves the walk in order.
    Call(F_DsMapDelete, {m, "b"});
    EXPECT_EQ(KeysByWalk(m), (std::vector<std::string>{"2", "a"}));
    // Both arrays were handed to the test, so it frees them.
    FreeArrays({&keys, &values});
}

TEST_F(DsMap, NumericKindsAreOneKeyButNegativeZeroIsAnother)
{
    struct Case {
        const char* what;
        RValue key;
        bool found;
    };
    // MakeRaw builds a value of the given kind, and the int64 payload is set through v64.
    RValue i64 = MakeRaw(VALUE_INT64);
    i64.v64 = 5;
    // A bool kind carrying real 1 must find the real key 1.
    RValue b = testsupport::RawReal(1.0, VALUE_BOOL);
    const Case cases[] = {
        {"int32 5", RawInt32(5), true},
        {"int64 5", i64, true},
        {"real 5", testsupport::RawReal(5.0), true},
        {"bool true as real 1", b, true},
        {"real -0 is not real 0", testsupport::RawReal(-0.0), false},
        {"real within theprec is another key", testsupport::RawReal(5.0 + 1e-12), false},
    };
    Val m = Create();
    // Only the real keys 5, 1 and 0 are stored.
    Call(F_DsMapAdd, {m, 5.0, "five"});
    Call(F_DsMapAdd, {m, 1.0, "one"});
    Call(F_DsMapAdd, {m, 0.0, "zero"});
    // int32, int64, real and bool forms each find their numeric key, while -0.0 misses key 0 and 5
    // + 1e-12 misses 5, so map keys are not matched within theprec.
    for (const Case& c : cases) {
        Val found = Call(F_DsMapExists, {m, Val(c.key)});
        EXPECT_EQ(Num(found), c.found ? 1.0 : 0.0) << c.what;
    }
    // None of the probes added a key.
    EXPECT_EQ(Num(Call(F_DsMapSize, {m})), 3);
    // Setting int32 5 over the stored real 5 stores the given key's kind.
    Call(F_DsMapSet, {m, Val(RawInt32(5)), "FIVE"});
    // The set replaced the entry instead of adding a fourth.
    EXPECT_EQ(Num(Call(F_DsMapSize, {m})), 3);
    Val last = Call(F_DsMapFindValue, {m, 5});
    EXPECT_EQ(Text(last), "FIVE");
    bool sawInt = false;
    CDS_Map* map = DS_GetMap(static_cast<int>(Num(m)));
    // Scans the stored entries for an int32 key 5, showing the key itself was replaced and not
    // just the value.
    map->ForEach([&](MapStore* s) { sawInt |= (s->m_key.kind == VALUE_INT32 && s->m_key.v32 == 5); });
    EXPECT_TRUE(sawInt);
}

TEST_F(DsMap, AddSetReplaceResults)
{
    Val m = Create();
    // Add returns 1 for a new key.
    EXPECT_EQ(Num(Call(F_DsMapAdd, {m, "k", 1})), 1);
    // Add on an existing key returns 0 and keeps the old value, 1.
    EXPECT_EQ(Num(Call(F_DsMapAdd, {m, "k", 2})), 0);
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {m, "k"})), 1);
    Call(F_DsMapSet, {m, "k", 3});
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {m, "k"})), 3);
    // SetPost on a new key returns the stored value, 7, since nothing was there before.
    EXPECT_EQ(Num(Call(F_DsMapSetPost, {m, "n", 7})), 7);
    // On an existing key SetPost stores 8 and returns the prior value, 7.
    EXPECT_EQ(Num(Call(F_DsMapSetPost, {m, "n", 8})), 7);
    // SetPre returns the new value whether or not the key existed.
    EXPECT_EQ(Num(Call(F_DsMapSetPre, {m, "n", 9})), 9);
    EXPECT_EQ(Num(Call(F_DsMapSetPre, {m, "p", 4})), 4);
    // Replace on an absent key returns 0 but still stores the value.
    EXPECT_EQ(Num(Call(F_DsMapReplace, {m, "absent", 5})), 0);
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {m, "absent"})), 5);
    // On a present key Replace returns 1.
    EXPECT_EQ(Num(Call(F_DsMapReplace, {m, "absent", 6})), 1);
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {m, "absent"})), 6);
    EXPECT_TRUE(Call(F_DsMapFindValue, {m, "never"}).IsUndefined());
}

TEST_F(DsMap, SetRefusesKeyKindsThatAddAccepts)
{
    Val m = Create();
    // Kind 16 lies outside the named kinds and is refused in the same way.
    for (uint32_t kind : std::initializer_list<uint32_t>{VALUE_VEC3, VALUE_VEC4, VALUE_VEC44, VALUE_ACCESSOR, VALUE_NULL, VALUE_ITERATOR, 16u}) {
        // Each key has a zero payload; only the kind varies.
        Val key(MakeRaw(kind, 0));
        for (Native f : {F_DsMapSet, F_DsMapSetPre, F_DsMapSetPost})
            EXPECT_EQ(ErrorOf([&] { Call(f, {m, key, 1}); }), "Illegal key type for ds_map") << kind;
    }
    // None of the refused sets stored anything.
    EXPECT_EQ(Num(Call(F_DsMapSize, {m})), 0);
    Val vec3(MakeRaw(VALUE_VEC3, 0));
    // Add accepts a vec3 key that all three set forms refuse.
    EXPECT_EQ(Num(Call(F_DsMapAdd, {m, vec3, 1})), 1);
}

TEST_F(DsMap, FindNextAndPreviousAtTheEnds)
{
    Val m = Create();
    Call(F_DsMapAdd, {m, "a", 1});
    Call(F_DsMapAdd, {m, "b", 2});
    Val first = Call(F_DsMapFindFirst, {m});
    Val last = Call(F_DsMapFindLast, {m});
    // Stepping past either end, or from a key not in the map, returns undefined.
    EXPECT_TRUE(Call(F_DsMapFindNext, {m, last}).IsUndefined());
    EXPECT_TRUE(Call(F_DsMapFindNext, {m, "absent"}).IsUndefined());
    EXPECT_TRUE(Call(F_DsMapFindPrevious, {m, first}).IsUndefined());
    // With two keys, stepping back from the last lands on the first.
    EXPECT_EQ(Text(Call(F_DsMapFindPrevious, {m, last})), Text(first));
    Call(F_DsMapDelete, {m, first});
    // A deleted key can no longer anchor a walk.
    EXPECT_TRUE(Call(F_DsMapFindNext, {m, first}).IsUndefined());
    Val empty = Create();
    EXPECT_TRUE(Call(F_DsMapFindFirst, {empty}).IsUndefined());
    EXPECT_TRUE(Call(F_DsMapFindLast, {empty}).IsUndefined());
}

TEST_F(DsMap, KeysToArrayEmptyAndAppending)
{
    Val m = Create();
    // An empty map yields undefined, not an empty array.
    EXPECT_TRUE(Call(F_DsMapKeysToArray, {m}).IsUndefined());
    Call(F_DsMapAdd, {m, "a", 1});
    Val arr;
    CreateArray(&arr.v, 3, 10.0, 11.0, 12.0);
    // Given an array, the keys are appended after its three elements, so a lands at index 3.
    Val out = Call(F_DsMapKeysToArray, {m, arr});
    ASSERT_EQ(out.Kind(), VALUE_ARRAY);
    ASSERT_EQ(out.v.pArray->length, 4);
    EXPECT_STREQ(StringText(&out.v.pArray->m_Array[3]), "a");
    // A number in place of the array is an error.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapKeysToArray, {m, 5}); }), "expected array got number\n");
    FreeArrays({&out, &arr});
}

TEST_F(DsMap, NestingArgumentsAreChecked)
{
    Val m = Create();
    const int list = NewList();
    // The list handle passed as text is refused, and so is a handle with no list behind it.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapAddList, {m, "l", std::to_string(list).c_str()}); }),
              "Invalid list index for value");
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapAddList, {m, "l", 99}); }), "Invalid list index for value");
    // Map handles -1 and 99 are refused, and a map cannot replace an entry with itself.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapAddMap, {m, "m", -1}); }), "Invalid map index for value");
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapReplaceMap, {m, "m", m}); }), "Unable to use same map for replace");
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapReplaceMap, {m, "m", 99}); }), "Invalid map index for value");
    // None of the refused calls added an entry.
    EXPECT_EQ(Num(Call(F_DsMapSize, {m})), 0);
    // ReplaceList accepts the handle as text and returns 0 for the absent key, which it then adds.
    EXPECT_EQ(Num(Call(F_DsMapReplaceList, {m, "l", std::to_string(list).c_str()})), 0);
    // IsList answers with a bool kind.
    EXPECT_EQ(Call(F_DsMapIsList, {m, "l"}).Kind(), VALUE_BOOL);
    EXPECT_EQ(Num(Call(F_DsMapIsList, {m, "l"})), 1);
    EXPECT_EQ(Num(Call(F_DsMapIsMap, {m, "l"})), 0);
    // IsMap on an absent key returns undefined.
    EXPECT_TRUE(Call(F_DsMapIsMap, {m, "absent"}).IsUndefined());
}

TEST_F(DsMap, NestedStructuresGoWithTheirParent)
{
    Val a = Create();
    Val b = Create();
    Val c = Create();
    const int list = NewList();
    // AddMap and AddList return 1 for the new keys and flag the entries as nested.
    EXPECT_EQ(Num(Call(F_DsMapAddMap, {a, "b", b})), 1);
    EXPECT_EQ(Num(Call(F_DsMapAddList, {a, "l", list})), 1);
    Call(F_DsMapAddMap, {b, "c", c});
    // The nested entry reads back as b's handle, as a real.
    Val found = Call(F_DsMapFindValue, {a, "b"});
    EXPECT_EQ(found.v.kind, VALUE_REAL);
    EXPECT_EQ(Num(found), Num(b));
    // Destroying a also destroys b, then c nested in b, and the list; DsExists is asked with kind
    // 1 for the maps and kind 2 for the list.
    Call(F_DsMapDestroy, {a});
    for (const Val* h : {&a, &b, &c}) EXPECT_EQ(Num(Call(F_DsExists, {*h, 1})), 0);
    EXPECT_EQ(Num(Call(F_DsExists, {list, 2})), 0);

    // Deleting the key instead keeps the nested map.
    Val d = Create();
    Val e = Create();
    Call(F_DsMapAddMap, {d, "e", e});
    // Deleting the key drops the nesting, so destroying d leaves e alive.
    Call(F_DsMapDelete, {d, "e"});
    Call(F_DsMapDestroy, {d});
    EXPECT_EQ(Num(Call(F_DsExists, {e, 1})), 1);
}

TEST_F(DsMap, NestingCyclesAreDestroyedOnce)
{
    Val self = Create();
    // The map holds itself as a nested map.
    Call(F_DsMapAddMap, {self, "me", self});
    Val a = Create();
    Val b = Create();
    Call(F_DsMapAddMap, {a, "b", b});
    Call(F_DsMapAddMap, {b, "a", a});
    // Clearing a map that nests itself finishes and leaves the map alive.
    Call(F_DsMapClear, {self});
    EXPECT_EQ(Num(Call(F_DsExists, {self, 1})), 1);
    Call(F_DsMapDestroy, {self});
    // a and b nest in each other, and destroying a takes b too, with each destroyed once.
    Call(F_DsMapDestroy, {a});
    EXPECT_EQ(Num(Call(F_DsExists, {a, 1})), 0);
    EXPECT_EQ(Num(Call(F_DsExists, {b, 1})), 0);
}

TEST_F(DsMap, CopyIsShallowAndOntoItselfKeepsTheMap)
{
    Val src = Create();
    Val nested = Create();
    Call(F_DsMapAdd, {src, "x", "text"});
    Call(F_DsMapAddMap, {src, "n", nested});
    Val dst = Create();
    Call(F_DsMapAdd, {dst, "old", 1});
    // Copy drops dst's own entries first, so old is gone and only src's two entries remain.
    Call(F_DsMapCopy, {dst, src});
    EXPECT_EQ(Num(Call(F_DsMapSize, {dst})), 2);
    EXPECT_FALSE(Call(F_DsMapExists, {dst, "old"}).v.val);
    // The copy keeps the n entry flagged as a nested map.
    EXPECT_EQ(Num(Call(F_DsMapIsMap, {dst, "n"})), 1);
    EXPECT_EQ(Text(Call(F_DsMapFindValue, {dst, "x"})), "text");
    // Copying a map onto itself keeps both entries.
    Call(F_DsMapCopy, {src, src});
    EXPECT_EQ(Num(Call(F_DsMapSize, {src})), 2);
    // An unknown handle on either side is an error.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapCopy, {99, src}); }), "Data structure with index does not exist.");
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapCopy, {dst, 99}); }), "Data structure with index does not exist.");
}

TEST_F(DsMap, DestroyedSlotsAndBadHandles)
{
    Val m = Create();
    Call(F_DsMapDestroy, {m});
    // Destroying an already destroyed slot is silent.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapDestroy, {m}); }), "<no error>");
    const std::string noMap = "Data structure with index does not exist.";
    // Every other call on that handle reports the missing structure.
    for (Native f : {F_DsMapClear, F_DsMapSize, F_DsMapEmpty, F_DsMapFindFirst, F_DsMapFindLast})
        EXPECT_EQ(ErrorOf([&] { Call(f, {m}); }), noMap);
    // A negative handle is refused even by destroy.
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapDestroy, {-1}); }), noMap);
    EXPECT_EQ(ErrorOf([&] { Call(F_DsMapAdd, {1000, "k", 1}); }), noMap);
    // The exported add takes numeric handles and values, and its message names the index.
    EXPECT_EQ(ErrorOf([&] { VXQSL_ds_map_add(1000, VXRValue(1.0), VXRValue(2.0)); }),
              "Data structure with index 1000, does not exist");
}

TEST_F(DsMap, BucketCounts)
{
    // With one bucket, all twenty keys share it and each is still found.
    Val one = Call(F_DsMapCreate, {1});
    for (int i = 0; i < 20; ++i) Call(F_DsMapAdd, {one, i, i});
    EXPECT_EQ(Num(Call(F_DsMapSize, {one})), 20);
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {one, 13})), 13);
    // A bucket count of 3 is accepted.
    Val odd = Call(F_DsMapCreate, {3});
    for (int i = 0; i < 20; ++i) Call(F_DsMapAdd, {odd, i, i});
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {odd, 19})), 19);
    // Zero, negative and above-DS_MAP_MAX_BUCKETS counts are refused with a message naming the
    // bucket count.
    for (int bad : {0, -4, DS_MAP_MAX_BUCKETS + 1})
        EXPECT_NE(ErrorOf([&] { Call(F_DsMapCreate, {bad}); }).find("bucket count"), std::string::npos) << bad;
}

}  // namespace

namespace {

class DsMapText : public DsTest {};

TEST_F(DsMapText, WriteAndReadBack)
{
    Val m = Call(F_DsMapCreate, {});
    // The written text must match exactly, both empty and with one entry.
    EXPECT_EQ(Text(Call(F_DsMapWrite, {m})), "9301000000000000");
    Call(F_DsMapAdd, {m, "a", 1});
    EXPECT_EQ(Text(Call(F_DsMapWrite, {m})), "930100000100000001000000010000006100000000000000000000F03F");
    Val text = Call(F_DsMapWrite, {m});
    Val n = Call(F_DsMapCreate, {});
    Call(F_DsMapAdd, {n, "old", 1});
    // Read replaces the map's contents, so old is dropped and only a remains.
    Call(F_DsMapRead, {n, text});
    EXPECT_EQ(Num(Call(F_DsMapSize, {n})), 1);
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {n, "a"})), 1);
}

TEST_F(DsMapText, ColonFormAndRefusals)
{
    Val m = Call(F_DsMapCreate, {});
    // The colon form is read too, as the size and lookups below show.
    Call(F_DsMapRead, {m, "1:61,3FF0000000000000,1:62,4000000000000000"});
    EXPECT_EQ(Num(Call(F_DsMapSize, {m})), 2);
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {m, "a"})), 1);
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {m, "b"})), 2);
    struct Case {
        const char* what;
        const char* text;
    };
    const Case refused[] = {
        {"a list's text", "2F01000000000000"},
        {"too short", "9"},
        {"count beyond the text", "93010000FFFFFF7F"},
        {"negative count", "93010000FFFFFFFF"},
    };
    // Each case adds x first, so a size of 0 shows that the refused read still emptied the map.
    for (const Case& c : refused) {
        Call(F_DsMapAdd, {m, "x", 1});
        Call(F_DsMapRead, {m, c.text});
        EXPECT_EQ(Num(Call(F_DsMapSize, {m})), 0) << c.what;
    }
    // Two equal keys in a text: the first wins.
    Call(F_DsMapRead, {m, "930100000200000001000000010000006100000000000000000000F03F01000000010000006100000000000000000000004000"});
    // Only one entry is kept, and it holds the first value, 1.
    EXPECT_EQ(Num(Call(F_DsMapSize, {m})), 1);
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {m, "a"})), 1);
}

TEST_F(DsMapText, ColonFormKeepsOneEntryPerKeyAndStopsAtTheEnd)
{
    Val m = Call(F_DsMapCreate, {});
    // A kind digit that ends the text starts no entry: what came before it is read.
    Call(F_DsMapRead, {m, "3:61616161616161:62626262626262,3"});
    // Only the complete entry before the trailing kind digit is stored.
    EXPECT_EQ(Num(Call(F_DsMapSize, {m})), 1);
    EXPECT_EQ(Text(Call(F_DsMapFindValue, {m, "aaaaaaa"})), "bbbbbbb");

    // Two equal keys: the first stays, as in the record form, and a round trip keeps it.
    Call(F_DsMapRead, {m, "1:61,3FF0000000000000,1:62,4000000000000000,1:61,4008000000000000"});
    // Three entries but two keys, so the repeated key adds no third entry.
    EXPECT_EQ(Num(Call(F_DsMapSize, {m})), 2);
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {m, "a"})), 1);
    // Writing m and reading the text into a fresh map keeps both keys, with the first value for a.
    Val text = Call(F_DsMapWrite, {m});
    Val n = Call(F_DsMapCreate, {});
    Call(F_DsMapRead, {n, text});
    EXPECT_EQ(Num(Call(F_DsMapSize, {n})), 2);
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {n, "a"})), 1);
    EXPECT_EQ(Num(Call(F_DsMapFindValue, {n, "b"})), 2);
    // After one delete the key is gone, so only one entry for it had been stored.
    Call(F_DsMapDelete, {m, "a"});
    EXPECT_EQ(Num(Call(F_DsMapExists, {m, "a"})), 0) << "no second entry was hiding behind the first";
}

}  // namespace
