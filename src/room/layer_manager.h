// The layer manager; only the registrar of the layer built-ins is built so far.
#pragma once

class CLayerManager {
public:
    // Registers the 184 layer built-ins.
    static void InitLayerFunctions();
};
