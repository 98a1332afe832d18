// Two aids of rollback play beside the main road: the field-by-field diff of two save states that
// explains a determinism failure a sync test found, and the warning for persistent managed
// instances that hold references to instances the current room does not have. Both print to the
// console.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>
#include "value/rvalue.h"

class CInstance;
class VXObjectBase;
class RefDynamicArrayOfRValue;
class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;
template <typename K, typename V, int N> class CHashMap;

namespace Rollback {

class DumpDiff {
public:
    // Prints the diff of two states: the first differing byte, frame and length, then each
    // instance pair's differing fields and variables.
    void Show(const unsigned char* base, int base_size, const unsigned char* rollback, int rollback_size);
    // Every field of the state, each printed as an equal pair.
    void ShowAllValues(const unsigned char* state, int size);

    // One line "Instance i (object) diff in field: a b" when a and b differ or every field shows.
    void CheckAndPrintDiff(int index, const char* object, const std::string& field, uint32_t a, uint32_t b);
    void CheckAndPrintDiff(int index, const char* object, const std::string& field, int32_t a, int32_t b);
    void CheckAndPrintDiff(int index, const char* object, const std::string& field, float a, float b);
    void CheckAndPrintDiff(int index, const char* object, const std::string& field, uint64_t a, uint64_t b);
    void CheckAndPrintDiff(int index, const char* object, const std::string& field, int64_t a, int64_t b);
    void CheckAndPrintDiff(int index, const char* object, const std::string& field, const char* a, const char* b);
    void CheckAndPrintDiff(int index, const char* object, const std::string& field, CAnimCurve* a, CAnimCurve* b);
    void CheckAndPrintDiff(int index, const char* object, const std::string& field, CAnimCurveChannel* a,
                           CAnimCurveChannel* b);
    void CheckAndPrintDiff(int index, const char* object, const std::string& field, CCurvePoint* a, CCurvePoint* b);

    void CheckAndPrintDiffInVariables(int index, const char* object, const std::string& field, VXObjectBase* a,
                                      VXObjectBase* b);
    void CheckAndPrintDiffInHashMap(int index, const char* object, const std::string& field,
                                    CHashMap<int, RValue*, 3>* a, CHashMap<int, RValue*, 3>* b);
    void CheckAndPrintDiffInRVar(int index, const char* object, const std::string& field, const RValue& a,
                                 const RValue& b);
    void CheckAndPrintDiffInArray(int index, const char* object, const std::string& field, RefDynamicArrayOfRValue* a,
                                  RefDynamicArrayOfRValue* b);
    void CheckAndPrintDiffInObj(int index, const char* object, const std::string& field, VXObjectBase* a,
                                VXObjectBase* b);

private:
    void CheckInstancePair(int index, CInstance* a, CInstance* b);

    std::unordered_set<const void*> _visited;
    bool _showAll = false;
};

class DeadRefsCheckContext {
public:
    explicit DeadRefsCheckContext(const std::vector<CInstance*>& instances);
    // Every set variable of the instance.
    void CheckInstance(CInstance* instance);
    void CheckHashMap(VXObjectBase* object, CHashMap<int, RValue*, 3>* map);
    void CheckVariable(VXObjectBase* object, int id, const RValue& value);
    void CheckRValue(VXObjectBase* object, int id, const RValue& value);
    void CheckVXArray(VXObjectBase* object, int id, RefDynamicArrayOfRValue* array);
    void CheckVXObject(VXObjectBase* object, const RValue& value);
    // Whether other is the object itself or was walked already (it is marked walked then).
    bool IsChecked(VXObjectBase* object, VXObjectBase* other);

private:
    std::unordered_set<int32_t> _ids;
    std::unordered_set<const VXObjectBase*> _visited;
};

// Warns of every reference a persistent live managed instance holds (directly or through its
// structs and arrays) to an instance the room does not have. Changes nothing.
void Check_Dead_Refs();

}  // namespace Rollback
