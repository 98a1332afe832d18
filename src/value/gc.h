// The collector's write barrier and context stack.
#pragma once

class VXObjectBase;

// Pushes the object whose storage is about to be written (null allowed).
void PushContextStack(VXObjectBase* obj);
// Lowers the depth by n, never below 0; returns the new depth.
int PopContextStack(int n);
// The object being written now, or null when the stack is empty.
VXObjectBase* GetContextStackTop();
// Write barrier: child was stored inside parent.
void DeterminePotentialRoot(VXObjectBase* parent, VXObjectBase* child);
