// Event handlers: a compiled function bound to a code entry, stored in an object's event map under
// (type, subtype). Descendants share their ancestors' handler records.
#pragma once

#include <cstdint>

class CCode;
class CInstance;

enum EventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_CLEAN_UP = 12,
    EVENT_GESTURE = 13,
    EVENT_PRE_CREATE = 14,
    MAX_EVENT_TYPE = 14,
    // Put into the current event type while code outside any handler runs: a time-line moment, a
    // shader's compilation, a room's creation code. Never a handler's type.
    EVENT_TIMELINE = 100000,
    EVENT_SHADER_COMPILATION = -1,
    EVENT_ROOM_CREATION = -2,
};

// The Other events the runner raises for the game and its rooms, an animation's end and a path's end.
enum EventOtherSubtype : int32_t {
    EVENT_OTHER_GAME_START = 2,
    EVENT_OTHER_GAME_END = 3,
    EVENT_OTHER_ROOM_START = 4,
    EVENT_OTHER_ROOM_END = 5,
    EVENT_OTHER_ANIMATION_END = 7,
    EVENT_OTHER_END_OF_PATH = 8,
};

// The Draw event raised once after the window's size changed.
constexpr int32_t EVENT_DRAW_RESIZE = 65;

// The event map key: type in the high word, the subtype widened as a signed value.
inline unsigned long long EventKey(int type, int subtype)
{
    return (static_cast<unsigned long long>(static_cast<uint32_t>(type)) << 32) |
           static_cast<unsigned long long>(static_cast<int64_t>(subtype));
}
inline int EventKeyType(unsigned long long key)
{
    return static_cast<int>(key >> 32);
}
inline int EventKeySubtype(unsigned long long key)
{
    return static_cast<int>(static_cast<uint32_t>(key));
}

class CEvent {
public:
    CEvent() = default;
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Binds the handler to the code entry of its first action's code index (when the game runs
    // compiled code). The record and its first action must have been checked by the caller.
    bool LoadFromChunk(const uint8_t* record, const uint8_t* base);
    bool Compile() { return true; }
    void Clear() {}
    // Runs the code entry for (self, other) with relative arguments off for the duration.
    void Execute(CInstance* self, CInstance* other);

    CCode* m_pCode = nullptr;
    int32_t m_OwnerObjectID = -1;  // the object that defines the handler
};

// Handlers live until the program ends: every one made is registered here and freed at shutdown.
CEvent* Event_New(int owner);
// Frees every handler (end of program, after the object table is gone).
void Event_FreeAll();
