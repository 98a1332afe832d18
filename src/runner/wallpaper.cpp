/*
 * Holds the live-wallpaper configuration as a struct of values built from a definition array given
 * by the script, and relays it over a length-prefixed TCP link. F_WallpaperSetConfig walks the
 * definition, keeps its JSON and the JSON of the initial values, installs the values and sends
 * both. NetworkManager::Process pings on its interval, reassembles whole messages in m_pending and
 * hands each to HandleMessage, which merges updates, restores the initial values or answers a new
 * connection. Each successful merge fires other-event 79. Sends go out only while wallpaper mode
 * is on and a socket is open.
 */
#include "runner/wallpaper.h"

#include <cstring>
#include <json-c/json.h>

#include "ds/ds_pools.h"
#include "ds/json_conversion.h"
#include "instance/event_dispatch.h"
#include "net/vx_socket.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/timing.h"
#include "runner/command_line.h"
#include "runner/extension/struct_members.h"
#include "script/arg_getters.h"
#include "script/builtin_variables.h"
#include "script/exception.h"
#include "value/array.h"
#include "value/gc_containers.h"
#include "value/ref_string.h"
#include "value/struct_builtins.h"
#include "value/variable_names.h"

namespace Wallpaper {

// InitNetworkManager creates this at most once and FreeNetworkManager deletes it; Connected checks
// it for null before any send.
NetworkManager* manager = nullptr;

namespace {

// The ping text; its length without the terminator goes in the length word.
constexpr char kPing[] = "{\"type\": \"ping\"}";

// The values struct of the current configuration (kept alive as a global object), its definition
// JSON and the JSON of the initial values.
RValue g_values = {{0}, 0, VALUE_UNDEFINED};
// F_WallpaperSetConfig writes both strings together and ClearConfig empties both;
// WallpaperResetConfig merges initial_config_json back in.
std::string initial_config_definition_json;
std::string initial_config_json;

// Overwrites out with a new object from the standard constructor, tags it with the struct class
// name, and returns the object so callers can add members.
VXObjectBase* NewStruct(RValue* out)
{
    SetUndefined(out);
    JS_StandardBuiltInObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
    out->pObj->m_class = "___struct___";
    return out->pObj;
}

// Null for a null value, a non-object, a null object or an object that is not a struct, so callers
// test the shape and get the object in one step.
VXObjectBase* StructIn(const RValue* v)
{
    return v != nullptr && KIND_RValue(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_STRUCT
               ? v->pObj
               : nullptr;
}

// A member the struct holds a value in, or null.
RValue* Member(VXObjectBase* obj, const char* name)
{
    RValue* v = obj != nullptr ? obj->FindValue(name) : nullptr;
    // Unset and undefined members count as absent, so Member doubles as a presence test.
    return v != nullptr && KIND_RValue(v) != VALUE_UNSET && KIND_RValue(v) != VALUE_UNDEFINED ? v : nullptr;
}

// A config exists only while g_values holds a struct.
bool HasConfig() { return StructIn(&g_values) != nullptr; }

std::string ToJson(const RValue* value)
{
    // The mutex stays held for the whole encode. The text is copied into the string before
    // json_object_put frees the tree that owns the returned buffer.
    DS_AutoMutex lock;
    json_object* json = EncodeValue(value);
    std::string text = json_object_to_json_string_ext(json, JSON_C_TO_STRING_PLAIN);
    json_object_put(json);
    return text;
}

bool IsScalar(uint32_t kind)
{
    // These are the only kinds a config value may hold. Arrays and other kinds are rejected both
    // in the definition walk and in the update merge.
    return kind == VALUE_REAL || kind == VALUE_STRING || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Adds an item's initial value (or a section's struct of them) to target; the error text, or "".
std::string AddInitialValueObject(VXObjectBase* target, VXObjectBase* item)
{
    const RValue* name = Member(item, "name");
    const RValue* type = Member(item, "type");
    const RValue* value = Member(item, "value");
    const RValue* children = Member(item, "children");
    const bool named = name != nullptr && KIND_RValue(name) == VALUE_STRING && StringText(name) != nullptr;
    const bool section = type != nullptr && KIND_RValue(type) == VALUE_STRING && StringText(type) != nullptr &&
                         std::strcmp(StringText(type), "section") == 0;
    // A section with children becomes a nested struct of its children's values under the section's
    // name. An unnamed section is still checked but adds nothing.
    if (section && children != nullptr) {
        if (KIND_RValue(children) != VALUE_ARRAY || children->pArray == nullptr)
            return "Error in LiveWallpaper config definition. Expected array in children property in section.";
        HeldRValue group;
        VXObjectBase* inner = NewStruct(&group.value);
        for (int i = 0; i < children->pArray->length; ++i) {
            VXObjectBase* child = StructIn(&children->pArray->m_Array[i]);
            if (child == nullptr) return "Error in LiveWallpaper config definition. Array members should be objects.";
            const std::string error = AddInitialValueObject(inner, child);
            // The first failing child returns at once, and target then gets no member for this
            // section.
            if (!error.empty()) return error;
        }
        if (named) target->Add(StringText(name), group.value, 7);
        return "";
    }
    // Items without a string name or a value, including sections without children, are skipped
    // without error.
    if (!named || value == nullptr) return "";
    if (!IsScalar(KIND_RValue(value))) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "Error in LiveWallpaper config definition. Unsupported value of property '%s' of kind '%i'.",
                      StringText(name), static_cast<int>(KIND_RValue(value)));
        return text;
    }
    target->Add(StringText(name), *value, 7);
    return "";
}

// Merges source's members into target; the error text, or "".
std::string WallpaperUpdateConfigObject(VXObjectBase* source, VXObjectBase* target)
{
    // Walks source's own members. Scalars are added to target or overwrite the member there,
    // structs recurse into target's member of the same name, and any other kind ends the walk with
    // an error.
    std::string error;
    bool stopped = false;
    ForEachOwnMember(source, [&](int id, RValue* member) {
        // The callback cannot end the iteration, so stopped turns the remaining calls into no-ops.
        if (stopped) return;
        // Member ids map back to names through the variable name table.
        const char* name = Code_Variable_Find_Name(0, id);
        const uint32_t kind = KIND_RValue(member);
        if (IsScalar(kind)) {
            target->Add(name, *member, 7);
        } else if (VXObjectBase* inner = StructIn(member)) {
            VXObjectBase* into = StructIn(Member(target, name));
            // If target has no struct under this name, the walk stops with empty error text, so
            // the caller sees success and later members stay unmerged.
            if (into == nullptr) {
                stopped = true;
                return;
            }
            error = WallpaperUpdateConfigObject(inner, into);
            // Members merged before an error stay merged.
            stopped = !error.empty();
        } else {
            char text[512];
            std::snprintf(text, sizeof text,
                          "Error in LiveWallpaper config update. Unsupported value of property '%s' of kind '%i'.", name,
                          static_cast<int>(kind));
            error = text;
            stopped = true;
        }
    });
    return error;
}

void SetValues(const RValue& values)
{
    // The old struct leaves the global-object set before it is freed, and the new one joins after
    // the copy.
    if (VXObjectBase* old = StructIn(&g_values)) RemoveGlobalObject(old);
    FREE_RValue(&g_values);
    SetUndefined(&g_values);
    COPY_RValue(&g_values, &values);
    if (VXObjectBase* now = StructIn(&g_values)) AddGlobalObject(now);
}

// Sending needs wallpaper mode, a manager and an open socket; without all three, every send is
// dropped silently.
bool Connected() { return g_fDoWallpaper && manager != nullptr && manager->m_socket != nullptr; }

void SendText(const std::string& text)
{
    if (Connected()) manager->Send(text.c_str(), static_cast<int>(text.size()));
}

// Getter of wallpaper_config: false before any definition, otherwise a copy of the values struct.
bool GV_WallpaperConfig(CInstance*, int, RValue* out)
{
    if (!HasConfig()) return false;
    COPY_RValue(out, &g_values);
    return true;
}

}  // namespace

