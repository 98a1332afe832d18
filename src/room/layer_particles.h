// Particle systems sit on room layers but live one floor up: the particle subsystem installs
// these at start-up. Each may be null (no particles linked in); the room then skips that part.
#pragma once

#include <cstdint>

class CLayerParticleElement;

struct LayerParticleHooks {
    // The live system of a room's element, made from its asset when it has none yet.
    void (*buildElement)(CLayerParticleElement* element) = nullptr;
    // Draws the element's live system when it exists and draws automatically, with the colour and
    // alpha given, under the world matrix the room set for the element.
    void (*drawSystem)(int system, uint32_t colour, float alpha) = nullptr;
    bool (*drawsAutomatically)(int system) = nullptr;
    // Moves the systems whose depth changed to their layers (the active-list update).
    void (*changeDepths)() = nullptr;
    // Room start: the built-in effects' particles go, then every system joins its layer.
    void (*clearEffects)() = nullptr;
    void (*addAllToLayers)() = nullptr;
    // Room end: every system leaves its layer; those not persistent end.
    void (*removeAllFromLayers)() = nullptr;
};
extern LayerParticleHooks g_LayerParticleHooks;
