#include "script/exception.h"

VXQSLException::VXQSLException(const RValue& value)
{
    SetUndefined(&m_value);
    COPY_RValue(&m_value, &value);
}

VXQSLException::VXQSLException(const VXQSLException& other)
{
    SetUndefined(&m_value);
    COPY_RValue(&m_value, &other.m_value);
}

VXQSLException::~VXQSLException()
{
    FREE_RValue(&m_value);
}
