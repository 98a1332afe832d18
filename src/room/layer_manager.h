// The layer manager (Part 5.121); only the registrar of the layer built-ins is built so far.
#pragma once

class CLayerManager {
public:
    // Registers the 184 layer built-ins (Part 5.161).
    static void InitLayerFunctions();
};
