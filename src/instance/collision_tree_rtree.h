// A two-dimensional R-tree (quadratic split) over data items with rectangles: the index of instance
// boxes behind collision events and the fast collision queries. Nodes come from a pool of
// 1024-node blocks and freed nodes are reused, so steady-state updates allocate nothing.
#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

// DATATYPE is stored in leaves, default-constructed in inner branches and matched with == on
// removal. ELEMTYPEREAL holds areas. Each node has room for TMAXNODES branches and, after a split,
// holds at least TMINNODES.
template <typename DATATYPE, typename ELEMTYPE, typename ELEMTYPEREAL, int TMAXNODES = 6, int TMINNODES = 2>
class RTree {
    static_assert(TMAXNODES > TMINNODES && TMINNODES > 0, "node bounds");

public:
    // Overlap and area tests assume min is at most max in both dimensions.
    struct Rect {
        ELEMTYPE m_min[2];
        ELEMTYPE m_max[2];
    };
    // A segment from (x0, y0) with extent (dx, dy), dx never negative.
    struct Line {
        ELEMTYPE x0, y0, dx, dy;
    };
    struct Node;
    struct Branch {
        Rect m_rect;
        Node* m_child;  // inner nodes
        DATATYPE m_data;  // leaves
    };
    struct Node {
        int m_count;
        int m_level;  // 0 for leaves; -1 until set
        Branch m_branch[TMAXNODES];
        // Levels count up from the leaves, so the root's level is the tree's height minus one.
        bool IsLeaf() const { return m_level == 0; }
    };
    using Callback = bool (*)(DATATYPE data, void* context);
    using LineCallback = bool (*)(DATATYPE data, void* context, const Rect& rect);

    static constexpr int kBlockNodes = 1024;

    // The tree starts as one empty leaf, so Root never answers null.
    RTree() { m_root = NewRoot(); }
    virtual ~RTree()
    {
        // Nodes live inside the blocks, so only the blocks are deleted, including nodes sitting on
        // the free list.
        for (Node* block : m_blocks) delete[] block;
    }
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    Node* Root() const { return m_root; }

    void Insert(const Rect& rect, DATATYPE data)
    {
        Branch branch{rect, nullptr, data};
        // Data always goes in at level 0, the leaves.
        InsertRect(branch, &m_root, 0);
    }
    // True when the data item was not found under the rectangle (as RemoveRect).
    bool Remove(const Rect& rect, DATATYPE data) { return RemoveRect(rect, data, &m_root); }

    // Every leaf overlapping rect: count grows by one and the callback runs for each; a callback
    // answering false stops the search, which then answers false.
    bool Search(const Node* node, const Rect& rect, int& count, Callback callback, void* context) const
    {
        // An empty root answers true with count unchanged. The count accumulates across calls, so
        // callers start it at zero.
        assert(node != nullptr && node->m_level >= 0);
        for (int k = 0; k < node->m_count; ++k) {
            const Branch& b = node->m_branch[k];
            if (!Overlap(rect, b.m_rect)) continue;
            if (node->IsLeaf()) {
                ++count;
                if (callback != nullptr && !callback(b.m_data, context)) return false;
            } else if (!Search(b.m_child, rect, count, callback, context)) {
                return false;
            }
        }
        return true;
    }
    // The same walk as Search, but with the segment test, and the leaf's rectangle is passed to
    // the callback.
    bool SearchLine(const Node* node, const Line& line, int& count, LineCallback callback, void* context) const
    {
        assert(node != nullptr && node->m_level >= 0 && line.dx >= 0);
        for (int k = 0; k < node->m_count; ++k) {
            const Branch& b = node->m_branch[k];
            if (!Overlap(line, b.m_rect)) continue;
            if (node->IsLeaf()) {
                ++count;
                if (callback != nullptr && !callback(b.m_data, context, b.m_rect)) return false;
            } else if (!SearchLine(b.m_child, line, count, callback, context)) {
                return false;
            }
        }
        return true;
    }

