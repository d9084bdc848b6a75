#pragma once
// Fixed table of 2048 buckets of named entries living in the tagged heap (tag
// "static" unless the owner names another). Used by the definition managers,
// the asset registries and the sound cache. The table never grows; names are
// not checked for duplicates and a lookup finds the newest entry of a name.
//
// The destructor leaves the entries alone: they belong to their tag, which
// the shutdown purges, and a table that outlives that purge must not touch
// them again. Owners that drop a table earlier, or purge its tag themselves,
// call Clear first.

#include <cstring>

#include "core/memHeap.h"
#include "core/types.h"
#include "framework/kstring.h"

template <typename T>
class qelHashList {
public:
    static constexpr int32 NUM_BUCKETS = 2048;
    static constexpr int32 MAX_NAME = 512;

    class hashKey_t : public qelHeapObject {
    public:
        T value{};
        // The chain link and the number sit before the long name, so a walk
        // along a chain reads one cache line per entry.
        hashKey_t* next = nullptr;
        int32 number = -1;
        char name[MAX_NAME] = {};
    };

    qelHashList() = default;
    explicit qelHashList(qelHeapTag& tag) : m_pTag(&tag) {}
    qelHashList(const qelHashList&) = delete;
    qelHashList& operator=(const qelHashList&) = delete;

    T* Add(const char* name) { return &Insert(name, -1)->value; }
    T* Add(const char* name, int32 number) { return &Insert(name, number)->value; }

    T* Find(const char* name) const {
        hashKey_t* key = FindKey(name);
        return key ? &key->value : nullptr;
    }

    // The newest entry filed under the name, with its number.
    hashKey_t* FindKey(const char* name) const {
        if (!name) return nullptr;
        for (hashKey_t* key = m_pBuckets[BucketOf(name)]; key; key = key->next) {
            if (std::strcmp(key->name, name) == 0) return key;
        }
        return nullptr;
    }

    T* Find(int32 number) const {
        if (number == -1) return nullptr;
        for (hashKey_t* key = m_pBuckets[number & (NUM_BUCKETS - 1)]; key; key = key->next) {
            if (key->number != -1 && key->number == number) return &key->value;
        }
        return nullptr;
    }

    hashKey_t* GetBucket(int32 index) const {
        return index >= 0 && index < NUM_BUCKETS ? m_pBuckets[index] : nullptr;
    }

    void Clear() {
        for (hashKey_t*& head : m_pBuckets) {
            while (head) {
                hashKey_t* next = head->next;
                delete head;
                head = next;
            }
        }
    }

private:
    static int32 BucketOf(const char* name) { return static_cast<int32>(qelStr::Hash(name) & (NUM_BUCKETS - 1)); }

    hashKey_t* Insert(const char* name, int32 number) {
        hashKey_t* key = new (*m_pTag) hashKey_t;
        qelStr::Copy(key->name, name ? name : "", MAX_NAME);
        key->number = number;
        const int32 bucket = number == -1 ? BucketOf(key->name) : (number & (NUM_BUCKETS - 1));
        key->next = m_pBuckets[bucket];
        m_pBuckets[bucket] = key;
        return key;
    }

    qelHeapTag* m_pTag = &g_tagStatic;
    hashKey_t* m_pBuckets[NUM_BUCKETS] = {};
};
