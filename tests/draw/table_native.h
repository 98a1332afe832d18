// A built-in's native found by name in the registration table (no registrar needs to run).
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "builtin/builtin_table.h"
#include "ds/ds_call.h"

inline dstest::Native TableNative(const char* name)
{
    for (const BuiltinRegistration& row : g_BuiltinTable)
        if (row.name != nullptr && std::strcmp(row.name, name) == 0) return row.function;
    ADD_FAILURE() << name << " is not in the table";
    return nullptr;
}
