/*
 * Holds the global struct and the scope-chain head, both starting null.
 */
#include "value/global_scope.h"

VXObjectBase* g_pGlobal = nullptr;
VXObjectBase* g_pScopeHead = nullptr;
