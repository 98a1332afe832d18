// Reference-counted string records and the text helpers of the value model.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

template <typename T> struct _RefThing;

template <> struct _RefThing<char const*> {
    const char* m_thing;   // NUL-terminated text, or null
    int32_t m_refCount;
    int32_t m_size;        // byte length; the top bit marks text the record does not own

    static constexpr int32_t NOT_OWNED = INT32_MIN;

    // A record owning a copy of text (null gives text null, size 0), count 1.
    static _RefThing* Create(const char* text);
    // A record pointing at constant text that is never freed, count 1.
    static _RefThing* CreateConst(const char* text);
    // A record owning text already allocated by the memory manager, count 1.
    static _RefThing* Adopt(char* text, int32_t length);

    void inc() { ++m_refCount; }
    void dec();
    const char* get() const { return m_thing; }
    int32_t length() const { return m_size & INT32_MAX; }
    bool owned() const { return (m_size & NOT_OWNED) == 0; }
};

void VXCreateString(RValue* v, const char* text);
void VXSetString(RValue* v, const char* text);
void VXConstString(RValue* v, const char* text);
void VXCreateString(RValue* v, RefString* record);
void VXSetString(RValue* v, RefString* record);

// Text of a string value, or null when it has no record or text.
inline const char* StringText(const RValue* v) { return v->pRefString ? v->pRefString->m_thing : nullptr; }

char* VXQSL_AddString(const char* a, const char* b);
char* VXStrDup(const char* text);
void VXStrFree(const char* text);
void VXFree(const void* p);
void* VXAlloc(int size);
void* VXRealloc(void* p, int size);
int VXstrnlen(const char* text, int max);
char* vxitoa(int value, char* out, int radix);
void VXprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Per-frame scratch area.
extern char* g_pStringNursery;
extern int g_nStringNurserySize;
extern int g_nStringNurseryTargetSize;
extern char* g_pCurrStringNursery;
extern int g_nStringNurseryFree;
extern void* g_pStringNurseryTemp;
void* NurseryAlloc(int size);
void NurseryReset();
void NurseryCheck();
