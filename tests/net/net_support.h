// What the socket tests share: calling the network built-ins, running the per-step pass until a
// condition holds, taking the networking events out of the request queue, and Python peers.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "ds/ds_map.h"
#include "ds/ds_services.h"
#include "net/async_request.h"
#include "net/network_builtins.h"
#include "net/reliable_udp.h"
#include "net/socket_table.h"
#include "net/vx_socket.h"
#include "support/async_requests.h"
#include "support/http_server.h"
#include "support/script_error.h"
#include "value/ref_string.h"

namespace nettest {

using namespace std::chrono_literals;
using Native = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

struct Arg {
    Arg(double d) : number(d) {}
    Arg(int i) : number(i) {}
    Arg(const char* t) : text(t), isText(true) {}
    Arg(const std::string& t) : text(t), isText(true) {}
    double number = 0;
    std::string text;
    bool isText = false;
};

inline RValue CallValue(Native f, std::initializer_list<Arg> args)
{
    // Freed on every way out: a refused call raises a script error.
    struct Values {
        std::vector<RValue> v;
        ~Values()
        {
            for (RValue& r : v) FREE_RValue(&r);
        }
    } values;
    for (const Arg& a : args) {
        RValue v = testsupport::RawReal(a.number);
        if (a.isText) VXCreateString(&v, a.text.c_str());
        values.v.push_back(v);
    }
    RValue result = testsupport::RawReal(0);
    f(result, nullptr, nullptr, static_cast<int>(values.v.size()), values.v.data());
    return result;
}

inline double Call(Native f, std::initializer_list<Arg> args)
{
    RValue r = CallValue(f, args);
    const double d = REAL_RValue(&r);
    FREE_RValue(&r);
    return d;
}

struct NetEvent {
    std::map<std::string, double> number;
    std::map<std::string, std::string> text;
    std::vector<std::string> keys;
    std::string data;  // the bytes of a data event's buffer
    int Type() const { return static_cast<int>(number.at("type")); }
};

// Takes every queued networking event out of the request queue, oldest first.
inline std::vector<NetEvent> TakeEvents()
{
    std::vector<HTTP_REQ_CONTEXT*> mine;
    {
        HttpLock lock;
        HTTP_REQ_CONTEXT** at = &g_pHttpHead;
        while (HTTP_REQ_CONTEXT* r = *at) {
            if (r->m_pProcess == PB_DSMap && r->m_State == HTTP_STATE_COMPLETE) {
                *at = r->m_pNext;
                mine.push_back(r);
            } else {
                at = &r->m_pNext;
            }
        }
    }
    std::vector<NetEvent> events;
    for (HTTP_REQ_CONTEXT* r : mine) {
        int map = -1;
        if (r->m_pProcess(r, r->m_pUserData, &map) == kNetworkEventKind) {
            NetEvent e;
            CDS_Map* m = GetDsMap(map);
            for (RValue* key = m->FindFirst(); key != nullptr; key = m->FindNext(key)) {
                const std::string name = StringText(key);
                e.keys.push_back(name);
                const MapStore* store = m->Find(key);
                if (KIND_RValue(&store->m_value) == VALUE_STRING) e.text[name] = StringText(&store->m_value);
                else e.number[name] = REAL_RValue(&store->m_value);
            }
            if (e.number.count("buffer") != 0) {
                IBuffer* b = GetIBuffer(static_cast<int>(e.number["buffer"]));
                if (b != nullptr) e.data.assign(reinterpret_cast<char*>(b->m_Data), static_cast<size_t>(b->m_UsedSize));
            }
            events.push_back(e);
        }
        r->m_pCleanup(r);
        delete r;
    }
    // Queue order is newest first at the head for some producers; the raisers append at the tail.
    return events;
}

// Runs the per-step pass (and whatever else) until done() or the limit; collects the events.
inline bool Pump(std::vector<NetEvent>& events, const std::function<bool()>& done,
                 std::chrono::milliseconds limit = 10000ms)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        ProcessNetworking();
        for (NetEvent& e : TakeEvents()) events.push_back(std::move(e));
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
}

inline size_t CountType(const std::vector<NetEvent>& events, int type)
{
    size_t n = 0;
    for (const NetEvent& e : events) n += e.Type() == type;
    return n;
}

inline std::vector<std::string> DataOf(const std::vector<NetEvent>& events)
{
    std::vector<std::string> data;
    for (const NetEvent& e : events)
        if (e.Type() == eNetworkEvent_Data) data.push_back(e.data);
    return data;
}

// A Python peer (net_peer.py) run to its end; its "key value" lines are collected as they come.
// Read through the bare descriptor: a FILE would be locked by a blocked read whenever the test
// flushes all streams (as capturing the console does).
class Peer {
public:
    // script: another peer program of the tests (net_peer.py when null).
    explicit Peer(const std::vector<std::string>& args, const char* script = nullptr)
    {
        std::vector<std::string> argv{"/usr/bin/python3", script != nullptr ? script : VX_TEST_SUPPORT_DIR "/../net/net_peer.py"};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        for (std::string& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (::posix_spawn(&m_pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_fd = out[0];
        m_reader = std::thread([this] {
            std::string pending;
            char chunk[4096];
            for (;;) {
                const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
                if (n <= 0) break;
                pending.append(chunk, static_cast<size_t>(n));
                for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                    const std::string text = pending.substr(0, nl);
                    pending.erase(0, nl + 1);
                    const size_t space = text.find(' ');
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_lines[text.substr(0, space)] = space == std::string::npos ? "" : text.substr(space + 1);
                }
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        });
    }
    ~Peer() { Finish(); }

    bool Has(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines.count(key) != 0;
    }
    // Waits (up to 15 s: Python starts slowly on a busy machine) until the peer printed the key.
    bool WaitFor(const std::string& key)
    {
        for (int i = 0; i < 1500; ++i) {
            if (Has(key)) return true;
            if (Done()) return false;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    std::string Get(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines.count(key) != 0 ? m_lines[key] : "<none>";
    }
    bool Done()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done;
    }
    void Finish()
    {
        if (m_reader.joinable()) m_reader.join();
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_lines;
    bool m_done = false;
};

inline std::string Hex32(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

// A buffer holding the text, for the send built-ins.
inline int TextBuffer(const std::string& text)
{
    const int b = CreateBuffer(static_cast<int>(text.size()) + 1, eBuffer_Format_Grow, 1);
    IBuffer* buffer = GetIBuffer(b);
    std::memcpy(buffer->m_Data, text.data(), text.size());
    buffer->m_UsedSize = static_cast<int>(text.size());
    return b;
}

// Resets the networking state around each test.
class NetTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetSocketTable();
        testsupport::FreeAsyncRequests();
        g_network_connect_timeout = 10000;
        g_network_async_connect = false;
        testsupport::ScriptErrorsThrow();
    }
    void TearDown() override
    {
        QuitNetworkingFunctions();
        TakeEvents();
        testsupport::FreeAsyncRequests();
        g_DebugNetworkOutput = false;
        g_network_connect_timeout = 50000;
    }
};

}  // namespace nettest