RValue* CurrentValues() { return HasConfig() ? &g_values : nullptr; }

void ClearConfig()
{
    HeldRValue none;
    SetValues(none.value);
    // The JSON strings are forgotten together with the values they describe.
    initial_config_definition_json.clear();
    initial_config_json.clear();
}

void WallpaperUpdateConfig(RValue* value)
{
    // Updates that arrive before the first definition are ignored without an error.
    if (!HasConfig()) return;
    VXObjectBase* source = StructIn(value);
    if (source == nullptr) {
        VXErrorC("Error in LiveWallpaper config update. Expected object as argument.");
        return;
    }
    // g_values.pObj is a struct here because HasConfig passed.
    const std::string error = WallpaperUpdateConfigObject(source, g_values.pObj);
    if (!error.empty()) {
        VXErrorC(error.c_str());
        return;
    }
    // The event fires only after the whole merge succeeds; a failed merge fires nothing.
    Perform_Event_All(7, 79);
}

void WallpaperUpdateConfig(const char* json)
{
    HeldRValue value;
    // A null text, a parse failure and a top-level undefined result all raise the same error.
    if (json == nullptr || !JsonParse(&value.value, json) || KIND_RValue(&value.value) == VALUE_UNDEFINED) {
        VXErrorC("JSON parse error of LiveWallpaper config update.");
        return;
    }
    WallpaperUpdateConfig(&value.value);
}

