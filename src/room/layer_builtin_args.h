// What every layer built-in does before its own work: the argument count, the room acted on,
// the layer by name or id and the element by id and kind.
#pragma once

#include <cstdio>
#include "platform/console.h"
#include "platform/error_raise.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "script/arg_getters.h"
#include "value/rvalue.h"

namespace layerargs {

// Raises "<name>() - wrong number of arguments" unless argc is the count.
inline bool CountIs(int argc, int count, const char* name)
{
    if (argc == count) return true;
    char text[160];
    std::snprintf(text, sizeof text, "%s() - wrong number of arguments", name);
    VXErrorC(text);
    return false;
}

// Raises the built-in's own text unless the test passed.
inline bool CountOk(bool ok, const char* text)
{
    if (!ok) VXErrorC(text);
    return ok;
}

inline void Console(const char* text)
{
    dbg_csol->Write(text);
}

// A layer of the room: a text argument names it (ASCII case ignored), anything else is an id.
inline CLayer* LayerOf(CRoom* room, const RValue* args, int i)
{
    if (room == nullptr) return nullptr;
    if (KIND_RValue(&args[i]) == VALUE_STRING) return CLayerManager::GetLayerFromName(room, VXGetString(args, i));
    return CLayerManager::GetLayerFromID(room, VXGetInt32(args, i));
}

// The element an id argument names in the room, of any kind.
inline CLayerElementBase* AnyElementOf(CRoom* room, const RValue* args, int i)
{
    if (room == nullptr) return nullptr;
    return CLayerManager::GetElementFromID(room, VXGetInt32(args, i), nullptr);
}

// The element an id argument names, when it is of the given kind.
template <class E>
E* ElementOf(CRoom* room, const RValue* args, int i, int kind)
{
    CLayerElementBase* e = AnyElementOf(room, args, i);
    return e != nullptr && e->m_type == kind ? static_cast<E*>(e) : nullptr;
}

// Gives a created element its id, puts it on the layer and, in the running room, builds its
// run-time data. Answers the id.
inline int PlaceNewElement(CRoom* room, CLayer* layer, CLayerElementBase* e)
{
    e->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, e, false);
    if (room == Run_Room) CLayerManager::BuildElementRuntimeData(room, layer, e);
    return e->m_id;
}

}  // namespace layerargs
