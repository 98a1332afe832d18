// The rollback library's transport pieces: the poll loop, the non-blocking IPv4 UDP socket,
// address parsing and the bounded byte buffer of relay messages.
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <vector>

namespace Rollback {

class IPollSink {
public:
    virtual ~IPollSink() = default;
    virtual bool OnLoopPoll() = 0;
};

class Poll {
public:
    void RegisterLoop(IPollSink* sink) { _sinks.push_back(sink); }
    // Polls every sink in order; true when at least one answered false.
    bool Pump();

private:
    std::vector<IPollSink*> _sinks;
};

class UdpBackend {
public:
    virtual ~UdpBackend() = default;
    virtual int Send(const char* data, int length, int flags, const sockaddr* to, int to_length) = 0;
    // Length received, or -1 when nothing is waiting.
    virtual int Receive(unsigned char* buffer, sockaddr_in& from, int size) = 0;
};

class UdpSocket : public UdpBackend {
public:
    // Binds a non-blocking socket to any local address and the port (0 = any free port); the
    // descriptor is -1 when that fails.
    static UdpSocket* CreateSocket(uint16_t port);
    ~UdpSocket() override;
    int Send(const char* data, int length, int flags, const sockaddr* to, int to_length) override;
    int Receive(unsigned char* buffer, sockaddr_in& from, int size) override;
    int Descriptor() const { return _fd; }
    uint16_t BoundPort() const { return _port; }
    // The last error number, cleared by the call.
    int GetSocketError();

private:
    int _fd = -1;
    uint16_t _port = 0;
    int _last_error = 0;
};

// "host:port" (host a dotted address or a name resolved for IPv4); address in network order.
bool ParseAddress(const char* text, uint32_t& address, uint16_t& port);
// A host alone.
bool ParseAddress(const char* text, uint32_t& address);
bool GetAddress(const char* host, uint32_t& address);

class Buffer {
public:
    Buffer(uint8_t* data, int size) : _data(data), _size(size) {}
    // Both copy and advance only when the whole length fits.
    void WriteByteArray(int length, const uint8_t* bytes);
    void ReadByteArray(int length, uint8_t* bytes);
    int Position() const { return _position; }

private:
    uint8_t* _data;
    int _size;
    int _position = 0;
};

}  // namespace Rollback
