// Collects the script errors raised while it lives instead of throwing them.
#pragma once

#include <string>
#include <vector>
#include "platform/error_raise.h"

namespace motiontest {

class ErrorCapture {
public:
    ErrorCapture() : m_old(ErrorRaise_SetHandler(&Collect)) { Messages().clear(); }
    ~ErrorCapture() { ErrorRaise_SetHandler(m_old); }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }

private:
    static void Collect(const char* message, bool, bool) { Messages().emplace_back(message); }
    ErrorActionHandler m_old;
};

}  // namespace motiontest