    // Touching edges overlap.
    static bool Overlap(const Rect& a, const Rect& b)
    {
        // For example, x ranges [0, 10] and [10, 20] overlap, because neither min exceeds the
        // other's max.
        for (int d = 0; d < 2; ++d) {
            if (a.m_min[d] > b.m_max[d] || b.m_min[d] > a.m_max[d]) return false;
        }
        return true;
    }
    // The segment against a rectangle whose right and bottom edges reach one unit further.
    static bool Overlap(const Line& line, const Rect& r)
    {
        // First rejects by the segment's own bounding box against the widened rectangle.
        const ELEMTYPE x0 = line.x0, y0 = line.y0, x1 = line.x0 + line.dx, y1 = line.y0 + line.dy;
        const ELEMTYPE minX = r.m_min[0], minY = r.m_min[1], maxX = r.m_max[0], maxY = r.m_max[1];
        // When dx is 0 and minX exceeds x0, the second test here already rejects, so the division
        // below never sees a zero dx.
        if (x0 >= maxX + 1 || minX > x1) return false;
        if ((y0 < y1 ? y0 : y1) >= maxY + 1 || minY > (y0 > y1 ? y0 : y1)) return false;
        ELEMTYPE xa = x0, ya = y0;
        // A start left of the rectangle is moved onto its left edge along the segment. From (0, 0)
        // with extent (10, 10) and minX 5, ya becomes 5.
        if (minX > x0) {
            ya = y0 + (y1 - y0) * (minX - x0) / line.dx;
            xa = minX;
        }
        ELEMTYPE yb = y1;
        // An end right of the rectangle is moved back onto maxX along the same slope. Continuing
        // the example with maxX 8, yb becomes 8.
        if (x1 > maxX) yb = y1 + (y1 - ya) * (maxX - x1) / (x1 - xa);
        // If both clipped ends lie above the top edge, it is a miss. Otherwise the segment hits
        // unless both ends lie past the widened bottom.
        if (minY > ya && minY > yb) return false;
        return ya < maxY + 1 || yb < maxY + 1;
    }

    // Inserts the branch at the level into the tree under *root; a split root grows a level.
    void InsertRect(const Branch& branch, Node** root, int level)
    {
        // Level is the height at which the branch belongs: 0 for data, or a kept node's level when
        // its branches are reinserted.
        assert(root != nullptr && *root != nullptr && level >= 0 && level <= (*root)->m_level);
        Node* split = nullptr;
        // A split at the root adds a new root holding the old root and its sibling, so the tree
        // grows only at the top.
        if (InsertRectRec(branch, *root, &split, level)) {
            Node* grown = AllocNode();
            grown->m_level = (*root)->m_level + 1;
            AddBranch(Branch{NodeCover(*root), *root, DATATYPE{}}, grown, nullptr);
            AddBranch(Branch{NodeCover(split), split, DATATYPE{}}, grown, nullptr);
            *root = grown;
        }
    }

    // True when the data item was not found under the rectangle.
    bool RemoveRect(const Rect& rect, DATATYPE data, Node** root)
    {
        assert(root != nullptr && *root != nullptr);
        // Holds only the nodes orphaned by this removal.
        m_reinsert.clear();
        // A miss leaves the tree untouched.
        if (RemoveRectRec(rect, data, *root)) return true;
        for (Node* kept : m_reinsert) {
            // Each orphan's branches go back in at their original level, so subtrees keep their
            // height, and the emptied node returns to the free list.
            for (int k = 0; k < kept->m_count; ++k) InsertRect(kept->m_branch[k], root, kept->m_level);
            FreeNode(kept);
        }
        m_reinsert.clear();
        // An inner root with a single branch is replaced by its child, shrinking the height. A
        // leaf root stays even when empty.
        if ((*root)->m_count == 1 && !(*root)->IsLeaf()) {
            Node* child = (*root)->m_branch[0].m_child;
            assert(child != nullptr);
            FreeNode(*root);
            *root = child;
        }
        return false;
    }

    Node* AllocNode()
    {
        Node* node = m_free;
        if (node != nullptr) {
            // The free list is threaded through the child pointer of branch 0.
            m_free = reinterpret_cast<Node*>(node->m_branch[0].m_child);
        } else {
            // The empty check covers the first call, when m_blockUsed is still 0.
            if (m_blockUsed == kBlockNodes || m_blocks.empty()) {
                m_blocks.push_back(new Node[kBlockNodes]);
                m_blockUsed = 0;
            }
            node = &m_blocks.back()[m_blockUsed++];
        }
        node->m_count = 0;
        // Level -1 marks a node not yet placed. Callers set the level, and Search asserts that it
        // is set.
        node->m_level = -1;
        return node;
    }
    void FreeNode(Node* node)
    {
        // Only the child pointer of branch 0 is overwritten; the rest of the node keeps its old
        // contents until reused.
        node->m_branch[0].m_child = m_free;
        m_free = node;
    }

