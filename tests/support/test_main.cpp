// The tests' entry point: the process is set up as the runner sets itself up at start-up.
#include <gtest/gtest.h>

#include "builtin/hooks.h"
#include "rollback/rollback_runner.h"

int main(int argc, char** argv)
{
    Builtin_InstallHooks();
    Rollback_BindBuiltins();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
