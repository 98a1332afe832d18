// The tests' entry point: the process is set up as the runner sets itself up at start-up.
#include <gtest/gtest.h>

#include "builtin/hooks.h"

int main(int argc, char** argv)
{
    Builtin_InstallHooks();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