    // The rectangle covering every branch of the node.
    static Rect NodeCover(const Node* node)
    {
        // Branch 0 is read unconditionally, so the node must hold at least one branch.
        Rect cover = node->m_branch[0].m_rect;
        for (int k = 1; k < node->m_count; ++k) cover = Combine(cover, node->m_branch[k].m_rect);
        return cover;
    }
    static ELEMTYPEREAL Area(const Rect& r)
    {
        // A degenerate rectangle, such as a point box, has area 0.
        return static_cast<ELEMTYPEREAL>(r.m_max[0] - r.m_min[0]) * static_cast<ELEMTYPEREAL>(r.m_max[1] - r.m_min[1]);
    }
    static Rect Combine(const Rect& a, const Rect& b)
    {
        Rect r;
        for (int d = 0; d < 2; ++d) {
            r.m_min[d] = a.m_min[d] < b.m_min[d] ? a.m_min[d] : b.m_min[d];
            r.m_max[d] = a.m_max[d] > b.m_max[d] ? a.m_max[d] : b.m_max[d];
        }
        return r;
    }

    // Nodes allocated from the pool and not freed (for tests).
    int NodesInUse() const
    {
        int free = 0;
        for (const Node* n = m_free; n != nullptr; n = reinterpret_cast<const Node*>(n->m_branch[0].m_child)) ++free;
        // Every block but the last is full. With 2 blocks, 10 nodes handed out of the last and 3
        // free, this gives 1024 + 10 - 3 = 1031.
        return static_cast<int>(m_blocks.size() - 1) * kBlockNodes + m_blockUsed - free;
    }

private:
    Node* NewRoot()
    {
        Node* root = AllocNode();
        root->m_level = 0;
        return root;
    }

    // True when the node split; *split then holds the new sibling.
    bool InsertRectRec(const Branch& branch, Node* node, Node** split, int level)
    {
        // Descends through the best-fitting branch until it reaches the node at the target level.
        if (node->m_level > level) {
            const int index = PickBranch(branch.m_rect, node);
            Node* other = nullptr;
            if (!InsertRectRec(branch, node->m_branch[index].m_child, &other, level)) {
                // Without a split, the chosen branch's rectangle only widens to take in the new
                // one.
                node->m_branch[index].m_rect = Combine(branch.m_rect, node->m_branch[index].m_rect);
                return false;
            }
            // After a split the child has lost branches, so its rectangle is recomputed. The
            // sibling is added here, which may split this node in turn.
            node->m_branch[index].m_rect = NodeCover(node->m_branch[index].m_child);
            return AddBranch(Branch{NodeCover(other), other, DATATYPE{}}, node, split);
        }
        assert(node->m_level == level);
        return AddBranch(branch, node, split);
    }

    // True when the node was full and split into itself and *split.
    bool AddBranch(const Branch& branch, Node* node, Node** split)
    {
        if (node->m_count < TMAXNODES) {
            node->m_branch[node->m_count++] = branch;
            return false;
        }
        // Only callers that can reach a full node pass split. The new root and the split
        // redistribution both start below TMAXNODES branches.
        assert(split != nullptr);
        SplitNode(node, branch, split);
        return true;
    }

    // Least enlargement, then smaller area; the first wins further ties.
    static int PickBranch(const Rect& rect, const Node* node)
    {
        int best = 0;
        ELEMTYPEREAL bestIncrease = 0, bestArea = 0;
        for (int k = 0; k < node->m_count; ++k) {
            const Rect& cur = node->m_branch[k].m_rect;
            const ELEMTYPEREAL area = Area(cur);
            const ELEMTYPEREAL increase = Area(Combine(rect, cur)) - area;
            // For example, a rectangle inside branch 1 costs no enlargement there, so branch 1
            // wins over branch 0 even when branch 0 is smaller.
            if (k == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
                best = k;
                bestIncrease = increase;
                bestArea = area;
            }
        }
        return best;
    }

    // One more than a node holds: the full node's branches plus the one that did not fit.
    static constexpr int kSplitCount = TMAXNODES + 1;

    void SplitNode(Node* node, const Branch& extra, Node** split)
    {
        Branch all[kSplitCount];
        for (int k = 0; k < TMAXNODES; ++k) all[k] = node->m_branch[k];
        all[TMAXNODES] = extra;
        int group[kSplitCount];
        Partition(all, group);
        const int level = node->m_level;
        // The full node is emptied and reused as group 0; group 1 goes to a fresh node.
        node->m_count = 0;
        Node* other = AllocNode();
        other->m_level = level;
        for (int k = 0; k < kSplitCount; ++k) AddBranch(all[k], group[k] == 0 ? node : other, nullptr);
        assert(node->m_count >= TMINNODES && other->m_count >= TMINNODES);
        *split = other;
    }

