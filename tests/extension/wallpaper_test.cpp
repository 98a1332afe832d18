// The live-wallpaper configuration, and the link to a host program (a Python stand-in) on
// 127.0.0.1:38183.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "builtin/console_capture.h"
#include "ext_fixture.h"
#include "instance/event.h"
#include "instance/object.h"
#include "instance/object_lists.h"
#include "instance/objt_image.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "support/compiled_units.h"
#include "support/room_teardown.h"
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
    // JS_StandardBuiltInObjectConstructor turns s into an empty struct; each pair is then added in
    // order with the same flags value.
    Val s;
    JS_StandardBuiltInObjectConstructor(s.v, nullptr, nullptr, 0, nullptr);
    for (const auto& m : members) s.v.pObj->Add(m.first, m.second.v, 7);
    return s;
}

Val Array(std::initializer_list<Val> items)
{
    Val a;
    // The length is set before any entry is written so Array_GetEntry has a slot for every index;
    // each item is then written into its slot with COPY_RValue.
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
    // Three entries: a range with value 2, a section whose only child is the boolean red set to
    // true, and a label with no value, which the tests expect to leave no member in the current
    // values.
    Val red = Struct({{"name", "red"}, {"type", "boolean"}, {"value", Val(BoolRValue(true))}});
    return Array({Struct({{"name", "speed"}, {"type", "range"}, {"value", 2.0}}),
                  Struct({{"name", "colours"}, {"type", "section"}, {"children", Array({red})}}),
                  Struct({{"name", "title"}, {"type", "label"}})});
}

const RValue* Member(const RValue* s, const char* name)
{
    // Gives null for a null or non-struct holder, a missing name, or a member whose kind is unset,
    // so callers can chain lookups through missing levels.
    const RValue* v = s != nullptr && KIND_RValue(s) == VALUE_OBJECT ? s->pObj->FindValue(name) : nullptr;
    return v != nullptr && KIND_RValue(v) != VALUE_UNSET ? v : nullptr;
}

class WallpaperTest : public ExtTest {
protected:
    void TearDown() override
    {
        // Frees the link, then drops the values and clears the flag, so each test starts with no
        // configuration, as the first test checks.
        Wallpaper::FreeNetworkManager();
        Wallpaper::ClearConfig();
        g_fDoWallpaper = false;
        ExtTest::TearDown();
    }
    // Both helpers dereference the lookup result, so they may only be called once a definition
    // with speed and colours is in place.
    static double Speed() { return Member(Wallpaper::CurrentValues(), "speed")->val; }
    static bool Red() { return BOOL_RValue(Member(Member(Wallpaper::CurrentValues(), "colours"), "red")); }
};

TEST_F(WallpaperTest, DefinitionGivesTheInitialValues)
{
    // No values exist until a definition is set.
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
    // Each wrong-typed definition raises its own error text; the Speed check below shows that the
    // values from the earlier definition survive both refusals.
    EXPECT_EQ(RaisedBy([] { CallWith(F_WallpaperSetConfig, {Array({1.0})}); }),
              "Error in LiveWallpaper config definition. Array members should be objects.");
    EXPECT_EQ(Speed(), 2.0);
}

TEST_F(WallpaperTest, UpdatesMergeAndResetRestores)
{
    CallWith(F_WallpaperSetConfig, {Definition()});
    // Updates are JSON objects merged key by key into the current values: speed changes while red
    // keeps its value.
    Wallpaper::WallpaperUpdateConfig("{\"speed\": 5}");
    EXPECT_EQ(Speed(), 5.0);
    EXPECT_TRUE(Red());
    Wallpaper::WallpaperUpdateConfig("{\"colours\": {\"red\": false}}");
    EXPECT_FALSE(Red());
    // A nested struct the values lack stops the merge there: nothing is added for it.
    Wallpaper::WallpaperUpdateConfig("{\"missing\": {\"x\": 1}}");
    EXPECT_EQ(Member(Wallpaper::CurrentValues(), "missing"), nullptr);
    EXPECT_EQ(Speed(), 5.0);
    // Text that does not parse and JSON that is not an object raise different errors.
    EXPECT_EQ(RaisedBy([] { Wallpaper::WallpaperUpdateConfig("[1, 2"); }),
              "JSON parse error of LiveWallpaper config update.");
    EXPECT_EQ(RaisedBy([] { Wallpaper::WallpaperUpdateConfig("[1, 2]"); }),
              "Error in LiveWallpaper config update. Expected object as argument.");
    // Reset puts back the values the definition gave, undoing both updates.
    Wallpaper::WallpaperResetConfig();
    EXPECT_EQ(Speed(), 2.0);
    EXPECT_TRUE(Red());
}

