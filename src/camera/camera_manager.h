// The camera manager; only its registrar is built so far.
#pragma once

class CCameraManager {
public:
    // Registers the 34 camera_* and 14 view_* built-ins: the first 48 table entries. Defined with
    // the other registrars (builtin/registration.cpp).
    static void SetupQSLFunctions();
};
