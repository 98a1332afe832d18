// The text form: worked examples byte for byte, round trips, older encodings and malformed texts.
#include <gtest/gtest.h>

#include <string>
#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_priority.h"
#include "ds/ds_proxy.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "ds/ds_text.h"
#include "value/array.h"
#include "value/ref_string.h"

namespace {

// Builds a real RValue with cleared flags.
RValue Real(double d) { RValue v; v.val = d; v.flags = 0; v.kind = VALUE_REAL; return v; }
// Builds an RValue of any kind with a raw 64-bit payload and cleared flags.
RValue Kind(uint32_t kind, int64_t bits) { RValue v; v.v64 = bits; v.flags = 0; v.kind = kind; return v; }
// Owns a string RValue and releases it when the Str goes out of scope.
struct Str {
    RValue v;
    explicit Str(const char* s) { SetUndefined(&v); VXCreateString(&v, s); }
    ~Str() { FREE_RValue(&v); }
};

// A list whose read arrays are freed with it (no collector runs in tests).
struct ReadList {
    CDS_List l;
    ~ReadList()
    {
        // Each value read from text is released through DS_FreeReadValue.
        for (int i = 0; i < l.Size(); ++i) DS_FreeReadValue(l.GetValue(i));
        // No collector runs here to sweep the proxy that reading arrays made.
        if (DS_GCProxy* proxy = l.m_pProxy) {
            // The proxy is unlinked from the list first, and only then freed.
            DS_DetachProxy(l.m_pProxy);
            proxy->Free(false);
        }
    }
};

TEST(DsText, WorkedListExamples)
{
    CDS_List empty;
    std::string text;
    // Text is hexadecimal of little-endian fields: a 4-byte header, then a 4-byte count, here 0.
    empty.WriteToString(text);
    EXPECT_EQ(text, "2F01000000000000");
    CDS_List l;
    RValue one = Real(1);
    Str ab("ab");
    l.Add(&one);
    l.Add(&ab.v);
    l.WriteToString(text);
    // The trace is header 2F010000, count 02000000, kind 00000000 for a real with the double 1.0
    // as 000000000000F03F, then kind 01000000 for a string of length 02000000 with the bytes 6162
    // for "ab".
    EXPECT_EQ(text, "2F0100000200000000000000000000000000F03F01000000020000006162");
}

TEST(DsText, HeadersOfEveryKind)
{
    std::string t;
    // Stack and priority write the header and a count. The queue writes three zero fields, which
    // the malformed cases below show to be end, head and capacity. The grid writes width and
    // height.
    CDS_Stack s; s.WriteToString(t); EXPECT_EQ(t, "6700000000000000");
    CDS_Queue q; q.WriteToString(t); EXPECT_EQ(t, "CB000000000000000000000000000000");
    CDS_Priority p; p.WriteToString(t); EXPECT_EQ(t, "F701000000000000");
    CDS_Grid g(0, 0); g.WriteToString(t); EXPECT_EQ(t, "5B0200000000000000000000");
}

TEST(DsText, RoundTripKeepsKindsAndDropsFlags)
{
    CDS_List l;
    Str s("text");
    RValue values[] = {Real(2.5), Kind(VALUE_INT32, 0), Kind(VALUE_BOOL, 0), Kind(VALUE_INT64, -5),
                       Kind(VALUE_UNDEFINED, 0), Kind(VALUE_PTR, 0x1234), Kind(VALUE_REF, 77)};
    values[1].v32 = -9;
    values[2].val = 1;
    for (auto& v : values) l.Add(&v);
    l.Add(&s.v);
    RValue flagged = Real(3);
    // The kind word carries a DS_FLAG_NESTED_MAP flag. The written text drops it, so the value
    // reads back as a plain real.
    flagged.kind |= DS_FLAG_NESTED_MAP;
    l.Add(&flagged);
    std::string text;
    l.WriteToString(text);
    ReadList r;
    ASSERT_TRUE(r.l.ReadFromString(text.c_str(), false));
    ASSERT_EQ(r.l.Size(), 9);
    EXPECT_EQ(r.l.GetValue(0)->val, 2.5);
    EXPECT_EQ(r.l.GetValue(1)->kind, VALUE_INT32);
    EXPECT_EQ(r.l.GetValue(1)->v32, -9);
    EXPECT_EQ(r.l.GetValue(2)->kind, VALUE_BOOL);
    EXPECT_EQ(r.l.GetValue(3)->v64, -5);
    EXPECT_EQ(r.l.GetValue(4)->kind, VALUE_UNDEFINED);
    EXPECT_EQ(r.l.GetValue(6)->kind, VALUE_REF);
    EXPECT_STREQ(StringText(r.l.GetValue(7)), "text");
    EXPECT_EQ(r.l.GetValue(8)->kind, VALUE_REAL);
    // A read leaves the capacity equal to the count, 9, rather than rounding it up.
    EXPECT_EQ(r.l.Capacity(), 9);
}

TEST(DsText, ArraysNestAndOlderVersions)
{
    // A list holding [1, 2, [3]] in the current encoding.
    const std::string one = "00000000" "000000000000F03F", two = "00000000" "0000000000000040",
                      three = "00000000" "0000000000000840";
    // The trace is count 1, kind 02000000 array of length 3, the reals 1 and 2, then a nested
    // array of length 1 holding 3. Writing the read list back gives the same text exactly.
    const std::string current = "2F010000" "01000000" "02000000" "03000000" + one + two + "02000000" "01000000" + three;
    ReadList r;
    ASSERT_TRUE(r.l.ReadFromString(current.c_str(), false));
    ASSERT_EQ(r.l.GetValue(0)->kind, VALUE_ARRAY);
    RefDynamicArrayOfRValue* a = r.l.GetValue(0)->pArray;
    ASSERT_EQ(a->length, 3);
    EXPECT_EQ(a->m_Array[2].kind, VALUE_ARRAY);
    EXPECT_EQ(a->m_Array[2].pArray->m_Array[0].val, 3);
    std::string back;
    r.l.WriteToString(back);
    EXPECT_EQ(back, current);

    // One row of 3 values: 302 reads a flat array of 3, 301 an array holding one array of 3.
    const std::string body = "01000000" "02000000" "01000000" "03000000" + one + two + three;
    ReadList v3, v2;
    ASSERT_TRUE(v3.l.ReadFromString(("2E010000" + body).c_str(), false));
    EXPECT_EQ(v3.l.GetValue(0)->pArray->length, 3);
    EXPECT_EQ(v3.l.GetValue(0)->pArray->m_Array[1].val, 2);
    ASSERT_TRUE(v2.l.ReadFromString(("2D010000" + body).c_str(), false));
    ASSERT_EQ(v2.l.GetValue(0)->pArray->length, 1);
    EXPECT_EQ(v2.l.GetValue(0)->pArray->m_Array[0].pArray->length, 3);
}

TEST(DsText, VersionTwoZeroesOtherKindsSafely)
{
    // Kinds 7 and 6 in version 2: the int32 takes a zero payload, the object becomes undefined.
    ReadList r;
    // The text is count 3 with kinds 7, 6 and 4, and no payload bytes follow any of them.
    ASSERT_TRUE(r.l.ReadFromString("2D01000003000000070000000600000004000000", false));
    ASSERT_EQ(r.l.Size(), 3);
    EXPECT_EQ(r.l.GetValue(0)->kind, VALUE_INT32);
    EXPECT_EQ(r.l.GetValue(0)->v32, 0);
    EXPECT_EQ(r.l.GetValue(1)->kind, VALUE_UNDEFINED);
    EXPECT_EQ(r.l.GetValue(2)->kind, VALUE_UNDEFINED);
}

// The structure's text after reading text and writing it back, or "<refused>".
template <typename T, typename... A> std::string Rewritten(const std::string& text, A... args)
{
    // T is built from args, because a grid needs its dimensions.
    T s(args...);
    if (!s.ReadFromString(text.c_str(), false)) return "<refused>";
    std::string out;
    s.WriteToString(out);
    return out;
}

// Every older header is rewritten to the current one with the null kept. Reading the written text
// again gives the same text back.
TEST(DsText, NullReadFromAnyVersionIsWrittenAndReadBackAsNull)
{
    // Kind 12 with no payload; the key of the map entries is the real 1.
    const std::string null = "0C000000", one = "00000000" "000000000000F03F";
    const struct {
        const char* name;
        std::string (*rewrite)(const std::string&);
        std::string text;
        std::string written;
    } cases[] = {
        {"list v2", Rewritten<CDS_List>, "2D010000" "01000000" + null, "2F010000" "01000000" + null},
        {"list v3", Rewritten<CDS_List>, "2E010000" "01000000" + null, "2F010000" "01000000" + null},
        {"list", Rewritten<CDS_List>, "2F010000" "01000000" + null, "2F010000" "01000000" + null},
        {"map v2", Rewritten<CDS_Map>, "91010000" "01000000" + one + null, "93010000" "01000000" + one + null},
        {"map", Rewritten<CDS_Map>, "93010000" "01000000" + one + null, "93010000" "01000000" + one + null},
        {"grid v2", [](const std::string& t) { return Rewritten<CDS_Grid>(t, 0, 0); },
         "59020000" "01000000" "01000000" + null, "5B020000" "01000000" "01000000" + null},
        {"stack v2", Rewritten<CDS_Stack>, "65000000" "01000000" + null, "67000000" "01000000" + null},
        {"queue v2", Rewritten<CDS_Queue>, "C9000000" "01000000" "00000000" "01000000" + null,
         "CB000000" "01000000" "00000000" "01000000" + null},
        {"priority v2", Rewritten<CDS_Priority>, "F5010000" "01000000" + null + null, "F7010000" "01000000" + null + null},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.rewrite(c.text), c.written) << c.name;
        EXPECT_EQ(c.rewrite(c.written), c.written) << c.name;
    }
    CDS_List l;
    ASSERT_TRUE(l.ReadFromString(("2D010000" "01000000" + null).c_str(), false));
    EXPECT_EQ(l.GetValue(0)->kind, VALUE_NULL);
}