// ---- The link ----

std::string Hex(const std::string& text, int length = -1)
{
    // Frames the text for the host as a four-byte little-endian length followed by the bytes, all
    // written as lower-case hex; length lets a test state a length other than the true one. For
    // example, "ab" gives 020000006162.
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
    // Writes the steps to a file in the folder, starts the host script with the port, log path and
    // steps path, and reads one line of its output as the sign it is ready; with no pipe or no
    // line, m_pipe is left null and Ready is false.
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
        // pclose waits for the host process to end.
        if (m_pipe != nullptr) ::pclose(m_pipe);
    }
    bool Ready() const { return m_pipe != nullptr; }
    std::vector<std::string> Received() const
    {
        // Reads the host's log afresh on every call, one entry per line.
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
    // 2000 rounds of 5 ms give the ten seconds; Process runs before each check, so a condition
    // that holds after one round returns at once.
    for (int i = 0; i < 2000; ++i) {
        Wallpaper::GetNetworkManager()->Process();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

std::string Step(int after, std::initializer_list<std::pair<std::string, double>> chunks)
{
    // Builds one step of the host script: after, and a list of [hex, number] chunks. Step(1,
    // {{"ab", 0.0}}) gives {"after": 1, "chunks": [["ab", 0.000000]]}, since std::to_string prints
    // six decimals.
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
    // Step one sends two whole messages in a single chunk; step two cuts the third after 20 hex
    // characters (the 4-byte length and 6 bytes of text) and sends the rest in a later chunk; step
    // three sends text that is not JSON, an array, then a reset.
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
    // Moving the last ping back one interval makes the first Process send the ping at once instead
    // of waiting.
    Wallpaper::GetNetworkManager()->m_lastPing = Timing_Time() - Wallpaper::GetNetworkManager()->m_pingInterval;
    // Two messages in one read, in order; then one split across reads.
    ASSERT_TRUE(Pump([] { return Speed() == 9.0; }));
    ASSERT_TRUE(Pump([] { return Speed() == 11.0; }));
    // Malformed messages are dropped; the reset restores and sends the values.
    ASSERT_TRUE(Pump([] { return Speed() == 2.0; }));
    // Waits until the log holds the ping and at least one more message.
    ASSERT_TRUE(Pump([&] { return host.Received().size() >= 2; }));
    const std::vector<std::string> got = host.Received();
    // Logged lines read "<length> <text>"; the ping text is 16 bytes.
    EXPECT_EQ(got[0], "16 {\"type\": \"ping\"}");
    // The last message is the configuration sent on reset, written without spaces, with speed back
    // at 2.
    EXPECT_NE(got.back().find("\"type\":\"config\""), std::string::npos);
    EXPECT_NE(got.back().find("\"speed\":2"), std::string::npos);
    // A message longer than the send buffer allows is refused, the link kept.
    const std::string big(Wallpaper::kMaxSendText + 1, 'x');
    // Send refuses text one byte over kMaxSendText with -1, and the socket stays open.
    EXPECT_EQ(Wallpaper::GetNetworkManager()->Send(big.c_str(), static_cast<int>(big.size())), -1);
    EXPECT_NE(Wallpaper::GetNetworkManager()->m_socket, nullptr);
    // Closing the link ends the host.
    Wallpaper::FreeNetworkManager();
}

TEST_F(WallpaperTest, AnOverlongLengthDropsTheConnection)
{
    // One chunk holding only a length prefix, whose four little-endian bytes state a length past
    // what the reader accepts; the manager answers by setting m_socket to null.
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
    // With nothing listening on the port, InitNetworkManager fails to connect, prints the error
    // once and leaves m_socket null.
    Wallpaper::InitNetworkManager();
    Wallpaper::NetworkManager* m = Wallpaper::GetNetworkManager();
    EXPECT_EQ(m->m_socket, nullptr);
    const auto errors = [&] {
        int n = 0;
        // Counts only the console writes that begin with the connect error, so any other output is
        // ignored.
        for (const auto& w : console.writes) n += w.second.find("Error connecting socket to 127.0.0.1:38183") == 0;
        return n;
    };
    EXPECT_EQ(errors(), 1);
    // Once an interval has passed, the first Process retries and prints again, while the second
    // finds the interval not yet over and stays silent; moving m_lastPing back another interval
    // allows exactly one more try.
    m->m_lastPing = Timing_Time() - m->m_pingInterval;
    m->Process();
    m->Process();
    EXPECT_EQ(errors(), 2);
    m->m_lastPing -= m->m_pingInterval;
    m->Process();
    EXPECT_EQ(errors(), 3);
}

// ---- Other-event 79 in the running room ----

int g_events79 = 0;

// Counts every run of the event, across both instances.
void qsl_Object_oWallpaperWatcher_Other_79(CInstance*, CInstance*) { ++g_events79; }

// The name pairs the object name oWallpaperWatcher with its event, matching the object loaded in
// SetUp.
SCompiledFunction g_watcherUnits[] = {{"qsl_Object_oWallpaperWatcher_Other_79", {.event = qsl_Object_oWallpaperWatcher_Other_79}, nullptr}};
SLLVMVars g_watcherVars;

// A running room with two instances of an object whose other-event 79 counts its runs.
class WallpaperEvents : public WallpaperTest {
protected:
    void SetUp() override
    {
        WallpaperTest::SetUp();
        // Installed before the objects are loaded; TearDown removes them only after the objects
        // and events are freed.
        testsupport::InstallCompiledUnits(g_watcherVars, g_watcherUnits, 1);
        Object_Init();
        // One object, oWallpaperWatcher, with a single event entry, built as an image and loaded
        // like a real chunk.
        const insttest::ObjtImage image({insttest::Obj("oWallpaperWatcher", -1, {{7, {{79, 0}}}})});
        ASSERT_TRUE(Object_LoadChunk(image.Chunk(), image.ChunkSize(), image.Base(), image.Size(), image.Version()));
        // The room becomes the running room with no room change pending and gets two instances, so
        // each change should give two event runs.
        Run_Room = &m_room;
        New_Room = -1;
        m_room.AddInstance(0, 0, 0);
        m_room.AddInstance(5, 5, 0);
        // Zeroed after the room is built, so only the runs the tests cause are counted.
        g_events79 = 0;
    }
    void TearDown() override
    {
        // Teardown runs in reverse: the room ends before the object lists, objects and events are
        // freed and the compiled units removed.
        testsupport::EndTestRoom(m_room);
        FINALIZE_Object_Lists();
        FINALIZE_Object_Main();
        Event_FreeAll();
        testsupport::RemoveCompiledUnits();
        WallpaperTest::TearDown();
    }
    CRoom m_room;
};

TEST_F(WallpaperEvents, EachChangeOfTheValuesRunsEvent79OnceForEveryInstance)
{
    CallWith(F_WallpaperSetConfig, {Definition()});
    // Setting the definition counts as a change and runs the event for both instances.
    EXPECT_EQ(g_events79, 2) << "the definition";
    struct Step {
        const char* update;  // null: reset
        int events;          // runs for the two instances
    };
    // Every accepted change runs the event for each instance, even the update with a missing
    // nested key that leaves the values as they were.
    const Step steps[] = {
        {"{\"speed\": 5}", 2},
        {"{\"colours\": {\"red\": false}}", 2},
        {"{\"missing\": {\"x\": 1}}", 2},
        {nullptr, 2},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.update != nullptr ? k.update : "reset");
        g_events79 = 0;
        if (k.update != nullptr) Wallpaper::WallpaperUpdateConfig(k.update);
        else Wallpaper::WallpaperResetConfig();
        EXPECT_EQ(g_events79, k.events);
    }
    // Refused definitions and updates change nothing and run nothing.
    g_events79 = 0;
    RaisedBy([] { CallWith(F_WallpaperSetConfig, {Struct({})}); });
    RaisedBy([] { Wallpaper::WallpaperUpdateConfig("[1, 2]"); });
    // "{" is a parse failure, a case the array update before it does not cover.
    RaisedBy([] { Wallpaper::WallpaperUpdateConfig("{"); });
    EXPECT_EQ(g_events79, 0);
    EXPECT_EQ(Speed(), 2.0);
    // A malformed message from the host is dropped without an event either.
    Wallpaper::InitNetworkManager();
    // HandleMessage takes the message text without its length prefix; the update whose value is an
    // array is dropped, and the next one sets speed to 3 and runs the event for both instances.
    Wallpaper::GetNetworkManager()->HandleMessage("{\"type\": \"config_update\", \"value\": [1]}");
    Wallpaper::GetNetworkManager()->HandleMessage("{\"type\": \"config_update\", \"value\": {\"speed\": 3}}");
    EXPECT_EQ(g_events79, 2);
    EXPECT_EQ(Speed(), 3.0);
}

// ---- The JSON against Python's ----

// Python's json module decodes each message the host logged ("<length> <text>"), checks the
// length against the UTF-8 bytes and prints it again with sorted keys, one a line.
const char* kDecodeMessages = R"PY(
import json, sys
for line in open(sys.stdin.read().strip(), encoding='utf-8'):
    length, text = line.rstrip('\n').split(' ', 1)
    assert int(length) == len(text.encode('utf-8')), (length, text)
    print(json.dumps(json.loads(text), sort_keys=True, ensure_ascii=True))
)PY";

