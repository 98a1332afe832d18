// The camera manager (Part 9.103); only its registrar is built so far.
#pragma once

class CCameraManager {
public:
    // Registers the 34 camera_* and 14 view_* built-ins (Part 9.104): the first 48 table entries.
    static void SetupQSLFunctions();
};
