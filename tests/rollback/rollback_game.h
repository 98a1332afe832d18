// A small game in rollback play, loaded and started in-process the way start-up does it: a
// managed player object that moves by its input and random numbers, an unmanaged persistent
// controller, a managed thing to create, and two rooms with an "Instances" layer. Every event
// writes a trace line and calls a hook through which a test acts inside it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "script/compiled.h"

class CInstance;

namespace rbgame {

constexpr int kPlayer = 0;
constexpr int kController = 1;
constexpr int kThing = 2;

// "<room>: <event> <instance id>"; the rollback start adds " first_start=<0|1>".
extern std::vector<std::string> g_trace;
using Hook = std::function<void(const std::string& event, CInstance* self)>;
extern Hook g_hook;

void HandOver(SLLVMVars* vars);
std::vector<uint8_t> MakeDataFile();

class RollbackGame : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;
    // Starts the first room, as the end of start-up does.
    void Start();
    // One frame of the main loop; false once the runner stopped.
    bool Frame();
    // A built-in called as scripts call it, from self.
    static RValue Call(void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), std::vector<RValue> args,
                       CInstance* self = nullptr);
    static CInstance* Controller();
    static int Count(int object);
    // What the consoles wrote since the set-up.
    static std::string& Console();

protected:
    SLLVMVars m_vars{};
    std::vector<uint8_t> m_image;
};

}  // namespace rbgame
