/*
 * Keeps each game pad's button, axis and hat values together with a copy from the step before,
 * answers button and axis queries from them, and holds the static table of pads by device number.
 * The platform layer sizes a pad with UpdateCounts and calls Update once per step, so the previous
 * copies always hold the last step's values and press and release edges come from comparing the
 * two. SetConnected posts a system event when the flag changes and clears the pad when it is lost.
 * While a pad is not connected its counts read as zero, so every read answers false or 0. Options
 * are named RValue slots filled by the InitOption calls and later read or replaced by name.
 */
#include "input/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include "ds/ds_services.h"
#include "input/gamepad_mapping.h"
#include "input/input_sink.h"
#include "net/async_request.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "script/result.h"
#include "value/ref_string.h"

// The table starts empty. Slots may hold null, and every caller that walks it checks for that.
QSGamePad** QSGamePad::ms_ppGamePads = nullptr;
int QSGamePad::msGamePadCount = 0;

namespace {

// The pad's position in the table, or -1 when it is not in it. The connection event reports this
// as its pad index.
int TableIndexOf(const QSGamePad* pad)
{
    for (int i = 0; i < QSGamePad::msGamePadCount; ++i)
        if (QSGamePad::ms_ppGamePads[i] == pad) return i;
    return -1;
}

void PostConnectionEvent(const QSGamePad* pad, bool discovered)
{
    // Builds a two-key map, "event_type" and "pad_index", and posts it as an asynchronous system
    // event.
    const int map = CreateDsMap(2, "event_type", 0.0, discovered ? "gamepad discovered" : "gamepad lost", "pad_index",
                                static_cast<double>(TableIndexOf(pad)), nullptr);
    CreateAsynEventWithDSMap(map, kEventOther_System);
}

// Copies exactly dst.size() elements, so src must hold at least that many. A null src keeps the
// current values, so Update(nullptr, …) makes previous equal current and no edge fires.
template <typename T> void CopyIn(std::vector<T>& dst, const T* src)
{
    if (src != nullptr && !dst.empty()) std::memcpy(dst.data(), src, dst.size() * sizeof(T));
}

void ReleaseOption(GamepadOption& o)
{
    // Frees whatever the value owns before resetting it, so an option that held a string does not
    // leak when it is reused or dropped.
    FREE_RValue(&o.value);
    o.value = RValue{};
    o.value.kind = VALUE_UNDEFINED;
}

}  // namespace

QSGamePad::QSGamePad() = default;

QSGamePad::QSGamePad(int buttons, int axes)
{
    // Hats keep their current count, which is zero for a new pad.
    UpdateCounts(buttons, axes);
}

QSGamePad::QSGamePad(int buttons, int axes, int options) : QSGamePad(buttons, axes)
{
    UpdateOptionCount(options);
}

QSGamePad::~QSGamePad()
{
    // RValue has no destructor of its own here, so each option's value is released by hand.
    for (GamepadOption& o : m_options) ReleaseOption(o);
    // Frees the mapping only when the pad owns it.
    DropMapping();
}

void QSGamePad::SetGamePadCount(int n)
{
    rel_csol->Output("Attempting to set gamepadcount to %d\n", n);
    // A negative count and an unchanged count both do nothing. The log line is still written.
    if (n < 0 || n == msGamePadCount) return;
    if (n == 0) {
        VX_MM_FREE(ms_ppGamePads);
        ms_ppGamePads = nullptr;
        msGamePadCount = 0;
        return;
    }
    auto** table = static_cast<QSGamePad**>(VX_MM_ALLOC(sizeof(QSGamePad*) * n, true));
    // Copies only the entries that fit. Growing from 2 to 4 keeps pads 0 and 1; shrinking from 4
    // to 2 drops the pointers to pads 2 and 3 without deleting them.
    for (int i = 0; i < std::min(n, msGamePadCount); ++i) table[i] = ms_ppGamePads[i];
    if (ms_ppGamePads != nullptr) VX_MM_FREE(ms_ppGamePads);
    ms_ppGamePads = table;
    msGamePadCount = n;
}

QSGamePad* QSGamePad::Get(int device)
{
    return device >= 0 && device < msGamePadCount ? ms_ppGamePads[device] : nullptr;
}

