/*
 * Renders the running game's state as text that only depends on the state, and hashes it. Dump
 * writes the room, then the globals, then each walked active instance in the room's list order
 * with its own variables. Value formats one value, Text exposes that alone, and Hash folds Dump's
 * text into 64 bits. Variable names come from a list built once per process and sorted, so their
 * order is fixed.
 */
#include "game/game_state.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "game_units.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "value/array.h"
#include "value/global_scope.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/rvalue.h"

namespace gamestate {
namespace {

// Game variables, sorted by name so the text does not depend on the tables' order.
const std::vector<std::pair<std::string, int>>& GameVariables()
{
    // Built on the first call only, so records added to g_Vars later are never listed; records
    // with an id below 100000 are left out.
    static const std::vector<std::pair<std::string, int>> vars = [] {
        std::vector<std::pair<std::string, int>> v;
        for (int i = 0; g_Vars[i] != nullptr; ++i)
            if (g_Vars[i]->id >= 100000) v.emplace_back(g_Vars[i]->pName, g_Vars[i]->id);
        std::sort(v.begin(), v.end());
        return v;
    }();
    return vars;
}

// Each formatted piece goes through a 256-byte buffer, so anything past 255 characters of one
// piece is cut off.
void Append(std::string& out, const char* format, auto... args)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    out += buf;
}

void Value(std::string& out, const RValue& v, int depth)
{
    // Only the low 24 bits of kind select the type; higher bits are ignored here and in the
    // default case.
    switch (v.kind & 0xFFFFFF) {
    case VALUE_REAL: Append(out, "%.9g", v.val); break;
    case VALUE_INT32: Append(out, "i32 %d", v.v32); break;
    case VALUE_INT64: Append(out, "i64 %" PRId64, v.v64); break;
    case VALUE_BOOL: out += v.val != 0 ? "true" : "false"; break;
    case VALUE_UNDEFINED: out += "undefined"; break;
    case VALUE_STRING: {
        const char* text = StringText(&v);
        out += '"';
        out += text != nullptr ? text : "";
        out += '"';
        break;
    }
    case VALUE_ARRAY: {
        const RefDynamicArrayOfRValue* a = v.pArray;
        // Depth counts from 0 at the top, so arrays nested up to four levels print in full and a
        // fifth level prints as "[...]", as does a null array.
        if (a == nullptr || depth > 3) {
            out += "[...]";
            break;
        }
        out += '[';
        for (int i = 0; i < a->length; ++i) {
            if (i > 0) out += ", ";
            Value(out, a->m_Array[i], depth + 1);
        }
        out += ']';
        break;
    }
    default: Append(out, "<kind %u>", static_cast<unsigned>(v.kind & 0xFFFFFF)); break;
    }
}

void Variables(std::string& out, VXObjectBase* owner, const char* indent)
{
    for (const auto& [name, id] : GameVariables()) {
        const RValue* cell = ObjectVarReadCell(owner, id);
        // Variables the owner lacks or holds unset are skipped, so an instance lists only the
        // variables it has set.
        if (cell == nullptr || (cell->kind & 0xFFFFFF) == VALUE_UNSET) continue;
        out += indent;
        out += name;
        out += " = ";
        Value(out, *cell, 0);
        out += '\n';
    }
}

}  // namespace

std::string Text(const VXRValue& v)
{
    std::string out;
    Value(out, v, 0);
    return out;
}

std::string Dump()
{
    std::string out;
    // -1 stands for no room; the globals are still listed then, but no instances.
    Append(out, "room %d\n", Run_Room != nullptr ? Current_Room : -1);
    Variables(out, g_pGlobal, "global ");
    if (Run_Room == nullptr) return out;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        // Instances marked not walked are skipped here as in Game::Instances, so both see the same
        // set.
        if ((i->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) != 0) continue;
        Append(out, "%s %d: x %.4f y %.4f depth %.4f sprite %d frame %.4f scale %.4f %.4f blend %06X %s\n",
               Object_Name(i->i_objectindex), i->i_id, i->i_x, i->i_y, i->i_depth, i->i_spriteindex,
               i->i_imageindex, i->i_imagescalex, i->i_imagescaley, i->i_imageblend,
               (i->m_Instflags & INSTANCE_FLAG_VISIBLE) != 0 ? "visible" : "hidden");
        Variables(out, i, "  ");
    }
    return out;
}

uint64_t Hash()
{
    uint64_t h = 14695981039346656037ull;
    // Each byte is XORed in and then multiplied, the FNV-1a step; bytes are taken as unsigned so a
    // signed char cannot sign-extend.
    for (const char c : Dump()) {
        h ^= static_cast<uint8_t>(c);
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace gamestate
