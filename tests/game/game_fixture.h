// The demo game's compiled side loaded over a small data file written from the game's table source
// (its code entries, scripts, global-init list, variables and functions) with objects and one room
// of the test's choosing, prepared and started in-process the way start-up does it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "datafile/load_error.h"
#include "gametables/code_chunks.h"
#include "gametables/game_tables.h"
#include "objt_writer.h"
#include "room/room.h"
#include "room_writer.h"
#include "runner/data_load.h"
#include "runner/run_state.h"
#include "runner/startup.h"
#include "script/builtin_variables.h"
#include "script/compiled.h"
#include "script/registrar_hooks.h"
#include "script/globals.h"
#include "support/game_teardown.h"

namespace gametest {

// The table source, read once.
inline const gametables::Tables& Tables()
{
    static const gametables::Tables tables = [] {
        std::string error;
        auto t = gametables::ReadTables(VX_GAME_TABLES, error);
        if (!t) throw std::runtime_error(error);
        return *t;
    }();
    return tables;
}

using Objects = std::vector<std::optional<vxdf::ObjectRecord>>;

// Objects at the game's indices: the avatar 26, the furniture base 117 with a child 118, the
// controller 347; the other slots empty.
inline Objects GameObjects()
{
    Objects objects(348);
    auto put = [&](int index, const char* name, int parent = -1) {
        vxdf::ObjectRecord o;
        o.name = name;
        o.parent = parent;
        objects[index] = o;
    };
    put(26, "oPlayer");
    put(117, "oObject");
    put(118, "o0_0", 117);
    put(347, "oGame");
    return objects;
}

using CodeChunks = std::function<void(vxdf::Writer&, const gametables::Tables&)>;

// The data file; `tweak` may change the table source's records before they are written, and
// `code` write the code chunks in place of the table source's writer.
inline std::vector<uint8_t> MakeGameFile(const Objects& objects = GameObjects(),
                                         const std::function<void(gametables::Tables&)>& tweak = {},
                                         const CodeChunks& code = gametables::WriteCodeChunks)
{
    gametables::Tables tables = Tables();
    if (tweak) tweak(tables);
    vxdf::Writer w;
    vxdf::Header header;
    header.roomOrder = {0};
    header.width = 1280;
    header.height = 720;
    vxdf::WriteHeader(w, header);
    vxdf::WriteOptions(w, vxdf::Options());
    code(w, tables);
    vxdf::WriteObjects(w, objects);
    vxdf::Room room;
    room.name = "rMainMenu";
    room.width = 1280;
    room.height = 720;
    room.speed = 60;
    vxdf::RoomLayer layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.kind = 2;
    room.layers.push_back(layer);
    vxdf::WriteRooms(w, {room});
    return w.Finish();
}

class Game : public ::testing::Test {
protected:
    void TearDown() override { testsupport::EndPlayedGame(); }

    // Hands the game over and loads the file; false (with the load error) when the load refuses it.
    bool Load(std::vector<uint8_t> image)
    {
        // Start-up's registration of the built-in variables and functions, once per process.
        static const bool registered = [] {
            if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
            Registration_AtStartup();
            return true;
        }();
        (void)registered;
        m_image = std::move(image);
        m_vars = SLLVMVars{};
        InitLLVM(&m_vars);
        g_pLLVMVars = &m_vars;
        g_nVXCode = m_vars.nCodeEntries;
        g_ppVXStackTrace = m_vars.ppStackTraceTop;
        g_bRoomSpeedSync = false;
        const auto length = static_cast<uint32_t>(m_image.size());
        return GetResolution(m_image.data(), length) && LoadGameData(m_image.data(), length);
    }

    // Loads, prepares (the binders run) and starts the first room.
    void Play(std::vector<uint8_t> image = MakeGameFile())
    {
        ASSERT_TRUE(Load(std::move(image))) << LoadError_Text();
        ASSERT_TRUE(PrepareGame());
        Run_Start();
    }

    SLLVMVars m_vars{};
    std::vector<uint8_t> m_image;
};

}  // namespace gametest
