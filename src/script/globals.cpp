#include "script/globals.h"

VXObjectBase* g_pGlobal = nullptr;
