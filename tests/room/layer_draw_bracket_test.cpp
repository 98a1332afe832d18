// The bracket around each drawn layer: the effect's "layer_begin", the begin script, the elements,
// the end script and "layer_end", each run with the layer as the current object and the draw
// event current, layers from the highest depth down and hidden layers skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "instance/event_context.h"
#include "room/effects.h"
#include "room/layer.h"
#include "room/layer_draw.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "support/gl_context.h"
#include "value/gc_heap.h"

using namespace gctest;

namespace {

struct Call {
    std::string what;
    int object, type, number, argument;
    bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Call& c)
{
    return os << c.what << " obj " << c.object << " ev " << c.type << "," << c.number << " arg " << c.argument;
}
std::vector<Call> g_calls;

template <const char* Name>
void Record(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    g_calls.push_back({Name, Current_Object, Current_Event_Type, Current_Event_Number,
                       argc > 0 ? static_cast<int>(REAL_RValue(&args[0])) : -1});
}
constexpr char kBegin[] = "begin", kEnd[] = "end", kEffectBegin[] = "layer_begin", kEffectEnd[] = "layer_end";

class LayerBracket : public Heap {
protected:
    void SetUp() override
    {
        Heap::SetUp();
        VX_REQUIRE_GL();
        g_calls.clear();
        Run_Room = &m_room;
    }
    void TearDown() override
    {
        Run_Room = nullptr;
        CLayerManager::CleanRoomLayers(&m_room);
        Heap::TearDown();
    }
    CLayer* Scripted(int depth, const char* name)
    {
        CLayer* layer = CLayerManager::AddLayer(&m_room, depth, name);
        const RValue begin = ObjectValue(NewMethod(&Record<kBegin>));
        const RValue end = ObjectValue(NewMethod(&Record<kEnd>));
        CLayerManager::SetLayerScript(layer, LayerScript::Begin, &begin);
        CLayerManager::SetLayerScript(layer, LayerScript::End, &end);
        return layer;
    }
    CRoom m_room;
};

TEST_F(LayerBracket, EffectAndScriptsRunAroundEachVisibleLayerDeepestFirst)
{
    CLayer* near = Scripted(10, "near");
    CLayer* far = Scripted(20, "far");
    Scripted(30, "hidden")->m_visible = false;
    VXObjectBase* effect = NewStructObj();
    effect->Add(kEffectBegin, ObjectValue(NewMethod(&Record<kEffectBegin>)));
    effect->Add(kEffectEnd, ObjectValue(NewMethod(&Record<kEffectEnd>)));
    // The calls reach the object inside the layer's effect instance.
    near->m_effect = ObjectValue(new EffectInstance(effect, nullptr));
    const int object = Current_Object;
    const tagVXRECT rect = {0, 0, 64, 64};
    DrawRoomLayers(&rect);
    const int n = near->m_id, f = far->m_id;
    EXPECT_EQ(g_calls, (std::vector<Call>{{"begin", f, 8, 0, -1},
                                          {"end", f, 8, 0, -1},
                                          {"layer_begin", n, 8, 0, n},
                                          {"begin", n, 8, 0, -1},
                                          {"end", n, 8, 0, -1},
                                          {"layer_end", n, 8, 0, n}}));
    EXPECT_EQ(Current_Object, object);
    // A disabled effect is not called.
    g_calls.clear();
    near->m_effectEnabled = false;
    DrawRoomLayers(&rect);
    EXPECT_EQ(g_calls.size(), 4u);
}

}  // namespace