TEST(DsText, LegacyValuesKeepTheirText)
{
    // Kind 0, the double 1.0 and the text "hi".
    ReadList r;
    // With the legacy argument true, the real 1.0 is followed by a length-prefixed text (2 bytes,
    // 6869). The read value is that text, "hi".
    ASSERT_TRUE(r.l.ReadFromString("2F010000" "01000000" "00000000" "000000000000F03F" "02000000" "6869", true));
    EXPECT_STREQ(StringText(r.l.GetValue(0)), "hi");
}

TEST(DsText, HexDigitsCaseOddTailAndStop)
{
    CDS_List l;
    // Lowercase hex digits read the same as uppercase.
    ASSERT_TRUE(l.ReadFromString("2f0100000100000000000000000000000000f03f", false));
    EXPECT_EQ(l.GetValue(0)->val, 1);
    // A single trailing digit that makes no pair is ignored.
    ASSERT_TRUE(l.ReadFromString("2F0100000100000000000000000000000000F03F7", false));
    EXPECT_EQ(l.GetValue(0)->val, 1);
    // Reading stops at the first pair that is not two digits: the double is cut to zero bytes.
    ASSERT_TRUE(l.ReadFromString("2F01000001000000000000 0000000000000000F03F", false));
    EXPECT_EQ(l.Size(), 1);
    EXPECT_EQ(l.GetValue(0)->val, 0);
}

