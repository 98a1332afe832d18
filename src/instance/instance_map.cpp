/*
 * Holds the single definition of the instance id map that the header declares.
 */
#include "instance/instance_map.h"

#include "instance/instance.h"

CIDHash<CInstance> g_ID2Instance;
