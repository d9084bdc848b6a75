#pragma once
// Transient GPU objects for one frame's work: off-screen render targets and
// 2D colour textures matching a target's size. A pass asks for one, keeps it
// in a counted pointer while it works and releases it; the released object
// serves the next matching request, and objects nobody asks for any more are
// destroyed a few frames later by the per-frame ageing.
//
// The pointers handed out carry no reference: a caller that keeps one past
// its next request takes its own counted reference at once, or the next
// request for the same key may receive the same object.

#include "core/types.h"
#include "framework/refCount.h"
#include "rhi/rhiResources.h"

template <typename T>
class qelRTCacheKey {
public:
    virtual ~qelRTCacheKey() = default;
    virtual uint64 GetHash() const = 0;

    T* Object() const { return m_pObject; }

    T* m_pObject = nullptr;  // null in a lookup key; the entry's object once stored
    int32 m_life = 10;       // frames left before an unused entry is destroyed
    int32 m_keepAlive = 10;  // what the life counter is reset to
};

class qelRenderTargetCacheKey : public qelRTCacheKey<qelRHIRenderTarget> {
public:
    qelRenderTargetCacheKey(int32 width, int32 height, int32 samples, uint8 bufferFlags)
        : m_width(width), m_height(height), m_samples(samples < 2 ? 1 : samples), m_bufferFlags(bufferFlags) {}

    uint64 GetHash() const override;
    bool SameFields(const qelRenderTargetCacheKey& other) const;

    int32 m_width;
    int32 m_height;
    int32 m_samples;
    uint8 m_bufferFlags;
};

class qelTextureCacheKey : public qelRTCacheKey<qelRHITexture> {
public:
    qelTextureCacheKey(int32 width, int32 height, int32 samples, int32 pixelFormat, int32 dataFormat, int32 filter)
        : m_width(width), m_height(height), m_samples(samples < 2 ? 1 : samples), m_pixelFormat(pixelFormat),
          m_dataFormat(dataFormat), m_filter(filter) {}

    uint64 GetHash() const override;
    bool SameFields(const qelTextureCacheKey& other) const;

    int32 m_width;
    int32 m_height;
    int32 m_samples;
    int32 m_pixelFormat;
    int32 m_dataFormat;
    int32 m_filter;
};

// One pool: a chained hash map from key to the cache's own counted reference.
// Several entries may share a key, one per object in use at the same time.
template <typename KEY, typename T>
class qelRTCachePool {
public:
    struct entry_t {
        KEY key;
        qelRefCountPtr<T> ref;
        entry_t* next;
        entry_t** link;  // the pointer that points at this entry
        uint64 hash;
    };

    explicit qelRTCachePool(int32 keepAlive);
    ~qelRTCachePool() { Clear(); }
    qelRTCachePool(const qelRTCachePool&) = delete;
    qelRTCachePool& operator=(const qelRTCachePool&) = delete;

    // The first free entry of the key's bucket with equal fields, its life
    // renewed; null when every match is in use.
    T* FindFree(const KEY& key);
    void Store(const KEY& key, T* object);
    void Age();
    // Releases every entry and frees the buckets.
    void Clear();

    int32 KeepAlive() const { return m_keepAlive; }
    uint64 Count() const { return m_count; }
    uint64 BucketCount() const { return m_bucketCount; }
    float LoadFactor() const { return m_loadFactor; }
    const entry_t* BucketHead(uint64 hash) const {
        return m_pBuckets ? m_pBuckets[hash % m_bucketCount] : nullptr;
    }

private:
    void Grow();
    void Unlink(entry_t* entry);
    void UpdateLoad() { m_loadFactor = m_bucketCount ? float(m_count) / float(m_bucketCount) : 0.0f; }

    int32 m_keepAlive;
    uint64 m_bucketCount;
    uint64 m_count = 0;
    float m_loadFactor = 0.0f;
    entry_t** m_pBuckets;
};

class qelRenderTargetCache {
public:
    static constexpr int32 RENDERTARGET_KEEPALIVE = 15;
    static constexpr int32 TEXTURE_KEEPALIVE = 10;

    using renderTargetPool_t = qelRTCachePool<qelRenderTargetCacheKey, qelRHIRenderTarget>;
    using texturePool_t = qelRTCachePool<qelTextureCacheKey, qelRHITexture>;

    static qelRHIRenderTarget* GetRenderTarget(int32 width, int32 height, uint32 bufferFlags);
    static qelRHIRenderTarget* GetRenderTarget(int32 width, int32 height, uint32 bufferFlags, int32 samples);
    // At the scene's render size.
    static qelRHIRenderTarget* GetSceneRenderTarget(uint32 bufferFlags);
    // A 2D texture of the reference target's size and sample count, meant to
    // be attached to it.
    static qelRHITexture* GetTexture(const qelRHIRenderTarget* reference, int32 pixelFormat, int32 dataFormat,
                                     int32 filter);

    static qelRHIRenderTarget* FindFreeRenderTarget(const qelRenderTargetCacheKey& key);
    static qelRHITexture* FindFreeTexture(const qelTextureCacheKey& key);
    static void StoreRenderTarget(const qelRenderTargetCacheKey& key, qelRHIRenderTarget* target);
    static void StoreTexture(const qelTextureCacheKey& key, qelRHITexture* texture);

    // The per-frame ageing: textures first, then render targets.
    static void PurgeTextures();
    static void PurgeRenderTargets();
    static void Purge();

    // What program exit does; tests use it to leave no GPU objects behind.
    static void Clear();

    static const renderTargetPool_t& RenderTargets();
    static const texturePool_t& Textures();
};
