// Base of every garbage-collected script object.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

enum ObjectKind : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
    OBJECT_KIND_SCRIPTREF = 3,
    OBJECT_KIND_PROPERTY = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
};

enum ObjectFlags : uint32_t {
    OBJECT_FLAG_EXTENSIBLE = 0x01,
    OBJECT_FLAG_DISPOSED = 0x02,
    OBJECT_FLAG_CONSTRUCTOR = 0x04,
    OBJECT_FLAG_CLASSNAME_SET = 0x08,
    OBJECT_FLAG_QUEUED = 0x10,
    OBJECT_FLAG_ROOT = 0x20,
};

class CWeakRef;
template <typename K, typename V, int N> class CHashMap;

using JSGetOwnPropertyFunc = void (*)(VXObjectBase* obj, RValue* out, const char* name);
using JSDeletePropertyFunc = bool (*)(VXObjectBase* obj, RValue* out, const char* name, bool report);
using JSDefineOwnPropertyFunc = bool (*)(VXObjectBase* obj, const char* name, RValue* desc, bool report);

class VXObjectBase {
public:
    VXObjectBase(int slotCount, uint32_t initialKind);
    virtual ~VXObjectBase();

    RValue* m_yyvars = nullptr;
    VXObjectBase* m_pNextObject = nullptr;
    VXObjectBase* m_pPrevObject = nullptr;
    VXObjectBase* m_prototype = nullptr;
    const char* m_class = nullptr;
    JSGetOwnPropertyFunc m_getOwnProperty = nullptr;
    JSDeletePropertyFunc m_deleteProperty = nullptr;
    JSDefineOwnPropertyFunc m_defineOwnProperty = nullptr;
    CHashMap<int, RValue*, 3>* m_yyvarsMap = nullptr;
    CWeakRef** m_pWeakRefs = nullptr;
    uint32_t m_numWeakRefs = 0;
    uint32_t m_nvars = 0;
    uint32_t m_flags = OBJECT_FLAG_EXTENSIBLE;
    uint32_t m_capacity = 0;
    uint32_t m_reserved0 = 0;
    uint32_t m_visited = 0;
    int32_t m_GCgen = 0;
    uint32_t m_GCcreationframe = 0;
    int32_t m_slot = -1;
    int32_t m_kind = OBJECT_KIND_STRUCT;
    uint32_t m_rvalueInitType = VALUE_UNSET;
    uint32_t m_reserved1 = 0;
};
