// A fresh input state for each test, with the platform copies written the way the game view
// writes them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include "input/game_view_keys.h"
#include "input/io_main.h"
#include "runner/command_line.h"

namespace inputtest {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        IO_Quit();
        Reset();
    }

    static void Reset()
    {
        g_IO_Record = false;
        g_IO_Playback = false;
        std::memset(g_mac_keysDown, 0, sizeof g_mac_keysDown);
        std::memset(g_mac_keysDownEdge, 0, sizeof g_mac_keysDownEdge);
        std::memset(g_mac_keysUpEdge, 0, sizeof g_mac_keysUpEdge);
        g_mac_lastchar = 0;
        g_DoMouseButton = 0;
        g_MouseWheelUp = g_MouseWheelDown = false;
        g_MouseX = g_MouseY = 0;
        static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(g_ScreenToGUITransform, identity, sizeof identity);
        IO_Init();
        // One step so that the update has seen the released buttons.
        IO_Start_Step();
    }

    // The game view's mouse: button 1..5 of device 0 held or not.
    static void Hold(int button, bool down)
    {
        const int bit = 1 << (button - 1);
        g_DoMouseButton = down ? (g_DoMouseButton | bit) : (g_DoMouseButton & ~bit);
    }
};

}  // namespace inputtest