    // Quadratic split: it chooses two seeds, then repeatedly places the unassigned branch with the
    // strongest preference into the group that it enlarges less.
    void Partition(const Branch (&all)[kSplitCount], int (&group)[kSplitCount])
    {
        for (int& g : group) g = -1;
        Rect cover[2];
        ELEMTYPEREAL area[2];
        int count[2] = {0, 0};
        auto classify = [&](int k, int g) {
            group[k] = g;
            cover[g] = count[g] == 0 ? all[k].m_rect : Combine(cover[g], all[k].m_rect);
            area[g] = Area(cover[g]);
            ++count[g];
        };
        // Seeds: the pair whose cover wastes the most area.
        int seed0 = 0, seed1 = 1;
        bool found = false;
        ELEMTYPEREAL worst = 0;
        for (int a = 0; a < kSplitCount - 1; ++a) {
            for (int b = a + 1; b < kSplitCount; ++b) {
                const ELEMTYPEREAL waste = Area(Combine(all[a].m_rect, all[b].m_rect)) - Area(all[a].m_rect) - Area(all[b].m_rect);
                if (!found || waste > worst) {
                    worst = waste;
                    seed0 = a;
                    seed1 = b;
                    found = true;
                }
            }
        }
        classify(seed0, 0);
        classify(seed1, 1);
        // Stops once a group holds kSplitCount - TMINNODES branches, 5 with the defaults, so the
        // other group can still reach TMINNODES.
        while (count[0] + count[1] < kSplitCount && count[0] < kSplitCount - TMINNODES &&
               count[1] < kSplitCount - TMINNODES) {
            int chosen = -1, better = 0;
            ELEMTYPEREAL biggest = -1;
            for (int k = 0; k < kSplitCount; ++k) {
                if (group[k] != -1) continue;
                const ELEMTYPEREAL growth0 = Area(Combine(all[k].m_rect, cover[0])) - area[0];
                const ELEMTYPEREAL growth1 = Area(Combine(all[k].m_rect, cover[1])) - area[1];
                // A positive diff means group 0 grows less. The sign is folded into g, so diff
                // then measures the strength of the preference.
                ELEMTYPEREAL diff = growth1 - growth0;
                int g = 0;
                if (diff < 0) {
                    diff = -diff;
                    g = 1;
                }
                if (chosen == -1 || diff > biggest) {
                    biggest = diff;
                    chosen = k;
                    better = g;
                } else if (diff == biggest && count[g] < count[better]) {
                    chosen = k;
                    better = g;
                }
            }
            classify(chosen, better);
        }
        if (count[0] + count[1] < kSplitCount) {
            // Everything left goes to the group that is not full. With 7 branches and group 0 at
            // 5, the rest bring group 1 to 2.
            const int rest = count[0] >= kSplitCount - TMINNODES ? 1 : 0;
            for (int k = 0; k < kSplitCount; ++k) {
                if (group[k] == -1) classify(k, rest);
            }
        }
        assert(count[0] + count[1] == kSplitCount && count[0] >= TMINNODES && count[1] >= TMINNODES);
    }

    // True when not found. Underfull children are taken out and kept for reinsertion.
    bool RemoveRectRec(const Rect& rect, DATATYPE data, Node* node)
    {
        assert(node != nullptr && node->m_level >= 0);
        if (!node->IsLeaf()) {
            for (int k = 0; k < node->m_count; ++k) {
                // Only children whose rectangle overlaps are searched, and the first child that
                // held the item ends the walk.
                if (!Overlap(rect, node->m_branch[k].m_rect)) continue;
                Node* child = node->m_branch[k].m_child;
                if (RemoveRectRec(rect, data, child)) continue;
                if (child->m_count >= TMINNODES) {
                    node->m_branch[k].m_rect = NodeCover(child);
                } else {
                    // A child left below TMINNODES is detached whole and kept; RemoveRect
                    // reinserts its branches afterwards.
                    m_reinsert.push_back(child);
                    DisconnectBranch(node, k);
                }
                return false;
            }
            return true;
        }
        for (int k = 0; k < node->m_count; ++k) {
            // Leaves compare data with ==, and only the first match is taken out.
            if (node->m_branch[k].m_data == data) {
                DisconnectBranch(node, k);
                return false;
            }
        }
        return true;
    }

    static void DisconnectBranch(Node* node, int index)
    {
        assert(index >= 0 && index < node->m_count && node->m_count > 0);
        // The last branch fills the gap, so branch order is not kept.
        node->m_branch[index] = node->m_branch[node->m_count - 1];
        --node->m_count;
    }

    Node* m_root = nullptr;
    // Owns every node; blocks are not released before destruction.
    std::vector<Node*> m_blocks;
    // The number of nodes handed out of the last block so far.
    int m_blockUsed = 0;
    // Head of the freed nodes waiting for reuse.
    Node* m_free = nullptr;
    // Kept across removals so that a removal allocates nothing once warm.
    std::vector<Node*> m_reinsert;
};
