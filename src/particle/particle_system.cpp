/*
 * Keeps the table of particle systems, the emitters each one holds and the particles each emitter
 * owns. Systems and emitters are addressed by index. A freed system slot becomes null and is
 * reused lowest first. An emitter slot is reused once it is neither created nor draining.
 * Particles are appended by region bursts and by creation at a point, and CreateParticle fills
 * each record from its type. activeParticleEmitters counts created emitters: creating one adds
 * one, and destroying or freeing one takes it away.
 */
#include "particle/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include "particle/particle_layers.h"
#include "platform/console.h"
#include "platform/random_generator.h"
#include "platform/slot_count.h"

std::vector<RParticleSystem*> partsystems;
int activeParticleEmitters = 0;

RParticleSystem* ParticleSystem_Get(int ps)
{
    // Out-of-range and freed indices both give null, so callers test a single pointer.
    if (ps < 0 || static_cast<size_t>(ps) >= partsystems.size()) return nullptr;
    return partsystems[static_cast<size_t>(ps)];
}

bool ParticleSystem_Exists(int ps)
{
    return ParticleSystem_Get(ps) != nullptr;
}

int ParticleSystem_CreateForElement(int layerId, bool persistent, CLayerParticleElement* element)
{
    // The lowest freed slot is reused before the table grows: with [A, null, B] the new system
    // becomes 1.
    auto free = std::find(partsystems.begin(), partsystems.end(), nullptr);
    if (free == partsystems.end()) free = partsystems.insert(partsystems.end(), nullptr);
    *free = new RParticleSystem();
    const int ps = static_cast<int>(free - partsystems.begin());
    // Clear runs before the bind because it resets depth to 0, which would overwrite the layer
    // depth BindElement copies.
    ParticleSystem_Clear(ps, false);
    ParticleSystem_BindElement(ps, element, layerId);
    (*free)->m_volatile = !persistent;
    return ps;
}

namespace {
void FreeEmitters(RParticleSystem& s)
{
    for (RParticleEmitter* e : s.emitters) {
        // Draining emitters were taken off the count when destroyed, so only created ones
        // decrement it here.
        if (e->created) --activeParticleEmitters;
        delete e;
    }
    s.emitters.clear();
}

RParticleEmitter* Emitter(RParticleSystem* s, int e)
{
    if (s == nullptr || e < 0 || e >= s->EmitterCount()) return nullptr;
    return s->emitters[static_cast<size_t>(e)];
}

RParticleEmitter* CreatedEmitter(int ps, int e)
{
    RParticleEmitter* em = Emitter(ParticleSystem_Get(ps), e);
    return em != nullptr && em->created ? em : nullptr;
}

void ApplyEmitterDefaults(RParticleEmitter& e)
{
    // Resets configuration only: the particles stay, and created is left to the caller. Clearing
    // draining lets a reused slot start live.
    e.draining = false;
    e.name = nullptr;
    e.enabled = true;
    e.mode = -1;
    e.number = 0;
    e.xmin = e.xmax = e.ymin = e.ymax = 0;
    e.distribution = 0;
    e.shape = 0;
    e.parttype = 0;
}
}  // namespace

void ParticleSystem_Clear(int ps, bool resetLayer)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) return;
    // Emitters and their particles are freed outright, not drained.
    FreeEmitters(*s);
    s->oldtonew = true;
    s->depth = 0;
    s->xdraw = s->ydraw = 0;
    s->automaticupdate = true;
    s->automaticdraw = true;
    // Without resetLayer, the element stays where it is even though depth now reads 0.
    if (resetLayer) ParticleSystem_ResetLayerToDepthZero(ps);
}

void ParticleSystem_Destroy(int ps)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) return;
    ParticleSystem_Clear(ps, false);
    ParticleSystem_RemoveElement(ps);
    s->m_volatile = false;
    delete s;
    // The slot becomes null instead of being erased, so other systems keep their indices.
    partsystems[static_cast<size_t>(ps)] = nullptr;
}

void ParticleSystem_DestroyAll()
{
    for (size_t ps = 0; ps < partsystems.size(); ++ps) ParticleSystem_Destroy(static_cast<int>(ps));
    partsystems.clear();
    partsystems.shrink_to_fit();
}

void ParticleSystem_DrawOrder(int ps, bool oldToNew)
{
    if (RParticleSystem* s = ParticleSystem_Get(ps)) s->oldtonew = oldToNew;
}

void ParticleSystem_Position(int ps, float x, float y)
{
    if (RParticleSystem* s = ParticleSystem_Get(ps)) {
        s->xdraw = x;
        s->ydraw = y;
    }
}

void ParticleSystem_AutomaticUpdate(int ps, bool on)
{
    if (RParticleSystem* s = ParticleSystem_Get(ps)) s->automaticupdate = on;
}