TEST(DsText, MissingTailReadsAsZero)
{
    // Count 3 with two values: the third is real 0.
    CDS_List l;
    // The count says 3 but only two reals follow, so the missing third reads as a real 0.
    ASSERT_TRUE(l.ReadFromString("2F010000" "03000000" "00000000" "000000000000F03F" "00000000" "0000000000000040", false));
    ASSERT_EQ(l.Size(), 3);
    EXPECT_EQ(l.GetValue(1)->val, 2);
    EXPECT_EQ(l.GetValue(2)->kind, VALUE_REAL);
    EXPECT_EQ(l.GetValue(2)->val, 0);
}

TEST(DsText, WrongHeaderLeavesStructureUnchanged)
{
    CDS_List l;
    RValue one = Real(1);
    l.Add(&one);
    // A header of another kind, an empty text and a null pointer are each refused, and the one
    // value already in the list stays.
    EXPECT_FALSE(l.ReadFromString("9301000000000000", false));  // a map's text
    EXPECT_FALSE(l.ReadFromString("", false));
    EXPECT_FALSE(l.ReadFromString(nullptr, false));
    EXPECT_EQ(l.Size(), 1);
}

// Texts that a reader must refuse, the structure keeping its content.
TEST(DsText, MalformedTextsRefused)
{
    const struct { const char* name; const char* text; } lists[] = {
        {"negative count", "2F010000FFFFFFFF"},
        {"huge count", "2F010000FFFFFF7F"},
        {"count beyond the bytes", "2F0100001000000000000000"},
        {"negative array length", "2F0100000100000002000000FFFFFFFF"},
        {"huge array length", "2F0100000100000002000000FFFFFF7F"},
        {"huge v3 rows", "2E0100000100000002000000FFFFFF7F"},
        {"negative v2 row", "2D01000001000000020000000200000000000000FFFFFFFF"},
    };
    // Each list starts with one value, and a refused read must leave the size at 1.
    for (const auto& c : lists) {
        CDS_List l;
        RValue one = Real(1);
        l.Add(&one);
        EXPECT_FALSE(l.ReadFromString(c.text, false)) << c.name;
        EXPECT_EQ(l.Size(), 1) << c.name;
    }
    // The queue fields after the header are end, head and capacity. For instance, in "head after
    // end" the end is 1 and the head is 2.
    const struct { const char* name; const char* text; } queues[] = {
        {"head after end", "CB000000010000000200000004000000"},
        {"end after capacity", "CB000000050000000000000004000000"},
        {"negative head", "CB00000001000000FFFFFFFF04000000"},
        {"negative capacity", "CB0000000000000000000000FFFFFFFF"},
        {"huge capacity", "CB0000000000000000000000FFFFFF7F"},
    };
    for (const auto& c : queues) {
        CDS_Queue q;
        RValue one = Real(1);
        q.Enqueue(&one);
        EXPECT_FALSE(q.ReadFromString(c.text, false)) << c.name;
        EXPECT_EQ(q.Size(), 1) << c.name;
    }
    const char* grids[] = {"5B020000FFFFFF7FFFFFFF7F", "5B0200000000010000000100", "5B020000FFFF0000FFFF0000"};
    // A refused grid keeps its 2 by 2 shape.
    for (const char* t : grids) {
        CDS_Grid g(2, 2);
        EXPECT_FALSE(g.ReadFromString(t, false)) << t;
        EXPECT_EQ(g.Width(), 2);
    }
    CDS_Stack s;
    EXPECT_FALSE(s.ReadFromString("67000000FFFFFFFF", false));
    CDS_Priority p;
    EXPECT_FALSE(p.ReadFromString("F7010000FFFFFF7F", false));
    // Deep nesting is refused, not recursed into without end.
    std::string deep = "2F01000001000000";
    // 200 levels of arrays of length 1 are refused. The list, empty to begin with, is still empty
    // afterwards.
    for (int i = 0; i < 200; ++i) deep += "0200000001000000";
    CDS_List l;
    EXPECT_FALSE(l.ReadFromString(deep.c_str(), false));
    EXPECT_EQ(l.Size(), 0);
    // A map refused after its first entry (1 -> 2) is left empty, not holding that entry.
    const std::string first = "00000000" "000000000000F03F" "00000000" "0000000000000040";
    std::string deepValue = "00000000" "0000000000000840";
    for (int i = 0; i < 200; ++i) deepValue += "0200000001000000";
    const struct { const char* name; std::string text; } maps[] = {
        {"negative array length", "93010000" "02000000" + first + "02000000FFFFFFFF"},
        {"deep nesting", "93010000" "02000000" + first + deepValue},
        {"v2 negative row", "91010000" "02000000" + first + "0200000001000000FFFFFFFF"},
    };
    // Each map read fails after a complete first entry, and the map must then hold no entries.
    for (const auto& c : maps) {
        CDS_Map m;
        EXPECT_FALSE(m.ReadFromString(c.text.c_str(), false)) << c.name;
        EXPECT_EQ(m.Size(), 0) << c.name;
    }
}

