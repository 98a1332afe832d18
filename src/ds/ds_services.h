// Services through which other subsystems and native extensions build, fill and read maps, and
// reach the list and queue built-ins with native values.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class CDS_Map;
class VXObjectBase;

// A new 256-bucket map of count triples {key text, number, text or null}: the text as a string
// when given, else the number as a real; of two equal keys the first wins. Built without the
// lock and published under it, so any thread may call it.
int CreateDsMap(int count, ...);
// The map in the slot, or null.
CDS_Map* GetDsMap(int handle);
// Destroys the map of the handle and clears its slot under the data-structure lock; nothing for a
// handle naming no map.
void DestroyDsMap(int handle);
// Adds key and text (or object) to the map of the handle under the data-structure lock; false
// for a null key or a handle naming no map.
bool AddToDsMap(int handle, const char* key, const char* text);
bool AddObjectToDsMap(int handle, const char* key, VXObjectBase* object);

// Additions by handle under the lock; the caller passes the handle of a map it made.
bool F_DsMapAdd_Internal(int handle, const char* key, double number);
bool F_DsMapAdd_Internal(int handle, const char* key, long long number, bool flag);
bool F_DsMapAdd_Internal(int handle, const char* key, RValue* value);
bool F_DsMapAdd_Internal(int handle, const char* key, const char* text);
bool F_DsMapAdd_Internal(int handle, double key, double number);
bool F_DsMapAdd_Internal(int handle, double key, char* text);

// Wrappers of the list and queue built-ins (their handle checks and messages apply); the queue
// wrappers ignore negative handles.
void DestroyDsList(int handle);
int DsQueueCreate();
void DsQueueEnqueue(int queue, int count, ...);
void DsQueueEnqueuePtr(int queue, int count, ...);
void DsQueueDequeue(int queue, RValue& out);
int DsQueueSize(int queue);
void DsQueueClear(int queue);

// Exported by unmangled name for native extensions.
extern "C" {
int dsMapCreate();
void dsMapClear(int map);
void dsMapAddInt(int map, const char* key, int value);
void dsMapAddDouble(int map, const char* key, double value);
void dsMapAddInt64(int map, const char* key, int64_t value);
void dsMapAddString(int map, const char* key, const char* value);
void dsMapAddPtr(int map, const char* key, void* value);
void dsMapAddList(int map, const char* key, int list);
void dsMapAddRValue(int map, const char* key, RValue* value);
int dsListCreate();
void dsListClear(int list);
const char* dsListGetValueString(int list, int position);
double dsListGetValueDouble(int list, int position);
}