void ParticleSystem_AutomaticDraw(int ps, bool on)
{
    if (RParticleSystem* s = ParticleSystem_Get(ps)) s->automaticdraw = on;
}

int ParticleSystem_Emitter_Create(int ps)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) return -1;
    // A draining slot still holds particles that must finish, so only slots neither created nor
    // draining are reused.
    auto slot = std::find_if(s->emitters.begin(), s->emitters.end(),
                             [](const RParticleEmitter* e) { return !e->created && !e->draining; });
    // With no free slot a new emitter is appended, so the emitter vector only grows while the
    // system lives.
    if (slot == s->emitters.end()) slot = s->emitters.insert(s->emitters.end(), new RParticleEmitter());
    (*slot)->created = true;
    ApplyEmitterDefaults(**slot);
    ++activeParticleEmitters;
    return static_cast<int>(slot - s->emitters.begin());
}

void ParticleSystem_Emitter_Destroy(int ps, int e)
{
    RParticleEmitter* em = CreatedEmitter(ps, e);
    if (em == nullptr) return;
    // The emitter is not freed: its particles live on while draining is set, and the slot stays
    // out of reuse until that flag clears.
    em->created = false;
    em->draining = true;
    --activeParticleEmitters;
}

void ParticleSystem_Emitter_DestroyAll(int ps)
{
    // Unlike destroying one emitter, this frees every slot and its particles at once, invalidating
    // all emitter indices.
    if (RParticleSystem* s = ParticleSystem_Get(ps)) FreeEmitters(*s);
}

bool ParticleSystem_Emitter_Exists(int ps, int e)
{
    return CreatedEmitter(ps, e) != nullptr;
}

void ParticleSystem_Emitter_Clear(int ps, int e)
{
    if (RParticleEmitter* em = CreatedEmitter(ps, e)) ApplyEmitterDefaults(*em);
}

void ParticleSystem_Emitter_Region(int ps, int e, float xmin, float xmax, float ymin, float ymax, int shape,
                                   int distribution)
{
    RParticleEmitter* em = CreatedEmitter(ps, e);
    if (em == nullptr) return;
    em->xmin = xmin;
    em->xmax = xmax;
    em->ymin = ymin;
    em->ymax = ymax;
    em->shape = shape;
    em->distribution = distribution;
}

void ParticleSystem_Emitter_Stream(int ps, int e, int type, int number)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    // An invalid system or emitter is reported on the debug console, and nothing changes.
    if (s == nullptr) {
        dbg_csol->Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    RParticleEmitter* em = Emitter(s, e);
    if (em == nullptr) {
        dbg_csol->Output("part_emitter_stream :: specified emitter does not exist\n");
        return;
    }
    em->parttype = type;
    em->number = number;
}

float MyRandom(float min, float max, int distribution)
{
    const float d = max - min;
    // An empty or reversed range returns min: MyRandom(5, 2, 0) gives 5. Every other distribution
    // value is uniform.
    if (d <= 0) return min;
    if (distribution != PART_EDIST_GAUSSIAN && distribution != PART_EDIST_INVGAUSSIAN)
        return min + d * static_cast<float>(fVXRandom(1.0));
    float f = 0;
    // Rejection sampling: f is spread over six units around 0 and kept with probability
    // exp(-f*f/2), so f = 1 survives about 61% of the time.
    for (;;) {
        f = (static_cast<float>(fVXRandom(1.0)) - 0.5f) * 6.0f;
        const float e = std::exp(-f * f / 2.0f);
        if (static_cast<float>(fVXRandom(1.0)) < e) break;
    }
    constexpr float kSixth = 0.16666667f;
    // Shifting by 3 and dividing by 6 turns f into a fraction of the range: f = 0 gives min + d/2,
    // the peak.
    if (distribution == PART_EDIST_GAUSSIAN) return min + d * (f + 3.0f) * kSixth;
    // Moving the negative half up by 6 sends common values near 0 to the ends. f = 0.1 gives about
    // 0.017 of the range and f = -0.1 about 0.983, while rare values near ±3 land in the middle.
    return min + d * (f < 0 ? f + 6.0f : f) * kSixth;
}

