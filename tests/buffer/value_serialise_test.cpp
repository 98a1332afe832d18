// The buffer form of script values: checked byte by byte by a reader of its own, and read back
// by RValue_DeSerialise from bytes laid down here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <variant>
#include <vector>
#include "buffer/buffer.h"
#include "buffer/value_serialise.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"

namespace {

// A value as the plain reader sees it: the kind word and what follows it.
struct Plain {
    // This is the kind word as written, which can differ from the RValue kind: a bool comes out as
    // 13. number holds kinds 0 and 13, text holds 1, elements holds 2, and integer holds 7, 3, 10
    // and 15.
    uint32_t kind = 0;
    double number = 0;
    int64_t integer = 0;
    std::string text;
    std::vector<Plain> elements;
};

// Little-endian reads over the written bytes, with alignment 1; a read past the end fails the test.
class ByteReader {
public:
    // The reader only views the bytes; the buffer keeps ownership of them.
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    template <typename T> T Get()
    {
        T v{};
        // On an overrun it records a failure and jumps to the end, so later reads fail at once and
        // element loops stop. It then returns a zeroed value.
        if (m_pos + sizeof(T) > m_size) {
            ADD_FAILURE() << "read past the end at " << m_pos;
            m_pos = m_size;
            return v;
        }
        uint8_t bytes[sizeof(T)];
        // The bytes are copied one at a time, then moved with memcpy, so no unaligned load occurs.
        // This assumes a little-endian host.
        for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = m_data[m_pos + i];  // little-endian host
        std::memcpy(&v, bytes, sizeof(T));
        m_pos += sizeof(T);
        return v;
    }
    std::string Text()
    {
        std::string s;
        while (m_pos < m_size && m_data[m_pos] != 0) s += static_cast<char>(m_data[m_pos++]);
        // A missing NUL is reported, yet the position still steps one past it, which takes it to
        // the end.
        EXPECT_LT(m_pos, m_size) << "text without its NUL";
        ++m_pos;
        return s;
    }
    Plain Value()
    {
        Plain p;
        p.kind = Get<uint32_t>();
        // Kinds 0 and 13 carry an 8-byte double and kind 1 carries NUL-ended text. Kind 2 carries
        // a 32-bit count followed by the elements. Kind 7 carries a 32-bit integer, and kinds 3,
        // 10 and 15 carry 64 bits. Any other kind word carries nothing after it.
        switch (p.kind) {
        case 0:
        case 13: p.number = Get<double>(); break;
        case 1: p.text = Text(); break;
        case 2: {
            const int32_t n = Get<int32_t>();
            // Checking m_pos stops a large, false count from looping once the bytes run out.
            for (int32_t i = 0; i < n && m_pos < m_size; ++i) p.elements.push_back(Value());
            break;
        }
        case 7: p.integer = Get<int32_t>(); break;
        case 3:
        case 10:
        case 15: p.integer = static_cast<int64_t>(Get<uint64_t>()); break;
        default: break;
        }
        return p;
    }
    size_t Position() const { return m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Little-endian byte writer for the other direction.
struct ByteWriter {
    std::vector<uint8_t> bytes;
    template <typename T> void Put(T v)
    {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        bytes.insert(bytes.end(), b, b + sizeof(T));
    }
    // The terminating NUL is written too, matching what Text() on the reader expects.
    void Text(const char* s) { bytes.insert(bytes.end(), s, s + std::strlen(s) + 1); }
};

// The array is wrapped as a value and gains a reference, so each holder is counted.
RValue ArrayValue(RefDynamicArrayOfRValue* a)
{
    RValue v;
    v.pArray = a;
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    Array_IncRef(a);
    return v;
}

}  // namespace

TEST(ValueSerialise, NestedArrayIsWrittenInTheDocumentedLayout)
{
    // [1, "a", [true]]
    RefDynamicArrayOfRValue* inner = ARRAY_RefAlloc();
    Array_SetLength(inner, 1);
    inner->m_Array[0].val = 1.0;
    inner->m_Array[0].kind = VALUE_BOOL;
    RefDynamicArrayOfRValue* outer = ARRAY_RefAlloc();
    Array_SetLength(outer, 3);
    outer->m_Array[0].val = 1.0;
    outer->m_Array[0].kind = VALUE_REAL;
    VXCreateString(&outer->m_Array[1], "a");
    outer->m_Array[2] = ArrayValue(inner);
    RValue value = ArrayValue(outer);

    Buffer_Standard buffer(16, eBuffer_Format_Grow, 1);
    RValue_Serialise(&value, &buffer);
    ByteReader reader(buffer.m_Data, static_cast<size_t>(buffer.m_BufferIndex));
    const Plain p = reader.Value();
    EXPECT_EQ(reader.Position(), static_cast<size_t>(buffer.m_BufferIndex));
    // Worked total, 46 bytes: outer kind and count 4+4, real 4+8, string 4 plus "a" and NUL 2,
    // inner kind and count 4+4, and bool 4+8.
    EXPECT_EQ(buffer.m_BufferIndex, 4 + 4 + 4 + 8 + 4 + 2 + 4 + 4 + 4 + 8);
    ASSERT_EQ(p.kind, 2u);
    ASSERT_EQ(p.elements.size(), 3u);
    EXPECT_EQ(p.elements[0].kind, 0u);
    EXPECT_EQ(p.elements[0].number, 1.0);
    EXPECT_EQ(p.elements[1].kind, 1u);
    EXPECT_EQ(p.elements[1].text, "a");
    ASSERT_EQ(p.elements[2].kind, 2u);
    ASSERT_EQ(p.elements[2].elements.size(), 1u);
    // The bool is written under kind word 13, carrying its 1.0 as a double.
    EXPECT_EQ(p.elements[2].elements[0].kind, 13u);
    EXPECT_EQ(p.elements[2].elements[0].number, 1.0);

    // The reference taken by value is dropped before both arrays are freed.
    Array_DecRef(outer);
    VXObjectBase::Free(outer, false);
    VXObjectBase::Free(inner, false);
}

TEST(ValueSerialise, ScalarsAndKindsWithoutAForm)
{
    struct Row {
        const char* what;
        RValue v;
        size_t bytes;
    };
    RValue i32{};
    i32.v32 = -5;
    i32.kind = VALUE_INT32;
    RValue i64{};
    i64.v64 = -(1LL << 40);
    i64.kind = VALUE_INT64;
    RValue obj{};
    obj.kind = VALUE_OBJECT;
    RValue undef{};
    undef.kind = VALUE_UNDEFINED;
    // int32 takes the kind word plus 4 bytes and int64 the kind word plus 8. The struct and
    // undefined values write only their 4-byte kind word.
    const Row rows[] = {{"int32", i32, 8}, {"int64", i64, 12}, {"struct", obj, 4}, {"undefined", undef, 4}};
    for (const Row& r : rows) {
        Buffer_Standard buffer(16, eBuffer_Format_Grow, 1);
        RValue v = r.v;
        RValue_Serialise(&v, &buffer);
        ASSERT_EQ(static_cast<size_t>(buffer.m_BufferIndex), r.bytes) << r.what;
        ByteReader reader(buffer.m_Data, r.bytes);
        const Plain p = reader.Value();
        EXPECT_EQ(p.kind, r.v.kind) << r.what;
        if (r.v.kind == VALUE_INT32) EXPECT_EQ(p.integer, -5);
        if (r.v.kind == VALUE_INT64) EXPECT_EQ(p.integer, -(1LL << 40));
    }
}

TEST(ValueSerialise, ReaderTakesBytesLaidDownByHand)
{
    // These are the same bytes as the nested-array layout above: an array of three holding real
    // 1.0, string "a", and an array of one bool (kind 13).
    ByteWriter w;
    w.Put<uint32_t>(2);
    w.Put<int32_t>(3);
    w.Put<uint32_t>(0);
    w.Put<double>(1.0);
    w.Put<uint32_t>(1);
    w.Text("a");
    w.Put<uint32_t>(2);
    w.Put<int32_t>(1);
    w.Put<uint32_t>(13);
    w.Put<double>(1.0);

    // The fixed buffer is sized exactly to the bytes, so any read past them has nothing to take.
    Buffer_Standard buffer(static_cast<int>(w.bytes.size()), eBuffer_Format_Fixed, 1);
    std::memcpy(buffer.m_Data, w.bytes.data(), w.bytes.size());
    RValue value;
    SetUndefined(&value);
    // flags is preset to 5 to show that deserialising replaces the kind and payload but keeps the
    // value's own flags.
    value.flags = 5;
    ASSERT_TRUE(RValue_DeSerialise(&value, &buffer, nullptr));
    EXPECT_EQ(value.flags, 5u);  // the value's own flags stay
    ASSERT_EQ(value.kind, uint32_t(VALUE_ARRAY));
    RefDynamicArrayOfRValue* outer = value.pArray;
    // A count of 1 shows the deserialised value is the only holder of the outer array.
    EXPECT_EQ(outer->m_refCount, 1);
    ASSERT_EQ(outer->length, 3);
    EXPECT_EQ(outer->m_Array[0].kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(outer->m_Array[0].val, 1.0);
    ASSERT_EQ(outer->m_Array[1].kind, uint32_t(VALUE_STRING));
    EXPECT_STREQ(StringText(&outer->m_Array[1]), "a");
    ASSERT_EQ(outer->m_Array[2].kind, uint32_t(VALUE_ARRAY));
    RefDynamicArrayOfRValue* inner = outer->m_Array[2].pArray;
    ASSERT_EQ(inner->length, 1);
    EXPECT_EQ(inner->m_Array[0].kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(inner->m_Array[0].val, 1.0);
    EXPECT_EQ(inner->m_Array[0].flags, 0u);
    // The read position ends exactly at the end, so every byte was consumed.
    EXPECT_EQ(buffer.m_BufferIndex, static_cast<int>(w.bytes.size()));

    Array_DecRef(outer);
    VXObjectBase::Free(outer, false);
    VXObjectBase::Free(inner, false);

    // A struct comes back as an object value without an object.
    ByteWriter s;
    // Kind word 6 with no payload is read back as an object kind that holds a null object.
    s.Put<uint32_t>(6);
    Buffer_Standard structBuffer(4, eBuffer_Format_Fixed, 1);
    std::memcpy(structBuffer.m_Data, s.bytes.data(), 4);
    RValue back;
    SetUndefined(&back);
    ASSERT_TRUE(RValue_DeSerialise(&back, &structBuffer, nullptr));
    EXPECT_EQ(back.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(back.pObj, nullptr);
}

TEST(ValueSerialise, DamagedBytesAreRefusedWithoutKeepingAnything)
{
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each row's bytes are built inline by running a builder over a fresh writer.
    auto bytesOf = [](auto build) {
        ByteWriter w;
        build(w);
        return w.bytes;
    };
    // The rows cover no bytes at all, a count far beyond the data, a negative count, and one real
    // element whose 8-byte double has only 4 bytes. The last is a kind word the reader does not
    // know.
    const Row rows[] = {
        {"empty", {}},
        {"array count beyond the bytes", bytesOf([](ByteWriter& w) { w.Put<uint32_t>(2); w.Put<int32_t>(1000000); })},
        {"negative count", bytesOf([](ByteWriter& w) { w.Put<uint32_t>(2); w.Put<int32_t>(-1); })},
        {"element cut off", bytesOf([](ByteWriter& w) {
             w.Put<uint32_t>(2); w.Put<int32_t>(1); w.Put<uint32_t>(0); w.Put<uint32_t>(0);
         })},
        {"unknown kind word", bytesOf([](ByteWriter& w) { w.Put<uint32_t>(0x7777); })},
    };
    for (const Row& r : rows) {
        Buffer_Standard buffer(static_cast<int>(r.bytes.size()), eBuffer_Format_Fixed, 1);
        // The copy is skipped for the empty row, so nothing is read from an empty vector's data.
        if (!r.bytes.empty()) std::memcpy(buffer.m_Data, r.bytes.data(), r.bytes.size());
        RValue value;
        SetUndefined(&value);
        EXPECT_FALSE(RValue_DeSerialise(&value, &buffer, nullptr)) << r.what;
        // A refused read leaves the value undefined; no partly built array is kept in it.
        EXPECT_EQ(value.kind, uint32_t(VALUE_UNDEFINED)) << r.what;
    }
}
