/*
 * Keeps key/value nodes in separately allocated chains and takes hashing and comparison from a
 * traits struct chosen by the key type. The hash is stored in the node, so a rebuild or a copy
 * does not hash the keys again. Each node also holds the address of the pointer leading to it,
 * which lets Remove unlink it without tracking a predecessor; code that relinks nodes must keep
 * that address right. Add does not look for an existing key, so duplicates can coexist and Find
 * returns the newest.
 */
#pragma once
// Chained hash map with prime bucket counts. New nodes go to the head of their
// bucket; iteration runs bucket 0 upwards and, within a bucket, newest first.
// Before an insertion the map rebuilds itself with the next prime bucket count
// once its load factor passes 0.75, up to 98317 buckets.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/types.h"
#include "framework/kstring.h"

// Integer hash of the number-keyed tables.
inline uint32 qelIntHash(uint32 x) {
    // The shifts bring high bits down and the multiplications spread low bits up, so both halves
    // affect the bucket. Each step is reversible, so two different numbers never share the full
    // 32-bit result.
    x = (x ^ (x >> 16)) * 73244475u;
    x = (x ^ (x >> 16)) * 73244475u;
    return x ^ (x >> 16);
}

// How a key kind hashes and compares; plain texts look up qelStr keys without
// building a string.
template <typename K>
struct qelHashKeyTraits;

template <>
struct qelHashKeyTraits<qelStr> {
    static uint32 Hash(const char* key) { return qelStr::Hash(key); }
    // Must give the same value as the plain-text overload, or a lookup by const char* would search
    // the wrong bucket.
    static uint32 Hash(const qelStr& key) { return qelStr::Hash(key.c_str()); }
    static bool Equal(const qelStr& a, const char* b) { return std::strcmp(a.c_str(), b) == 0; }
    static bool Equal(const qelStr& a, const qelStr& b) { return a == b; }
};

// The map stores only the pointer, so the text must outlive its node and stay unchanged while it
// is a key.
template <>
struct qelHashKeyTraits<const char*> {
    static uint32 Hash(const char* key) { return qelStr::Hash(key); }
    static bool Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
};

template <>
struct qelHashKeyTraits<int32> {
    static uint32 Hash(int32 key) { return qelIntHash(static_cast<uint32>(key)); }
    static bool Equal(int32 a, int32 b) { return a == b; }
};

template <>
struct qelHashKeyTraits<uint32> {
    static uint32 Hash(uint32 key) { return qelIntHash(key); }
    static bool Equal(uint32 a, uint32 b) { return a == b; }
};

// Addresses as keys: the record a key points at identifies it.
template <>
struct qelHashKeyTraits<const void*> {
    static uint32 Hash(const void* key) {
        const uint64 bits = reinterpret_cast<uintptr_t>(key);
        // Folds in the upper half of a 64-bit address, so that addresses differing only there get
        // different hashes.
        return qelIntHash(uint32(bits) ^ uint32(bits >> 32));
    }
    static bool Equal(const void* a, const void* b) { return a == b; }
};

template <>
struct qelHashKeyTraits<uint64> {
    // The key 0x100000002 folds to 2 ^ 1 = 3 and shares the hash of key 3; Equal compares all 64
    // bits and tells them apart.
    static uint32 Hash(uint64 key) { return qelIntHash(static_cast<uint32>(key ^ (key >> 32))); }
    static bool Equal(uint64 a, uint64 b) { return a == b; }
};

namespace qelHashMapPrimes {
constexpr uint64 TABLE[] = {53, 97, 193, 389, 769, 1543, 3079, 6151, 12289, 24593, 49157, 98317};
constexpr uint64 FIRST = TABLE[0];
constexpr uint64 LAST = TABLE[sizeof(TABLE) / sizeof(TABLE[0]) - 1];
constexpr float MAX_LOAD = 0.75f;

// The smallest prime above count, so 53 gives 97; from 98317 on the result stays 98317.
inline uint64 Next(uint64 count) {
    for (uint64 prime : TABLE) {
        if (prime > count) return prime;
    }
    return LAST;
}
}  // namespace qelHashMapPrimes

template <typename K, typename V>
class qelHashMap {
public:
    using Traits = qelHashKeyTraits<K>;
    // 32 bits unless the key kind's traits mix into more.
    using hash_t = decltype(Traits::Hash(std::declval<const K&>()));

    // The link is the address of the bucket slot for a first node and of the previous node's next
    // field for the others, so unlinking is the same store in both cases.
    struct node_t {
        K key;
        V value;
        node_t* next;
        node_t** link;  // the pointer that points at this node
        // The full hash before the modulo, so that Rehash can place the node under another bucket
        // count.
        hash_t hash;
    };

    qelHashMap() : m_pBuckets(AllocateBuckets(m_bucketCount)) {}
    // The null array makes the Free inside the assignment harmless.
    qelHashMap(const qelHashMap& other) : m_pBuckets(nullptr) { *this = other; }
    ~qelHashMap() { Free(); }

    qelHashMap& operator=(const qelHashMap& other);

    node_t* Add(K key, V value);

    template <typename L>
    node_t* Find(const L& key) const {
        // After Free there is no array until the next Add or assignment.
        if (!m_pBuckets) return nullptr;
        const hash_t hash = Traits::Hash(key);
        for (node_t* node = m_pBuckets[hash % m_bucketCount]; node; node = node->next) {
            if (Traits::Equal(node->key, key)) return node;
        }
        return nullptr;
    }

