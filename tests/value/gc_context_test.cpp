/*
 * Checks that the context stack's top follows each push and pop, that a pushed null becomes the
 * top, and that popping more entries than it holds empties it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include "value/gc.h"
#include "value/object_base.h"

TEST(ContextStack, TopFollowsPushesAndPopsAndGrows)
{
    EXPECT_EQ(GetContextStackTop(), nullptr);
    std::vector<std::unique_ptr<VXObjectBase>> objects;
    for (int i = 0; i < 37; ++i) {
        objects.push_back(std::make_unique<VXObjectBase>(0, VALUE_UNSET));
        PushContextStack(objects.back().get());
        EXPECT_EQ(GetContextStackTop(), objects.back().get());
    }
    PushContextStack(nullptr);
    EXPECT_EQ(GetContextStackTop(), nullptr);
    // PopContextStack returns the depth left: 37 objects plus the null make 38, so one pop leaves
    // 37, with objects[36] on top.
    EXPECT_EQ(PopContextStack(1), 37);
    EXPECT_EQ(GetContextStackTop(), objects[36].get());
    EXPECT_EQ(PopContextStack(30), 7);
    EXPECT_EQ(GetContextStackTop(), objects[6].get());
    // Asking for 100 pops with only 7 entries held stops at 0.
    EXPECT_EQ(PopContextStack(100), 0);
    EXPECT_EQ(GetContextStackTop(), nullptr);
}
