// An effect type made by a script: the effects manager finds the game's constructor script of the
// type's name and builds the effect's struct with the struct model's new.
#include <cstring>
#include "platform/memory_manager.h"
#include "room/effects.h"
#include "script/compiled.h"
#include "script/function_table.h"
#include "script/script.h"
#include "builtin/struct_new.h"
#include "value/gc_heap.h"

namespace {

// Counts runs of WaveBody; the test checks it is still 1 after the lookup of a missing name, which
// shows that lookup ran no script.
int g_built = 0;

// Acts as the compiled body of the constructor script. It receives the struct being built as self
// and adds amplitude 3.0, which the test then reads back from the effect's inner struct.
VXRValue& WaveBody(CInstance* self, CInstance*, VXRValue& result, int, VXRValue**)
{
    ++g_built;
    reinterpret_cast<VXObjectBase*>(self)->Add("amplitude", 3.0);
    return result;
}

SCompiledFunction g_wave{"qsl_Script__effect_wave", {}, nullptr};

class EffectScript : public gctest::Heap {
protected:
    void SetUp() override
    {
        Heap::SetUp();
        g_built = 0;
        int id = -1;
        // Registers the struct-new built-in only when the function table lacks it, so running
        // SetUp again does not add a second entry.
        if (!Code_Function_Find("@@NewQSLObject@@", &id)) Function_Add("@@NewQSLObject@@", F_JSNewQSLObject, 0, false);
        g_wave.pFunc.script = WaveBody;
        // The script table is built by hand with one entry. Its arrays come zeroed from the memory
        // manager so that Script_Free in TearDown can release them.
        Script_Main_items = static_cast<CScript**>(MemoryManager::Alloc(sizeof(CScript*), __FILE__, __LINE__, true));
        Script_Main_names = static_cast<char**>(MemoryManager::Alloc(sizeof(char*), __FILE__, __LINE__, true));
        Script_Main_number = 1;
        Script_Main_items[0] = new CScript("_effect_wave");
        Script_Main_items[0]->m_pFunction = &g_wave;
        Script_Main_items[0]->m_index = 0x80000000u | 9;  // a constructor
        // This slot holds a literal, not an allocation, and TearDown nulls it before Script_Free
        // runs.
        Script_Main_names[0] = const_cast<char*>("_effect_wave");
    }
    void TearDown() override
    {
        // Effects are cleaned first, so the full collection that follows can reclaim their structs
        // before the scripts and effect info go away.
        g_EffectsManager.Clean();
        DoFullGC();
        Script_Main_names[0] = nullptr;
        Script_Free();
        EffectInfo_Clear();
        Heap::TearDown();
    }
};

TEST_F(EffectScript, TheTypesConstructorScriptBuildsTheEffect)
{
    // The type name must equal the script's name exactly, including the leading underscore.
    EffectInstance* wave = g_EffectsManager.CreateNewEffectInstance("_effect_wave");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(g_built, 1);
    VXObjectBase* inner = wave->m_pInner;
    ASSERT_NE(inner, nullptr);
    const RValue* amplitude = ObjectMember(inner, "amplitude");
    ASSERT_NE(amplitude, nullptr);
    EXPECT_EQ(REAL_RValue(amplitude), 3.0);
    // Besides the script's own member, the built struct also carries a dispose hook and the
    // single-layer flag, so members are added around the constructor call.
    EXPECT_NE(ObjectMember(inner, "@@Dispose@@"), nullptr);
    EXPECT_NE(ObjectMember(inner, "qsAffectsSingleLayerOnly"), nullptr);
    // No script of the expected name: no effect.
    EXPECT_EQ(g_EffectsManager.CreateNewEffectInstance("effect_missing"), nullptr);
    EXPECT_EQ(g_built, 1);
}

}  // namespace
