#include "runner/platform_setup.h"

#include "platform/window_manage.h"

#include <vector>

#include "buffer/ini_file.h"
#include "runner/native_init.h"

int32_t g_MajorVersion = 1;
int32_t g_MinorVersion = 0;
int32_t g_BuildVersion = 0;
std::string g_PlatformGameName;
std::string g_PlatformCopyright;

namespace {
// The shell keeps names in a buffer of this size.
constexpr size_t kShellTextSize = 520;
}

std::string RemoveBeginingAndEndQuotes(const char* text)
{
    // Example: "\"My Game\"" becomes "My Game", and "\"abc" becomes "ab". Null is read as empty
    // text.
    std::string out = text != nullptr ? text : "";
    if (!out.empty() && out[0] == '"') {
        out.erase(0, 1);
        if (!out.empty()) out.pop_back();
    }
    // The text is cut to at most 519 characters, so it fits the 520-byte shell buffer together
    // with its terminator.
    if (out.size() >= kShellTextSize) out.resize(kShellTextSize - 1);
    return out;
}

void PropagateGameName(const char* text)
{
    g_PlatformGameName = RemoveBeginingAndEndQuotes(text);
    Window_SetTitle(g_PlatformGameName.c_str());
}

void PropagateCopyright(const char* text)
{
    g_PlatformCopyright = RemoveBeginingAndEndQuotes(text);
}

void RestrictOrientation(bool, bool, bool, bool) {}

int Platform_SetupM(IniFile* ini)
{
    if (ini == nullptr) return 0;
    if (const char* name = ini->ReadString("Mac", "DisplayName", nullptr)) PropagateGameName(name);
    if (const char* copyright = ini->ReadString("Mac", "Copyright", nullptr)) PropagateCopyright(copyright);
    g_MajorVersion = ini->ReadInt("Mac", "MajorVersion", g_MajorVersion);
    g_MinorVersion = ini->ReadInt("Mac", "MinorVersion", g_MinorVersion);
    g_BuildVersion = ini->ReadInt("Mac", "BuildVersion", g_BuildVersion);

    std::vector<IniFile::Section*> inFileOrder;
    // Inserting each section at the front reverses the chain, so the hooks run from its last
    // section to its first.
    for (IniFile::Section* s = ini->m_pSections; s != nullptr; s = s->m_pNext) inFileOrder.insert(inFileOrder.begin(), s);
    int result = 0;
    for (IniFile::Section* s : inFileOrder) {
        const IniFile::Key* files = IniFile::GetKey(s, "PreGraphicsInitFile");
        if (files == nullptr) continue;
        const IniFile::Key* argument = IniFile::GetKey(s, "PreGraphicsInitArg");
        // Each hook overwrites result, so only the last hook's result is returned. A failing hook
        // does not stop the ones after it.
        result = DLL_CallInitFunctionMulti(files->m_value.c_str(), "PreGraphicsInitialisation",
                                           argument != nullptr ? argument->m_value.c_str() : "");
    }
    return result;
}
