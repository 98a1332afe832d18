// Instances belong to the collector: a room keeps its instances alive, and one the room removed
// after its destruction is freed by the next collection, unlinked from its object first.
#include <gtest/gtest.h>

#include "instance/instance.h"
#include "instance/instance_entry.h"
#include "instance/object.h"
#include "room/room.h"
#include "value/gc_heap.h"

using namespace gctest;

namespace {

TEST_F(Heap, DestroyedInstancesAreFreedThroughTheCollector)
{
    Object_Init();
    const int object = Object_Add();
    CRoom room;
    Run_Room = &room;
    CInstance* kept = room.AddInstance(0, 0, object);
    CInstance* gone = room.AddInstance(0, 0, object);
    CWeakRef* toKept = NewWeakRef(kept);
    CWeakRef* toGone = NewWeakRef(gone);
    AddGlobalObject(toKept);
    AddGlobalObject(toGone);

    DoFullGC();
    EXPECT_TRUE(Alive(gone));  // the room holds it

    DoDestroy(gone, true, false);
    room.RemoveMarked(false);
    EXPECT_TRUE(Alive(gone));  // freed by a collection, never by the room
    DoFullGC();
    EXPECT_EQ(toGone->m_pWeakRef, nullptr);
    EXPECT_EQ(toKept->m_pWeakRef, kept);
    EXPECT_TRUE(Alive(kept));
    EXPECT_EQ(Object_Data(object)->m_InstancesRecursive.m_Count, 1);

    room.DeleteInstance(kept, true);
    Run_Room = nullptr;
    Shutdown();
    FINALIZE_Object_Main();
}

}  // namespace
