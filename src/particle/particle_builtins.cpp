/*
 * Binds the script-facing particle built-ins to the particle engine: each F_ function reads its
 * arguments through the small typed getters, calls the matching ParticleType_, ParticleSystem_ or
 * Effect_ routine, and writes a number into result where the built-in returns one.
 * F_ParticleGetInfo is the larger one: it builds a nested struct describing an asset, with an
 * array of its emitters, each carrying a struct of its particle type. Layer arguments are resolved
 * against the target room, either by layer name or by layer id.
 */
#include "particle/particle_builtins.h"

#include "particle/particle_asset.h"
#include "particle/particle_draw.h"
#include "particle/particle_effects.h"
#include "particle/particle_layers.h"
#include "particle/particle_system.h"
#include "particle/particle_update.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/rvalue.h"

// Matches the common native signature declared in the header; the self and other instances are
// left unnamed because no built-in here uses them.
#define VX_ARGS RValue& result, CInstance*, CInstance*, int argc, RValue* args

namespace {

// The four getters convert argument i to the type each engine call takes; they keep the long
// argument lists readable.
int I(const RValue* args, int i) { return VXGetInt32(args, i); }
float F(const RValue* args, int i) { return VXGetFloat(args, i); }
bool B(const RValue* args, int i) { return VXGetBool(args, i); }
// Colours arrive as script integers and are reinterpreted bit for bit as unsigned, so a negative
// number keeps its bit pattern.
uint32_t C(const RValue* args, int i) { return static_cast<uint32_t>(VXGetInt32(args, i)); }

// Releases whatever v held before turning it into a fresh empty struct, so the struct does not
// leak the previous value.
void NewStruct(RValue& v)
{
    FREE_RValue(&v);
    SetUndefined(&v);
    VXSetInstance(&v);
}

// A layer of the target room by name when the argument is a text, else by id; null when missing.
CLayer* LayerArg(const RValue* args, int i)
{
    CRoom* room = CLayerManager::GetTargetRoomObj();
    // A text argument is looked up by name; any other kind of value is read as an integer layer
    // id.
    if (KIND_RValue(&args[i]) == VALUE_STRING) return CLayerManager::GetLayerFromName(room, VXGetString(args, i));
    return CLayerManager::GetLayerFromID(room, VXGetInt32(args, i));
}

// Adds a "parttype" struct to info holding every setting of particle type ind; info gets nothing
// when the type does not exist.
void AddTypeInfo(VXObjectBase* info, int ind)
{
    const RParticleType* t = ParticleType_Get(ind);
    if (t == nullptr) return;
    HeldRValue held;
    NewStruct(held.value);
    VXObjectBase* s = held.value.pObj;
    // The lambda widens each numeric field to double before adding it; booleans go through s->Add
    // directly so they keep their own type.
    auto n = [s](const char* key, double v) { s->Add(key, v); };
    n("ind", ind);
    n("sprite", t->sprite);
    n("frame", t->subimage);
    s->Add("animate", t->animate);
    s->Add("stretch", t->stretch);
    s->Add("random", t->random);
    n("shape", t->shape);
    n("size_min", t->size_min);
    n("size_max", t->size_max);
    n("size_incr", t->size_incr);
    n("size_wiggle", t->size_wiggle);
    n("xscale", t->xscale);
    n("yscale", t->yscale);
    n("life_min", t->life_min);
    n("life_max", t->life_max);
    n("death_type", t->death_type);
    n("death_number", t->death_number);
    n("step_type", t->step_type);
    n("step_number", t->step_number);
    n("speed_min", t->speed_min);
    n("speed_max", t->speed_max);
    n("speed_incr", t->speed_incr);
    n("speed_wiggle", t->speed_wiggle);
    n("dir_min", t->dir_min);
    n("dir_max", t->dir_max);
    n("dir_incr", t->dir_incr);
    n("dir_wiggle", t->dir_wiggle);
    n("grav_amount", t->grav_amount);
    n("grav_dir", t->grav_dir);
    n("ang_min", t->ang_min);
    n("ang_max", t->ang_max);
    n("ang_incr", t->ang_incr);
    n("ang_wiggle", t->ang_wiggle);
    s->Add("ang_relative", t->ang_relative);
    n("color1", t->colpar[0]);
    n("color2", t->colpar[1]);
    n("color3", t->colpar[2]);
    n("alpha1", t->alpha1);
    n("alpha2", t->alpha2);
    n("alpha3", t->alpha3);
    s->Add("additive", t->additive);
    // The finished type struct is added to info as a member, after all its fields are filled.
    info->Add("parttype", held.value);
}

// Appends to list one struct describing template e: name, mode, count, region bounds,
// distribution, shape and its particle type.
void AddEmitterInfo(RValue& list, const RParticleEmitter& e)
{
    HeldRValue held;
    NewStruct(held.value);
    VXObjectBase* s = held.value.pObj;
    // A template without a name is reported with an empty text rather than a null.
    s->Add("name", e.name != nullptr ? e.name : "");
    s->Add("mode", static_cast<double>(e.mode));
    s->Add("number", static_cast<double>(e.number));
    s->Add("xmin", static_cast<double>(e.xmin));
    s->Add("xmax", static_cast<double>(e.xmax));
    s->Add("ymin", static_cast<double>(e.ymin));
    s->Add("ymax", static_cast<double>(e.ymax));
    s->Add("distribution", static_cast<double>(e.distribution));
    s->Add("shape", static_cast<double>(e.shape));
    // The particle type becomes a nested member of this emitter's struct, not of the asset's info.
    AddTypeInfo(s, e.parttype);
    AddRValueToArray(&list, &held.value);
}

// Every numeric return in this file goes through this helper, so the result's kind is set in one
// place.
void Real(RValue& result, double v) { SetResultReal(result, v); }

}  // namespace