void WallpaperResetConfig()
{
    if (!HasConfig()) return;
    // A reset merges the initial JSON over the current values, so members that later updates added
    // remain. It then echoes the result to the host.
    WallpaperUpdateConfig(initial_config_json.c_str());
    WallpaperSendCurrentConfig();
}

void WallpaperSendCurrentConfigDefinition()
{
    // The stored text is already a whole message of type config_definition.
    if (HasConfig()) SendText(initial_config_definition_json);
}

void WallpaperSendCurrentConfig()
{
    if (!HasConfig()) return;
    // Send refuses the message if it is longer than kMaxSendText.
    SendText("{\"type\":\"config\",\"value\":" + ToJson(&g_values) + "}");
}

void InitWallpaperVariables()
{
    Variable_BuiltIn_Add("wallpaper_config", GV_WallpaperConfig, nullptr, false);
}

// ---- The link ----

NetworkManager* NetworkManager::Create()
{
    // Connects at once. A failed connection still yields a manager, and SendPing calls InitSocket
    // again each time a ping is due.
    auto* m = new NetworkManager();
    m->InitSocket();
    return m;
}

NetworkManager::~NetworkManager()
{
    delete m_socket;
}

void NetworkManager::InitSocket()
{
    // An open socket is kept, so SendPing can call this on every ping without reconnecting.
    if (m_socket != nullptr) return;
    auto* socket = new vxSocket(eSocketType_tcp);
    if (socket->Create() != 0) {
        rel_csol->Output("Error initializing socket. Error code: %i!\n", socket->m_LastError);
        delete socket;
        return;
    }
    rel_csol->Output("Connecting to %s:%i...\n", m_host.c_str(), m_port);
    const int r = socket->Connect(m_host.c_str(), m_port);
    // A negative socket handle counts as a failure even when Connect returns 0.
    if (r != 0 || socket->m_Socket < 0) {
        rel_csol->Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", m_host.c_str(), m_port, r,
                         errno);
        delete socket;
        return;
    }
    m_socket = socket;
    // Leftover bytes from an earlier connection cannot finish a message on this one, so they are
    // discarded.
    m_pending.clear();
}

