/*
 * Reuses off-screen render targets and textures instead of creating new ones for each request. A
 * request builds a key, takes the first stored object with equal fields that only the pool still
 * references, and otherwise creates one and stores it. Ageing counts down the life of idle entries
 * and destroys those that run out, while a successful search or a reference held outside renews
 * it. Both pools are statics in this file built from one template and have no locking, so calls
 * must not overlap between threads.
 */
#include "renderer/renderTargetCache.h"

#include <cstdlib>
#include <vector>

#include "core/assert.h"
#include "framework/hashMap.h"
#include "renderer/scene/renderScene.h"
#include "rhi/rhi.h"

namespace {

constexpr uint64 INITIAL_BUCKETS = 53;
constexpr int32 COLLECT_STEP = 64;

}  // namespace

uint64 qelRenderTargetCacheKey::GetHash() const {
    // Xor pays no heed to order: 640x480 and 480x640 hash alike, and for any square size the two
    // terms cancel out. Such keys share a bucket, and SameFields tells them apart.
    return qelIntHash(uint32(m_width)) ^ qelIntHash(uint32(m_height)) ^ qelIntHash(uint32(m_samples)) ^
           qelIntHash(m_bufferFlags);
}

// Compares only what describes the object. The object pointer and life counters are left out
// because a lookup key has a null object and default counters.
bool qelRenderTargetCacheKey::SameFields(const qelRenderTargetCacheKey& other) const {
    return m_width == other.m_width && m_height == other.m_height && m_samples == other.m_samples &&
           m_bufferFlags == other.m_bufferFlags;
}

uint64 qelTextureCacheKey::GetHash() const {
    return qelIntHash(uint32(m_width)) ^ qelIntHash(uint32(m_height)) ^ qelIntHash(uint32(m_samples)) ^
           qelIntHash(uint32(m_pixelFormat)) ^ qelIntHash(uint32(m_dataFormat)) ^ qelIntHash(uint32(m_filter));
}

bool qelTextureCacheKey::SameFields(const qelTextureCacheKey& other) const {
    return m_width == other.m_width && m_height == other.m_height && m_samples == other.m_samples &&
           m_pixelFormat == other.m_pixelFormat && m_dataFormat == other.m_dataFormat && m_filter == other.m_filter;
}

// calloc leaves each bucket head null, which stands for an empty chain.
template <typename KEY, typename T>
qelRTCachePool<KEY, T>::qelRTCachePool(int32 keepAlive)
    : m_keepAlive(keepAlive),
      m_bucketCount(INITIAL_BUCKETS),
      m_pBuckets(static_cast<entry_t**>(std::calloc(INITIAL_BUCKETS, sizeof(entry_t*)))) {}

template <typename KEY, typename T>
T* qelRTCachePool<KEY, T>::FindFree(const KEY& key) {
    if (!m_pBuckets) return nullptr;
    for (entry_t* entry = m_pBuckets[key.GetHash() % m_bucketCount]; entry; entry = entry->next) {
        qelAssert(entry->key.m_pObject);
        if (!entry->key.SameFields(key)) continue;
        // Only the cache's own reference left: nobody is using it.
        if (entry->ref->RefCount() != 1) continue;
        // A hit restores the full life even if the caller never takes a reference of its own.
        entry->key.m_life = entry->key.m_keepAlive;
        return entry->ref.Get();
    }
    return nullptr;
}

// Adds an entry without looking for an equal key, since one key may have several objects in use at
// once. The entry's counted pointer is the pool's own reference, the one that FindFree and Age
// allow for.
template <typename KEY, typename T>
void qelRTCachePool<KEY, T>::Store(const KEY& key, T* object) {
    const uint64 hash = key.GetHash();
    // Growing has to come before the bucket is chosen below, because it replaces the table and the
    // modulus. It acts on the load left by the previous change.
    Grow();
    if (!m_pBuckets) {
        // Clear frees the table but leaves the old bucket count, so the count is set back along
        // with the new table.
        m_bucketCount = INITIAL_BUCKETS;
        m_pBuckets = static_cast<entry_t**>(std::calloc(m_bucketCount, sizeof(entry_t*)));
    }
    entry_t* entry = new entry_t{key, object, nullptr, nullptr, hash};
    qelAssert(entry);
    entry_t** bucket = &m_pBuckets[hash % m_bucketCount];
    // The entry goes in at the head. The former head's link now points at this entry's next field,
    // which lets Unlink remove any entry without walking the chain.
    entry->next = *bucket;
    if (entry->next) entry->next->link = &entry->next;
    entry->link = bucket;
    *bucket = entry;
    m_count++;
    UpdateLoad();
    // The copied key still has the lookup's null object and the default life of 10. The pool's own
    // values replace them, for example 15 for render targets.
    entry->key.m_pObject = object;
    entry->key.m_life = m_keepAlive;
    entry->key.m_keepAlive = m_keepAlive;
}