void QSGamePad::UpdateCounts(int buttons, int axes)
{
    UpdateCounts(buttons, axes, static_cast<int>(m_hats.size()));
}

void QSGamePad::UpdateCounts(int buttons, int axes, int hats)
{
    // A negative count becomes 0 instead of reaching resize.
    buttons = std::max(buttons, 0);
    axes = std::max(axes, 0);
    hats = std::max(hats, 0);
    // Resize keeps the values already there and zeroes new ones. The current and previous vectors
    // are always resized together, so index checks against one cover the other.
    m_buttons.resize(buttons);
    m_prevButtons.resize(buttons);
    m_axes.resize(axes);
    m_prevAxes.resize(axes);
    m_hats.resize(hats);
    m_prevHats.resize(hats);
}

void QSGamePad::UpdateOptionCount(int n)
{
    // Options beyond the new count are released before resize discards them, because resize would
    // drop their owned values without freeing them.
    for (size_t i = std::max(n, 0); i < m_options.size(); ++i) ReleaseOption(m_options[i]);
    m_options.resize(std::max(n, 0));
    for (GamepadOption& o : m_options)
        if (o.name == nullptr) o.value.kind = VALUE_UNDEFINED;
}

void QSGamePad::Update(const float* buttons, const float* axes)
{
    // Previous copies are taken before the new values arrive. Reversing the order would make
    // previous equal current and lose every edge.
    m_prevButtons = m_buttons;
    m_prevAxes = m_axes;
    CopyIn(m_buttons, buttons);
    CopyIn(m_axes, axes);
}

void QSGamePad::Update(const float* buttons, const float* axes, const int32_t* hats)
{
    // Hats are saved here because the two-argument Update does not touch them.
    m_prevHats = m_hats;
    Update(buttons, axes);
    CopyIn(m_hats, hats);
}

void QSGamePad::Clear()
{
    std::fill(m_buttons.begin(), m_buttons.end(), 0.0f);
    std::fill(m_prevButtons.begin(), m_prevButtons.end(), 0.0f);
    std::fill(m_axes.begin(), m_axes.end(), 0.0f);
    std::fill(m_prevAxes.begin(), m_prevAxes.end(), 0.0f);
    std::fill(m_hats.begin(), m_hats.end(), 0);
    std::fill(m_prevHats.begin(), m_prevHats.end(), 0);
    // Unnaming each slot makes it free again, so the next InitOption calls refill the slots from
    // the first one.
    for (GamepadOption& o : m_options) {
        ReleaseOption(o);
        o.name = nullptr;
        o.set = false;
    }
}

void QSGamePad::SetConnected(bool connected)
{
    // The event goes out before Clear, while the pad is still in the table. Clear runs on every
    // disconnect, including repeated ones.
    const bool changed = connected != m_connected;
    m_connected = connected;
    if (changed) PostConnectionEvent(this, connected);
    if (!connected) Clear();
}

void QSGamePad::SetDeviceId(const char* text)
{
    // Truncates to 511 characters. A text whose first 511 characters already match leaves the
    // description as it is.
    if (text == nullptr || std::strncmp(text, m_description, sizeof m_description - 1) == 0) return;
    std::strncpy(m_description, text, sizeof m_description - 1);
    m_description[sizeof m_description - 1] = '\0';
}

void QSGamePad::SetGuid(const char* text)
{
    m_guid = text != nullptr ? text : "";
}

void QSGamePad::DropMapping()
{
    // Mappings in the database are shared and are not freed here. Any other mapping belongs to
    // this pad.
    if (m_mapping != nullptr && !m_mapping->m_inDatabase) delete m_mapping;
    m_mapping = nullptr;
}

void QSGamePad::FindMappingFromGUID(const uint8_t guid[16])
{
    DropMapping();
    char text[33];
    GamepadGuidToText(guid, text);
    // The GUID text is kept even when no mapping matches it.
    m_guid = text;
    m_mapping = SGamepadMapping::FindFromGUIDText(text);
    if (m_mapping == nullptr) rel_csol->Output("No gamepad mapping found for GUID %s\n", text);
}

void QSGamePad::AddMapping(const char* line)
{
    DropMapping();
    // A string that does not parse leaves the pad with no mapping, since the old one was already
    // dropped.
    m_mapping = SGamepadMapping::CreateFromString(line);
}

