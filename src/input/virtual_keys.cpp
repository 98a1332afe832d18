/*
 * Keeps a fixed table of virtual-key slots and turns pointer and touch contacts inside their
 * rectangles into key or device-0 button edges. Scripts add, show, hide and delete slots through
 * handles that are the slot position plus one, and a slot is free while its flags are zero. Each
 * step ProcessVirtualKeys consumes the pending contact records and compares the touched slots with
 * the previous step's bit mask in g_LastVirtualKeys. It then ORs the edges into the runner's key
 * or button arrays, so it must run after the platform input is taken. IO_Render draws the shown
 * slots, and the save functions write and restore the table as one tagged block.
 */
#include "input/virtual_keys.h"

#include <cstring>
#include "buffer/buffer.h"
#include "gfx/device_state.h"
#include "gfx/vertex_batch.h"
#include "input/io_main.h"
#include "platform/display.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "value/conversions.h"
#include "script/result.h"

SVirtualKeyDef* g_pVirtualKeys = nullptr;
int32_t g_NumSoftwareKeys = 0;
uint32_t g_LastVirtualKeys = 0;

namespace {

// Slots from this position on can never be touched, since the mask holds one bit per slot.
constexpr int kMaskBits = 32;

// The slot of a script handle (slot + 1); raises the script error for any other handle.
SVirtualKeyDef* HandleSlot(RValue* args)
{
    const int handle = VXGetInt32(args, 0);
    // Handle 1 names slot 0. Handle 0, negative handles and handles past the current slot count
    // are refused.
    if (g_pVirtualKeys == nullptr || handle < 1 || handle > g_NumSoftwareKeys) {
        VXError("Illegal virtual key handle");
        return nullptr;
    }
    return &g_pVirtualKeys[handle - 1];
}

void OrFlags(const SVirtualKeyDef& k, bool pressed, bool held, bool released)
{
    bool* down = nullptr;
    bool* press = nullptr;
    bool* release = nullptr;
    int at = 0;
    // A nonzero key wins. Otherwise button indexes the button arrays at button - 1, which under
    // the device-major layout are device 0's entries. Codes out of range change nothing.
    if (k.key != 0) {
        if (k.key < 0 || k.key >= IO_KEY_COUNT) return;
        down = IO_KeyDown, press = IO_KeyPressed, release = IO_KeyReleased, at = k.key;
    } else {
        if (k.button < 1 || k.button > IO_MOUSE_BUTTONS) return;
        down = IO_ButtonDown, press = IO_ButtonPressed, release = IO_ButtonReleased, at = k.button - 1;
    }
    // The states are ORed, so a state the platform input already set in this step is never cleared
    // here.
    press[at] |= pressed;
    down[at] |= held;
    release[at] |= released;
}

bool ReadS16(IBuffer* b, int16_t& out)
{
    RValue r = RealRValue(0);
    // A nonzero Read result counts as failure, and out is then left as it was.
    if (b->Read(eBuffer_S16, &r) != 0) return false;
    out = static_cast<int16_t>(INT32_RValue(&r));
    return true;
}

bool ReadS32(IBuffer* b, int32_t& out)
{
    RValue r = RealRValue(0);
    if (b->Read(eBuffer_S32, &r) != 0) return false;
    out = INT32_RValue(&r);
    return true;
}

void Write(IBuffer* b, eBuffer_Type type, double v)
{
    RValue r = RealRValue(v);
    b->Write(type, &r);
}

// The ten words of a slot after flags and index, in their saved order.
int32_t* SlotWords(SVirtualKeyDef& k, int i)
{
    // The pointer table is rebuilt on each call, and i must be 0..9.
    int32_t* words[10] = {&k.left,  &k.top,         &k.right,       &k.bottom, &k.width,
                          &k.height, &k.reserved[0], &k.reserved[1], &k.key,    &k.button};
    return words[i];
}

}  // namespace

void AllocateVirtualKeyTable()
{
    // The memory is allocated once and reused on later calls. The count is reset to the full table
    // even after a restore shrank it.
    if (g_pVirtualKeys == nullptr)
        g_pVirtualKeys = static_cast<SVirtualKeyDef*>(VX_MM_ALLOC(sizeof(SVirtualKeyDef) * kVirtualKeySlots, true));
    g_NumSoftwareKeys = kVirtualKeySlots;
    std::memset(g_pVirtualKeys, 0, sizeof(SVirtualKeyDef) * kVirtualKeySlots);
    for (int i = 0; i < kVirtualKeySlots; ++i) g_pVirtualKeys[i].index = static_cast<int16_t>(i);
    g_LastVirtualKeys = 0;
}