int NetworkManager::Send(const char* data, int length)
{
    if (m_socket == nullptr || data == nullptr || length < 0) return -1;
    // kMaxSendText is 65533, so a text of 65534 bytes is refused here.
    if (length > kMaxSendText) {
        rel_csol->Output("Wallpaper message of %i bytes refused: at most %i bytes can be sent\n", length, kMaxSendText);
        return -1;
    }
    // Four length bytes, then the text: a 2-byte text makes a 6-byte packet.
    std::vector<uint8_t> packet(4 + static_cast<size_t>(length));
    WriteLE32(packet.data(), static_cast<uint32_t>(length));
    std::memcpy(packet.data() + 4, data, static_cast<size_t>(length));
    const int r = m_socket->Write(packet.data(), static_cast<int>(packet.size()));
    // Unlike in SendPing, a failed write here keeps the socket.
    if (r < 0) rel_csol->Output("Error sending packet. Error code: %i!\n", errno);
    return r;
}

void NetworkManager::SendPing()
{
    const int64_t now = Timing_Time();
    // Timing_Time counts microseconds, so the default interval pings every ten seconds. Because
    // m_lastPing starts at 0, the first ping waits until ten seconds after Timing_Init.
    if (now - m_lastPing < m_pingInterval) return;
    // The time is recorded before reconnecting, so a failed reconnect waits a full interval before
    // the next try.
    m_lastPing = now;
    InitSocket();
    if (m_socket == nullptr) return;
    const int length = static_cast<int>(sizeof kPing - 1);
    std::vector<uint8_t> packet(4 + sizeof kPing - 1);
    WriteLE32(packet.data(), static_cast<uint32_t>(length));
    std::memcpy(packet.data() + 4, kPing, sizeof kPing - 1);
    // A failed write drops the socket, and the next due ping reconnects.
    if (m_socket->Write(packet.data(), static_cast<int>(packet.size())) < 0) {
        rel_csol->Output("Error sending packet. Error code: %i!\n", errno);
        delete m_socket;
        m_socket = nullptr;
    }
}

void NetworkManager::Process()
{
    SendPing();
    // Nothing is read unless Peek reports bytes waiting.
    if (m_socket == nullptr || m_socket->Peek() <= 0) return;
    std::vector<uint8_t> read(kBufferSize);
    const int n = m_socket->Read(read.data(), kBufferSize, 0);
    if (n <= 0) return;
    rel_csol->Output("NetworkManager::Process, read %i bytes.\n", n);
    // Each read appends to m_pending, so one message may span several reads.
    m_pending.insert(m_pending.end(), read.begin(), read.begin() + n);
    size_t at = 0;
    // at marks the first unconsumed byte; each pass needs the four length bytes before it can
    // decide anything.
    while (m_pending.size() - at >= 4) {
        const uint32_t length = ReadLE32(m_pending.data() + at);
        if (length > static_cast<uint32_t>(kBufferSize)) {
            // The host is not trusted to make the runner hold more than one buffer's worth.
            rel_csol->Output("NetworkManager::Process, message of %u bytes is too long; connection dropped.\n", length);
            // Pending bytes are cleared as well, so a reconnect starts at a message boundary.
            delete m_socket;
            m_socket = nullptr;
            m_pending.clear();
            return;
        }
        if (m_pending.size() - at - 4 < length) break;  // the rest arrives with a later read
        const std::string text(reinterpret_cast<const char*>(m_pending.data() + at + 4), length);
        at += 4 + length;
        rel_csol->Output("NetworkManager::Process, processing message of %i bytes: %s.\n", static_cast<int>(length),
                         text.c_str());
        HandleMessage(text.c_str());
        // If the socket is gone after handling, the loop returns at once and m_pending is not
        // trimmed.
        if (m_socket == nullptr) return;
    }
    // Only whole consumed messages are erased. For example, 10 pending bytes whose length word
    // asks for 8 bytes of text stay for the next read.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
}

