// A layer's begin and end scripts: ids and methods are stored, anything else is refused with a
// script error, and a stored method lives for as long as a layer, or a copy of it, holds it.
#include <gtest/gtest.h>

#include <string>
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "script/function_table.h"
#include "support/script_error.h"
#include "value/gc_heap.h"

using namespace gctest;

namespace {

// A do-nothing built-in, registered so that a real function id exists to store.
void F_LayerScript(RValue&, CInstance*, CInstance*, int, RValue*)
{
}

// The two rooms are plain members; TearDown clears their layers before the heap teardown, so
// values held by layers are released first.
class LayerScripts : public Heap {
protected:
    void TearDown() override
    {
        CLayerManager::CleanRoomLayers(&m_room);
        CLayerManager::CleanRoomLayers(&m_copy);
        Heap::TearDown();
    }

    // A new method watched through a rooted weak reference.
    CScriptRef* WatchedMethod(CWeakRef*& weak)
    {
        CScriptRef* method = NewMethod(nullptr);
        weak = NewWeakRef(method);
        // The weak reference is rooted as a global so it survives collections; its target becomes
        // null once nothing else keeps the method.
        AddGlobalObject(weak);
        return method;
    }

    static void CollectAll(int upTo)
    {
        // Runs a collection of every generation from 0 up to upTo, so an object already promoted
        // to an older generation is still examined.
        for (int gen = 0; gen <= upTo; ++gen) DoGenerationalGC(gen);
    }

    CRoom m_room;
    CRoom m_copy;
};

TEST_F(LayerScripts, OnlyNumbersAndMethodsAreStored)
{
    Function_Add("layer_script_test", F_LayerScript, 0, false);
    int function = -1;
    ASSERT_TRUE(Code_Function_Find("layer_script_test", &function));
    CScriptRef* method = NewMethod(nullptr);
    RValue text;
    VXCreateString(&text, "script");
    struct Case {
        const char* name;
        RValue value;
        bool stored;
    };
    // Any number is stored as it is, even one that names no function; a value that is neither a
    // number nor a method is refused.
    const Case cases[] = {
        {"no script", Real(-1.0), true},
        {"function id", Real(function), true},
        {"method", ObjectValue(method), true},
        {"any number, even no script's id", Real(123456.0), true},
        {"text", text, false},
        {"struct", ObjectValue(NewStructObj()), false},
        {"undefined", testsupport::MakeRaw(VALUE_UNDEFINED), false},
    };
    CLayer* layer = CLayerManager::AddLayer(&m_room, 0, "scripts");
    for (const LayerScript which : {LayerScript::Begin, LayerScript::End}) {
        RValue& cell = which == LayerScript::Begin ? layer->m_beginScript : layer->m_endScript;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const RValue before = Real(-1.0);
            // Each case starts with the cell reset to -1, so a refused value can be seen to leave
            // that -1 in place.
            CLayerManager::SetLayerScript(layer, which, &before);
            const std::string error =
                testsupport::ErrorOf([&] { CLayerManager::SetLayerScript(layer, which, &c.value); });
            if (c.stored) {
                EXPECT_EQ(error, "<no error>");
                // A stored value keeps both its kind and its raw 64 bits.
                EXPECT_EQ(KIND_RValue(&cell), KIND_RValue(&c.value));
                EXPECT_EQ(cell.v64, c.value.v64);
            } else {
                // The error names the begin or the end built-in, depending on which script is
                // being set.
                EXPECT_EQ(error, std::string(which == LayerScript::Begin ? "layer_script_begin" : "layer_script_end") +
                                 " :: invalid script reference");
                EXPECT_EQ(KIND_RValue(&cell), VALUE_REAL);
                EXPECT_EQ(cell.val, -1.0);
            }
        }
    }
    // Freed only after both passes have used the copies in the cases.
    FREE_RValue(&text);
}

TEST_F(LayerScripts, AStoredMethodLivesWhileALayerOrItsCopyHoldsIt)
{
    CWeakRef* weak = nullptr;
    CScriptRef* method = WatchedMethod(weak);
    CLayer* layer = CLayerManager::AddLayer(&m_room, 0, "scripts");
    const RValue value = ObjectValue(method);
    CLayerManager::SetLayerScript(layer, LayerScript::End, &value);
    CollectAll(4);
    // After collections of generations 0 to 4 the method still lives, because the layer's end
    // script holds it.
    EXPECT_EQ(weak->m_pWeakRef, method);

    // The copy holds it on its own once the original layer is gone.
    CLayerManager::DuplicateRoomLayers(&m_copy, &m_room);
    CLayerManager::CleanRoomLayers(&m_room);
    CollectAll(4);
    ASSERT_EQ(weak->m_pWeakRef, method);
    EXPECT_EQ(m_copy.m_Layers.m_pFirst->m_endScript.pObj, method);

    CLayerManager::CleanRoomLayers(&m_copy);
    CollectAll(4);
    // With neither room holding it, the collections free the method and the weak reference becomes
    // empty.
    EXPECT_EQ(weak->m_pWeakRef, nullptr);
}

}  // namespace
