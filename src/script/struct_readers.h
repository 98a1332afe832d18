// Numbers and text of a struct's members for native code, converted as an argument getter
// converts an argument (a wrong kind is that getter's script error).
#pragma once

class VXObjectBase;

// The member's value, or the default when obj has no such value (found may be null).
int GetObjectInt(VXObjectBase* obj, const char* name, int defaultValue, bool* found);
float GetObjectFloat(VXObjectBase* obj, const char* name, float defaultValue, bool* found);
// The text (a string's own, or the text form in the per-frame scratch area), or the default.
const char* GetObjectString(VXObjectBase* obj, const char* name, const char* defaultValue, bool* found);
