// Chained hash tables keyed by an int: 512 buckets (key AND 511), each a doubly linked list of
// nodes in insertion order. The instance id map and the object table are built this way.
#pragma once

#include <cstdint>

template <typename T>
class CIDHash {
public:
    struct Node {
        Node* m_pPrev;
        Node* m_pNext;
        int m_id;
        T* m_pObj;  // may be null
    };
    static constexpr int kBuckets = 512;

    CIDHash() = default;
    ~CIDHash() { Clear(); }
    CIDHash(const CIDHash&) = delete;
    CIDHash& operator=(const CIDHash&) = delete;

    // The first node with the id, or null.
    Node* FindNode(int id) const
    {
        for (Node* n = m_buckets[Bucket(id)].m_pFirst; n != nullptr; n = n->m_pNext) {
            if (n->m_id == id) return n;
        }
        return nullptr;
    }
    // What the first node with the id holds, or null.
    T* Find(int id) const
    {
        Node* n = FindNode(id);
        return n != nullptr ? n->m_pObj : nullptr;
    }
    // Appends a node at the tail of the id's bucket (an existing node with the id is kept).
    void Insert(int id, T* obj)
    {
        Chain& chain = m_buckets[Bucket(id)];
        Node* n = new Node{chain.m_pLast, nullptr, id, obj};
        if (chain.m_pLast != nullptr) chain.m_pLast->m_pNext = n;
        else chain.m_pFirst = n;
        chain.m_pLast = n;
        ++m_count;
    }
    // Unlinks and frees the first node with the id; false when there is none.
    bool Delete(int id)
    {
        Node* n = FindNode(id);
        if (n == nullptr) return false;
        Unlink(n);
        return true;
    }
    // Unlinks and frees the node of the id that holds obj, leaving another holder of the same id
    // (an instance read from a save that is not running) registered; false when there is none.
    bool Delete(int id, const T* obj)
    {
        for (Node* n = m_buckets[Bucket(id)].m_pFirst; n != nullptr; n = n->m_pNext) {
            if (n->m_id == id && n->m_pObj == obj) {
                Unlink(n);
                return true;
            }
        }
        return false;
    }
    // Frees every node; what the nodes hold is untouched.
    void Clear()
    {
        for (Chain& chain : m_buckets) {
            for (Node* n = chain.m_pFirst; n != nullptr;) {
                Node* next = n->m_pNext;
                delete n;
                n = next;
            }
            chain.m_pFirst = nullptr;
            chain.m_pLast = nullptr;
        }
        m_count = 0;
    }
    int Count() const { return m_count; }
    // Visits every node, bucket 0 to 511, each from its head.
    template <typename F>
    void ForEach(F f) const
    {
        for (const Chain& chain : m_buckets) {
            for (Node* n = chain.m_pFirst; n != nullptr; n = n->m_pNext) f(n->m_id, n->m_pObj);
        }
    }

private:
    struct Chain {
        Node* m_pFirst = nullptr;
        Node* m_pLast = nullptr;
    };
    static int Bucket(int id) { return static_cast<int>(static_cast<uint32_t>(id) & (kBuckets - 1)); }
    void Unlink(Node* n)
    {
        Chain& chain = m_buckets[Bucket(n->m_id)];
        if (n->m_pPrev != nullptr) n->m_pPrev->m_pNext = n->m_pNext;
        else chain.m_pFirst = n->m_pNext;
        if (n->m_pNext != nullptr) n->m_pNext->m_pPrev = n->m_pPrev;
        else chain.m_pLast = n->m_pPrev;
        delete n;
        --m_count;
    }

    Chain m_buckets[kBuckets];
    int m_count = 0;
};

class CInstance;

// Instance ids to instances (the instance record's id map): the room registers every instance it
// holds; an entry may hold no instance.
extern CIDHash<CInstance> g_ID2Instance;
