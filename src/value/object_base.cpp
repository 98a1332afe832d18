#include "value/object_base.h"

VXObjectBase::VXObjectBase(int slotCount, uint32_t initialKind)
    : m_nvars(static_cast<uint32_t>(slotCount < 0 ? 0 : slotCount)), m_rvalueInitType(initialKind)
{
}

VXObjectBase::~VXObjectBase() = default;