template <typename KEY, typename T>
void qelRTCachePool<KEY, T>::Grow() {
    // Nothing is done while the load is within the limit, when the bucket count has reached the
    // last prime, or when there is no table to move.
    if (!(m_loadFactor > qelHashMapPrimes::MAX_LOAD) || m_bucketCount >= qelHashMapPrimes::LAST || !m_pBuckets) return;
    const uint64 bucketCount = qelHashMapPrimes::Next(m_bucketCount);
    auto** buckets = static_cast<entry_t**>(std::calloc(bucketCount, sizeof(entry_t*)));
    std::vector<entry_t**> tails(bucketCount);
    for (uint64 i = 0; i < bucketCount; i++) tails[i] = &buckets[i];
    // Appending at the tails keeps the order of entries that share a bucket.
    for (uint64 i = 0; i < m_bucketCount; i++) {
        entry_t* entry = m_pBuckets[i];
        while (entry) {
            entry_t* next = entry->next;
            // The stored hash is used again, so keys are not hashed anew. tail is a reference into
            // tails, so setting it below moves that bucket's end for the next entry.
            entry_t**& tail = tails[entry->hash % bucketCount];
            entry->next = nullptr;
            entry->link = tail;
            *tail = entry;
            tail = &entry->next;
            entry = next;
        }
    }
    std::free(m_pBuckets);
    m_pBuckets = buckets;
    m_bucketCount = bucketCount;
    UpdateLoad();
}

template <typename KEY, typename T>
void qelRTCachePool<KEY, T>::Unlink(entry_t* entry) {
    *entry->link = entry->next;
    // The follower takes over the link, or a later removal of it would write through freed memory.
    if (entry->next) entry->next->link = entry->link;
    delete entry;  // releases the cache's reference
    m_count--;
    UpdateLoad();
}

template <typename KEY, typename T>
void qelRTCachePool<KEY, T>::Age() {
    // Expired entries are collected first and unlinked after the walk, because Unlink deletes the
    // entry whose next pointer the loop still needs.
    std::vector<entry_t*> expired;
    for (uint64 i = 0; m_pBuckets && i < m_bucketCount; i++) {
        for (entry_t* entry = m_pBuckets[i]; entry; entry = entry->next) {
            qelAssert(entry->key.Object());
            // One reference is the pool's, so two or more mean that someone is using the object.
            if (entry->ref->RefCount() >= 2) {
                entry->key.m_life = entry->key.m_keepAlive;
                continue;
            }
            // The count goes down before the test, so a render target stored with 15 is destroyed
            // at the fifteenth ageing in a row that finds it idle, and a texture at the tenth.
            if (--entry->key.m_life <= 0) {
                if (expired.size() == expired.capacity()) expired.reserve(expired.size() + COLLECT_STEP);
                expired.push_back(entry);
            }
        }
    }
    for (entry_t* entry : expired) Unlink(entry);
}

template <typename KEY, typename T>
void qelRTCachePool<KEY, T>::Clear() {
    // Entries go whether or not they are in use; an object that someone else still references
    // outlives its entry.
    for (uint64 i = 0; m_pBuckets && i < m_bucketCount; i++) {
        while (m_pBuckets[i]) Unlink(m_pBuckets[i]);
    }
    std::free(m_pBuckets);
    m_pBuckets = nullptr;
    m_count = 0;
    m_loadFactor = 0.0f;
}

