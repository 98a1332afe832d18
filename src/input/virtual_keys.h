// Virtual keys: rectangles in GUI coordinates that act as a keyboard key (or a mouse button of
// device 0) while a pointer or touch contact is inside them.
#pragma once

#include <cstdint>

class IBuffer;
class CInstance;
struct RValue;

struct SVirtualKeyDef {
    int16_t flags;          // bit 0 in use, bit 1 shown
    int16_t index;          // the slot's own position
    int32_t left, top, right, bottom;
    int32_t width, height;
    int32_t reserved[2];    // kept and saved as they are
    int32_t key;            // runner key code; 0 selects the button
    int32_t button;         // mouse button 1..5 of device 0 when key is 0
};

enum : int16_t {
    eVirtualKey_InUse = 1,
    eVirtualKey_Shown = 2,
};

constexpr int kVirtualKeySlots = 128;
// Tag of the virtual keys' block in a game save.
constexpr int32_t kVirtualKeysSaveTag = 852;

// Null until IO_Init.
extern SVirtualKeyDef* g_pVirtualKeys;
extern int32_t g_NumSoftwareKeys;
// Slots touched in the previous step, bit i for slot i; slots from 32 on have no bit.
extern uint32_t g_LastVirtualKeys;

// Made by IO_Init with every slot free and numbered in order; freed by IO_Quit.
void AllocateVirtualKeyTable();
void FreeVirtualKeyTable();

// The first free slot, or null.
SVirtualKeyDef* AllocateVirtualKey();
void FreeVirtualKey(SVirtualKeyDef* slot);
// Indices outside the table are ignored.
void FreeVirtualKey(int index);
// Every slot freed; the room end calls it.
void DeleteAllVirtualKeys();
// Once per step after the platform input is taken: the contacts inside a key's rectangle press
// it, and their records are consumed.
void ProcessVirtualKeys();
// Draws the shown keys as opaque white rectangles. The GUI size (-1 for the device's) and the
// letterbox offsets come from the window layer above this one.
void IO_Render(int guiWidth, int guiHeight, int offsetX, int offsetY);

void VirtualKeys_Serialise(IBuffer* buffer);
// False, with the table untouched, for another tag, a slot count the table cannot hold or a block
// cut short.
bool VirtualKeys_DeSerialise(IBuffer* buffer);

void F_IO_AddVirtualKey(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IO_DeleteVirtualKey(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IO_ShowVirtualKey(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IO_HideVirtualKey(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
