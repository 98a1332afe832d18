// The extension tests' set-up: a game folder and a save area of their own, the test library
// copied where a test wants it, EXTN chunks loaded from the writer, and everything bound forgotten
// afterwards.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "datafile/load_error.h"
#include "ds/ds_call.h"
#include "ds/ds_pools.h"
#include "extension_writer.h"
#include "platform/memory_manager.h"
#include "runner/command_line.h"
#include "runner/extension/extension_package.h"
#include "runner/extension/native_call.h"
#include "support/chunk_bytes.h"
#include "support/script_error.h"
#include "support/temp_dirs.h"
#include "value/gc_thread.h"
#include "value/struct_builtins.h"

namespace exttest {

using dstest::Val;

class ExtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        std::filesystem::create_directories(m_area.Bundle());
        std::filesystem::create_directories(m_area.SaveArea());
        MemoryManager::Free(g_pGameName);
        g_pGameName = vx_strdup((m_area.Bundle() + "/game.ios").c_str());
        ExtDisabled = false;
    }
    void TearDown() override
    {
        DLL_Clear();
        Extension_Clear();
        MemoryManager::Free(g_pGameName);
        g_pGameName = nullptr;
        ExtDisabled = false;
        FreeAllDataStructures();
        // Without the game's global container nothing roots the shared struct prototype: the
        // collection frees it with the test's structs, and the next struct makes a new one.
        DoFullGC();
        g_VXJSStandardBuiltInObjectPrototype = nullptr;
    }

    // Copies the test library into the game folder (or another folder) under that name.
    void PlaceLibrary(const std::string& name, const std::string& folder = "")
    {
        std::filesystem::copy_file(VX_EXT_TEST_LIBRARY, (folder.empty() ? m_area.Bundle() : folder) + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Writes the packages into a data file and reads its EXTN chunk; false on a load error.
    bool LoadPackages(const std::vector<std::optional<vxdf::ExtensionPackageRecord>>& packages)
    {
        vxdf::Writer w;
        vxdf::WriteExtensions(w, packages);
        m_image = w.Finish();
        return LoadImage();
    }
    bool LoadImage()
    {
        LoadError_Clear();
        const size_t at = testsupport::ChunkAt(m_image, "EXTN");
        if (at == 0) return false;
        return Extension_Load(m_image.data() + at + 8, testsupport::U32At(m_image, at + 4), m_image.data(), m_image.size());
    }

    testsupport::SandboxedSaveArea m_area;
    std::vector<uint8_t> m_image;
};

// The message of the script error f raises, or "<no error>". The error struct is left to the
// collection at the end of the test: freeing it by hand would free the shared struct prototype
// that the structs these tests make later still use.
template <typename F> std::string RaisedBy(F&& f)
{
    testsupport::ScriptErrorsThrow();
    try {
        f();
    } catch (const VXQSLException& e) {
        return testsupport::ErrorText(e);
    }
    return "<no error>";
}

// Calls a built-in with the values as its arguments.
inline Val CallWith(dstest::Native f, const std::vector<Val>& args)
{
    std::vector<RValue> raw;
    for (const Val& a : args) raw.push_back(a.v);
    return dstest::CallRaw(f, raw);
}

}  // namespace exttest
