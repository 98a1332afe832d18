// Layer effects: the effect instance a layer's effect value holds (an effect type paired with the
// object that does the work), the filter host that runs a filter's shader over a layer's drawing,
// and the one manager that makes instances, steps them once a frame, calls their room events and
// lends filters temporary surfaces.
#pragma once

#include <cstdint>
#include <vector>
#include "gfx/matrix.h"
#include "room/effect_info.h"
#include "value/object_base.h"

class CInstance;
class CLayer;
class CRoom;
struct Shader;

class EffectInstance : public VXObjectBase {
public:
    // The flag has no effect.
    EffectInstance(VXObjectBase* inner, EffectInfo* info, bool unused = false);

    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    using VXObjectBase::PreFree;
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;
    void PreFree() override;

    // Writes one parameter from raw values: count values of the type's size (float and int 4
    // bytes, bool 1, sampler a pointer to a sprite name). Two or more make an array.
    void SetParam(const char* name, int type, int count, const void* data);
    void SetDefaultValues();
    // The inner object's member, or null.
    RValue* GetVar(const char* name);
    // The member of a declared parameter (created undefined when missing), or null.
    RValue* GetParamVar(const char* name);
    // A new struct holding a copy of every parameter value, or null.
    VXObjectBase* GetParamVars();
    // result becomes an array of the parameter names; unchanged without parameters.
    void GetParamNames(RValue& result);
    // Writes a declared parameter unchanged, whatever its kind.
    bool SetParamVar(const char* name, const RValue* value);
    // Writes every declared parameter that values holds; its other members are ignored.
    bool SetParamVars(VXObjectBase* values);

    VXObjectBase* m_pInner = nullptr;
    EffectInfo* m_pInfo = nullptr;  // the manager's map owns it
    int32_t m_id = 0;
    int32_t m_lastStepFrame = -1;
};

// Advances the effect id counter, from 2147483647 back to 0, and answers the new id.
int32_t GetNextEffectID();
extern int32_t g_CurrEffectID;

// "@@Dispose@@" of a script-made effect: its "cleanup" method, when it has one.
void F_Effect_dispose(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

class FilterHost : public VXObjectBase {
public:
    FilterHost(Shader* shader, EffectInfo* info);

    using VXObjectBase::Free;
    using VXObjectBase::ThreadFree;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;

    void GetCommonShaderConstants();
    void GetCustomShaderConstants();
    void Cleanup() { m_tempSurface = -1; }
    void Step();
    void LayerBegin(int layerId);
    void LayerEnd(int layerId);
    void RoomStart() {}
    void RoomEnd();

    enum Common { kVTime, kPTime, kSurfaceDimensions, kSurfaceTexelSize, kCamOffset, kPreMultiplyAlpha, kCommonCount };

    Shader* m_pShader;
    EffectInfo* m_pInfo;
    int32_t m_tempSurface = -1;
    int64_t m_startTime = -1;
    int64_t m_elapsedTime = 0;
    int32_t m_common[kCommonCount] = {-1, -1, -1, -1, -1, -1};
    std::vector<int32_t> m_paramHandles, m_dimensionHandles, m_texelSizeHandles;
    vxMatrix m_savedWorld{}, m_savedView{}, m_storedProjection{}, m_beginProjection{};
    // The target was the window at "layer_begin", and the render-target sign then.
    bool m_beganOnWindow = false;
    int m_beginSign = 1;
    // "layer_begin" found no surface for the layer.
    bool m_beginFailed = false;

    // Handle look-ups since start-up, for the pooled-work measurement.
    static int64_t ms_handleLookups;
};

extern VXObjectBase* g_pFilterHostPrototype;

// Builds a struct with the named constructor script, self as its caller; null when the game has
// no such script. Replaceable, so the room floor constructs through the script floor's function
// table without depending on the built-ins above it.
using EffectScriptConstructor = VXObjectBase* (*)(const char* script, CInstance* self);

class EffectsManager {
public:
    void Init();
    void Clean();
    EffectInfo* GetEffectInfo(const char* name);
    // An object value's effect instance, or null.
    EffectInstance* CreateNewEffectInstance(const char* name, bool unused = false);
    void SetupLayerEffect(CRoom* room, CLayer* layer);
    void SetupRoomEffects(CRoom* room);
    void CleanRoomEffects(CRoom* room);
    void CleanLayerEffect(CRoom* room, CLayer* layer);
    void AddEffectInfo(const char* name, const char* json);
    void StepEffectsForRoom(CRoom* room);
    void ExecuteEffectEventsForRoom(const char* name, CRoom* room, bool visibleOnly);
    static bool IsRValueAnEffect(const RValue* value);
    static EffectInstance* EffectOf(const RValue* value);
    // The effect instance's inner object, or null.
    static VXObjectBase* GetEffectFromRValue(const RValue* value);

    int AcquireTempSurface(int width, int height);
    void ReleaseTempSurface(int surface);
    void CleanupOldTempSurfaces();

    struct TempSurface {
        int width, height, surface, lastRelease;
        bool inUse;
    };

    CInstance* m_pScriptInstance = nullptr;
    int32_t m_frame = 0;
    std::vector<TempSurface> m_tempSurfaces;
    bool m_initialised = false;
    // Surfaces the pool created since start-up, for the pooled-work measurement.
    int64_t m_surfacesCreated = 0;
    EffectScriptConstructor m_construct = nullptr;
};

extern EffectsManager g_EffectsManager;

// Calls object's method name with the arguments when it has one; the result is dropped.
void CallObjectFunc(VXObjectBase* object, const char* name, int argc, RValue* args);
// The object's own or inherited member, or null when it has none.
RValue* ObjectMember(VXObjectBase* object, const char* name);
