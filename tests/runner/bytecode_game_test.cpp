// A game whose events and scripts are bytecode from the data file, played in-process with no
// compiled code, in both layouts of the code chunk, with its debug-info file.
#include "script/bytecode_game.h"

#include "script/code.h"
#include "script/interp.h"
#include "script/script.h"
#include "support/script_error.h"

using namespace bytecodegame;

namespace {

class BytecodeGameRun : public BytecodeGame {};

TEST_F(BytecodeGameRun, EventsAndScriptsRunFromTheDataFileAndLeaveTheirVariables)
{
    for (int version : {17, 14}) {
        SCOPED_TRACE(version);
        GameFiles files = MakeGame(version);
        Start(files);
        EXPECT_FALSE(g_fVXC);
        EXPECT_EQ(Get(kFirstInstance, "count"), "real:0");
        EXPECT_EQ(Get(kFirstInstance, "label"), "string:n");
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Frame());
        for (int id : {kFirstInstance, kSecondInstance}) {
            EXPECT_EQ(Get(id, "count"), "real:4");
            EXPECT_EQ(Get(id, "total"), "real:14");
            EXPECT_EQ(Get(id, "label"), "string:n++++");
            EXPECT_EQ(Get(id, "size"), "real:5");
            EXPECT_EQ(Get(id, "seen"), "real:3");
        }
        TearDown();
        SetUp();
    }
}

}  // namespace