TEST(DsText, QueueKeepsDeadCellsAndIndices)
{
    CDS_Queue q;
    Str dead("dead");
    q.Enqueue(&dead.v);
    for (int i = 0; i < 3; ++i) { RValue v = Real(i); q.Enqueue(&v); }
    RValue out;
    // Dequeuing the string leaves a dead cell 0 and head index 1. The text keeps the indices and
    // capacity, so the read-back queue has head 1, end 4 and capacity 16.
    q.Dequeue(&out);
    FREE_RValue(&out);
    std::string text;
    q.WriteToString(text);
    CDS_Queue r;
    ASSERT_TRUE(r.ReadFromString(text.c_str(), false));
    EXPECT_EQ(r.HeadIndex(), 1);
    EXPECT_EQ(r.EndIndex(), 4);
    EXPECT_EQ(r.Capacity(), 16);
    EXPECT_EQ(r.Head()->val, 0);
    EXPECT_EQ(r.Tail()->val, 2);
    // Dead cells read from a text with values in them are released when compaction moves over them.
    std::string withDead = "CB00000012000000110000001200000001000000010000007A";
    for (int i = 1; i < 18; ++i) withDead += "000000000000000000000000";
    CDS_Queue d;
    ASSERT_TRUE(d.ReadFromString(withDead.c_str(), false));
    // Dequeuing cell 17 empties the queue, and the compaction that follows passes over the string
    // left in cell 0.
    ASSERT_TRUE(d.Dequeue(&out));
    EXPECT_EQ(d.Size(), 0);
}

