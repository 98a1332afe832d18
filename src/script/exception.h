// The native exception that carries a thrown script value or a runtime error.
#pragma once

#include "value/rvalue.h"

class VXRValue;

class VXQSLException {
public:
    explicit VXQSLException(const RValue& value);
    VXQSLException(const VXQSLException& other);
    VXQSLException& operator=(const VXQSLException&) = delete;
    ~VXQSLException();

    const RValue& GetExceptionObject() const { return m_value; }

private:
    RValue m_value;
};
