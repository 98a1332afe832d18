// The version label and the two link buttons: the membership edition's flag and label, one request
// to the site's version function per label, and the plans and free-downloads pages opened in the
// web browser. The site's base address comes from options.ini beside the data file; without one
// nothing is sent or opened.
#include <string>
#include "buffer/ini_file.h"
#include "draw/colour.h"
#include "draw/draw_color.h"
#include "game/button.h"
#include "game/unit.h"
#include "platform/console.h"
#include "runner/startup.h"

namespace {

constexpr int kClick = 0;
constexpr int kMainMenu = 0;
constexpr int kSettingsRoom = 14;
constexpr const char* kVersionPath = "/_functions/WindowsFreeVersion";
constexpr const char* kPlansPath = "/plans-pricing";
constexpr const char* kDownloadsPath = "/free-downloads";

// The site's base address (scheme and host) from options.ini, [Game] WebBaseAddress, without a
// trailing slash; "" when none is set.
std::string WebBase()
{
    if (g_pGameINI == nullptr) return "";
    std::string base = g_pGameINI->ReadString("Game", "WebBaseAddress", "");
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

// The address of a path on the site, or "" (with a console line saying what is left undone) when
// no base address is set.
std::string WebAddress(const char* path, const char* undone)
{
    std::string base = WebBase();
    if (base.empty()) {
        dbg_csol->Output("No web base address ([Game] WebBaseAddress in options.ini): %s %s\n", path, undone);
        return "";
    }
    return base + path;
}

void OpenPage(CInstance* self, CInstance* other, const char* path)
{
    const std::string address = WebAddress(path, "not opened");
    if (address.empty()) return;
    VXRValue result;
    unit::Call(self, other, result, g_FUNC_url_open, VXRValue(address.c_str()));
}

// "1.3.0" and the membership suffix, drawn in the colour at the GUI position.
void DrawVersion(CInstance* self, CInstance* other, const VXRValue& suffix, int colour, int x, int y)
{
    static const VXRValue& version = unit::ConstText("1.3.0");
    VXQSL_draw_set_colour(colour);
    VXRValue label;
    unit::Call(self, other, label, g_FUNC_string, version);
    VXRValue result;
    unit::Call(self, other, result, g_FUNC_draw_text, VXRValue(x), VXRValue(y), label + suffix);
}

}  // namespace

// ---- The version label ----

void qsl_Object_oVersion_Create_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oVersion_Create_0", self);
    VXRValue& velvetPass = unit::Global(g_VAR_velvetPass);
    VXRValue& url = unit::Self(self, g_VAR_url);
    VXRValue& request = unit::Self(self, g_VAR_request);
    frame.line = 1;
    velvetPass = VXRValue(true);
    frame.line = 2;
    const std::string address = WebAddress(kVersionPath, "not requested");
    url = VXRValue(address.c_str());
    frame.line = 3;
    // The reply is not used: the game has no asynchronous-request event.
    if (address.empty()) request = -1;
    else unit::Call(self, other, request, g_FUNC_http_get, url);
}

// No alignment is set: the label keeps whatever another draw set last.
void qsl_Object_oVersion_Draw_64(CInstance* self, CInstance* other)
{
    static const VXRValue& vp = unit::ConstText(" VP");
    static const VXRValue& velvetpass = unit::ConstText(" Velvetpass");
    unit::Frame frame("qsl_Object_oVersion_Draw_64", self);
    frame.line = 1;
    if (unit::GetGame(g_VAR_room) == kMainMenu) DrawVersion(self, other, vp, 0xFFFFFF, 20, 520);
    frame.line = 2;
    if (unit::GetGame(g_VAR_room) == kSettingsRoom)
        DrawVersion(self, other, velvetpass, VXQSL_make_color_rgb(38, 42, 48), 437, 468);
}

// ---- The link buttons ----

VX_BUTTON_STEP(oButton_shop, button::kInWorld)
VX_BUTTON_HOVER(oButton_shop, button::kInWorld)

void qsl_Object_oButton_shop_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_shop_Mouse_4", self);
    frame.line = 1;
    button::PlaySound(self, other, kClick);
    frame.line = 2;
    OpenPage(self, other, kPlansPath);
}

VX_NOTHING(oButton_downloads, Create_0)
VX_BUTTON_HOVER(oButton_downloads, button::kAlways)

void qsl_Object_oButton_downloads_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_downloads_Mouse_4", self);
    frame.line = 1;
    OpenPage(self, other, kDownloadsPath);
    frame.line = 2;
    button::PlaySound(self, other, kClick);
}
