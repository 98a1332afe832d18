// Sequence elements sit on room layers but are played one floor up: the sequence player installs
// these at start-up. Each may be null (no player linked in); the room then leaves that part out.
#pragma once

#include <cstdint>
#include "room/layer_draw.h"

class CLayer;
class CLayerSequenceElement;
class CRoom;

struct LayerSequenceHooks {
    // The element's sequence instance, made and started; false when none could be made.
    bool (*buildElement)(CRoom* room, CLayerSequenceElement* element) = nullptr;
    // Ends and frees the element's sequence instance.
    void (*cleanElement)(CRoom* room, CLayerSequenceElement* element) = nullptr;
    // Evaluates the element when something changed it since the update and draws it.
    void (*drawElement)(const tagVXRECT* rect, CLayer* layer, CLayerSequenceElement* element) = nullptr;
    // The room record's sequence block: a layer of its own with one element per sequence.
    void (*buildRoomSequences)(CRoom* room, const int32_t* indices, int count) = nullptr;
};
extern LayerSequenceHooks g_LayerSequenceHooks;