void NetworkManager::HandleMessage(const char* text)
{
    // The host's messages are outside input: one that is malformed is logged and dropped rather
    // than stopping the game with a script error.
    HeldRValue packet;
    if (!JsonParse(&packet.value, text) || KIND_RValue(&packet.value) == VALUE_UNDEFINED) {
        rel_csol->Output("JSON parse error of packet.\n");
        return;
    }
    VXObjectBase* obj = StructIn(&packet.value);
    if (obj == nullptr) {
        rel_csol->Output("Unsupported structure of packet.\n");
        return;
    }
    const RValue* type = Member(obj, "type");
    RValue* value = Member(obj, "value");
    // A packet without a string type is ignored without a log line.
    const char* kind = type != nullptr && KIND_RValue(type) == VALUE_STRING ? StringText(type) : nullptr;
    if (kind == nullptr) return;
    // A VXQSLException thrown by a handler is logged with the packet text instead of propagating.
    // Unknown types fall through every branch and are ignored.
    try {
        if (std::strcmp(kind, "config_update") == 0) {
            if (value != nullptr) WallpaperUpdateConfig(value);
        } else if (std::strcmp(kind, "config_reset") == 0) {
            WallpaperResetConfig();
        } else if (std::strcmp(kind, "connected") == 0) {
            // On connect, the host's value is merged first if present; the definition and the
            // resulting values are then sent back.
            if (value != nullptr) WallpaperUpdateConfig(value);
            WallpaperSendCurrentConfigDefinition();
            WallpaperSendCurrentConfig();
        }
    } catch (const VXQSLException&) {
        rel_csol->Output("Wallpaper message dropped: %s\n", text);
    }
}

void InitNetworkManager()
{
    // Repeated calls keep the first manager.
    if (manager == nullptr) manager = NetworkManager::Create();
}

NetworkManager* GetNetworkManager() { return manager; }

void FreeNetworkManager()
{
    // Deleting the manager deletes its socket through the destructor.
    delete manager;
    manager = nullptr;
}

}  // namespace Wallpaper

// Global wrappers that forward to the namespace functions.
void wallpaper_update_config(const char* json) { Wallpaper::WallpaperUpdateConfig(json); }
void wallpaper_reset_config() { Wallpaper::WallpaperResetConfig(); }

void F_WallpaperSetConfig(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    using namespace Wallpaper;
    // The result is undefined on every path.
    SetUndefined(&result);
    const RValue* definition = argc > 0 ? &args[0] : nullptr;
    if (definition == nullptr || KIND_RValue(definition) != VALUE_ARRAY || definition->pArray == nullptr) {
        VXErrorC("Error in LiveWallpaper config definition. Expected array.");
        return;
    }
    HeldRValue values;
    VXObjectBase* target = NewStruct(&values.value);
    // A bad item raises the error and returns before anything is stored, so the previous
    // configuration stays in place.
    for (int i = 0; i < definition->pArray->length; ++i) {
        VXObjectBase* item = StructIn(&definition->pArray->m_Array[i]);
        const std::string error =
            item == nullptr ? "Error in LiveWallpaper config definition. Array members should be objects."
                            : AddInitialValueObject(target, item);
        if (!error.empty()) {
            VXErrorC(error.c_str());
            return;
        }
    }
    // The definition is stored as a ready-made message. The initial values are stored as bare JSON
    // so that a reset can merge them as an update.
    initial_config_definition_json = "{\"type\":\"config_definition\",\"value\":" + ToJson(definition) + "}";
    initial_config_json = ToJson(&values.value);
    SetValues(values.value);
    // Instances see the new values through other-event 79 before the host is told.
    Perform_Event_All(7, 79);
    WallpaperSendCurrentConfigDefinition();
    WallpaperSendCurrentConfig();
}
