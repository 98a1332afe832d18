// The physics floor's part in the floors below it (rooms making and copying worlds, instances
// entering rooms with bodies, instances leaving with theirs), installed at start-up.
#pragma once

class CInstance;
class CRoom;

void Physics_InstallHooks();
// The body an instance's object asks for: a fixture made from the object's shape and material,
// bound with the shape's offset kept as the visual offset, and deleted again.
void CreatePhysicsBody(CRoom* room, CInstance* instance);
// Every fixture template and joint record still registered (program exit).
void Physics_FreeAll();
