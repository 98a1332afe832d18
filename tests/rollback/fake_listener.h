// A host for the rollback library alone: the game state is a few integers that the frame's
// inputs change; it records what the library asks of it.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rollback/session_types.h"

namespace rollbacktest {

class FakeListener : public Rollback::SessionListener {
public:
    std::vector<int> state = std::vector<int>(2, 0);
    std::vector<int> saves;   // state[0] (the frame simulated) at every save
    std::vector<int> loads;
    std::vector<Rollback::Event> events;
    std::vector<std::string> logged;
    int advances = 0;
    std::function<void()> onAdvance;  // simulates one frame during a rollback

    void save_game_state(unsigned char*& buf, int& size, unsigned char*& extra, int& extraSize) override
    {
        size = int(state.size() * sizeof(int));
        buf = allocate_buffer(unsigned(size));
        std::memcpy(buf, state.data(), size_t(size));
        extra = nullptr;
        extraSize = 0;
        saves.push_back(state[0]);
    }
    void load_game_state(unsigned char* buf, int size, unsigned char*, int) override
    {
        state.assign(size_t(size) / sizeof(int), 0);
        std::memcpy(state.data(), buf, size_t(size));
        loads.push_back(state[0]);
    }
    // Without these, states travel uncompressed.
    std::function<void(unsigned char*, unsigned, unsigned char*&, unsigned&)> onCompress, onDecompress;
    void compress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) override
    {
        if (onCompress) onCompress(in, size, out, out_size);
    }
    void decompress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) override
    {
        if (onDecompress) onDecompress(in, size, out, out_size);
    }
    void log_game_state(const char* name, unsigned char*, int) override { logged.push_back(name); }
    void log_game_state_diff(unsigned char*, int, unsigned char*, int) override { logged.push_back("diff"); }
    unsigned char* allocate_buffer(unsigned size) override { return new unsigned char[size ? size : 1]; }
    void free_buffer(unsigned char* buf) override { delete[] buf; }
    void advance_frame() override
    {
        ++advances;
        if (onAdvance) onAdvance();
    }
    void on_event(const Rollback::Event& e) override { events.push_back(e); }
    bool is_ready_to_start() override { return true; }

    // One simulated frame: the frame number and a running sum of the inputs.
    void Simulate(const unsigned char* inputs, int n)
    {
        state[0] += 1;
        for (int i = 0; i < n; ++i) state[1] = int(unsigned(state[1]) * 31u + inputs[i]);
    }
};

}  // namespace rollbacktest