TEST(DsText, GridColumnOrderAndStackPriority)
{
    CDS_Grid g(2, 3);
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 3; ++y) { RValue v = Kind(VALUE_INT32, 0); v.v32 = x * 10 + y; g.Set(x, y, &v); }
    std::string text;
    g.WriteToString(text);
    // Cells are written column by column, so all of x = 0 comes first. 0A, 0B and 0C are 10, 11
    // and 12.
    EXPECT_EQ(text, "5B0200000200000003000000"
                    "0700000000000000" "0700000001000000" "0700000002000000"
                    "070000000A000000" "070000000B000000" "070000000C000000");
    CDS_Grid r(0, 0);
    ASSERT_TRUE(r.ReadFromString(text.c_str(), false));
    EXPECT_EQ(r.Get(1, 2)->v32, 12);

    CDS_Stack s;
    for (double d : {1.0, 2.0}) { RValue v = Real(d); s.Push(&v); }
    s.WriteToString(text);
    CDS_Stack rs;
    ASSERT_TRUE(rs.ReadFromString(text.c_str(), false));
    EXPECT_EQ(rs.Top()->val, 2);

    CDS_Priority p;
    RValue a = Real(10), pa = Real(2), b = Real(11), pb = Real(1);
    p.Add(&a, &pa);
    p.Add(&b, &pb);
    p.WriteToString(text);
    // The priority header is followed by the pair count, 2.
    EXPECT_EQ(text.substr(0, 16), "F701000002000000");
    CDS_Priority rp;
    ASSERT_TRUE(rp.ReadFromString(text.c_str(), false));
    // After the round trip, 11 with priority 1 is still the minimum.
    EXPECT_EQ(rp.FindMin()->val, 11);
}

}  // namespace
