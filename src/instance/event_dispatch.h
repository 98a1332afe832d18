// Event dispatch: finding an instance's handler, running it with the dispatch context set, the
// nesting limit, what a pending room change or an earlier script error suppresses, and the entry
// points compiled code calls to raise events.
#pragma once

class CEvent;
class CInstance;
class CObjectQS;

// Dispatches nest at most this deep; a deeper one is refused with a script error.
constexpr int kMaxEventDepth = 32;

// The event context (event_context.h) of code about to run: set when the scope starts and put
// back however the code ends, so that a script exception thrown to an outer catch never leaves
// another event's object or type behind for the error report and the built-ins.
class EventContextScope {
public:
    EventContextScope(int object, int type, int number);
    ~EventContextScope();
    EventContextScope(const EventContextScope&) = delete;
    EventContextScope& operator=(const EventContextScope&) = delete;

private:
    int m_object, m_type, m_number;
};

// An instance's own object: the one it holds, else the table's for its object index.
const CObjectQS* Instance_Object(const CInstance* inst);
// Runs self's object's handler (own or inherited) on self. Catches a script exception of the
// handler and hands it to the top-level handler.
void Perform_Event(CInstance* self, CInstance* other, int type, int number);
// Perform_Event(self, self, type, number) for a stage's walk of the listed object's instances,
// which looked its handler up once for them all and has just seen a running room and no room
// change pending. Instances of the listed object skip the lookup and those checks (the instance
// check too: the object lists hold nothing else); any other takes Perform_Event.
void Perform_Event_Listed(CInstance* self, const CObjectQS* listed, CEvent* handler, int type, int number);
// The same with the handler looked up on the given object; exceptions reach the caller.
void Perform_Event_Object(CInstance* self, CInstance* other, int objectIndex, int type, int number);
// The bare dispatch, without the room and instance checks.
void Perform_Event_Object_ASync(CInstance* self, CInstance* other, int objectIndex, int type, int number);
// Sends the event to every active instance of the current room, each its own other.
void Perform_Event_All(int type, int number);
// The handler the object would run and its owner (the object index given when there is none).
CEvent* Find_Event(int objectIndex, int type, int number, int* owner);
// Nested dispatches in progress.
int Event_Depth();

void VXQSL_event_inherited(CInstance* self, CInstance* other);
void VXQSL_event_perform(CInstance* self, CInstance* other, int type, int number);
void VXQSL_event_user(CInstance* self, CInstance* other, int n);
void VXQSL_event_object(CInstance* self, CInstance* other, int objectIndex, int type, int number);
// Queues asynchronous event `type` delivering the ds_map; the asynchronous stage dispatches it.
void VXQSL_event_perform_async(CInstance* self, CInstance* other, int type, int map);
