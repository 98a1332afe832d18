// Game pads: reads with thresholds, dead zones and index bits; controller mappings and their
// database; and the gamepad built-ins end to end over SDL's virtual joysticks, step by step.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "input/gamepad.h"
#include "input/gamepad_builtins.h"
#include "input/gamepad_layer.h"
#include "input/gamepad_mapping.h"
#include "input/input_fixture.h"
#include "input/input_sink.h"
#include "net/async_request.h"
#include "platform/memory_manager.h"
#include "value/ref_string.h"
#include "support/script_error.h"
#include "support/temp_dirs.h"

using inputtest::InputTest;

namespace {

// ---- Connection events ----

struct PadEvent {
    // Event name as stored under "event_type" in the posted map, for example "gamepad lost".
    std::string type;
    double padIndex;
    // The defaulted equality lets EXPECT_EQ compare whole vectors of events in the order they were
    // posted.
    bool operator==(const PadEvent&) const = default;
};

// Looks the key up as a string value and yields its text, or an empty string when the key is
// absent or its value carries no text.
std::string MapText(CDS_Map* m, const char* key)
{
    HeldRValue k;
    VXCreateString(&k.value, key);
    MapStore* e = m->Find(&k.value);
    return e != nullptr && StringText(&e->m_value) != nullptr ? StringText(&e->m_value) : "";
}

// A missing key yields -999 rather than 0, so an absent "pad_index" cannot pass for pad 0.
double MapReal(CDS_Map* m, const char* key)
{
    HeldRValue k;
    VXCreateString(&k.value, key);
    MapStore* e = m->Find(&k.value);
    return e != nullptr ? e->m_value.val : -999;
}

// The queued system events, oldest first, removed from the queue.
std::vector<PadEvent> TakeEvents()
{
    std::vector<PadEvent> events;
    // The head is unlinked before its callback runs, so the loop advances even when the callback
    // or cleanup touches the node.
    while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
        g_pHttpHead = r->m_pNext;
        // The process callback reports, through this index, the map it built for the request; the
        // index starts at -1.
        int map = -1;
        const int kind = r->m_pProcess(r, r->m_pUserData, &map);
        // Only system events that come with a map are recorded; every other queued request is
        // still cleaned up and deleted below.
        if (CDS_Map* m = DS_GetMap(map); m != nullptr && kind == kEventOther_System)
            events.push_back({MapText(m, "event_type"), MapReal(m, "pad_index")});
        if (r->m_pCleanup != nullptr) r->m_pCleanup(r);
        delete r;
    }
    return events;
}

// ---- Pads fed by hand ----

class Pad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One slot, filled by a pad whose Update takes four button values and two axis values, as
        // Feed supplies.
        QSGamePad::SetGamePadCount(1);
        QSGamePad::ms_ppGamePads[0] = m_pad = new QSGamePad(4, 2);
        m_pad->SetConnected(true);
        // Connecting posts a "gamepad discovered" event; draining here lets every test start with
        // an empty queue.
        TakeEvents();
    }
    void TearDown() override
    {
        // The slot is cleared after the pad is deleted, so the static table never points at freed
        // memory; events posted on the way out are drained.
        delete m_pad;
        QSGamePad::ms_ppGamePads[0] = nullptr;
        QSGamePad::SetGamePadCount(0);
        TakeEvents();
    }
    // Only button 0 and axis 0 vary; the other three buttons and the second axis are always fed 0.
    void Feed(float button0, float axis0)
    {
        const float buttons[4] = {button0, 0, 0, 0};
        const float axes[2] = {axis0, 0};
        m_pad->Update(buttons, axes);
    }
    QSGamePad* m_pad = nullptr;
};

TEST_F(Pad, ButtonEdgesCompareTheTwoLatestUpdates)
{
    struct Step {
        float value;
        bool down, pressed, released;
    };
    // With the 0.5 default threshold, 0.2 is up, 0.7 is a fresh press, 0.7 again is held without a
    // new press, and 0.3 is a release.
    const Step steps[] = {{0.2f, false, false, false}, {0.7f, true, true, false}, {0.7f, true, false, false}, {0.3f, false, false, true}};
    for (const Step& s : steps) {
        Feed(s.value, 0);
        EXPECT_EQ(m_pad->ButtonDown(0), s.down) << s.value;
        EXPECT_EQ(m_pad->ButtonPressed(0), s.pressed) << s.value;
        EXPECT_EQ(m_pad->ButtonReleased(0), s.released) << s.value;
    }
    // Index 4 equals the button count and -1 is negative; both fall outside the pad and read as
    // up.
    EXPECT_FALSE(m_pad->ButtonDown(4));
    EXPECT_FALSE(m_pad->ButtonDown(-1));
}

