// The per-step update of particle systems: ageing and death with their spawns, motion with
// gravity and wiggle, size, colour and alpha over life, then each emitter's stream.
#pragma once

// Every system with automatic update, in index order (systems made meanwhile included).
void ParticleSystem_UpdateAll();
// One step of one system, whatever its automatic-update flag.
void ParticleSystem_Update(int ps);
// The passes over one emitter's particles, in this order: ageing, then motion with size, colour
// and alpha.
void HandleLife(int ps, int emitter);
void HandleMotionAndShape(int ps, int emitter);
