/*
 * Each handler owns one code entry, bound by LoadFromChunk and run by Execute. Event_New records
 * every handler in one list, so Event_FreeAll can delete them all, and their code entries with
 * them.
 */
#include "instance/event.h"

#include <vector>
#include "datafile/wad_span.h"
#include "script/code.h"

namespace {
std::vector<CEvent*>& AllEvents()
{
    static std::vector<CEvent*> events;
    return events;
}
}  // namespace

CEvent::~CEvent()
{
    delete m_pCode;
}

bool CEvent::LoadFromChunk(const uint8_t* record, const uint8_t* base)
{
    // Without either flag set, the handler keeps no code entry and still reports success.
    if (!(g_fVXC || g_fCompiledToVM)) return true;
    const uint32_t firstAction = WadU32(record + 8);
    const int32_t codeIndex = WadS32(base + firstAction + 32);
    // A repeated load replaces the earlier code entry instead of keeping both.
    delete m_pCode;
    m_pCode = new CCode(codeIndex, false);
    return true;
}

void CEvent::Execute(CInstance* self, CInstance* other)
{
    // Restored on every way out, so a throwing handler leaves the flag as it found it.
    struct RelativeScope {
        uint8_t saved = Argument_Relative;
        RelativeScope() { Argument_Relative = 0; }
        ~RelativeScope() { Argument_Relative = saved; }
    } scope;
    RValue result;
    SetUndefined(&result);
    Code_Execute(self, other, m_pCode, &result, 0);
    FREE_RValue(&result);
}

CEvent* Event_New(int owner)
{
    auto* event = new CEvent();
    event->m_OwnerObjectID = owner;
    AllEvents().push_back(event);
    return event;
}

void Event_FreeAll()
{
    for (CEvent* event : AllEvents()) delete event;
    AllEvents().clear();
}
