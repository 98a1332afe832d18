#include "input/game_view_keys.h"

#include "input/io_main.h"

namespace {

// A key map may deliver a key as any number; only 0..255 have state to mark.
bool HasKeyState(int key)
{
    return key >= 0 && key < IO_KEY_COUNT;
}

}  // namespace

void FakeKeyDown(int key)
{
    key = cIO_Keymap_Get(key);
    g_mac_curkey = key;
    g_mac_lastkey = key;
    if (!HasKeyState(key)) return;
    if (!g_mac_keysDown[key]) g_mac_keysDownEdge[key] = true;
    g_mac_keysDown[key] = true;
}

void FakeKeyUp(int key)
{
    key = cIO_Keymap_Get(key);
    if (!HasKeyState(key)) return;
    g_mac_keysUpEdge[key] = true;
    g_mac_keysDown[key] = false;
}