// The template's bodies are in this source file, so other files can link only against the pools
// instantiated here. A pool of another type needs its own line.
template class qelRTCachePool<qelRenderTargetCacheKey, qelRHIRenderTarget>;
template class qelRTCachePool<qelTextureCacheKey, qelRHITexture>;

namespace {

// Statics are destroyed in reverse order, so at exit the textures go before the render targets,
// the same order as in Clear.
qelRenderTargetCache::renderTargetPool_t s_renderTargets(qelRenderTargetCache::RENDERTARGET_KEEPALIVE);
qelRenderTargetCache::texturePool_t s_textures(qelRenderTargetCache::TEXTURE_KEEPALIVE);

}  // namespace

qelRHIRenderTarget* qelRenderTargetCache::GetRenderTarget(int32 width, int32 height, uint32 bufferFlags) {
    return GetRenderTarget(width, height, bufferFlags, 1);
}

qelRHIRenderTarget* qelRenderTargetCache::GetRenderTarget(int32 width, int32 height, uint32 bufferFlags,
                                                          int32 samples) {
    const qelRenderTargetCacheKey key(width, height, samples, static_cast<uint8>(bufferFlags));
    if (qelRHIRenderTarget* target = s_renderTargets.FindFree(key)) return target;
    // The sample count is taken from the key, which turns values below 2 into 1, so the object
    // matches the key it is stored under.
    qelRHIRenderTarget* target = qelRHI::cState->CreateRenderTarget(width, height, bufferFlags, key.m_samples);
    s_renderTargets.Store(key, target);
    return target;
}

qelRHIRenderTarget* qelRenderTargetCache::GetSceneRenderTarget(uint32 bufferFlags) {
    // The size is read at each call. After it changes, targets of the old size no longer match and
    // age out.
    return GetRenderTarget(g_sceneRenderSize.width, g_sceneRenderSize.height, bufferFlags);
}

qelRHITexture* qelRenderTargetCache::GetTexture(const qelRHIRenderTarget* reference, int32 pixelFormat,
                                                int32 dataFormat, int32 filter) {
    // Size and sample count come from the reference target, which must not be null.
    const qelTextureCacheKey key(reference->m_width, reference->m_height, reference->m_samples, pixelFormat,
                                 dataFormat, filter);
    if (qelRHITexture* texture = s_textures.FindFree(key)) return texture;
    qelRHITexture* texture = qelRHI::cState->Create2DTexture(
        nullptr, RTW_CLAMP, static_cast<rhiTextureFilter_t>(filter), static_cast<rhiDataFormat_t>(dataFormat),
        static_cast<rhiPixelFormat_t>(pixelFormat), RTA_RENDERTARGET | RTA_SHADERRESOURCE, reference->m_width,
        reference->m_height, reference->m_samples);
    s_textures.Store(key, texture);
    return texture;
}

qelRHIRenderTarget* qelRenderTargetCache::FindFreeRenderTarget(const qelRenderTargetCacheKey& key) {
    return s_renderTargets.FindFree(key);
}

qelRHITexture* qelRenderTargetCache::FindFreeTexture(const qelTextureCacheKey& key) { return s_textures.FindFree(key); }

void qelRenderTargetCache::StoreRenderTarget(const qelRenderTargetCacheKey& key, qelRHIRenderTarget* target) {
    s_renderTargets.Store(key, target);
}

void qelRenderTargetCache::StoreTexture(const qelTextureCacheKey& key, qelRHITexture* texture) {
    s_textures.Store(key, texture);
}

void qelRenderTargetCache::PurgeTextures() { s_textures.Age(); }

void qelRenderTargetCache::PurgeRenderTargets() { s_renderTargets.Age(); }

void qelRenderTargetCache::Purge() {
    PurgeTextures();
    PurgeRenderTargets();
}

void qelRenderTargetCache::Clear() {
    s_textures.Clear();
    s_renderTargets.Clear();
}

const qelRenderTargetCache::renderTargetPool_t& qelRenderTargetCache::RenderTargets() { return s_renderTargets; }

const qelRenderTargetCache::texturePool_t& qelRenderTargetCache::Textures() { return s_textures; }