void FreeVirtualKeyTable()
{
    if (g_pVirtualKeys != nullptr) VX_MM_FREE(g_pVirtualKeys);
    g_pVirtualKeys = nullptr;
    g_NumSoftwareKeys = 0;
    g_LastVirtualKeys = 0;
}

SVirtualKeyDef* AllocateVirtualKey()
{
    // Free means flags equal to zero. The scan stops at g_NumSoftwareKeys, so after a restore with
    // fewer slots the rest of the table is never handed out.
    for (int i = 0; i < g_NumSoftwareKeys && g_pVirtualKeys != nullptr; ++i)
        if (g_pVirtualKeys[i].flags == 0) return &g_pVirtualKeys[i];
    return nullptr;
}

void FreeVirtualKey(SVirtualKeyDef* slot)
{
    if (slot != nullptr) slot->flags = 0;
}

void FreeVirtualKey(int index)
{
    if (g_pVirtualKeys != nullptr && index >= 0 && index < g_NumSoftwareKeys) g_pVirtualKeys[index].flags = 0;
}

void DeleteAllVirtualKeys()
{
    for (int i = 0; i < g_NumSoftwareKeys && g_pVirtualKeys != nullptr; ++i) g_pVirtualKeys[i].flags = 0;
}

void ProcessVirtualKeys()
{
    if (g_pVirtualKeys == nullptr) return;
    uint32_t touched = 0;
    // Only records with a negative state are pending. A record sets the bit of every in-use slot
    // whose rectangle holds it, and is then consumed by setting its state to 0.
    for (InputEvent& e : g_InputEvents) {
        if (e.state >= 0) continue;
        float gx = 0.0f, gy = 0.0f;
        ConvertRawToGUI(static_cast<float>(e.x), static_cast<float>(e.y), gx, gy);
        const int x = static_cast<int>(gx), y = static_cast<int>(gy);
        for (int i = 0; i < g_NumSoftwareKeys && i < kMaskBits; ++i) {
            const SVirtualKeyDef& k = g_pVirtualKeys[i];
            // Rectangles are half-open: a slot with left 10 and right 20 takes x from 10 to 19.
            if ((k.flags & eVirtualKey_InUse) && k.left <= x && x < k.right && k.top <= y && y < k.bottom)
                touched |= 1u << i;
        }
        e.state = 0;
    }
    for (int i = 0; i < g_NumSoftwareKeys && i < kMaskBits; ++i) {
        const SVirtualKeyDef& k = g_pVirtualKeys[i];
        if (!(k.flags & eVirtualKey_InUse)) continue;
        const bool now = (touched >> i) & 1;
        const bool before = (g_LastVirtualKeys >> i) & 1;
        // A slot touched now but not before gets a pressed edge, one touched in both steps counts
        // as held, and one touched before but not now gets a released edge. Example: a previous
        // mask of 0b01 and a touched mask of 0b10 press slot 1 and release slot 0.
        OrFlags(k, now && !before, now && before, before && !now);
    }
    g_LastVirtualKeys = touched;
}

void IO_Render(int guiWidth, int guiHeight, int offsetX, int offsetY)
{
    if (g_pVirtualKeys == nullptr) return;
    int shown = 0;
    for (int i = 0; i < g_NumSoftwareKeys; ++i)
        if (g_pVirtualKeys[i].flags & eVirtualKey_Shown) ++shown;
    if (shown == 0) return;
    // -1 selects the device size, which gives a scale of 1 when the offsets are zero.
    const float gw = static_cast<float>(guiWidth == -1 ? g_DeviceWidth : guiWidth);
    const float gh = static_cast<float>(guiHeight == -1 ? g_DeviceHeight : guiHeight);
    // Example: a device 1024 pixels wide, offset 0 and a GUI 512 wide give sx 2, so a key with
    // left 10 is drawn at x 20.
    const float sx = static_cast<float>(g_DeviceWidth - 2 * offsetX) / gw;
    const float sy = static_cast<float>(g_DeviceHeight - 2 * offsetY) / gh;
    auto* v = static_cast<Vertex_PosColourUV*>(
        Graphics::AllocVerts(ePrim_TriangleList, g_SolidWhiteTexturePtr, kVertexFormat_PosColourUV, shown * 6));
    if (v == nullptr) return;
    for (int i = 0; i < g_NumSoftwareKeys; ++i) {
        const SVirtualKeyDef& k = g_pVirtualKeys[i];
        if (!(k.flags & eVirtualKey_Shown)) continue;
        const float l = k.left * sx + offsetX, r = k.right * sx + offsetX;
        const float t = k.top * sy + offsetY, b = k.bottom * sy + offsetY;
        // Two triangles per key, top-left, top-right, bottom-right and then bottom-right,
        // bottom-left, top-left, which fills the shown * 6 vertices allocated.
        const float corners[6][2] = {{l, t}, {r, t}, {r, b}, {r, b}, {l, b}, {l, t}};
        // Full white and alpha at depth 0.5, with zero UVs over the solid white texture.
        for (const auto& c : corners) *v++ = Vertex_PosColourUV{c[0], c[1], 0.5f, 0xffffffffu, 0.0f, 0.0f};
    }
}

