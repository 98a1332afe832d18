// A transport backend that keeps what is sent, for tests that play the other side by hand.
#pragma once

#include <cstdint>
#include <vector>

#include "rollback/transport.h"

namespace rollbacktest {

class CaptureBackend : public Rollback::UdpBackend {
public:
    std::vector<std::vector<uint8_t>> sent;
    int Send(const char* data, int length, int, const sockaddr*, int) override {
        sent.emplace_back(data, data + length);
        return length;
    }
    int Receive(unsigned char*, sockaddr_in&, int) override { return -1; }
};

}  // namespace rollbacktest