// Python's encoding of an update that sets the greeting and speed: ASCII with \u escapes.
const char* kEncodeUpdate = R"PY(
import json
print(json.dumps({"type": "config_update", "value": {"greeting": "na\u00efve \u2603 \"q\" \\ /\n\t", "speed": 7.25, "colours": {"red": False}}}))
)PY";

TEST_F(WallpaperTest, MessagesDecodeInPythonAndPythonsUpdatesDecodeHere)
{
    // Python's own encoder writes the update; its output ends with a newline, which is trimmed
    // before the text is framed.
    const std::string update = testsupport::RunCommand("/usr/bin/python3 -c '" + std::string(kEncodeUpdate) + "'");
    ASSERT_FALSE(update.empty());
    const std::string text = update.substr(0, update.find_last_not_of('\n') + 1);
    // The host sends the update in its only step, whose after is 3.
    Host host(m_area.Root(), "[" + Step(3, {{Hex(text), 0.0}}) + "]");
    ASSERT_TRUE(host.Ready());
    g_fDoWallpaper = true;
    Wallpaper::InitNetworkManager();
    Wallpaper::GetNetworkManager()->m_lastPing = Timing_Time() - Wallpaper::GetNetworkManager()->m_pingInterval;
    // One Process before the definition is set sends the ping, so the log starts with the ping,
    // then the definition, then the configuration.
    Wallpaper::GetNetworkManager()->Process();
    Val greeting = Struct({{"name", "greeting"}, {"type", "string"}, {"value", "h\xc3\xa9llo \"quoted\" \\ / \xe2\x82\xac"}});
    Val definition = Definition();
    // Grows the definition to four entries and copies the greeting into the last slot.
    Array_SetLength(definition.v.pArray, 4);
    COPY_RValue(Array_GetEntry(definition.v.pArray, 3), &greeting.v);
    CallWith(F_WallpaperSetConfig, {definition});
    ASSERT_TRUE(Pump([] { return Speed() == 7.25; }));
    const RValue* said = Member(Wallpaper::CurrentValues(), "greeting");
    ASSERT_NE(said, nullptr);
    EXPECT_STREQ(StringText(said), "na\xc3\xafve \xe2\x98\x83 \"q\" \\ /\n\t");
    EXPECT_FALSE(Red());
    Wallpaper::FreeNetworkManager();

    testsupport::TempDir dir;
    // The decode script reads the log's path from standard input, so the path is written to a file
    // and redirected in; 2>&1 lets a failed assertion show up in the compared text.
    testsupport::WriteText(dir.Path() + "/log", m_area.Root() + "/host.log");
    testsupport::WriteText(dir.Path() + "/decode.py", kDecodeMessages);
    const std::string decoded =
        testsupport::RunCommand("/usr/bin/python3 '" + dir.Path() + "/decode.py' < '" + dir.Path() + "/log' 2>&1");
    const std::string expected =
        "{\"type\": \"ping\"}\n"
        "{\"type\": \"config_definition\", \"value\": [{\"name\": \"speed\", \"type\": \"range\", \"value\": 2.0}, "
        "{\"children\": [{\"name\": \"red\", \"type\": \"boolean\", \"value\": true}], \"name\": \"colours\", "
        "\"type\": \"section\"}, {\"name\": \"title\", \"type\": \"label\"}, {\"name\": \"greeting\", \"type\": "
        "\"string\", \"value\": \"h\\u00e9llo \\\"quoted\\\" \\\\ / \\u20ac\"}]}\n"
        "{\"type\": \"config\", \"value\": {\"colours\": {\"red\": true}, \"greeting\": \"h\\u00e9llo \\\"quoted\\\" "
        "\\\\ / \\u20ac\", \"speed\": 2.0}}\n";
    EXPECT_EQ(decoded, expected);
}

}  // namespace
}  // namespace exttest
