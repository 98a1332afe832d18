// A small world for the collision tests: the recording game of test_units.h, sprites made in the
// sprite table (boxes, rotated rectangles, precise masks drawn as rows of '#'), objects loaded
// with their per-event lists and collision pairs, and the collision tree reset around each test.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include "instance/collision.h"
#include "instance/collision_tree.h"
#include "instance/object_lists.h"
#include "instance/test_units.h"
#include "platform/memory_manager.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

namespace colltest {

using insttest::Obj;
using insttest::ObjtImage;
using vxdf::ObjectRecord;

inline void ResetCollisionState()
{
    CleanCollisions();
    DeleteCollisionTree();
    g_fast_collision_add_all_objects = false;
    g_CollisionTestFlags = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_IN_COLLISION_TREE |
                           INSTANCE_FLAG_DESTROY_DEFERRED;
    g_Collision_Compatibility_Mode = false;
}

class CollisionWorld : public insttest::InstanceGame {
protected:
    void SetUp() override
    {
        InstanceGame::SetUp();
        ResetCollisionState();
    }
    void TearDown() override
    {
        InstanceGame::TearDown();
        ResetCollisionState();
        g_SpriteTable = SSpriteTable{};
    }

    // Loads the objects and builds their event lists and collision flags.
    void LoadObjects(const std::vector<ObjectRecord>& objects)
    {
        std::vector<std::optional<ObjectRecord>> records(objects.begin(), objects.end());
        ASSERT_TRUE(Load(ObjtImage(records)));
        Create_Object_Lists();
    }

    // A w x h sprite with its origin at (ox, oy), a box over all of it, and frames frames. A
    // precise sprite takes its mask from rows ('#' solid) of w characters.
    int AddSprite(int w, int h, int kind = SPRITE_COLLISION_BOX, std::vector<std::string> rows = {}, int frames = 1,
                  int ox = 0, int oy = 0)
    {
        auto s = std::make_unique<CSprite>();
        s->m_width = w, s->m_height = h, s->m_numb = frames, s->m_colcheck = kind;
        s->m_xorigin = ox, s->m_yorigin = oy;
        s->m_bbox[0] = 0, s->m_bbox[1] = 0, s->m_bbox[2] = static_cast<float>(w - 1), s->m_bbox[3] = static_cast<float>(h - 1);
        s->m_index = static_cast<int>(m_slots.size());
        if (!rows.empty()) {
            const int stride = (w + 7) / 8;
            s->m_pMasks = static_cast<CMask*>(MemoryManager::Alloc(sizeof(CMask) * frames, __FILE__, __LINE__, true));
            for (int f = 0; f < frames; ++f) {
                CMask& m = s->m_pMasks[f];
                m.m_size = stride * h;
                m.m_pMaskData = static_cast<uint8_t*>(MemoryManager::Alloc(m.m_size, __FILE__, __LINE__, true));
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#')
                            CSprite::SetColMaskBit(x, y, stride, m.m_pMaskData, m.m_size);
            }
            s->m_numMasks = frames;
            s->m_runtimeMasksBuilt = true;
        }
        m_slots.push_back(s.get());
        m_names.push_back(nullptr);
        m_sprites.push_back(std::move(s));
        g_SpriteTable.m_Count = static_cast<int32_t>(m_slots.size());
        g_SpriteTable.m_pSlots = m_slots.data();
        g_SpriteTable.m_pNames = m_names.data();
        return static_cast<int>(m_slots.size()) - 1;
    }

    CInstance* Make(int object, float x, float y) { return m_room.AddInstance(x, y, object); }

    // The leaves of the tree, each with its rectangle.
    static std::vector<std::pair<CInstance*, CCollisionTree::Rect>> Leaves()
    {
        std::vector<std::pair<CInstance*, CCollisionTree::Rect>> out;
        if (g_tree == nullptr) return out;
        CollectLeaves(g_tree->Root(), out);
        return out;
    }

    // Collision events as (self id, other id), in the order they ran; the visits are emptied.
    static std::vector<std::pair<int, int>> TakeCollisions()
    {
        std::vector<std::pair<int, int>> out;
        for (const insttest::Visit& v : insttest::g_visits)
            if (v.type == EVENT_COLLISION) out.emplace_back(v.self, v.other);
        insttest::g_visits.clear();
        return out;
    }

    std::vector<std::unique_ptr<CSprite>> m_sprites;
    std::vector<CSprite*> m_slots;
    std::vector<char*> m_names;

private:
    static void CollectLeaves(const CCollisionTree::Node* node, std::vector<std::pair<CInstance*, CCollisionTree::Rect>>& out)
    {
        for (int k = 0; k < node->m_count; ++k) {
            if (node->IsLeaf()) out.emplace_back(node->m_branch[k].m_data, node->m_branch[k].m_rect);
            else CollectLeaves(node->m_branch[k].m_child, out);
        }
    }
};

}  // namespace colltest