void VirtualKeys_Serialise(IBuffer* buffer)
{
    // Layout: the tag, the slot count, then for each slot its flags and index as 16-bit words
    // followed by the ten SlotWords values as 32-bit words. Without a table the count is written
    // as 0.
    Write(buffer, eBuffer_S32, kVirtualKeysSaveTag);
    Write(buffer, eBuffer_S32, g_pVirtualKeys != nullptr ? g_NumSoftwareKeys : 0);
    for (int i = 0; i < g_NumSoftwareKeys && g_pVirtualKeys != nullptr; ++i) {
        SVirtualKeyDef& k = g_pVirtualKeys[i];
        Write(buffer, eBuffer_S16, k.flags);
        Write(buffer, eBuffer_S16, k.index);
        for (int w = 0; w < 10; ++w) Write(buffer, eBuffer_S32, *SlotWords(k, w));
    }
}

bool VirtualKeys_DeSerialise(IBuffer* buffer)
{
    int32_t tag = 0, count = 0;
    if (!ReadS32(buffer, tag) || tag != kVirtualKeysSaveTag) return false;
    // The whole block is read before the table changes, so a block cut short changes nothing.
    if (!ReadS32(buffer, count) || count < 0 || count > kVirtualKeySlots) return false;
    SVirtualKeyDef read[kVirtualKeySlots] = {};
    for (int i = 0; i < count; ++i) {
        SVirtualKeyDef& k = read[i];
        bool whole = ReadS16(buffer, k.flags) && ReadS16(buffer, k.index);
        for (int w = 0; w < 10 && whole; ++w) whole = ReadS32(buffer, *SlotWords(k, w));
        if (!whole) return false;
    }
    // Only the first count slots are overwritten, and count becomes the limit of every later slot
    // scan.
    if (g_pVirtualKeys == nullptr) AllocateVirtualKeyTable();
    std::memcpy(g_pVirtualKeys, read, sizeof(SVirtualKeyDef) * static_cast<size_t>(count));
    g_NumSoftwareKeys = count;
    return true;
}

void F_IO_AddVirtualKey(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SVirtualKeyDef* k = AllocateVirtualKey();
    if (k == nullptr) {
        SetResultReal(result, -1.0);
        return;
    }
    k->left = VXGetInt32(args, 0);
    k->top = VXGetInt32(args, 1);
    k->width = VXGetInt32(args, 2);
    k->height = VXGetInt32(args, 3);
    // right and bottom are exclusive edges derived from width and height.
    k->right = k->left + k->width;
    k->bottom = k->top + k->height;
    k->key = VXGetInt32(args, 4);
    k->reserved[0] = k->reserved[1] = 0;
    k->button = 0;
    // A new key is in use but not drawn until F_IO_ShowVirtualKey.
    k->flags = eVirtualKey_InUse;
    // The handle is the slot position plus one, matching HandleSlot. A full table answers -1.
    SetResultReal(result, static_cast<double>(k - g_pVirtualKeys) + 1.0);
}

void F_IO_DeleteVirtualKey(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (SVirtualKeyDef* k = HandleSlot(args)) k->flags = 0;
}

void F_IO_ShowVirtualKey(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (SVirtualKeyDef* k = HandleSlot(args)) k->flags |= eVirtualKey_Shown;
}

void F_IO_HideVirtualKey(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (SVirtualKeyDef* k = HandleSlot(args)) k->flags &= static_cast<int16_t>(~eVirtualKey_Shown);
}
