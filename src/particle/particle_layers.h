// Particle systems on room layers: each live system keeps at most one particle element in the
// running room. Its depth, its layer, the room changes (persistent systems move on, the others
// end with their room) and the subsystem's start-up and shut-down.
#pragma once

#include <string>
#include <vector>

class CLayerParticleElement;

// Systems whose depth was set since the frame loop last placed them, in call order, each once.
extern std::vector<int> g_ParticleDepthChange;
// Between two rooms: the name of the named layer each persistent system was on ("" for none).
extern std::vector<std::string> persistentsystemlayernames;

// The id of the layer holding the system's element in the running room, or -1.
int ParticleSystem_GetLayer(int ps);
// Moves the system to a layer of the running room; a layer that is not there keeps it where it is.
void ParticleSystem_Layer(int ps, int layerId);
// Stores the depth and queues the move for the next active-list update.
void ParticleSystem_Depth(int ps, float depth);
// Places the system's element at its depth now, on a run-time layer.
void ParticleSystem_ChangeDepth(int ps);
// Places every queued system and empties the queue.
void ChangeParticleDepths();
// Room end and room start halves of a room change.
void ParticleSystem_RemoveAllFromLayers();
void ParticleSystem_AddAllToLayers();

// Binds a new system and its element both ways; with a layer id the system takes the depth of
// the element's layer.
void ParticleSystem_BindElement(int ps, CLayerParticleElement* element, int layerId);
// Takes the system's element out of the running room (an emptied run-time layer goes too).
void ParticleSystem_RemoveElement(int ps);
// The script's clear: the element moves to a run-time layer at depth 0 unless its layer is there.
void ParticleSystem_ResetLayerToDepthZero(int ps);

// Start-up: every type and system gone. Shut-down: the same, and the shape textures released.
void INITIALIZE_Particle_Main();
void FINALIZE_Particle_Main();
// Installs what rooms ask of particle systems (room/layer_particles.h).
void Particle_InstallHooks();
