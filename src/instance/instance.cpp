#include "instance/instance.h"

#include "script/variable_names.h"
#include "value/gc.h"

uint64_t CInstance::ms_CurrentCreateCounter = 0;

namespace {
void SelfLink(CInstanceLink& link)
{
    link.m_pNext = &link;
    link.m_pPrev = &link;
    link.m_pList = nullptr;
}
}  // namespace

CInstance::CInstance(float x, float y, int id, int objectIndex, bool /*addToObjectLists*/)
    : VXObjectBase(g_nInstanceVariables > 0 ? g_nInstanceVariables : 0, VALUE_UNSET),
      m_CreateCounter(ms_CurrentCreateCounter),
      i_id(id),
      // No object table exists yet, so every index names no object and the instance keeps the
      // defaults of its own fields.
      i_objectindex(objectIndex == -1 ? 0 : objectIndex),
      i_x(x), i_y(y), i_xstart(x), i_ystart(y), i_xprevious(x), i_yprevious(y)
{
    for (int32_t& t : i_timer) t = -1;
    SelfLink(m_collisionTestLink);
    SelfLink(m_collisionDirtyLink);
    SelfLink(m_handledLink);
    GCRegisterNewObject(this);
    m_kind = OBJECT_KIND_INSTANCE;
}

CInstance::~CInstance() = default;
