// The ds_* built-ins: the natives of the common and map built-ins (their registration is with the
// other registrars, builtin/registration.h).
#pragma once

#include "value/rvalue.h"
#include "value/vx_rvalue.h"

class CInstance;

#define DS_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

DS_BUILTIN(F_DsSetPrecision);
DS_BUILTIN(F_DsExists);

DS_BUILTIN(F_DsMapCreate);
DS_BUILTIN(F_DsMapDestroy);
DS_BUILTIN(F_DsMapClear);
DS_BUILTIN(F_DsMapCopy);
DS_BUILTIN(F_DsMapSize);
DS_BUILTIN(F_DsMapEmpty);
DS_BUILTIN(F_DsMapAdd);
DS_BUILTIN(F_DsMapSet);
DS_BUILTIN(F_DsMapSetPre);
DS_BUILTIN(F_DsMapSetPost);
DS_BUILTIN(F_DsMapAddList);
DS_BUILTIN(F_DsMapAddMap);
DS_BUILTIN(F_DsMapReplace);
DS_BUILTIN(F_DsMapReplaceList);
DS_BUILTIN(F_DsMapReplaceMap);
DS_BUILTIN(F_DsMapDelete);
DS_BUILTIN(F_DsMapExists);
DS_BUILTIN(F_DsMapKeysToArray);
DS_BUILTIN(F_DsMapValuesToArray);
DS_BUILTIN(F_DsMapFindValue);
DS_BUILTIN(F_DsMapIsMap);
DS_BUILTIN(F_DsMapIsList);
DS_BUILTIN(F_DsMapFindPrevious);
DS_BUILTIN(F_DsMapFindNext);
DS_BUILTIN(F_DsMapFindFirst);
DS_BUILTIN(F_DsMapFindLast);
DS_BUILTIN(F_DsMapWrite);
DS_BUILTIN(F_DsMapRead);
// Device-bound saves: files and buffers that only this device reads back.
DS_BUILTIN(F_DsMapSecureSave);
DS_BUILTIN(F_DsMapSecureLoad);
DS_BUILTIN(F_DsMapSecureSaveBuffer);
DS_BUILTIN(F_DsMapSecureLoadBuffer);

// Compiled-code entry: Add under the lock; a bad handle raises the error with its number.
bool VXQSL_ds_map_add(int map, const VXRValue& key, const VXRValue& value);

#undef DS_BUILTIN