TEST_F(Pad, DeadZoneScalesAxesAndIndexBitsSelectHalvesAndNegation)
{
    m_pad->SetAxisDeadzone(0.25f);
    struct Case {
        float axis;
        int index;
        float value;
    };
    // Dead zone 0.25: 0.1 lies inside it and reads 0; 0.625 reads (0.625-0.25)/(1-0.25) = 0.5; -1
    // stays -1; bit 0x8000 negates to -0.5; axis 2 is beyond the two axes and reads 0.
    const Case cases[] = {{0.1f, 0, 0.0f}, {0.625f, 0, 0.5f}, {-1.0f, 0, -1.0f}, {0.625f, 0x8000, -0.5f}, {0.625f, 2, 0.0f}};
    for (const Case& c : cases) {
        // Button 0 is held at 0.9 throughout so that the 0x1000 read below has a button value to
        // return.
        Feed(0.9f, c.axis);
        EXPECT_FLOAT_EQ(m_pad->AxisValue(c.index), c.value) << c.axis << " " << c.index;
    }
    // A button read as an axis takes neither dead zone nor negation.
    EXPECT_FLOAT_EQ(m_pad->AxisValue(0x1000), 0.9f);

    // With no dead zone, axis 0 at -0.8 reaches the reads below unscaled.
    m_pad->SetAxisDeadzone(0.0f);
    Feed(0, -0.8f);
    // 0x1000 reads axis 0 as a button and 0x2000 takes its negative half, so -0.8 counts as 0.8
    // and passes the threshold.
    EXPECT_TRUE(m_pad->ButtonDown(0x1000 | 0x2000));
    EXPECT_FLOAT_EQ(m_pad->ButtonValue(0x1000 | 0x2000), 0.8f);
    // Without 0x2000 the same axis at -0.8 gives no press.
    EXPECT_FALSE(m_pad->ButtonDown(0x1000));
    // Negative half and full axis together, and an axis beyond the count, read nothing even at
    // threshold 0.
    m_pad->SetButtonThreshold(0.0f);
    EXPECT_FALSE(m_pad->ButtonDown(0x1000 | 0x2000 | 0x4000));
    EXPECT_FLOAT_EQ(m_pad->ButtonValue(0x1000 | 0x2000 | 0x4000), 0.0f);
    // Axis 7 is past the pad's two axes.
    EXPECT_FALSE(m_pad->ButtonDown(0x1000 | 7));
}

TEST_F(Pad, ConnectionChangesPostOnceAndALostPadReadsNothing)
{
    // The pad is already connected, so this posts nothing; only real changes post an event.
    m_pad->SetConnected(true);
    EXPECT_TRUE(TakeEvents().empty());
    // These values are fed before the loss to show that none of them survive it.
    Feed(1.0f, 0.5f);
    m_pad->SetConnected(false);
    EXPECT_EQ(TakeEvents(), (std::vector<PadEvent>{{"gamepad lost", 0}}));
    // A lost pad reports zero buttons and axes, and all its reads give zero.
    EXPECT_EQ(m_pad->ButtonCount(), 0);
    EXPECT_EQ(m_pad->AxisCount(), 0);
    EXPECT_FALSE(m_pad->ButtonDown(0));
    EXPECT_FLOAT_EQ(m_pad->AxisValue(0), 0.0f);
    m_pad->SetConnected(true);
    EXPECT_EQ(TakeEvents(), (std::vector<PadEvent>{{"gamepad discovered", 0}}));
    // Button 0 was fed 1.0 before the loss, yet reads 0 after reconnecting: old values are not
    // carried over.
    EXPECT_FLOAT_EQ(m_pad->ButtonValue(0), 0.0f);
}

