// Surfaces over the test's OpenGL context: the window target of DrawTarget, the runner's hooks
// installed, script errors recorded instead of thrown, and every surface and stack entry gone
// after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/header.h"
#include "draw/primitives.h"
#include "draw/surface.h"
#include "draw_fixture.h"
#include "gfx/device_state.h"
#include "gfx/pixel_transfer.h"
#include "gfx/texture_table.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "runner/hooks.h"

class SurfaceTest : public DrawTarget {
protected:
    void SetUp() override
    {
        DrawTarget::SetUp();
        if (HasFatalFailure()) return;
        Runner_InstallHooks();
        m_previous = ErrorRaise_SetHandler(&Record);
        Errors().clear();
        GR_D3D_Set_View_Port(0, 0, 64, 64);
        GR_D3D_Set_View_Area(0, 0, 64, 64, 0);
    }
    void TearDown() override
    {
        while (StackSP > 0 && VXQSL_surface_reset_target()) {
        }
        StackSP = 0;
        GR_Surface_FreeAll();
        g_isOstrel = false;
        ErrorRaise_SetHandler(m_previous);
        DrawTarget::TearDown();
    }

    static std::vector<std::string>& Errors()
    {
        static std::vector<std::string> errors;
        return errors;
    }
    static void Record(const char* message, bool, bool) { Errors().emplace_back(message); }
    // The one error raised since the last call ("" for none), and forgets it.
    static std::string TakeError()
    {
        std::string joined;
        for (const std::string& e : Errors()) joined += (joined.empty() ? "" : " | ") + e;
        Errors().clear();
        return joined;
    }

    // A surface filled with one colour (0xAABBGGRR).
    static int Filled(int w, int h, uint32_t colour, int format = 6)
    {
        const int id = GR_Surface_Create(w, h, -1, format);
        EXPECT_GE(id, 0);
        if (id < 0 || !VXQSL_surface_set_target(id)) return id;
        GR_Draw_Clear(colour);
        VXQSL_surface_reset_target();
        return id;
    }
    // The surface's pixels, rows from the top, as 0xAABBGGRR words.
    static std::vector<uint32_t> Pixels(int id, int x, int y, int w, int h)
    {
        const RSurface* s = GR_Surface_Get(id);
        auto* p = static_cast<uint32_t*>(
            Graphics::Surface_GrabRect(GR_Texture_Get_Surface(s->texture), x, y, w, h));
        std::vector<uint32_t> words(p, p + w * h);
        MemoryManager::Free(p);
        return words;
    }

private:
    ErrorActionHandler m_previous = nullptr;
};
