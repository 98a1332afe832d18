/*
 * Saves script globals into a buffer and restores them. Serialise writes the global count as S32,
 * then each global through RValue_Serialise, then the declaration-flag count and each flag as 0 or
 * 1. Restoring has two phases: Variable_Global_Read parses everything into SavedGlobals without
 * touching live globals, and Variable_Global_Apply hands the values to Variable_Global_Restore
 * only after the whole read succeeded, so a damaged save leaves the globals unchanged.
 */
#include "buffer/globals_save.h"

#include <vector>
#include "buffer/buffer.h"
#include "platform/error_raise.h"
#include "script/arg_getters.h"
#include "script/globals.h"
#include "value/variable_names.h"
#include "value/object_base.h"
#include "buffer/save_stream.h"
#include "buffer/value_serialise.h"

namespace {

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
    // Integers go through a real RValue because Write takes values; eBuffer_S32 stores them as
    // 32-bit signed.
    item.val = g_nGlobalVariables;
    buffer->Write(eBuffer_S32, &item);
    for (int i = 0; i < g_nGlobalVariables; ++i) {
        // Global ids start at VARIABLE_ID_FIRST_USER. A missing cell or a missing global object is
        // written as unset, so the stream always holds g_nGlobalVariables values.
        const RValue* cell = g_pGlobal != nullptr ? ObjectVarReadCell(g_pGlobal, VARIABLE_ID_FIRST_USER + i) : nullptr;
        RValue unset;
        SetUnset(&unset);
        RValue_Serialise(cell != nullptr ? cell : &unset, buffer);
    }
    item.val = globdecl_length;
    buffer->Write(eBuffer_S32, &item);
    for (int i = 0; i < globdecl_length; ++i) {
        // Any non-zero flag is saved as 1.
        item.val = globdecl[i] != 0 ? 1.0 : 0.0;
        buffer->Write(eBuffer_S32, &item);
    }
}

SavedGlobals::~SavedGlobals()
{
    // Frees whatever values remain, such as the partial values left by a failed read.
    for (RValue& v : values) FREE_RValue(&v);
}

bool Variable_Global_Read(SaveReader& r, SavedGlobals& out)
{
    const int32_t count = r.S32();
    if (!r.Ok()) return false;
    if (count != g_nGlobalVariables) {
        // Variable_Global_DeSerialise compares against this exact text, so changing it here
        // changes which message is shown.
        r.Fail("Save game format has changed");
        return false;
    }
    out.values.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        RValue v;
        SetUndefined(&v);
        const bool ok = RValue_DeSerialise(&v, r.Buffer(), g_pGlobal);
        // The value is kept even when decoding fails, so the destructor frees whatever was partly
        // built.
        out.values.push_back(v);
        if (!ok) {
            r.Fail("the global variables are damaged");
            return false;
        }
    }
    // Each flag takes 4 bytes of what the buffer still holds.
    const int32_t flagCount = r.Count("global flag", 4);
    out.flags.resize(static_cast<size_t>(flagCount));
    // Reading stops as soon as the reader fails, leaving the remaining flags at 0.
    for (int32_t i = 0; i < flagCount && r.Ok(); ++i) out.flags[static_cast<size_t>(i)] = r.S32() != 0 ? 1 : 0;
    return r.Ok();
}

void Variable_Global_Apply(SavedGlobals& saved)
{
    Variable_Global_Restore(saved.values.data(), static_cast<int>(saved.values.size()), saved.flags.data(),
                            static_cast<int>(saved.flags.size()));
    // Clearing the vector keeps the destructor from freeing the values already passed to
    // Variable_Global_Restore.
    saved.values.clear();
}

bool Variable_Global_DeSerialise(IBuffer* buffer)
{
    if (buffer == nullptr) return false;
    SaveReader reader(buffer);
    SavedGlobals saved;
    if (!Variable_Global_Read(reader, saved)) {
        // The reader's error text decides which of the two messages is raised.
        if (reader.Error() == "Save game format has changed") {
            VXError("Save game format has changed");
        } else {
            DamagedSave();
        }
        return false;
    }
    Variable_Global_Apply(saved);
    return true;
}