TEST_F(Pad, OptionsAreFoundIgnoringCaseAndForgottenOnClear)
{
    // Room for two options only, so the third Init below has no free entry.
    m_pad->UpdateOptionCount(2);
    m_pad->InitOptionDouble("Rate", 2.5);
    m_pad->InitOptionString("label", "left");
    m_pad->InitOptionBool("full", true);  // no free entry: nothing
    // Stored as "Rate", found as "rate" and set as "RATE": names match ignoring case.
    ASSERT_NE(m_pad->GetOption("rate"), nullptr);
    EXPECT_EQ(m_pad->GetOption("full"), nullptr);
    RValue v{};
    v.val = 7;
    v.kind = VALUE_REAL;
    EXPECT_TRUE(m_pad->SetOption("RATE", &v));
    EXPECT_DOUBLE_EQ(m_pad->GetOption("rate")->value.val, 7);
    // An unknown name is refused rather than added.
    EXPECT_FALSE(m_pad->SetOption("speed", &v));
    m_pad->Clear();
    EXPECT_EQ(m_pad->GetOption("rate"), nullptr);
}

// ---- Mappings ----

const char* const kGuid = "03000000de280000ff11000001000000";

class Mapping : public ::testing::Test {
protected:
    // The database is emptied before and after each test, so no test sees another's entries or
    // those loaded at start.
    void SetUp() override { SGamepadMapping::ClearDatabase(); }
    void TearDown() override { SGamepadMapping::ClearDatabase(); }
    // ToString hands back a buffer the caller releases with vx_free.
    static std::string Text(const SGamepadMapping* m)
    {
        char* t = m->ToString();
        std::string s = t;
        vx_free(t);
        return s;
    }
};

