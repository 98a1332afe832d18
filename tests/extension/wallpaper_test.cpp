// The live-wallpaper configuration, and the link to a host program (a Python stand-in) on
// 127.0.0.1:38183.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "builtin/console_capture.h"
#include "ext_fixture.h"
#include "net/vx_socket.h"
#include "platform/timing.h"
#include "runner/wallpaper.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/struct_builtins.h"

namespace exttest {
namespace {

// A struct value built from name/value pairs.
Val Struct(std::initializer_list<std::pair<const char*, Val>> members)
{
    Val s;
    JS_StandardBuiltInObjectConstructor(s.v, nullptr, nullptr, 0, nullptr);
    for (const auto& m : members) s.v.pObj->Add(m.first, m.second.v, 7);
    return s;
}

Val Array(std::initializer_list<Val> items)
{
    Val a;
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    a.v.pArray = array;
    a.v.kind = VALUE_ARRAY;
    Array_SetLength(array, static_cast<int>(items.size()));
    int i = 0;
    for (const Val& item : items) COPY_RValue(Array_GetEntry(array, i++), &item.v);
    return a;
}

Val Definition()
{
    Val red = Struct({{"name", "red"}, {"type", "boolean"}, {"value", Val(BoolRValue(true))}});
    return Array({Struct({{"name", "speed"}, {"type", "range"}, {"value", 2.0}}),
                  Struct({{"name", "colours"}, {"type", "section"}, {"children", Array({red})}}),
                  Struct({{"name", "title"}, {"type", "label"}})});
}

const RValue* Member(const RValue* s, const char* name)
{
    const RValue* v = s != nullptr && KIND_RValue(s) == VALUE_OBJECT ? s->pObj->FindValue(name) : nullptr;
    return v != nullptr && KIND_RValue(v) != VALUE_UNSET ? v : nullptr;
}

class WallpaperTest : public ExtTest {
protected:
    void TearDown() override
    {
        Wallpaper::FreeNetworkManager();
        Wallpaper::ClearConfig();
        g_fDoWallpaper = false;
        ExtTest::TearDown();
    }
    static double Speed() { return Member(Wallpaper::CurrentValues(), "speed")->val; }
    static bool Red() { return BOOL_RValue(Member(Member(Wallpaper::CurrentValues(), "colours"), "red")); }
};

TEST_F(WallpaperTest, DefinitionGivesTheInitialValues)
{
    EXPECT_EQ(Wallpaper::CurrentValues(), nullptr);
    CallWith(F_WallpaperSetConfig, {Definition()});
    const RValue* values = Wallpaper::CurrentValues();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(Speed(), 2.0);
    EXPECT_EQ(KIND_RValue(Member(Member(values, "colours"), "red")), VALUE_BOOL);
    EXPECT_TRUE(Red());
    EXPECT_EQ(Member(values, "title"), nullptr);
    // A struct in place of the array: an error, and the configuration stays.
    EXPECT_EQ(RaisedBy([] { CallWith(F_WallpaperSetConfig, {Struct({})}); }),
              "Error in LiveWallpaper config definition. Expected array.");
    EXPECT_EQ(RaisedBy([] { CallWith(F_WallpaperSetConfig, {Array({1.0})}); }),
              "Error in LiveWallpaper config definition. Array members should be objects.");
    EXPECT_EQ(Speed(), 2.0);
}

TEST_F(WallpaperTest, UpdatesMergeAndResetRestores)
{
    CallWith(F_WallpaperSetConfig, {Definition()});
    Wallpaper::WallpaperUpdateConfig("{\"speed\": 5}");
    EXPECT_EQ(Speed(), 5.0);
    EXPECT_TRUE(Red());
    Wallpaper::WallpaperUpdateConfig("{\"colours\": {\"red\": false}}");
    EXPECT_FALSE(Red());
    // A nested struct the values lack stops the merge there: nothing is added for it.
    Wallpaper::WallpaperUpdateConfig("{\"missing\": {\"x\": 1}}");
    EXPECT_EQ(Member(Wallpaper::CurrentValues(), "missing"), nullptr);
    EXPECT_EQ(Speed(), 5.0);
    EXPECT_EQ(RaisedBy([] { Wallpaper::WallpaperUpdateConfig("[1, 2"); }),
              "JSON parse error of LiveWallpaper config update.");
    EXPECT_EQ(RaisedBy([] { Wallpaper::WallpaperUpdateConfig("[1, 2]"); }),
              "Error in LiveWallpaper config update. Expected object as argument.");
    Wallpaper::WallpaperResetConfig();
    EXPECT_EQ(Speed(), 2.0);
    EXPECT_TRUE(Red());
}

// ---- The link ----

std::string Hex(const std::string& text, int length = -1)
{
    const uint32_t n = length < 0 ? static_cast<uint32_t>(text.size()) : static_cast<uint32_t>(length);
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(n >> (8 * i));
    bytes += text;
    std::string hex;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

// Starts the Python host with its script of steps; stops it when the test ends.
class Host {
public:
    Host(const std::string& folder, const std::string& steps) : m_log(folder + "/host.log")
    {
        const std::string script = folder + "/steps.json";
        std::ofstream(script) << steps;
        const std::string command = "python3 " VX_EXT_TEST_SOURCE "/wallpaper_host.py 38183 " + m_log + " " + script;
        m_pipe = ::popen(command.c_str(), "r");
        char line[16] = {};
        if (m_pipe == nullptr || std::fgets(line, sizeof line, m_pipe) == nullptr) m_pipe = nullptr;
    }
    ~Host()
    {
        if (m_pipe != nullptr) ::pclose(m_pipe);
    }
    bool Ready() const { return m_pipe != nullptr; }
    std::vector<std::string> Received() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_log);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

private:
    std::string m_log;
    FILE* m_pipe = nullptr;
};

// Runs Process (a ping first) until done() holds or ten seconds pass.
template <typename Done> bool Pump(Done done)
{
    for (int i = 0; i < 2000; ++i) {
        Wallpaper::GetNetworkManager()->Process();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string Step(int after, std::initializer_list<std::pair<std::string, double>> chunks)
{
    std::string s = "{\"after\": " + std::to_string(after) + ", \"chunks\": [";
    bool first = true;
    for (const auto& c : chunks) {
        s += (first ? "" : ", ") + std::string("[\"") + c.first + "\", " + std::to_string(c.second) + "]";
        first = false;
    }
    return s + "]}";
}

TEST_F(WallpaperTest, TheHostGetsThePingAndTheConfigurationAndSendsUpdates)
{
    const std::string update7 = "{\"type\": \"config_update\", \"value\": {\"speed\": 7}}";
    const std::string update9 = "{\"type\": \"config_update\", \"value\": {\"speed\": 9}}";
    const std::string split = "{\"type\": \"config_update\", \"value\": {\"speed\": 11}}";
    const std::string splitHex = Hex(split);
    const std::string steps =
        "[" + Step(1, {{Hex(update7) + Hex(update9), 0.0}}) + ", " +
        Step(1, {{splitHex.substr(0, 20), 0.0}, {splitHex.substr(20), 0.3}}) + ", " +
        Step(1, {{Hex("not json"), 1.0}, {Hex("[1]"), 0.0}, {Hex("{\"type\": \"config_reset\"}"), 0.0}}) + "]";
    Host host(m_area.Root(), steps);
    ASSERT_TRUE(host.Ready());
    g_fDoWallpaper = true;
    CallWith(F_WallpaperSetConfig, {Definition()});
    Wallpaper::InitNetworkManager();
    ASSERT_NE(Wallpaper::GetNetworkManager()->m_socket, nullptr);
    Wallpaper::GetNetworkManager()->m_lastPing = Timing_Time() - Wallpaper::GetNetworkManager()->m_pingInterval;
    // Two messages in one read, in order; then one split across reads.
    ASSERT_TRUE(Pump([] { return Speed() == 9.0; }));
    ASSERT_TRUE(Pump([] { return Speed() == 11.0; }));
    // Malformed messages are dropped; the reset restores and sends the values.
    ASSERT_TRUE(Pump([] { return Speed() == 2.0; }));
    ASSERT_TRUE(Pump([&] { return host.Received().size() >= 2; }));
    const std::vector<std::string> got = host.Received();
    EXPECT_EQ(got[0], "16 {\"type\": \"ping\"}");
    EXPECT_NE(got.back().find("\"type\":\"config\""), std::string::npos);
    EXPECT_NE(got.back().find("\"speed\":2"), std::string::npos);
    // A message longer than the send buffer allows is refused, the link kept.
    const std::string big(Wallpaper::kMaxSendText + 1, 'x');
    EXPECT_EQ(Wallpaper::GetNetworkManager()->Send(big.c_str(), static_cast<int>(big.size())), -1);
    EXPECT_NE(Wallpaper::GetNetworkManager()->m_socket, nullptr);
    // Closing the link ends the host.
    Wallpaper::FreeNetworkManager();
}

TEST_F(WallpaperTest, AnOverlongLengthDropsTheConnection)
{
    Host host(m_area.Root(), "[" + Step(1, {{"01000100", 0.0}}) + "]");
    ASSERT_TRUE(host.Ready());
    g_fDoWallpaper = true;
    Wallpaper::InitNetworkManager();
    Wallpaper::GetNetworkManager()->m_lastPing = Timing_Time() - Wallpaper::GetNetworkManager()->m_pingInterval;
    EXPECT_TRUE(Pump([] { return Wallpaper::GetNetworkManager()->m_socket == nullptr; }));
    Wallpaper::FreeNetworkManager();
}

TEST_F(WallpaperTest, WithoutAHostEachPingIntervalPrintsOneError)
{
    g_fDoWallpaper = true;
    ConsoleCapture console;
    Wallpaper::InitNetworkManager();
    Wallpaper::NetworkManager* m = Wallpaper::GetNetworkManager();
    EXPECT_EQ(m->m_socket, nullptr);
    const auto errors = [&] {
        int n = 0;
        for (const auto& w : console.writes) n += w.second.find("Error connecting socket to 127.0.0.1:38183") == 0;
        return n;
    };
    EXPECT_EQ(errors(), 1);
    m->m_lastPing = Timing_Time() - m->m_pingInterval;
    m->Process();
    m->Process();
    EXPECT_EQ(errors(), 2);
    m->m_lastPing -= m->m_pingInterval;
    m->Process();
    EXPECT_EQ(errors(), 3);
}

}  // namespace
}  // namespace exttest
