#include "instance/event_dispatch.h"

#include "instance/event.h"
#include "instance/event_context.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/room_instances.h"
#include "net/async_request.h"
#include "platform/error_raise.h"
#include "script/exception.h"

namespace {

int g_EventDepth = 0;

// Event types still sent while a room change is pending, to persistent instances or in a
// persistent room: create, destroy, alarm, other and pre-create.
constexpr unsigned kRoomChangeTypes = 0x4087;

// One level of dispatch nesting, let go however the handler ends: a handler that throws to a
// script catch must not leave the depth raised, or enough of them would lock every event out.
class NestingScope {
public:
    NestingScope() { ++g_EventDepth; }
    ~NestingScope() { --g_EventDepth; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
};

bool IsPersistent(const CInstance* self)
{
    return (self->m_Instflags & INSTANCE_FLAG_PERSISTENT) != 0;
}

constexpr int kOwnObject = -0x7fffffff;

// Whether an event of the type reaches self now: there is a running room, and a pending room
// change (or, for clean-up, an earlier script error) does not hold it back.
bool Deliverable(const CInstance* self, int type)
{
    const CRoomInstances* room = RunningRoom();
    if (room == nullptr) return false;
    if (type == EVENT_CLEAN_UP) return !Code_Error_Occured;
    if (!RoomChangePending()) return true;
    const bool kept = IsPersistent(self) || room->m_persistent;
    const bool typeKept = type >= 0 && type < 32 && ((kRoomChangeTypes >> type) & 1u) != 0;
    return kept && typeKept;
}

// Runs the handler on self, one dispatch level deeper.
void RunEvent(CInstance* self, CInstance* other, CEvent* event, int type, int number)
{
    NestingScope nesting;
    if (g_EventDepth > kMaxEventDepth) {
        VXError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    EventContextScope context(event->m_OwnerObjectID, type, number);
    event->Execute(self, other);
}

// Runs object's handler for (type, number), if it has one, one dispatch level deeper.
void RunHandler(CInstance* self, CInstance* other, const CObjectQS* object, int type, int number)
{
    if (object == nullptr) return;
    if (CEvent* event = object->GetEventRecursive(type, number)) RunEvent(self, other, event, type, number);
}

// Steps 2 to 6 of a dispatch to self, with the handler looked up on objectIndex (kOwnObject: on
// self's own object).
void Dispatch(CInstance* self, CInstance* other, int objectIndex, int type, int number)
{
    if (!IsInstanceObject(self)) {
        VXError("Attempt to dispatch event on non-instance object");
        // Something that is not an instance has no object index or flags to read on.
        return;
    }
    if (objectIndex == kOwnObject) objectIndex = self->i_objectindex;
    if (!Deliverable(self, type)) return;
    RunHandler(self, other, objectIndex == self->i_objectindex ? Instance_Object(self) : Object_Data(objectIndex),
               type, number);
}

}  // namespace

EventContextScope::EventContextScope(int object, int type, int number)
    : m_object(Current_Object), m_type(Current_Event_Type), m_number(Current_Event_Number)
{
    Current_Object = object;
    Current_Event_Type = type;
    Current_Event_Number = number;
}

EventContextScope::~EventContextScope()
{
    Current_Object = m_object;
    Current_Event_Type = m_type;
    Current_Event_Number = m_number;
}

int Event_Depth()
{
    return g_EventDepth;
}

CEvent* Find_Event(int objectIndex, int type, int number, int* owner)
{
    const CObjectQS* object = Object_Data(objectIndex);
    CEvent* event = object != nullptr ? object->GetEventRecursive(type, number) : nullptr;
    if (owner != nullptr) *owner = event != nullptr ? event->m_OwnerObjectID : objectIndex;
    return event;
}

void Perform_Event_Object_ASync(CInstance* self, CInstance* other, int objectIndex, int type, int number)
{
    RunHandler(self, other, Object_Data(objectIndex), type, number);
}

namespace {

// Runs the dispatch, handing a script exception it raises to the top-level handler.
template <typename Run>
void CatchingScriptErrors(Run&& run)
{
    try {
        run();
    } catch (const VXQSLException& e) {
        VXCatchQSLException(e);
    }
}

}  // namespace

const CObjectQS* Instance_Object(const CInstance* inst)
{
    return inst->m_pObject != nullptr ? inst->m_pObject : Object_Data(inst->i_objectindex);
}

void Perform_Event(CInstance* self, CInstance* other, int type, int number)
{
    if (self == nullptr) return;
    CatchingScriptErrors([&] { Dispatch(self, other, kOwnObject, type, number); });
}

void Perform_Event_Listed(CInstance* self, const CObjectQS* listed, CEvent* handler, int type, int number)
{
    // An instance that changed object, or lost it, takes the full lookup.
    if (handler == nullptr || self->m_pObject != listed || type == EVENT_CLEAN_UP) {
        Perform_Event(self, self, type, number);
        return;
    }
    CatchingScriptErrors([&] { RunEvent(self, self, handler, type, number); });
}

void Perform_Event_Object(CInstance* self, CInstance* other, int objectIndex, int type, int number)
{
    if (self == nullptr) return;
    Dispatch(self, other, objectIndex, type, number);
}

void Perform_Event_All(int type, int number)
{
    const CRoomInstances* room = RunningRoom();
    if (RoomChangePending() || room == nullptr || room->m_Active.m_pFirst == nullptr) return;
    for (CInstance* inst = room->m_Active.m_pFirst; inst != nullptr;) {
        // Read first: the handler may destroy or move the instance.
        CInstance* next = inst->m_pNext;
        if ((inst->m_Instflags & INSTANCE_FLAGS_NOT_WALKED) == 0) Dispatch(inst, inst, inst->i_objectindex, type, number);
        inst = next;
    }
}

void VXQSL_event_inherited(CInstance* self, CInstance* other)
{
    const CObjectQS* current = Object_Data(Current_Object);
    if (current == nullptr) {
        VXError("Attempt to dispatch event on non-instance object");
        return;
    }
    Perform_Event_Object(self, other, current->m_ParentIndex, Current_Event_Type, Current_Event_Number);
}

void VXQSL_event_perform(CInstance* self, CInstance* other, int type, int number)
{
    Perform_Event(self, other, type, number);
}

void VXQSL_event_user(CInstance* self, CInstance* other, int n)
{
    Perform_Event(self, other, EVENT_OTHER, n + 10);
}

void VXQSL_event_object(CInstance* self, CInstance* other, int objectIndex, int type, int number)
{
    Perform_Event_Object(self, other, objectIndex, type, number);
}

void VXQSL_event_perform_async(CInstance*, CInstance*, int type, int map)
{
    CreateAsynEventWithDSMap(map, type);
}