void F_PartTypeCreate(VX_ARGS) { Real(result, ParticleType_Create()); }
void F_PartTypeDestroy(VX_ARGS) { ParticleType_Destroy(I(args, 0)); }
void F_PartTypeExists(VX_ARGS) { Real(result, ParticleType_Exists(I(args, 0)) ? 1.0 : 0.0); }
void F_PartTypeClear(VX_ARGS) { ParticleType_Clear(I(args, 0)); }
void F_PartTypeShape(VX_ARGS) { ParticleType_Shape(I(args, 0), I(args, 1)); }
void F_PartTypeSprite(VX_ARGS) { ParticleType_Sprite(I(args, 0), I(args, 1), B(args, 2), B(args, 3), B(args, 4)); }
void F_PartTypeSize(VX_ARGS) { ParticleType_Size(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
void F_PartTypeScale(VX_ARGS) { ParticleType_Scale(I(args, 0), F(args, 1), F(args, 2)); }
void F_PartTypeLife(VX_ARGS) { ParticleType_Life(I(args, 0), I(args, 1), I(args, 2)); }
void F_PartTypeStep(VX_ARGS) { ParticleType_Step(I(args, 0), I(args, 1), I(args, 2)); }
void F_PartTypeDeath(VX_ARGS) { ParticleType_Death(I(args, 0), I(args, 1), I(args, 2)); }
void F_PartTypeSpeed(VX_ARGS) { ParticleType_Speed(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
void F_PartTypeDirection(VX_ARGS) { ParticleType_Direction(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
void F_PartTypeOrientation(VX_ARGS)
{
    ParticleType_Orientation(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), B(args, 5));
}
void F_PartTypeGravity(VX_ARGS) { ParticleType_Gravity(I(args, 0), F(args, 1), F(args, 2)); }
void F_PartTypeColorMix(VX_ARGS) { ParticleType_Color_Mix(I(args, 0), C(args, 1), C(args, 2)); }
void F_PartTypeColorRGB(VX_ARGS)
{
    ParticleType_Color_RGB(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
void F_PartTypeColorHSV(VX_ARGS)
{
    ParticleType_Color_HSV(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5), I(args, 6));
}
void F_PartTypeColor1(VX_ARGS) { ParticleType_Color1(I(args, 0), C(args, 1)); }
void F_PartTypeColor2(VX_ARGS) { ParticleType_Color2(I(args, 0), C(args, 1), C(args, 2)); }
void F_PartTypeColor3(VX_ARGS) { ParticleType_Color3(I(args, 0), C(args, 1), C(args, 2), C(args, 3)); }
void F_PartTypeAlpha1(VX_ARGS) { ParticleType_Alpha1(I(args, 0), F(args, 1)); }
void F_PartTypeAlpha2(VX_ARGS) { ParticleType_Alpha2(I(args, 0), F(args, 1), F(args, 2)); }
void F_PartTypeAlpha3(VX_ARGS) { ParticleType_Alpha3(I(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
void F_PartTypeBlend(VX_ARGS) { ParticleType_Blend(I(args, 0), B(args, 1)); }

void F_ParticleGetInfo(VX_ARGS)
{
    // An index with no asset leaves result exactly as the caller passed it, so no struct is built.
    CParticleSystem* asset = CParticleSystem::Get(I(args, 0));
    if (asset == nullptr) return;
    NewStruct(result);
    VXObjectBase* info = result.pObj;
    info->Add("name", asset->m_name.c_str());
    info->Add("xorigin", static_cast<double>(asset->m_originX));
    info->Add("yorigin", static_cast<double>(asset->m_originY));
    // Draw order 0 is reported as true, meaning particles are drawn oldest first.
    info->Add("oldtonew", asset->m_drawOrder == 0);
    HeldRValue list;
    FREE_RValue(&list.value);
    CreateArray(&list.value, 0);
    // Emitter indices outside g_PSEmitters are skipped, so "emitters" can hold fewer entries than
    // m_emitters.
    for (int32_t e : asset->m_emitters)
        if (e >= 0 && static_cast<size_t>(e) < g_PSEmitters.size()) AddEmitterInfo(list.value, g_PSEmitters[static_cast<size_t>(e)]);
    info->Add("emitters", list.value);
}

void F_PartSystemCreate(VX_ARGS)
{
    // With no arguments an empty system is made, on no layer (-1) and persistent.
    if (argc < 1) {
        Real(result, ParticleSystem_Create(-1, true));
        return;
    }
    // With an asset index the system is instantiated from that asset; an unknown index returns -1.
    CParticleSystem* asset = CParticleSystem::Get(I(args, 0));
    Real(result, asset != nullptr ? asset->MakeInstance(-1, true, nullptr) : -1);
}

void F_PartSystemDestroy(VX_ARGS) { ParticleSystem_Destroy(I(args, 0)); }
void F_PartSystemExists(VX_ARGS) { Real(result, ParticleSystem_Exists(I(args, 0)) ? 1.0 : 0.0); }
void F_PartSystemClear(VX_ARGS) { ParticleSystem_Clear(I(args, 0), true); }
void F_PartSystemDrawOrder(VX_ARGS) { ParticleSystem_DrawOrder(I(args, 0), B(args, 1)); }
void F_PartSystemDepth(VX_ARGS) { ParticleSystem_Depth(I(args, 0), F(args, 1)); }
void F_PartSystemPosition(VX_ARGS) { ParticleSystem_Position(I(args, 0), F(args, 1), F(args, 2)); }
void F_PartSystemAutomaticUpdate(VX_ARGS) { ParticleSystem_AutomaticUpdate(I(args, 0), B(args, 1)); }
void F_PartSystemAutomaticDraw(VX_ARGS) { ParticleSystem_AutomaticDraw(I(args, 0), B(args, 1)); }
void F_PartSystemUpdate(VX_ARGS) { ParticleSystem_Update(I(args, 0)); }
// Draws with colour 0xFFFFFF and alpha 1, which leaves every particle untinted: each colour byte b
// becomes b*255/255 = b.
void F_PartSystemDrawit(VX_ARGS) { ParticleSystem_Draw(I(args, 0), 0xFFFFFF, 1.0f); }

void F_PartSystemCreateLayer(VX_ARGS)
{
    // The result is set to -1 first, so every early return reports failure.
    Real(result, -1);
    if (argc < 1) return;
    CLayer* layer = LayerArg(args, 0);
    if (layer == nullptr) return;
    // The system is persistent only when a second argument is given and is true.
    const bool persistent = argc > 1 && B(args, 1);
    // A third argument names an asset; when it is unknown the result stays -1 and no empty system
    // is created instead.
    if (argc > 2) {
        CParticleSystem* asset = CParticleSystem::Get(I(args, 2));
        if (asset != nullptr) Real(result, asset->MakeInstance(layer->m_id, persistent, nullptr));
        return;
    }
    Real(result, ParticleSystem_Create(layer->m_id, persistent));
}

void F_PartSystemGetLayer(VX_ARGS) { Real(result, ParticleSystem_GetLayer(I(args, 0))); }

void F_PartSystemLayer(VX_ARGS)
{
    // The system moves only when the layer is found; the result is -1 in every case.
    if (CLayer* layer = LayerArg(args, 1)) ParticleSystem_Layer(I(args, 0), layer->m_id);
    Real(result, -1);
}

void F_PartParticlesCreate(VX_ARGS)
{
    ParticleSystem_Particles_Create(I(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4));
}
void F_PartParticlesCreateColor(VX_ARGS)
{
    ParticleSystem_Particles_Create_Color(I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4), I(args, 5));
}
void F_PartParticlesClear(VX_ARGS) { ParticleSystem_Particles_Clear(I(args, 0)); }
void F_PartParticlesCount(VX_ARGS) { Real(result, ParticleSystem_Particles_Count(I(args, 0))); }
void F_PartEmitterCreate(VX_ARGS) { Real(result, ParticleSystem_Emitter_Create(I(args, 0))); }
void F_PartEmitterDestroy(VX_ARGS) { ParticleSystem_Emitter_Destroy(I(args, 0), I(args, 1)); }
void F_PartEmitterDestroyAll(VX_ARGS) { ParticleSystem_Emitter_DestroyAll(I(args, 0)); }
void F_PartEmitterExists(VX_ARGS) { Real(result, ParticleSystem_Emitter_Exists(I(args, 0), I(args, 1)) ? 1.0 : 0.0); }
void F_PartEmitterClear(VX_ARGS) { ParticleSystem_Emitter_Clear(I(args, 0), I(args, 1)); }
void F_PartEmitterRegion(VX_ARGS)
{
    ParticleSystem_Emitter_Region(I(args, 0), I(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6), I(args, 7));
}
void F_PartEmitterBurst(VX_ARGS) { ParticleSystem_Emitter_Burst(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }
void F_PartEmitterStream(VX_ARGS) { ParticleSystem_Emitter_Stream(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }
// Both effect built-ins share Effect_Create and differ only in the first flag, which chooses the
// system drawn below or above.
void F_EffectCreateBelow(VX_ARGS) { Effect_Create(true, I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4)); }
void F_EffectCreateAbove(VX_ARGS) { Effect_Create(false, I(args, 0), F(args, 1), F(args, 2), I(args, 3), C(args, 4)); }
void F_EffectClear(VX_ARGS) { Effect_Clear(); }
