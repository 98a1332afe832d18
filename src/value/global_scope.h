// The global struct, which holds the global variables under their ids, and the head of the chain
// of scope objects. Both are roots the collector and the struct model start from.
#pragma once

class VXObjectBase;

// Null until the game data makes the global object.
extern VXObjectBase* g_pGlobal;
// Head of the chain of scope objects, each linked to the next through its m_pNextObject; after
// loading it holds the global object alone.
extern VXObjectBase* g_pScopeHead;