void QSGamePad::RemoveMapping()
{
    DropMapping();
}

char* QSGamePad::GetMappingString() const
{
    return m_mapping != nullptr ? m_mapping->ToString() : nullptr;
}

// ---- Options ----

GamepadOption* QSGamePad::FreeOption()
{
    // A slot is free while it has no name. The first free slot in order wins.
    for (GamepadOption& o : m_options)
        if (o.name == nullptr) return &o;
    return nullptr;
}

void QSGamePad::InitOptionBool(const char* name, bool b)
{
    if (GamepadOption* o = SelectNextUninitializedOption(name)) SetResultBool(o->value, b);
}

void QSGamePad::InitOptionInt32(const char* name, int32_t i)
{
    if (GamepadOption* o = SelectNextUninitializedOption(name)) {
        o->value.v64 = 0;
        o->value.v32 = i;
        o->value.flags = 0;
        o->value.kind = VALUE_INT32;
    }
}

void QSGamePad::InitOptionInt64(const char* name, int64_t i)
{
    if (GamepadOption* o = SelectNextUninitializedOption(name)) {
        o->value.v64 = i;
        o->value.flags = 0;
        o->value.kind = VALUE_INT64;
    }
}

void QSGamePad::InitOptionDouble(const char* name, double d)
{
    if (GamepadOption* o = SelectNextUninitializedOption(name)) {
        o->value.val = d;
        o->value.flags = 0;
        o->value.kind = VALUE_REAL;
    }
}

void QSGamePad::InitOptionString(const char* name, const char* s)
{
    if (GamepadOption* o = SelectNextUninitializedOption(name)) VXCreateString(&o->value, s != nullptr ? s : "");
}

GamepadOption* QSGamePad::SelectNextUninitializedOption(const char* name)
{
    GamepadOption* o = FreeOption();
    if (o == nullptr) return nullptr;
    // The slot may still hold a value from before; it is released before the name is given.
    ReleaseOption(*o);
    o->name = name;
    o->set = true;
    return o;
}

bool QSGamePad::SetOption(const char* name, const RValue* value)
{
    // The name must already be there from an InitOption call. SetOption never creates a slot.
    GamepadOption* o = GetOption(name);
    if (o == nullptr) return false;
    // The old value is freed and marked undefined before the copy, so COPY_RValue starts from an
    // empty value.
    FREE_RValue(&o->value);
    o->value.kind = VALUE_UNDEFINED;
    COPY_RValue(&o->value, value);
    o->set = true;
    return true;
}

GamepadOption* QSGamePad::GetOption(const char* name)
{
    if (name == nullptr) return nullptr;
    for (GamepadOption& o : m_options)
        if (o.name != nullptr && strcasecmp(o.name, name) == 0) return &o;
    return nullptr;
}

void QSGamePad::SetMotorSpeeds(float left, float right)
{
    // For example 1.5 becomes 1 and -0.2 becomes 0.
    m_leftMotor = std::clamp(left, 0.0f, 1.0f);
    m_rightMotor = std::clamp(right, 0.0f, 1.0f);
}

// ---- Reads ----

QSGamePad::AxisRead QSGamePad::AxisReading(int i, const std::vector<float>& axes, float& reading) const
{
    reading = 0.0f;
    // Plain button indices fall through to the button vectors in the caller.
    if (!(i & kGPIndex_AxisAsButton)) return AxisRead::NotAxis;
    // Negative half and full axis together name no reading.
    if ((i & kGPIndex_NegativeHalf) && (i & kGPIndex_FullAxis)) return AxisRead::Nothing;
    // Strips the flag bits to leave the axis number. For example 0x3002 is axis 2, negative half.
    const int axis = i & ~(kGPIndex_AxisAsButton | kGPIndex_NegativeHalf | kGPIndex_FullAxis);
    if (axis >= AxisCount() || axis >= static_cast<int>(axes.size())) return AxisRead::Nothing;
    const float v = axes[axis];
    const float d = m_axisDeadzone;
    // Negative half: with a dead zone of 0.2 and v = -0.8, the reading is 0.8. A value inside the
    // dead zone reads 0.
    if (i & kGPIndex_NegativeHalf) reading = v < -d ? std::fabs(v) : 0.0f;
    else reading = v > -d ? v : 0.0f;
    return AxisRead::Reading;
}

