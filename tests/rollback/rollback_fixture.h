// The rollback game loaded and started in-process the way start-up does it, run frame by frame,
// and taken down the way shut-down does it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "rollback/rollback_game.h"

namespace rbgame {

class RollbackGame : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;
    // Starts the first room, as the end of start-up does.
    void Start();
    // One frame of the main loop; false once the runner stopped.
    bool Frame();
    static RValue Call(Native f, std::vector<RValue> args, CInstance* self = nullptr)
    {
        return CallBuiltin(f, std::move(args), self);
    }
    static CInstance* Controller();
    // Live managed instances of the object.
    static int Count(int object);
    // What the consoles wrote since the set-up.
    static std::string& Console();

protected:
    SLLVMVars m_vars{};
    std::vector<uint8_t> m_image;
};

}  // namespace rbgame