TEST_F(Mapping, LinesParseToSlotsAndWriteBack)
{
    SGamepadMapping* m = SGamepadMapping::CreateFromString((std::string(kGuid) + ",Pad,a:b0,leftx:a0,platform:linux,").c_str());
    ASSERT_NE(m, nullptr);
    // Written back with the platform first and the fields in a fixed slot order rather than their
    // input order.
    EXPECT_EQ(Text(m), std::string(kGuid) + ",Pad,platform:linux,a:b0,leftx:a0,");
    delete m;

    // GUID and name with no trailing comma do not parse; with the comma the line parses with no
    // fields.
    EXPECT_EQ(SGamepadMapping::CreateFromString((std::string(kGuid) + ",Pad").c_str()), nullptr);
    m = SGamepadMapping::CreateFromString((std::string(kGuid) + ",Pad,").c_str());
    ASSERT_NE(m, nullptr);
    // A line without a platform gets the running platform, here linux.
    EXPECT_EQ(Text(m), std::string(kGuid) + ",Pad,platform:linux,");
    delete m;

    // Parsing stops at "lefttrigger", which has no colon, so b, dpup and x are all lost.
    m = SGamepadMapping::CreateFromString((std::string(kGuid) + ",Pad,a:b0,lefttrigger,b:b1,dpup:h0.1,x:q3").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Text(m), std::string(kGuid) + ",Pad,platform:linux,a:b0,");
    delete m;

    testing::internal::CaptureStdout();
    // An unreadable value prints a message with no line break, but only that field is dropped and
    // "dpup" after it is kept.
    m = SGamepadMapping::CreateFromString((std::string(kGuid) + ",Pad,x:q3,dpup:h0.4,").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to parse gamepad mapping value - q3");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Text(m), std::string(kGuid) + ",Pad,platform:linux,dpup:h0.4,");
    delete m;
}

TEST_F(Mapping, MappedValuesTakeTheFirstSourceThatApplies)
{
    // Three axes, one button pressed and one hat at 4; each case changes only the third axis.
    const float axes[3] = {-0.6f, 0.0f, -1.0f};
    const float buttons[1] = {1.0f};
    const int32_t hats[1] = {4};
    struct Case {
        const char* fields;
        int id;
        float axis2;
        float value;
    };
    // A trigger reads 0 at axis -1 and 1 at axis 1; b5 is beyond the single button; hat 4 sets the
    // bit dpdown asks for but not dpup's bit 1; an axis source beyond the three given reads -1
    // here; a line mapping only b leaves A at 0.
    const Case cases[] = {
        {"+leftx:+a0,-leftx:-a0", kGPControl_LeftX, -1, -0.6f},
        {"leftx:a0", kGPControl_LeftX, -1, -0.6f},
        {"lefttrigger:a2", kGPControl_LeftTrigger, -1, 0.0f},
        {"lefttrigger:a2", kGPControl_LeftTrigger, 1, 1.0f},
        {"a:b0", kGPControl_A, -1, 1.0f},
        {"a:b5", kGPControl_A, -1, 0.0f},
        {"dpdown:h0.4", 13, -1, 1.0f},
        {"dpup:h0.1", 12, -1, 0.0f},
        {"leftx:a9", kGPControl_LeftX, -1, -1.0f},
        {"b:b0", kGPControl_A, -1, 0.0f},
    };
    for (const Case& c : cases) {
        SGamepadMapping* m = SGamepadMapping::CreateFromString((std::string(kGuid) + ",Pad," + c.fields).c_str());
        ASSERT_NE(m, nullptr);
        float a[3] = {axes[0], axes[1], c.axis2};
        EXPECT_NEAR(m->GetMappedPadValue(c.id, a, 3, buttons, 1, hats, 1), c.value, 1e-6) << c.fields;
        delete m;
    }
}

TEST_F(Mapping, DatabaseFindsTheNewestLineOfThisPlatform)
{
    // A comment line, a blank line and CRLF, LF and lone CR endings; four mapping lines, two
    // sharing a GUID on linux, with "Linux" capitalised.
    const std::string text = std::string("# comment\r\n") + kGuid + ",Old,a:b0,platform:linux\n\n" + kGuid +
                             ",New,a:b1,platform:Linux\r" + kGuid + ",Mac,a:b2,platform:Mac OS X\n" +
                             "0300000000000000000000000000000a,Win,a:b3,platform:Windows";
    // The count covers the four mapping lines, not the comment or the blank line.
    EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(text.data(), static_cast<int>(text.size())), 4);
    uint8_t guid[16];
    // Turns the 32 hex digits into 16 bytes, two digits per byte.
    for (int i = 0; i < 16; ++i) guid[i] = static_cast<uint8_t>(std::stoi(std::string(kGuid + 2 * i, 2), nullptr, 16));
    const SGamepadMapping* found = SGamepadMapping::FindFromGUID(guid);
    ASSERT_NE(found, nullptr);
    // Both linux lines match; the later one, "New", wins.
    EXPECT_STREQ(found->m_pName, "New");
    // The Windows line is stored but is not found on this platform.
    EXPECT_EQ(SGamepadMapping::FindFromGUIDText("0300000000000000000000000000000a"), nullptr);
    // A line without a platform field is for the running platform.
    SGamepadMapping::AddToDatabase(SGamepadMapping::CreateFromString("0300000000000000000000000000000b,Any,a:b3"));
    // The query is upper case and the stored GUID lower case; the lookup still finds it.
    EXPECT_NE(SGamepadMapping::FindFromGUIDText("0300000000000000000000000000000B"), nullptr);
    char* all = SGamepadMapping::DatabaseToString();
    // Newest entry first; 95 characters is the 58-character first line (GUID 32, ",Any," 5,
    // "platform:linux," 15, "a:b3," 5, newline 1) plus the 37 characters of the next line's GUID
    // and name.
    EXPECT_EQ(std::string(all).substr(0, 95), "0300000000000000000000000000000b,Any,platform:linux,a:b3,\n"
                                              "0300000000000000000000000000000a,Win,");
    vx_free(all);
}

TEST_F(Mapping, DamagedAndBinaryFilesOnlyPrintTheirLines)
{
    // A bad GUID, a line with a GUID only, and a line with an embedded NUL byte.
    const std::string damaged = std::string("not a guid,Pad,a:b0\n") + kGuid + "\n" + "xyz" + std::string(1, '\0') + ",a,b\n";
    testing::internal::CaptureStdout();
    EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(damaged.data(), static_cast<int>(damaged.size())), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Unable to parse mapping string - not a guid,Pad,a:b0\n"), std::string::npos);
    EXPECT_NE(out.find(std::string("Unable to parse mapping string - ") + kGuid + "\n"), std::string::npos);
    // No damaged line reaches the database.
    EXPECT_EQ(SGamepadMapping::s_pGPDatabaseEntries, nullptr);

    // Random bytes, with line breaks and commas among them.
    std::string binary;
    // A fixed seed keeps the bytes the same on every run.
    uint32_t seed = 12345;
    for (int i = 0; i < 4096; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Takes high bits of the state, as the low bits of this generator repeat quickly; the char
        // cast keeps the low eight of them.
        binary.push_back(static_cast<char>(seed >> 23));
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(binary.data(), static_cast<int>(binary.size())), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Unable to parse mapping string - "), std::string::npos);
    EXPECT_EQ(SGamepadMapping::s_pGPDatabaseEntries, nullptr);
    // A null buffer of length zero adds nothing.
    EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(nullptr, 0), 0);
}

