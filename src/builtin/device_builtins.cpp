#include "builtin/device_builtins.h"

#include <cstdlib>
#include <string>
#include <strings.h>
#include "buffer/load_save.h"
#include "datafile/header.h"
#include "ds/ds_services.h"
#include "gfx/gl_api.h"
#include "platform/device_id.h"
#include "platform/dialogs.h"
#include "platform/error_raise.h"
#include "platform/window_manage.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/ref_string.h"

namespace {

void SetString(RValue& result, const char* text)
{
    FREE_RValue(&result);
    VXCreateString(&result, text);
}

// A file reference names a saved file, else an included one; empty when neither exists.
std::string FileReference(const char* name)
{
    char path[LoadSave::kPathSize] = "";
    if (LoadSave::SaveFileExists(name)) LoadSave::_GetSaveFileName(path, sizeof path, name);
    else if (LoadSave::BundleFileExists(name)) LoadSave::_GetBundleFileName(path, sizeof path, name);
    return path;
}

void OpenUrlOf(RValue& result, int argc, RValue* args, int expectedCount)
{
    SetResultReal(result, 0);
    if (argc != expectedCount) {
        VXErrorC("Illegal argument count");
        return;
    }
    if (KIND_RValue(&args[0]) != VALUE_STRING || StringText(&args[0]) == nullptr) {
        VXErrorC("Illegal argument type");
        return;
    }
    const std::string url = StringText(&args[0]);
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 1) {
        const std::string path = FileReference(url.c_str());
        if (path.empty()) {
            VXErrorC("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                     "included file.");
            return;
        }
        // The path is absolute, so the address gets an empty host: file:///...
        OpenURL(("file://" + path).c_str());
        return;
    }
    if (strncasecmp(url.c_str(), "file:/", 6) == 0 || strncasecmp(url.c_str(), "javascript:", 11) == 0) {
        VXErrorC("Requested URI protocol is not supported.");
        return;
    }
    OpenURL(url.c_str());
}

const char* GLText(GLenum name)
{
    const GLubyte* text = GL_HasFunction(VXGL_GetString) ? gl.GetString(name) : nullptr;
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

void AddCut(int map, const char* key, const char* text)
{
    F_DsMapAdd_Internal(map, key, std::string(text).substr(0, 2047).c_str());
}

}  // namespace

void F_Vexlo_OpenURL(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OpenUrlOf(result, argc, args, 1);
}

void F_Vexlo_OpenURL_ext(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OpenUrlOf(result, argc, args, 2);
}

void F_Vexlo_OpenURL_full(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    OpenUrlOf(result, argc, args, 3);
}

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultBool(result, ClipboardHasText());
}

void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const std::optional<std::string> text = ClipboardGetText();
    if (text) SetString(result, text->c_str());
}

void F_ClipboardSetText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const char* text = argc >= 1 ? VXGetString(args, 0) : nullptr;
    if (text != nullptr) ClipboardSetText(text);
    SetResultReal(result, 0);
}

void F_Vexlo_OsGetInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const int map = CreateDsMap(0);
    AddCut(map, "gl_vendor_string", GLText(GL_VENDOR));
    AddCut(map, "gl_renderer_string", GLText(GL_RENDERER));
    AddCut(map, "gl_version_string", GLText(GL_VERSION));
    char* udid = GetUDID();
    if (udid != nullptr && std::string(udid) != "NOT YET SUPPORTED") AddCut(map, "udid", udid);
    std::free(udid);
    F_DsMapAdd_Internal(map, "is64bit", 1.0);
    SetResultReal(result, map);
}

void F_Vexlo_GetConfig(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetString(result, g_pVexloConfig != nullptr ? g_pVexloConfig : "Default");
}

void F_Vexlo_OSPauseEvent(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_OSPauseEvent ? 1.0 : 0.0);
}

void F_Vexlo_OSHasFocus(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 1.0);
}

void F_Vexlo_GetLanguage(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetString(result, GetLanguageString());
}

void F_Vexlo_GetRegion(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetString(result, GetRegionString());
}

void F_Vexlo_RequestPermission(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}

void F_Vexlo_CheckPermission(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}

void F_Vexlo_IsNetworkConnected(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultBool(result, false);
    const int attempt = argc >= 1 ? VXGetInt32(args, 0) : 1;
    if (attempt < 0 || attempt > 3) {
        VXError("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", attempt);
        return;
    }
    SetResultBool(result, GetIsNetworkConnected());
}

void F_Vexlo_GetDPIX(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, GetDPIX());
}

void F_Vexlo_GetDPIY(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, GetDPIY());
}

void F_Vexlo_PowersaveEnable(RValue&, CInstance*, CInstance*, int, RValue*)
{
}

void F_Vexlo_LockOrientation(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}

void F_Vexlo_SetLockOrientation(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, 0);
}