namespace {
// One point of the emitter's region, or false when the region shape rejects it.
bool RegionPoint(const RParticleEmitter& em, float& x, float& y)
{
    float rx = MyRandom(0, 1, em.distribution);
    float ry = MyRandom(0, 1, em.distribution);
    bool line = em.shape == PART_EREGION_LINE;
    // Inverse Gaussian on a line reuses rx for both axes. On any other shape, a coin flip on u1
    // replaces one coordinate with the uniform u2.
    if (em.distribution == PART_EDIST_INVGAUSSIAN) {
        if (line) {
            ry = rx;
            line = false;
        } else {
            const float u1 = static_cast<float>(fVXRandom(1.0));
            const float u2 = static_cast<float>(fVXRandom(1.0));
            (u1 < 0.5f ? rx : ry) = u2;
        }
    }
    if (em.shape == PART_EREGION_ELLIPSE) {
        // A circle of radius 0.5 in fraction space, stretched to the region later. (0.9, 0.9)
        // gives 0.32 > 0.25 and is rejected, so the caller draws again.
        if ((rx - 0.5f) * (rx - 0.5f) + (ry - 0.5f) * (ry - 0.5f) > 0.25f) return false;
    } else if (em.shape == PART_EREGION_DIAMOND) {
        // Diamond rejects by the sum of absolute offsets: (0.8, 0.8) gives 0.6 > 0.5.
        if (std::fabs(rx - 0.5f) + std::fabs(ry - 0.5f) > 0.5f) return false;
    } else if (line) {
        ry = rx;
    }
    // A rectangle keeps every point, and a line lies on the diagonal from (xmin, ymin) to (xmax,
    // ymax).
    x = em.xmin + (em.xmax - em.xmin) * rx;
    y = em.ymin + (em.ymax - em.ymin) * ry;
    return true;
}
}  // namespace

void ParticleSystem_Emitter_Burst(int ps, int e, int type, int number)
{
    RParticleEmitter* em = CreatedEmitter(ps, e);
    if (em == nullptr) return;
    // A negative number is a chance: -4 makes one particle only when VXRandom(4) returns 0, and
    // otherwise none.
    if (number < 0) {
        // INT32_MIN cannot be negated in int, so INT32_MAX serves as the odds.
        if (VXRandom(number == INT32_MIN ? INT32_MAX : -number) != 0) return;
        number = 1;
    }
    DynamicArrayOfRParticle& a = em->particles;
    // Reserves room for the whole burst at once, so the appends below do not grow the array 100
    // slots at a time.
    if (a.Capacity() <= a.count + number) a.slots.resize(static_cast<size_t>(a.count) + static_cast<size_t>(number));
    // made counts only accepted points. Rejected ellipse or diamond points are redrawn until
    // number particles have been requested.
    for (int made = 0; made < number;) {
        float x = 0, y = 0;
        if (!RegionPoint(*em, x, y)) continue;
        ParticleSystem_AddParticles(ps, e, type, 1, false, 0, x, y);
        ++made;
    }
}

void ParticleSystem_AddParticles(int ps, int e, int type, int n, bool useColour, uint32_t colour, float x, float y)
{
    // A type that does not exist adds nothing: its records would be empty husks.
    if (n < 1 || !ParticleType_Exists(type)) return;
    // Indexes the tables without checks, so ps and e must already be valid.
    DynamicArrayOfRParticle& a = partsystems[static_cast<size_t>(ps)]->emitters[static_cast<size_t>(e)]->particles;
    for (int k = 0; k < n; ++k) {
        // A full array grows to count + 100; an empty one becomes 100 slots on its first particle.
        if (a.Capacity() <= a.count) a.slots.resize(static_cast<size_t>(a.count) + 100);
        RParticle& p = a.slots[static_cast<size_t>(a.count++)];
        // Resetting the record clears whatever a dead particle left in this slot before
        // CreateParticle fills it.
        p = RParticle{};
        CreateParticle(x, y, type, p);
        if (useColour) p.color = colour;
    }
}

namespace {
void CreateAtPoint(int ps, float x, float y, int type, bool useColour, uint32_t colour, int number)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) {
        dbg_csol->Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!ParticleType_Exists(type)) {
        dbg_csol->Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    // Particles made at a point go to emitter slot 0, or to a newly created emitter when the
    // system has none.
    const int target = s->EmitterCount() > 0 ? 0 : ParticleSystem_Emitter_Create(ps);
    ParticleSystem_AddParticles(ps, target, type, number, useColour, colour, x, y);
}
}  // namespace

void ParticleSystem_Particles_Create(int ps, float x, float y, int type, int number)
{
    CreateAtPoint(ps, x, y, type, false, 0, number);
}

void ParticleSystem_Particles_Create_Color(int ps, float x, float y, int type, uint32_t colour, int number)
{
    CreateAtPoint(ps, x, y, type, true, colour, number);
}

void ParticleSystem_Particles_Clear(int ps)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) return;
    for (RParticleEmitter* e : s->emitters) {
        // Each emitter keeps its settings; only its particles and their memory go.
        e->particles.slots.clear();
        e->particles.slots.shrink_to_fit();
        e->particles.count = 0;
    }
}

int ParticleSystem_Particles_Count(int ps)
{
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) return 0;
    int n = 0;
    for (const RParticleEmitter* e : s->emitters) n += e->particles.count;
    return n;
}

int CountParticleSystems(int* maxIndex, int* allocated)
{
    return CountLiveSlots(static_cast<int>(partsystems.size()), [](int i) { return partsystems[static_cast<size_t>(i)] != nullptr; },
                          maxIndex, allocated);
}