// ---- The built-ins over SDL's virtual joysticks ----

RValue Real(double d)
{
    // Zero-filled so no field but the two set here holds stray bytes.
    RValue v{};
    v.val = d;
    v.kind = VALUE_REAL;
    return v;
}

// An argument: a number or a text.
struct Arg {
    double d = 0;
    const char* s = nullptr;
    // Separate int and double constructors let both kinds of literal in an argument list become
    // numbers without ambiguity.
    Arg(double v) : d(v) {}
    Arg(int v) : d(v) {}
    Arg(const char* v) : s(v) {}
};

using Native = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// Calls a native as the gateway does; the result as a number (reals and bools) or a text.
struct Call {
    double real = 0;
    std::string text;
    uint32_t kind = VALUE_UNDEFINED;
    Call(Native f, std::vector<Arg> args)
    {
        std::vector<RValue> values;
        for (const Arg& a : args) {
            // Each argument starts as a real; a text then overwrites it as a string value.
            RValue v = Real(a.d);
            if (a.s != nullptr) VXCreateString(&v, a.s);
            values.push_back(v);
        }
        RValue result{};
        // The result starts undefined, so a native that sets nothing is reported as undefined.
        result.kind = VALUE_UNDEFINED;
        f(result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
        kind = KIND_RValue(&result);
        if (kind == VALUE_STRING) text = StringText(&result);
        else if (kind == VALUE_REAL || kind == VALUE_BOOL) real = result.val;
        // Result and arguments are freed here; text has already been copied into a std::string.
        FREE_RValue(&result);
        for (RValue& v : values) FREE_RValue(&v);
    }
};

// Gives 0 when the native returned no number or bool.
double R(Native f, std::vector<Arg> args)
{
    return Call(f, std::move(args)).real;
}

// Gives an empty string when the native returned no string.
std::string S(Native f, std::vector<Arg> args)
{
    return Call(f, std::move(args)).text;
}

struct RumbleSeen {
    Uint16 low = 0, high = 0;
    int calls = 0;
};
RumbleSeen g_rumble;

// Records the last motor values passed to the virtual device and counts calls; returning 0 tells
// SDL the rumble succeeded.
int VirtualRumble(void*, Uint16 low, Uint16 high)
{
    g_rumble.low = low;
    g_rumble.high = high;
    ++g_rumble.calls;
    return 0;
}

class VirtualPads : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        // The gamepad system starts after the input fixture; events posted on start are drained.
        Gamepad_Start();
        TakeEvents();
    }
    void TearDown() override
    {
        // Every attached virtual device is detached, but only the last opened handle is closed
        // here.
        for (int index : m_attached) SDL_JoystickDetachVirtual(index);
        if (m_joystick != nullptr) SDL_JoystickClose(m_joystick);
        InputTest::TearDown();
        // Mappings added by a test are cleared before the final drain.
        SGamepadMapping::ClearDatabase();
        TakeEvents();
    }

    // Attaches a virtual pad with 4 buttons, 3 axes and 1 hat; keeps a handle to drive it.
    void Attach(const char* name = "Virtual Pad")
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 3;
        desc.nbuttons = 4;
        desc.nhats = 1;
        desc.vendor_id = 0x1234;
        desc.product_id = 0x5678;
        desc.name = name;
        desc.Rumble = VirtualRumble;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        m_attached.push_back(index);
        m_joystick = SDL_JoystickOpen(index);
        ASSERT_NE(m_joystick, nullptr);
    }
    void Detach()
    {
        // Undoes the latest Attach: the handle is closed before the device is detached.
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        SDL_JoystickDetachVirtual(m_attached.back());
        m_attached.pop_back();
    }
    std::string GuidText()
    {
        // 32 hex digits and a terminator.
        char text[33];
        GamepadGuidToText(SDL_JoystickGetGUID(m_joystick).data, text);
        return text;
    }
    void Axis(int axis, float v)
    {
        // Negative values scale by 32768 and positive by 32767, so -1 maps to -32768 and 1 to
        // 32767, the ends of Sint16.
        SDL_JoystickSetVirtualAxis(m_joystick, axis, static_cast<Sint16>(v * (v < 0 ? 32768.0f : 32767.0f)));
    }
    void Button(int b, bool down) { SDL_JoystickSetVirtualButton(m_joystick, b, down ? 1 : 0); }

    std::vector<int> m_attached;
    SDL_Joystick* m_joystick = nullptr;
};

