// A native extension library for the extension tests: functions of every call signature, a
// built-in-shaped function, a callback registrar, and the runner-interface entry point, whose
// table it keeps for the tests to drive.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/extension/runner_interface.h"
#include "value/rvalue.h"

#define VX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

double Num(const char* text) { return text != nullptr ? std::strtod(text, nullptr) : -1000.0; }

const char* Text(double value)
{
    static char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

VXRunnerInterface g_table;
size_t g_tableSize = 0;
void* g_callbacks[4] = {};

}  // namespace

#include "signatures.inc"

VX_EXPORT double add2(double a, double b) { return a + b; }
VX_EXPORT const char* null_text() { return nullptr; }
VX_EXPORT double counter()
{
    static double n = 0;
    return ++n;
}

// Found only through the built-in-shaped symbol: answers 100 * argc + the first argument.
void shaped(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    result.v64 = 0;
    result.val = 100.0 * argc + (argc > 0 ? args[0].val : 0.0);
    result.flags = 0;
    result.kind = VALUE_REAL;
}

VX_EXPORT void TestRegisterCallbacks(void* asyncEvent, void* createMap, void* addReal, void* addText)
{
    g_callbacks[0] = asyncEvent;
    g_callbacks[1] = createMap;
    g_callbacks[2] = addReal;
    g_callbacks[3] = addText;
}

// Uses the four registered callbacks: a new map with "n" = 7 and "s" = "seven", queued as an
// asynchronous event of kind 70; the map's index.
VX_EXPORT double use_callbacks()
{
    auto createMap = reinterpret_cast<int (*)(int, ...)>(g_callbacks[1]);
    auto addReal = reinterpret_cast<bool (*)(int, const char*, double)>(g_callbacks[2]);
    auto addText = reinterpret_cast<bool (*)(int, const char*, const char*)>(g_callbacks[3]);
    auto asyncEvent = reinterpret_cast<void (*)(int, int)>(g_callbacks[0]);
    if (createMap == nullptr || addReal == nullptr || addText == nullptr || asyncEvent == nullptr) return -1;
    const int map = createMap(0);
    addReal(map, "n", 7.0);
    addText(map, "s", "seven");
    asyncEvent(map, 70);
    return map;
}

void VXExtensionInitialise(const VXRunnerInterface* table, size_t size)
{
    std::memcpy(&g_table, table, sizeof g_table);
    g_tableSize = size;
}

VX_EXPORT const VXRunnerInterface* TestInterface() { return g_tableSize != 0 ? &g_table : nullptr; }
VX_EXPORT double TestInterfaceSize() { return static_cast<double>(g_tableSize); }

// The runner's plain list entry points (declared with the interface) resolve by name in the
// executable.
VX_EXPORT double fill_list(double list, double map)
{
    const int l = static_cast<int>(list);
    dsListAddInt(l, 1);
    dsListAddInt64(l, 1LL << 40);
    dsListAddDouble(l, 2.5);
    dsListAddString(l, "three");
    dsListAddMap(l, static_cast<int>(map));
    return dsListGetSize(l);
}
