// The framed protocol's unpacking over any bytes, cut into any reads: every message lies within
// what was fed, no peer makes the socket keep more than the limit, and nothing crashes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "net/vx_socket.h"
#include "platform/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    dbg_csol->m_silent = true;
    static const eSocketType kinds[] = {eSocketType_tcp, eSocketType_udp, eSocketType_ws, eSocketType_tcp};
    vxServer server(false);
    vxSocket socket(kinds[data[0] & 3]);
    socket.m_bRaw = (data[0] & 4) != 0;
    if ((data[0] & 8) != 0) {
        socket.m_pServer = &server;
        socket.m_State = eSocketState_LoginPending;
    }
    const size_t chunk = 1 + data[1] % 64;
    size_t fed = 0;
    for (size_t at = 2; at < size; at += chunk) {
        const uint8_t* cursor = data + at;
        const uint8_t* end = data + std::min(size, at + chunk);
        fed += static_cast<size_t>(end - cursor);
        const uint8_t* message = nullptr;
        int length = 0;
        int guard = 0;
        while (socket.UnpackQSS(cursor, end, message, length)) {
            if (length < 0 || static_cast<size_t>(length) > fed || ++guard > 100000) std::abort();
            volatile uint8_t sum = 0;
            for (int i = 0; i < length; ++i) sum = sum + message[i];
            if (socket.m_State == eSocketState_LoginPending) socket.m_State = eSocketState_Connected;
            // Datagram sockets unpack each datagram once.
            if (IsDatagramKind(socket.m_Type)) break;
        }
        if (socket.m_Framing.Size() > static_cast<size_t>(kMaxPeerMessage) + 12) std::abort();
        if (socket.m_bPeerOverflow) break;
    }
    socket.m_pServer = nullptr;
    return 0;
}
