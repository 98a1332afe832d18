// Controller mappings: which raw button, axis or hat of one kind of pad plays each standard
// control, written as lines of the community controller database's text format, and the one
// process-wide database of them.
#pragma once

#include <cstdint>

// Standard control ids; kGPControlCount ends id lists.
enum : int32_t {
    kGPControl_A = 0,
    kGPControl_LeftTrigger = 6,
    kGPControl_Back = 28,
    kGPControl_LeftX = 16,
    kGPControl_LeftY = 19,
    kGPControl_RightX = 22,
    kGPControl_RightY = 25,
    kGPControlCount = 29,
};

// Platform field values.
enum : int32_t {
    kGPPlatform_Windows = 0,
    kGPPlatform_MacOSX = 1,
    kGPPlatform_Android = 4,
    kGPPlatform_Linux = 6,
};
// The platform this runner looks mappings up for.
constexpr int32_t kGPRunningPlatform = kGPPlatform_Linux;

struct SGamepadEntry {
    enum Kind : int32_t { kNone = 0, kAxis = 1, kButton = 2, kHat = 3 };
    enum Flag : int32_t { kPositiveHalf = 1, kNegativeHalf = 2, kInverted = 4 };

    int32_t kind = kNone;
    int32_t index = -1;
    int32_t hatMask = -1;
    int32_t flags = 0;

    // Parses one value ("+a0", "-a1~", "b3", "h0.4"); false (with the console line) for a letter
    // other than a, b or h, leaving the entry's kind as it was.
    bool FromString(const char* text);
};

struct SGamepadMapping {
    SGamepadMapping(const char* guid, const char* name);
    ~SGamepadMapping();
    SGamepadMapping(const SGamepadMapping&) = delete;
    SGamepadMapping& operator=(const SGamepadMapping&) = delete;

    // One mapping line parsed into a new mapping; null for a line with fewer than two commas or
    // without a GUID of 32 hex digits.
    static SGamepadMapping* CreateFromString(const char* line);
    // Every line not starting with '#' joins the database; the number that did.
    static int CreateFromFileAsString(const char* bytes, int length);
    // The file from the save area, else the bundle, through CreateFromFileAsString.
    static int CreateFromFile(const char* name);
    // The newest database mapping of that GUID for the running platform, or null.
    static SGamepadMapping* FindFromGUID(const uint8_t guid[16]);
    static SGamepadMapping* FindFromGUIDText(const char* guid);
    // Links a mapping at the head of the database, which then owns it.
    static void AddToDatabase(SGamepadMapping* mapping);
    // Deletes every database mapping.
    static void ClearDatabase();
    // The text form of every database mapping from the head, each followed by "\n"; a new
    // memory-manager block the caller frees.
    static char* DatabaseToString();

    // The text form; a new memory-manager block the caller frees.
    char* ToString() const;
    // The control's value from raw device arrays: -1..1 for full axes, -1..0 for their negative
    // halves, 0..1 otherwise.
    float GetMappedPadValue(int id, const float* axes, int axisCount, const float* buttons, int buttonCount,
                            const int32_t* hats, int hatCount) const;
    // Flags the raw axes (buttons) some control reads, for indices below length.
    void GetMappedAxes(bool* flags, int length) const;
    void GetMappedButtons(bool* flags, int length) const;

    static SGamepadMapping* s_pGPDatabaseEntries;

    SGamepadMapping* m_pNext = nullptr;
    char* m_pGUID = nullptr;
    char* m_pName = nullptr;
    int32_t m_platform = kGPRunningPlatform;
    bool m_inDatabase = false;
    SGamepadEntry m_entries[kGPControlCount];
};

// The 32 lowercase hex digits of a 16-byte GUID into out (33 bytes).
void GamepadGuidToText(const uint8_t guid[16], char out[33]);
// Name of a standard control id, or null.
const char* GamepadControlName(int id);
