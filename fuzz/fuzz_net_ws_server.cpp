// A WebSocket server socket's unpacking over any bytes in any reads: the upgrade request and
// then frames; messages lie within what was fed and nothing crashes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "net/vx_socket.h"
#include "platform/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    dbg_csol->m_silent = true;
    vxSocket socket(eSocketType_ws);
    socket.m_State = (data[0] & 1) != 0 ? eSocketState_UpgradePending : eSocketState_Connected;
    const size_t chunk = 1 + data[1] % 200;
    size_t fed = 0;
    for (size_t at = 2; at < size && !socket.m_bDrop && !socket.m_bPeerOverflow; at += chunk) {
        const uint8_t* cursor = data + at;
        const uint8_t* end = data + std::min(size, at + chunk);
        fed += static_cast<size_t>(end - cursor);
        const uint8_t* message = nullptr;
        int length = 0;
        bool text = false;
        while (socket.UnpackWS(cursor, end, message, length, text)) {
            if (length < 0 || static_cast<size_t>(length) > fed) std::abort();
            volatile uint8_t sum = 0;
            for (int i = 0; i < length; ++i) sum = sum + message[i];
            socket.m_State = eSocketState_Connected;
        }
    }
    return 0;
}
