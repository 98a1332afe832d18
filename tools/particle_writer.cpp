/*
 * Writes the particle emitter and particle system chunks. Each function adds its chunk, writes a
 * leading word of 1 and sets up a reference table sized to the record list. For every record it
 * points table entry i at the current place and then writes that record's fields in a fixed order.
 */
#include "particle_writer.h"

namespace vxdf {

Chunk& WriteParticleEmitters(Writer& w, const std::vector<ParticleEmitterRecord>& emitters)
{
    Chunk& c = w.Add("PSEM");
    // This word is always 1; the reader skips it before the record count.
    c.U32(1);
    RefTable table(w, c, emitters.size());
    for (size_t i = 0; i < emitters.size(); ++i) {
        const ParticleEmitterRecord& e = emitters[i];
        table.PointHere(i);
        TextOrNull(c, e.name);
        c.U32(e.enabled ? 1 : 0).S32(e.mode).S32(e.number).S32(e.distribution).S32(e.regionShape);
        c.F32(e.x).F32(e.y).F32(e.width).F32(e.height).U32(0);
        c.S32(e.sprite).S32(e.shape).F32(e.frame).U32(e.animate).U32(e.stretch).U32(e.random);
        c.U32(e.colour[0]).U32(e.colour[1]).U32(e.colour[2]).U32(e.additive);
        c.F32(e.lifeMin).F32(e.lifeMax).F32(e.xscale).F32(e.yscale);
        for (float v : e.size) c.F32(v);
        for (float v : e.speed) c.F32(v);
        c.F32(e.gravAmount).F32(e.gravDir);
        for (float v : e.dir) c.F32(v);
        for (float v : e.ang) c.F32(v);
        c.U32(e.angRelative).S32(e.deathType).S32(e.deathNumber).S32(e.stepType).S32(e.stepNumber);
    }
    return c;
}

Chunk& WriteParticleSystems(Writer& w, const std::vector<ParticleSystemRecord>& systems)
{
    Chunk& c = w.Add("PSYS");
    c.U32(1);
    RefTable table(w, c, systems.size());
    for (size_t i = 0; i < systems.size(); ++i) {
        const ParticleSystemRecord& s = systems[i];
        table.PointHere(i);
        TextOrNull(c, s.name);
        c.S32(s.xorigin).S32(s.yorigin).S32(s.drawOrder);
        // When countOverride is set, it replaces the written count, but all listed emitter indices
        // are still written after it. For example, an override of 5 with two indices gives a count
        // of 5 followed by only two words.
        c.S32(s.countOverride.value_or(static_cast<int32_t>(s.emitters.size())));
        for (int32_t e : s.emitters) c.S32(e);
    }
    return c;
}

}  // namespace vxdf
