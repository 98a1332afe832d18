// Empties the asynchronous request queue, delivered or not, so the next test starts with none.
#pragma once

#include "net/async_request.h"

namespace testsupport {

inline void FreeAsyncRequests()
{
    while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
        g_pHttpHead = r->m_pNext;
        delete r;
    }
}

}  // namespace testsupport