bool QSGamePad::ButtonDown(int i) const
{
    if (i < 0) return false;
    float r = 0.0f;
    switch (AxisReading(i, m_axes, r)) {
    case AxisRead::Reading: return m_buttonThreshold <= r;
    case AxisRead::Nothing: return false;
    case AxisRead::NotAxis: break;
    }
    // Disconnected pads have a ButtonCount of 0, so this check also rejects them.
    return i < ButtonCount() && m_buttonThreshold <= m_buttons[i];
}

bool QSGamePad::ButtonPressed(int i) const
{
    if (i < 0) return false;
    float now = 0.0f, before = 0.0f;
    switch (AxisReading(i, m_axes, now)) {
    // The earlier reading comes from the previous axes through the same rule. A press needs the
    // value below the threshold before and at or above it now; for example 0.3 then 0.7 with a
    // threshold of 0.5.
    case AxisRead::Reading: AxisReading(i, m_prevAxes, before); return before < m_buttonThreshold && m_buttonThreshold <= now;
    case AxisRead::Nothing: return false;
    case AxisRead::NotAxis: break;
    }
    return i < ButtonCount() && m_buttons[i] >= m_buttonThreshold && m_prevButtons[i] < m_buttonThreshold;
}

bool QSGamePad::ButtonReleased(int i) const
{
    if (i < 0) return false;
    float now = 0.0f, before = 0.0f;
    switch (AxisReading(i, m_axes, now)) {
    case AxisRead::Reading: AxisReading(i, m_prevAxes, before); return before >= m_buttonThreshold && now < m_buttonThreshold;
    case AxisRead::Nothing: return false;
    case AxisRead::NotAxis: break;
    }
    return i < ButtonCount() && m_prevButtons[i] >= m_buttonThreshold && m_buttons[i] < m_buttonThreshold;
}

float QSGamePad::ButtonValue(int i) const
{
    if (i < 0) return 0.0f;
    float r = 0.0f;
    // Any axis-flagged index returns its axis reading, which is 0 for the Nothing case, rather
    // than a button value.
    if (AxisReading(i, m_axes, r) != AxisRead::NotAxis) return r;
    return i < ButtonCount() ? m_buttons[i] : 0.0f;
}

float QSGamePad::AxisValue(int i) const
{
    if (i < 0) return 0.0f;
    // With the flag set, an axis read returns a button's value, 0 to 1.
    if (i & kGPIndex_AxisAsButton) {
        const int b = i & ~kGPIndex_AxisAsButton;
        return b < ButtonCount() ? m_buttons[b] : 0.0f;
    }
    const int a = i & ~kGPIndex_Negate;
    if (a >= AxisCount()) return 0.0f;
    const float v = m_axes[a];
    const float d = m_axisDeadzone;
    float result = v;
    // Rescales what lies outside the dead zone to the full range. With d = 0.2 and v = 0.6 the
    // result is (0.6 - 0.2) / 0.8 = 0.5; v = -0.1 gives 0. With d of 1 or more, the result is ±1
    // once |v| reaches d.
    if (d > 0.0f) {
        if (std::fabs(v) < d) {
            result = 0.0f;
        } else {
            result = v >= 0.0f ? 1.0f : -1.0f;
            if (d < 1.0f) result *= (std::fabs(v) - d) / (1.0f - d);
        }
    }
    return (i & kGPIndex_Negate) ? -result : result;
}

int32_t QSGamePad::HatValue(int i) const
{
    // Out-of-range hats and disconnected pads read 0.
    return i >= 0 && i < HatCount() ? m_hats[i] : 0;
}

void ForgetAllGamePads()
{
    for (int i = 0; i < QSGamePad::msGamePadCount; ++i) {
        QSGamePad* pad = QSGamePad::ms_ppGamePads[i];
        // SetConnected posts "lost" only for pads whose flag changes, but it clears every pad it
        // reaches.
        if (pad != nullptr) pad->SetConnected(false);
    }
}

void GamePadRestart()
{
    for (int i = 0; i < QSGamePad::msGamePadCount; ++i) {
        QSGamePad* pad = QSGamePad::ms_ppGamePads[i];
        // No state changes here; only events are posted.
        if (pad != nullptr && pad->IsConnected()) PostConnectionEvent(pad, true);
    }
}
