// What the debugger link's tests share: requests as a debugger frames them, compiled debugger
// expressions from assembly text, free loopback ports, and the outside client (dbg_client.py).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "datafile/header.h"
#include "debug/debug_link.h"
#include "net/net_support.h"
#include "script/interp_asm.h"

namespace dbgtest {

using namespace std::chrono_literals;

struct Request {
    std::vector<uint8_t> bytes;
    explicit Request(uint32_t command)
    {
        for (uint32_t w : {0xBE11C0DEu, 44u, 0u, command}) U32(w);
    }
    Request& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Request& U64(uint64_t v) { return U32(uint32_t(v)).U32(uint32_t(v >> 32)); }
    Request& F64(double d)
    {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        return U64(v);
    }
    Request& Str(const char* s)
    {
        const size_t n = std::strlen(s) + 1;
        U32(uint32_t(n));
        bytes.insert(bytes.end(), s, s + n);
        return *this;
    }
    Request& Bytes(const std::vector<uint8_t>& b)
    {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // The request with its size word.
    std::vector<uint8_t> Done() const
    {
        std::vector<uint8_t> b = bytes;
        const uint32_t n = uint32_t(b.size());
        std::memcpy(b.data() + 8, &n, 4);
        return b;
    }
    std::string Hex() const
    {
        static const char* digits = "0123456789abcdef";
        std::string h;
        for (uint8_t c : Done()) h += {digits[c >> 4], digits[c & 15]};
        return h;
    }
    // Handed to the link without a socket; replies go to the reply sink.
    void Send() const
    {
        const std::vector<uint8_t> b = Done();
        ProcessDebugPacket(nullptr, b.data(), int(b.size()));
    }
};

inline std::vector<uint8_t> Words(const std::string& text)
{
    const auto words = interp_asm::Assemble(text).words;
    std::vector<uint8_t> b(words.size() * 4);
    std::memcpy(b.data(), words.data(), b.size());
    return b;
}

// A variable fixup of a compiled expression: the name, its kind, the instruction's byte offset.
using Fixup = std::tuple<std::string, uint32_t, uint32_t>;

// A compiled debugger expression (no functions, strings or exits) preceded by its source text.
inline std::vector<uint8_t> Expression(const std::string& text, const std::vector<Fixup>& variables = {})
{
    Request r(0);
    r.bytes.clear();
    const std::vector<uint8_t> code = Words(text);
    r.Str(text.c_str()).U32(uint32_t(code.size())).Bytes(code).U32(uint32_t(variables.size()));
    for (const auto& [name, kind, offset] : variables) r.Str(name.c_str()).U32(1).U32(kind).U32(offset);
    r.U32(0).U32(0).U32(0);
    return r.bytes;
}

// A listener that holds a port of the loopback address.
inline int Hold(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A free base port with the four after it free too.
inline int FreeBase()
{
    for (int base = 20000 + (getpid() % 2000) * 8;; base += 8) {
        std::vector<int> held;
        for (int p = base; p < base + 6; ++p) held.push_back(Hold(p));
        bool all = true;
        for (int fd : held) {
            all &= fd >= 0;
            if (fd >= 0) ::close(fd);
        }
        if (all) return base;
    }
}

// A server on free loopback ports, as g_pServer; false when it could not open one.
inline bool OpenServer()
{
    g_DebuggerServerPort = FreeBase();
    g_pServer = new DbgServer(true);
    return g_pServer->Init();
}

// The outside client (dbg_client.py), its "key value" lines collected as they come.
class Client : public nettest::Peer {
public:
    explicit Client(const std::vector<std::string>& args) : Peer(args, VX_DEBUG_CLIENT) {}
};

// Ticks the link as the frame loop does until the client has finished (at most 20 s).
inline void TickUntilDone(Client& c)
{
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!c.Done() && std::chrono::steady_clock::now() < until) {
        TickDebugger();
        std::this_thread::sleep_for(2ms);
    }
    for (int i = 0; i < 20; ++i) TickDebugger();
}

}  // namespace dbgtest
