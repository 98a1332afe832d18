#include "buffer/globals_save.h"

#include <vector>
#include "buffer/buffer.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/globals.h"
#include "value/variable_names.h"
#include "value/object_base.h"
#include "buffer/value_serialise.h"

namespace {

class ScratchValues {
public:
    ~ScratchValues()
    {
        for (RValue& v : values) FREE_RValue(&v);
    }
    std::vector<RValue> values;
};

void DamagedSave()
{
    VXError("Save game data is damaged: the global variables cannot be restored");
}

}  // namespace

void Variable_Global_Serialise(IBuffer* buffer)
{
    if (buffer == nullptr) return;
    RValue item;
    item.v64 = 0;
    item.flags = 0;
    item.kind = VALUE_REAL;
    item.val = g_nGlobalVariables;
    buffer->Write(eBuffer_S32, &item);
    for (int i = 0; i < g_nGlobalVariables; ++i) {
        const RValue* cell = g_pGlobal != nullptr ? ObjectVarReadCell(g_pGlobal, VARIABLE_ID_FIRST_USER + i) : nullptr;
        RValue unset;
        SetUnset(&unset);
        RValue_Serialise(cell != nullptr ? cell : &unset, buffer);
    }
    item.val = globdecl_length;
    buffer->Write(eBuffer_S32, &item);
    for (int i = 0; i < globdecl_length; ++i) {
        item.val = globdecl[i] != 0 ? 1.0 : 0.0;
        buffer->Write(eBuffer_S32, &item);
    }
}

bool Variable_Global_DeSerialise(IBuffer* buffer)
{
    if (buffer == nullptr) return false;
    RValue item;
    SetUndefined(&item);
    buffer->Read(eBuffer_S32, &item);
    const int count = VXGetInt32(&item, 0);
    FREE_RValue(&item);
    if (count != g_nGlobalVariables) {
        VXError("Save game format has changed");
        return false;
    }

    // Everything is read before anything changes, so a damaged block leaves the game as it was.
    ScratchValues read;
    read.values.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        RValue v;
        v.v64 = 0;
        v.flags = 0;
        v.kind = VALUE_UNDEFINED;
        const bool ok = RValue_DeSerialise(&v, buffer, g_pGlobal);
        read.values.push_back(v);
        if (!ok) {
            DamagedSave();
            return false;
        }
    }
    SetUndefined(&item);
    const int readResult = buffer->Read(eBuffer_S32, &item);
    const int flagCount = readResult == 0 ? VXGetInt32(&item, 0) : -1;
    FREE_RValue(&item);
    // Each flag takes 4 bytes of what the buffer still holds.
    const int64_t remaining = int64_t(buffer->m_Size) - buffer->m_BufferIndex;
    if (flagCount < 0 || int64_t(flagCount) * 4 > remaining) {
        DamagedSave();
        return false;
    }
    std::vector<uint8_t> flags(static_cast<size_t>(flagCount));
    for (int i = 0; i < flagCount; ++i) {
        SetUndefined(&item);
        if (buffer->Read(eBuffer_S32, &item) != 0) {
            FREE_RValue(&item);
            DamagedSave();
            return false;
        }
        flags[static_cast<size_t>(i)] = VXGetInt32(&item, 0) != 0 ? 1 : 0;
        FREE_RValue(&item);
    }

    Variable_Global_Restore(read.values.data(), count, flags.data(), flagCount);
    return true;
}
