// The global object: every global variable lives in it under its variable id.
#pragma once

class VXObjectBase;

// Null until the game data makes the global object.
extern VXObjectBase* g_pGlobal;