    // Unlinks and frees the node of that key; false when there is none.
    template <typename L>
    bool Remove(const L& key) {
        node_t* node = Find(key);
        if (!node) return false;
        *node->link = node->next;
        // The successor takes over the removed node's link, because it now hangs from that same
        // pointer.
        if (node->next) node->next->link = node->link;
        delete node;
        m_count--;
        UpdateLoadFactor();
        return true;
    }

    void Rehash();
    void Clear();
    void Free();

    uint64 BucketCount() const { return m_bucketCount; }
    uint64 Count() const { return m_count; }
    float LoadFactor() const { return m_loadFactor; }
    node_t* GetBucket(uint64 index) const { return m_pBuckets && index < m_bucketCount ? m_pBuckets[index] : nullptr; }

    // Visits every node in iteration order.
    template <typename F>
    void ForEach(F&& visit) const {
        for (uint64 i = 0; m_pBuckets && i < m_bucketCount; i++) {
            // The next pointer is read after visit returns, so the visitor must not remove the
            // node it is given.
            for (node_t* node = m_pBuckets[i]; node; node = node->next) visit(*node);
        }
    }

private:
    static node_t** AllocateBuckets(uint64 count) {
        return static_cast<node_t**>(std::calloc(count, sizeof(node_t*)));
    }

    static void LinkAtHead(node_t** bucket, node_t* node) {
        node->next = *bucket;
        // The old head now hangs from this node's next field instead of the bucket slot.
        if (node->next) node->next->link = &node->next;
        node->link = bucket;
        *bucket = node;
    }

    void UpdateLoadFactor() { m_loadFactor = static_cast<float>(m_count) / static_cast<float>(m_bucketCount); }

    // Must be declared before m_pBuckets: members are initialised in declaration order, and the
    // default constructor sizes the array from this one.
    uint64 m_bucketCount = qelHashMapPrimes::FIRST;
    uint64 m_count = 0;
    float m_loadFactor = 0.0f;
    node_t** m_pBuckets;
};

template <typename K, typename V>
typename qelHashMap<K, V>::node_t* qelHashMap<K, V>::Add(K key, V value) {
    // Taken before the key is moved into the node.
    const hash_t hash = Traits::Hash(key);
    node_t* node = new node_t{std::move(key), std::move(value), nullptr, nullptr, hash};
    // Tests the load without the new node: with 53 buckets, 40 nodes give 0.755, so the 41st Add
    // grows the table to 97.
    Rehash();
    // A freed map comes back to life with a fresh bucket array.
    if (!m_pBuckets) m_pBuckets = AllocateBuckets(m_bucketCount);
    LinkAtHead(&m_pBuckets[node->hash % m_bucketCount], node);
    m_count++;
    UpdateLoadFactor();
    return node;
}

template <typename K, typename V>
void qelHashMap<K, V>::Rehash() {
    if (!(m_loadFactor > qelHashMapPrimes::MAX_LOAD) || m_bucketCount >= qelHashMapPrimes::LAST || !m_pBuckets) return;
    const uint64 bucketCount = qelHashMapPrimes::Next(m_bucketCount);
    node_t** buckets = AllocateBuckets(bucketCount);
    // Entry i is the address of the pointer that receives bucket i's next node: first the slot
    // itself, then the next field of the last node appended.
    node_t*** tails = static_cast<node_t***>(std::malloc(bucketCount * sizeof(node_t**)));
    for (uint64 i = 0; i < bucketCount; i++) tails[i] = &buckets[i];
    // Appending at the tails keeps the order of nodes that share a bucket.
    for (uint64 i = 0; i < m_bucketCount; i++) {
        node_t* node = m_pBuckets[i];
        while (node) {
            node_t* next = node->next;
            node_t**& tail = tails[node->hash % bucketCount];
            node->next = nullptr;
            node->link = tail;
            *tail = node;
            tail = &node->next;
            node = next;
        }
    }
    std::free(m_pBuckets);
    std::free(tails);
    m_pBuckets = buckets;
    m_bucketCount = bucketCount;
    UpdateLoadFactor();
}

// Keeps the bucket array at its grown size, so refilling the map does not start again at 53
// buckets.
template <typename K, typename V>
void qelHashMap<K, V>::Clear() {
    for (uint64 i = 0; m_pBuckets && i < m_bucketCount; i++) {
        node_t* node = m_pBuckets[i];
        while (node) {
            node_t* next = node->next;
            delete node;
            node = next;
        }
        m_pBuckets[i] = nullptr;
    }
    m_count = 0;
    m_loadFactor = 0.0f;
}

// The bucket count survives, so a later Add allocates an array of the same size.
template <typename K, typename V>
void qelHashMap<K, V>::Free() {
    Clear();
    std::free(m_pBuckets);
    m_pBuckets = nullptr;
}

template <typename K, typename V>
qelHashMap<K, V>& qelHashMap<K, V>::operator=(const qelHashMap& other) {
    if (this == &other || (m_pBuckets && m_pBuckets == other.m_pBuckets)) return *this;
    Free();
    m_bucketCount = other.m_bucketCount;
    m_count = other.m_count;
    m_loadFactor = other.m_loadFactor;
    m_pBuckets = AllocateBuckets(m_bucketCount);
    for (uint64 i = 0; other.m_pBuckets && i < m_bucketCount; i++) {
        // Copies are appended at the tail; linking them at the head would reverse the chain and
        // make Find return the oldest duplicate.
        node_t** tail = &m_pBuckets[i];
        for (const node_t* source = other.m_pBuckets[i]; source; source = source->next) {
            node_t* copy = new node_t{source->key, source->value, nullptr, tail, source->hash};
            *tail = copy;
            tail = &copy->next;
        }
    }
    return *this;
}
