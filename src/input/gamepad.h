// One game pad as the runner sees it, and the table of pads by device number. The platform layer
// creates the pads, marks them connected or lost and feeds them once per step; the gamepad
// built-ins read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "value/rvalue.h"

struct SGamepadMapping;

// Bits of a translated button or axis index.
enum : int32_t {
    kGPIndex_AxisAsButton = 0x1000,  // button read of an axis; axis read of a button
    kGPIndex_NegativeHalf = 0x2000,  // with 0x1000 on a button read
    kGPIndex_FullAxis = 0x4000,      // with 0x1000 on a button read
    kGPIndex_Negate = 0x8000,        // on an axis read
};

struct GamepadOption {
    const char* name = nullptr;
    RValue value{};
    bool set = false;
};

class QSGamePad {
public:
    QSGamePad();
    QSGamePad(int buttons, int axes);
    QSGamePad(int buttons, int axes, int options);
    ~QSGamePad();
    QSGamePad(const QSGamePad&) = delete;
    QSGamePad& operator=(const QSGamePad&) = delete;

    static QSGamePad** ms_ppGamePads;
    static int msGamePadCount;
    // Resizes the table (new entries empty); pads beyond a smaller count are deleted by the
    // caller first.
    static void SetGamePadCount(int n);
    // The pad of that device number, or null.
    static QSGamePad* Get(int device);

    void UpdateCounts(int buttons, int axes);
    void UpdateCounts(int buttons, int axes, int hats);
    void UpdateOptionCount(int n);
    // Current values become the previous ones, then the new ones (null for none) are copied in.
    void Update(const float* buttons, const float* axes);
    void Update(const float* buttons, const float* axes, const int32_t* hats);
    void Clear();
    // Posts "gamepad discovered" or "gamepad lost" when the flag changes.
    void SetConnected(bool connected);
    bool IsConnected() const { return m_connected; }
    void SetDeviceId(const char* text);
    const char* GetDeviceId() const { return m_description; }
    void SetGuid(const char* text);
    const char* GetGuid() const { return m_guid.empty() ? nullptr : m_guid.c_str(); }
    void FindMappingFromGUID(const uint8_t guid[16]);
    void AddMapping(const char* line);
    void RemoveMapping();
    // The mapping's text form (a memory-manager block the caller frees), or null.
    char* GetMappingString() const;
    const SGamepadMapping* GetMapping() const { return m_mapping; }

    void InitOptionBool(const char* name, bool b);
    void InitOptionInt32(const char* name, int32_t i);
    void InitOptionInt64(const char* name, int64_t i);
    void InitOptionDouble(const char* name, double d);
    void InitOptionString(const char* name, const char* s);
    GamepadOption* SelectNextUninitializedOption(const char* name);
    bool SetOption(const char* name, const RValue* value);
    GamepadOption* GetOption(const char* name);

    void SetMotorSpeeds(float left, float right);
    float LeftMotorSpeed() const { return m_leftMotor; }
    float RightMotorSpeed() const { return m_rightMotor; }
    // No pad of this platform has a settable light.
    void SetColour(int, int) {}

    float ButtonThreshold() const { return m_buttonThreshold; }
    void SetButtonThreshold(float t) { m_buttonThreshold = t; }
    float AxisDeadzone() const { return m_axisDeadzone; }
    void SetAxisDeadzone(float d) { m_axisDeadzone = d; }

    int ButtonCount() const { return m_connected ? static_cast<int>(m_buttons.size()) : 0; }
    int AxisCount() const { return m_connected ? static_cast<int>(m_axes.size()) : 0; }
    int HatCount() const { return m_connected ? static_cast<int>(m_hats.size()) : 0; }
    bool ButtonDown(int i) const;
    bool ButtonPressed(int i) const;
    bool ButtonReleased(int i) const;
    float ButtonValue(int i) const;
    float AxisValue(int i) const;
    int32_t HatValue(int i) const;

private:
    // The reading of an axis-as-button index over these axes (0 unless Reading).
    enum class AxisRead { NotAxis, Nothing, Reading };
    AxisRead AxisReading(int i, const std::vector<float>& axes, float& reading) const;
    GamepadOption* FreeOption();
    void DropMapping();

    bool m_connected = false;
    std::vector<float> m_prevButtons, m_buttons;
    std::vector<float> m_axes, m_prevAxes;
    std::vector<int32_t> m_hats, m_prevHats;
    SGamepadMapping* m_mapping = nullptr;
    std::string m_guid;
    float m_buttonThreshold = 0.5f;
    float m_axisDeadzone = 0.0f;
    float m_leftMotor = 0.0f;
    float m_rightMotor = 0.0f;
    char m_description[512] = {};
    std::vector<GamepadOption> m_options;
};

// Every pad goes not connected, posting "gamepad lost" for those that were.
void ForgetAllGamePads();
// Posts "gamepad discovered" for every connected pad (the game restarted).
void GamePadRestart();