TEST_F(VirtualPads, PadsConnectInTheirSlotAndReportArrivalAndLoss)
{
    // Four slots exist before any device is attached.
    EXPECT_EQ(R(F_GamepadGetDeviceCount, {}), 4);
    EXPECT_EQ(R(F_GamepadSupported, {}), 1);
    EXPECT_EQ(R(F_GamepadConnected, {0}), 0);
    // Devices are polled and events posted during a step; with nothing attached the step posts
    // none.
    IO_Start_Step();
    EXPECT_TRUE(TakeEvents().empty());

    Attach();
    IO_Start_Step();
    EXPECT_EQ(TakeEvents(), (std::vector<PadEvent>{{"gamepad discovered", 0}}));
    EXPECT_EQ(R(F_GamepadConnected, {0}), 1);
    EXPECT_EQ(S(F_GamepadGetDescription, {0}), "Virtual Pad");
    EXPECT_EQ(S(F_GamepadGetGuid, {0}), GuidText());
    EXPECT_EQ(S(F_GamepadGetGuid, {0}).size(), 32u);
    EXPECT_EQ(R(F_GamepadButtonCount, {0}), 4);
    EXPECT_EQ(R(F_GamepadAxisCount, {0}), 3);
    EXPECT_EQ(R(F_GamepadHatCount, {0}), 1);
    // A second step with no change posts no further events.
    IO_Start_Step();
    EXPECT_TRUE(TakeEvents().empty());

    Button(1, true);
    Axis(0, -1.0f);
    SDL_JoystickSetVirtualHat(m_joystick, 0, SDL_HAT_RIGHTUP);
    IO_Start_Step();
    EXPECT_EQ(R(F_GamepadButtonCheck, {0, 1}), 1);
    EXPECT_EQ(R(F_GamepadButtonCheckPressed, {0, 1}), 1);
    EXPECT_EQ(R(F_GamepadAxisValue, {0, 0}), -1);
    // SDL_HAT_RIGHTUP is right (2) with up (1), which reads as 3.
    EXPECT_EQ(R(F_GamepadHatValue, {0, 0}), 3);
    IO_Start_Step();
    // A press counts in one step only; the next step sees the button held.
    EXPECT_EQ(R(F_GamepadButtonCheckPressed, {0, 1}), 0);
    Button(1, false);
    IO_Start_Step();
    EXPECT_EQ(R(F_GamepadButtonCheckReleased, {0, 1}), 1);

    Detach();
    IO_Start_Step();
    EXPECT_EQ(TakeEvents(), (std::vector<PadEvent>{{"gamepad lost", 0}}));
    EXPECT_EQ(R(F_GamepadConnected, {0}), 0);
    EXPECT_EQ(R(F_GamepadButtonCount, {0}), 0);
    EXPECT_EQ(R(F_GamepadAxisValue, {0, 0}), 0);
    EXPECT_EQ(R(F_GamepadHatValue, {0, 0}), 0);
}

TEST_F(VirtualPads, MoreDevicesThanSlotsGrowTheTable)
{
    // Five devices with four slots: the table grows and the fifth lands in slot 4.
    for (int i = 0; i < 5; ++i) Attach();
    IO_Start_Step();
    EXPECT_EQ(TakeEvents().size(), 5u);
    EXPECT_EQ(R(F_GamepadGetDeviceCount, {}), 5);
    EXPECT_EQ(R(F_GamepadConnected, {4}), 1);
}

