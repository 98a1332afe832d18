/*
 * Wires the sequence player's particle calls to the particle systems and its frame-rate query to
 * the measured Fps; only making and bursting are adapted here, the rest pass straight through.
 */
#include "runner/sequence_hooks.h"

#include "particle/particle_asset.h"
#include "particle/particle_draw.h"
#include "particle/particle_system.h"
#include "particle/particle_update.h"
#include "runner/main_loop.h"
#include "sequence/seq_player.h"

namespace {

// A sequence's system is drawn and stepped by its track alone.
int MakeSequenceSystem(int index)
{
    CParticleSystem* asset = CParticleSystem::Get(index);
    if (asset == nullptr) return -1;
    const int ps = asset->MakeInstance(-1, true, nullptr);
    if (ps == -1) return -1;
    ParticleSystem_AutomaticDraw(ps, false);
    ParticleSystem_AutomaticUpdate(ps, false);
    return ps;
}

void BurstEmitters(int ps)
{
    // Existence is checked before each emitter, so the loop stops once the system is gone; only
    // created, enabled emitters in mode 1 with a non-zero number burst.
    for (int e = 0; ParticleSystem_Exists(ps) && e < ParticleSystem_Get(ps)->EmitterCount(); ++e) {
        const RParticleEmitter* em = ParticleSystem_Get(ps)->emitters[static_cast<size_t>(e)];
        if (em->created && em->enabled && em->mode == 1 && em->number != 0)
            ParticleSystem_Emitter_Burst(ps, e, em->parttype, em->number);
    }
}

}  // namespace

void SequenceHooks_Install()
{
    g_SequenceParticleHooks.make = &MakeSequenceSystem;
    g_SequenceParticleHooks.destroy = &ParticleSystem_Destroy;
    g_SequenceParticleHooks.burst = &BurstEmitters;
    g_SequenceParticleHooks.update = &ParticleSystem_Update;
    g_SequenceParticleHooks.draw = &ParticleSystem_Draw;
    // Fps is read and truncated to an int on each call.
    g_pfnSequenceMeasuredFps = [] { return static_cast<int>(Fps); };
}
