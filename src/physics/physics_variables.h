// The instance variables of the physics body (phy_*): read and written through the instance's
// body in room pixels and degrees.
#pragma once

// Binds the rows of the phy_* names.
void InitPhysicsVariables();