TEST_F(VirtualPads, DeadZoneAndThresholdApplyToDeviceValues)
{
    Attach();
    IO_Start_Step();
    R(F_GamepadSetAxisDeadzone, {0, 0.25});
    EXPECT_EQ(R(F_GamepadGetAxisDeadzone, {0}), 0.25);
    Axis(0, 0.1f);
    IO_Start_Step();
    EXPECT_EQ(R(F_GamepadAxisValue, {0, 0}), 0);
    Axis(0, 0.625f);
    IO_Start_Step();
    // 0.625 becomes 20479 on the device and reads close to 0.5 after the 0.25 dead zone, hence the
    // tolerance.
    EXPECT_NEAR(R(F_GamepadAxisValue, {0, 0}), 0.5, 1e-4);
    Axis(0, -1.0f);
    IO_Start_Step();
    EXPECT_EQ(R(F_GamepadAxisValue, {0, 0}), -1);

    R(F_GamepadSetAxisDeadzone, {0, 0.0});
    Axis(1, -0.8f);
    IO_Start_Step();
    // Axis 1 at -0.8 read as a button through its negative half, as in the hand-fed test but on
    // device values.
    EXPECT_EQ(R(F_GamepadButtonCheck, {0, 0x1000 | 0x2000 | 1}), 1);
    EXPECT_EQ(R(F_GamepadButtonCheck, {0, 0x1000 | 1}), 0);
    EXPECT_EQ(R(F_GamepadButtonCheck, {0, 0x1000 | 0x2000 | 0x4000 | 1}), 0);
    EXPECT_EQ(R(F_GamepadButtonValue, {0, 0x1000 | 0x2000 | 0x4000 | 1}), 0);

    // A dead zone of 1 zeroes 0.9 but full deflection still reads 1.
    R(F_GamepadSetAxisDeadzone, {0, 1.0});
    Axis(0, 0.9f);
    IO_Start_Step();
    EXPECT_EQ(R(F_GamepadAxisValue, {0, 0}), 0);
    Axis(0, 1.0f);
    IO_Start_Step();
    EXPECT_EQ(R(F_GamepadAxisValue, {0, 0}), 1);

    EXPECT_EQ(testsupport::ErrorOf([] { R(F_GamepadSetAxisDeadzone, {0, 1.5}); }), "Axis dead zone is outside the accepted range");
    EXPECT_EQ(testsupport::ErrorOf([] { R(F_GamepadSetButtonThreshold, {0, -0.1}); }),
              "Button threshold is outside the accepted range");
    // The rejected set above left the default threshold of 0.5 in place.
    EXPECT_EQ(R(F_GamepadGetButtonThreshold, {0}), 0.5);
    // Out of range devices are checked first and answer the preset result.
    EXPECT_EQ(testsupport::ErrorOf([] { R(F_GamepadSetButtonThreshold, {99, 7}); }), "<no error>");
    EXPECT_EQ(S(F_GamepadGetGuid, {99}), "device index out of range");
    EXPECT_EQ(S(F_GamepadGetMapping, {99}), "device index out of range");
    EXPECT_EQ(R(F_GamepadButtonCheck, {99, 0}), 0);
    // Slot 1 exists but has no device.
    EXPECT_EQ(S(F_GamepadGetGuid, {1}), "none");
    EXPECT_EQ(S(F_GamepadGetMapping, {0}), "no mapping");
}

TEST_F(VirtualPads, RunnerCodesReadThroughTheDatabaseMapping)
{
    // Attached once only to learn its GUID; detaching lets the next attach pick up the mapping on
    // connection.
    Attach();
    const std::string guid = GuidText();
    Detach();
    const std::string line = guid + ",Mapped Pad,a:b2,b:b0,lefttrigger:a2,leftx:a0,lefty:a1,dpup:h0.1,platform:linux,";
    R(F_GamepadAddMappingFromString, {line.c_str()});
    // The added line heads the database; 12 is the length of ",Mapped Pad,".
    EXPECT_EQ(S(F_GamepadGetDatabase, {}).substr(0, guid.size() + 12), guid + ",Mapped Pad,");

    Attach();
    IO_Start_Step();
    // The mapping is written back in slot order, not in the order the line gave.
    EXPECT_EQ(S(F_GamepadGetMapping, {0}), guid + ",Mapped Pad,platform:linux,a:b2,b:b0,lefttrigger:a2,dpup:h0.1,leftx:a0,lefty:a1,");
    Button(2, true);
    Axis(0, -0.5f);
    Axis(2, 1.0f);
    SDL_JoystickSetVirtualHat(m_joystick, 0, SDL_HAT_UP);
    IO_Start_Step();
    // With bit 0x8000 the code is read through the mapping; codes the mapping does not cover, such
    // as 0x8020, read 0.
    EXPECT_EQ(R(F_GamepadButtonCheck, {0, 0x8001}), 1);
    EXPECT_EQ(R(F_GamepadButtonCheckPressed, {0, 0x8001}), 1);
    EXPECT_EQ(R(F_GamepadButtonCheck, {0, 0x8002}), 0);
    EXPECT_NEAR(R(F_GamepadButtonValue, {0, 0x8007}), 1.0, 1e-4);
    EXPECT_EQ(R(F_GamepadButtonCheck, {0, 0x800D}), 1);
    EXPECT_NEAR(R(F_GamepadAxisValue, {0, 0x8011}), -0.5, 1e-4);
    EXPECT_EQ(R(F_GamepadButtonCheck, {0, 0x8020}), 0);

    R(F_GamepadRemoveMapping, {0});
    IO_Start_Step();
    // Without a mapping the 0x8000 codes read 0, while the raw button 2 still reads down.
    EXPECT_EQ(R(F_GamepadButtonCheck, {0, 0x8001}), 0);
    EXPECT_EQ(R(F_GamepadAxisValue, {0, 0x8011}), 0);
    EXPECT_EQ(R(F_GamepadButtonCheck, {0, 2}), 1);
    // Adding the line to device 0 directly restores the mapped reads from the next step.
    R(F_GamepadAddMapping, {0, line.c_str()});
    IO_Start_Step();
    EXPECT_EQ(R(F_GamepadButtonCheck, {0, 0x8001}), 1);
}

TEST_F(VirtualPads, VibrationIsClampedAndReachesTheDevice)
{
    Attach();
    IO_Start_Step();
    g_rumble = {};
    // 2.0 is clamped to 1 and sent as 65535; 0.5 is sent as 32767, the truncation of 0.5 * 65535.
    R(F_GamepadSetVibration, {0, 2.0, 0.5});
    EXPECT_EQ(g_rumble.calls, 1);
    EXPECT_EQ(g_rumble.low, 65535);
    EXPECT_EQ(g_rumble.high, 32767);
    EXPECT_FLOAT_EQ(QSGamePad::Get(0)->LeftMotorSpeed(), 1.0f);
    // Setting a colour answers 0 for this device.
    EXPECT_EQ(R(F_GamepadSetColour, {0, 0xFF00FF}), 0);
}

TEST_F(VirtualPads, OptionsAnswerTheirMessagesForUnknownNames)
{
    // No device is attached: the options live on the pad in slot 0, which has one free entry.
    QSGamePad::Get(0)->UpdateOptionCount(1);
    QSGamePad::Get(0)->InitOptionInt32("mode", 3);
    EXPECT_EQ(R(F_GamepadSetOption, {0, "MODE", 5}), 1);
    EXPECT_EQ(R(F_GamepadGetOption, {0, "mode"}), 5);
    testing::internal::CaptureStdout();
    EXPECT_EQ(R(F_GamepadSetOption, {0, "speed", 5}), 0);
    // Kept as a Call so the result's kind can be checked after the output is captured.
    const Call missing(F_GamepadGetOption, {0, "speed"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Failed to set option 'speed' for gamepad 0.\nCould not get option 'speed' for gamepad 0.\n");
    EXPECT_EQ(missing.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST_F(VirtualPads, DatabaseStartsFromSdlAndTheMappingFileAndEmptiesToNothing)
{
    // The database holds entries at start exactly when SDL itself has mappings.
    EXPECT_EQ(SDL_GameControllerNumMappings() > 0, SGamepadMapping::s_pGPDatabaseEntries != nullptr);
    SGamepadMapping::ClearDatabase();
    // An empty database writes back as an empty string.
    EXPECT_EQ(S(F_GamepadGetDatabase, {}), "");

    testsupport::SandboxedSaveArea area;
    testsupport::WriteText(area.SaveArea() + "/pads.txt", std::string(kGuid) + ",File Pad,a:b0,platform:linux\n");
    // The file name is resolved against the save area; 1 means the file was read, 0 that it could
    // not be.
    EXPECT_EQ(R(F_GamepadAddMappingFromFile, {"pads.txt"}), 1);
    EXPECT_EQ(R(F_GamepadAddMappingFromFile, {"missing.txt"}), 0);
    EXPECT_EQ(S(F_GamepadGetDatabase, {}), std::string(kGuid) + ",File Pad,platform:linux,a:b0,\n");
}

}  // namespace
