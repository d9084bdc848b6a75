// The render-target cache over real GL: reuse of free objects only, the
// order of entries in a bucket, sample counts, and the per-frame ageing of
// both pools.

#include <gtest/gtest.h>

#include "framework/refCount.h"
#include "renderer/renderTargetCache.h"
#include "rhi/opengl/rhiStateGL.h"
#include "support/glContext.h"


namespace renderTargetCacheTest {

// Runs the static render-target cache against a live GL context and checks it through the pointers
// it hands out, its entry counts and its bucket chains. The cache returns raw pointers, so each
// test decides whether an object is free or taken by wrapping it in a qelRefCountPtr or leaving it
// bare. Ageing advances only when a test calls the purge functions, one call standing for one
// frame. The pools are static and shared by the tests, so the fixture empties them after each one,
// which the absolute counts rely on.
class RenderTargetCacheGL : public GLContextTest {
protected:
    void TearDown() override { qelRenderTargetCache::Clear(); }

    static uint64 TargetCount() { return qelRenderTargetCache::RenderTargets().Count(); }
    static uint64 TextureCount() { return qelRenderTargetCache::Textures().Count(); }
};

TEST_F(RenderTargetCacheGL, HeldTargetIsNotHandedOutAgainAndReleasedOneIs) {
    qelRefCountPtr<qelRHIRenderTarget> first = qelRenderTargetCache::GetRenderTarget(64, 32, RBB_COLOR);
    ASSERT_NE(first.Get(), nullptr);
    EXPECT_EQ(first->RefCount(), 2);  // the cache's and ours
    // Left as a raw pointer on purpose: only the cache counts this object, so it stays free for
    // the later requests.
    qelRHIRenderTarget* second = qelRenderTargetCache::GetRenderTarget(64, 32, RBB_COLOR);
    EXPECT_NE(second, first.Get());
    EXPECT_EQ(second->m_width, 64);
    EXPECT_EQ(second->m_height, 32);
    // Release() empties the smart pointer, so the address is saved first. The object itself lives
    // on through the cache's own reference.
    qelRHIRenderTarget* held = first.Get();
    first.Release();
    // Newest entry first in the bucket: the second target is free as well and
    // was made last, so it is preferred over the just-released first.
    EXPECT_EQ(qelRenderTargetCache::GetRenderTarget(64, 32, RBB_COLOR), second);
    // Counting the second target takes it out of the running, so the next request has to fall
    // through to the older entry.
    qelRefCountPtr<qelRHIRenderTarget> keepSecond = second;
    EXPECT_EQ(qelRenderTargetCache::GetRenderTarget(64, 32, RBB_COLOR), held);
    EXPECT_EQ(TargetCount(), 2u);
}

TEST_F(RenderTargetCacheGL, RequestWithoutTakingAReferenceGetsTheSameObject) {
    // The pointer carries no reference: a caller that does not count it before
    // asking again is handed the same object.
    qelRHIRenderTarget* a = qelRenderTargetCache::GetRenderTarget(16, 16, RBB_COLOR);
    qelRHIRenderTarget* b = qelRenderTargetCache::GetRenderTarget(16, 16, RBB_COLOR);
    EXPECT_EQ(a, b);
    EXPECT_EQ(TargetCount(), 1u);
}

TEST_F(RenderTargetCacheGL, FlagsAreCompared) {
    qelRefCountPtr<qelRHIRenderTarget> color = qelRenderTargetCache::GetRenderTarget(16, 16, RBB_COLOR);
    // With the colour target free again, only the differing flags can account for a new object
    // below.
    color.Release();
    qelRHIRenderTarget* depth = qelRenderTargetCache::GetRenderTarget(16, 16, RBB_COLOR | RBB_DEPTH);
    EXPECT_NE(depth, nullptr);
    EXPECT_EQ(depth->m_bufferFlags, RBB_COLOR | RBB_DEPTH);
    EXPECT_EQ(TargetCount(), 2u);
}

TEST_F(RenderTargetCacheGL, SampleCountsBelowTwoAreOne) {
    const qelRenderTargetCacheKey zero(8, 8, 0, RBB_COLOR);
    const qelRenderTargetCacheKey negative(8, 8, -3, RBB_COLOR);
    EXPECT_EQ(zero.m_samples, 1);
    EXPECT_EQ(negative.m_samples, 1);
    EXPECT_EQ(zero.GetHash(), qelRenderTargetCacheKey(8, 8, 1, RBB_COLOR).GetHash());
    qelRHIRenderTarget* one = qelRenderTargetCache::GetRenderTarget(8, 8, RBB_COLOR, 1);
    // The request with 0 samples finds the target made with 1 because both keys are reduced to the
    // same sample count before they are compared.
    EXPECT_EQ(qelRenderTargetCache::GetRenderTarget(8, 8, RBB_COLOR, 0), one);
    const qelTextureCacheKey texture(8, 8, 0, RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR);
    EXPECT_EQ(texture.m_samples, 1);
}

TEST_F(RenderTargetCacheGL, KeyHashIsTheXorOfTheFieldHashes) {
    // Independent computation of the engine's integer hash.
    auto mix = [](uint32 x) {
        // Unsigned 32-bit arithmetic is needed here, as the multiplications rely on wrapping.
        uint32 y = (x ^ (x >> 16)) * 73244475u;
        y = (y ^ (y >> 16)) * 73244475u;
        return y ^ (y >> 16);
    };
    const qelRenderTargetCacheKey key(640, 360, 1, 3);
    // XOR ignores order, so 640x360 and 360x640 share a hash. A matching hash therefore doesn't
    // prove a matching key.
    EXPECT_EQ(key.GetHash(), uint64(mix(640) ^ mix(360) ^ mix(1) ^ mix(3)));
    const qelTextureCacheKey texture(640, 360, 1, 8, 4, 1);
    // The two fields equal to 1 cancel out, leaving mix(640) ^ mix(360) ^ mix(8) ^ mix(4).
    EXPECT_EQ(texture.GetHash(), uint64(mix(640) ^ mix(360) ^ mix(1) ^ mix(8) ^ mix(4) ^ mix(1)));
}

TEST_F(RenderTargetCacheGL, NewEntriesGoToTheHeadOfTheirBucket) {
    qelRefCountPtr<qelRHIRenderTarget> a = qelRenderTargetCache::GetRenderTarget(32, 32, RBB_COLOR);
    // The first target is still held, so this request has to add a second entry under the same
    // key.
    qelRefCountPtr<qelRHIRenderTarget> b = qelRenderTargetCache::GetRenderTarget(32, 32, RBB_COLOR);
    const uint64 hash = qelRenderTargetCacheKey(32, 32, 1, RBB_COLOR).GetHash();
    const auto* head = qelRenderTargetCache::RenderTargets().BucketHead(hash);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->ref.Get(), b.Get());
    ASSERT_NE(head->next, nullptr);
    EXPECT_EQ(head->next->ref.Get(), a.Get());
    EXPECT_EQ(head->key.m_life, qelRenderTargetCache::RENDERTARGET_KEEPALIVE);
    EXPECT_EQ(head->key.m_keepAlive, qelRenderTargetCache::RENDERTARGET_KEEPALIVE);
    EXPECT_EQ(head->key.Object(), b.Get());
}

TEST_F(RenderTargetCacheGL, TextureMatchesItsReferenceTarget) {
    qelRefCountPtr<qelRHIRenderTarget> target = qelRenderTargetCache::GetRenderTarget(48, 24, RBB_COLOR);
    qelRefCountPtr<qelRHITexture> texture = qelRenderTargetCache::GetTexture(target.Get(), RTPF_RGBA8, RTDF_RGBA,
                                                                              RTF_LINEAR);
    ASSERT_NE(texture->Get2DTexture(), nullptr);
    EXPECT_EQ(texture->Get2DTexture()->m_width, 48);
    EXPECT_EQ(texture->Get2DTexture()->m_height, 24);
    EXPECT_EQ(texture->m_wrap, RTW_CLAMP);
    EXPECT_EQ(texture->m_dwAttributes, uint32(RTA_RENDERTARGET | RTA_SHADERRESOURCE));
    // Another filter is another key.
    EXPECT_NE(qelRenderTargetCache::GetTexture(target.Get(), RTPF_RGBA8, RTDF_RGBA, RTF_NEAREST), texture.Get());
    texture.Release();
    // The released linear texture is free again and gets reused; a fresh one would raise the count
    // below to 3.
    EXPECT_NE(qelRenderTargetCache::GetTexture(target.Get(), RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR), nullptr);
    EXPECT_EQ(TextureCount(), 2u);
}

struct AgeingCase {
    const char* name;
    bool texture;
    // Frames an idle entry survives. The values are written out as literals, so they must be
    // changed together with the cache's own.
    int keepAlive;
};

// The base is already a test fixture, so only the parameter interface is mixed in.
class CacheAgeingGL : public RenderTargetCacheGL, public testing::WithParamInterface<AgeingCase> {};

TEST_P(CacheAgeingGL, IdleObjectExpiresAfterItsKeepAliveAndAHeldOneNever) {
    const AgeingCase& c = GetParam();
    // Held for the whole test so it never expires. Its 8x8 size keeps it apart from the 4x4
    // targets being aged.
    qelRefCountPtr<qelRHIRenderTarget> reference = qelRenderTargetCache::GetRenderTarget(8, 8, RBB_COLOR);
    auto request = [&]() -> qelRefCountObject* {
        if (c.texture) return qelRenderTargetCache::GetTexture(reference.Get(), RTPF_RGBA8, RTDF_RGBA, RTF_LINEAR);
        return qelRenderTargetCache::GetRenderTarget(4, 4, RBB_COLOR);
    };
    auto count = [&] { return c.texture ? TextureCount() : TargetCount() - 1; };  // less the reference target
    auto age = [&] {
        qelRenderTargetCache::PurgeTextures();
        qelRenderTargetCache::PurgeRenderTargets();
    };

    // Two free objects of one key, and a held one of the same key.
    qelRefCountPtr<qelRefCountObject> first = request();
    // The first object is still held here, so this is a second one; the request after it finds
    // both held and makes a third.
    qelRefCountPtr<qelRefCountObject> held = request();
    qelRefCountObject* second = request();
    first.Release();
    ASSERT_EQ(count(), 3u);

    // For a keep-alive of 15 this ages 11 frames. Three more make 14, with all entries still
    // present, and the next is the 15th, which drops the first object.
    for (int frame = 1; frame < c.keepAlive - 3; frame++) age();
    // A request renews the found entry's full count.
    qelRefCountObject* renewed = request();
    EXPECT_EQ(renewed, second);  // newest free entry first
    for (int frame = 0; frame < 3; frame++) age();
    EXPECT_EQ(count(), 3u) << "frame " << c.keepAlive - 1;
    age();
    EXPECT_EQ(count(), 2u) << "the idle entry goes at its keep-alive frame";
    // The renewed entry has aged 4 frames since its request. With 15, ten more bring it to 14, so
    // the single call after this loop is its last.
    for (int frame = 0; frame < c.keepAlive - 5; frame++) age();
    EXPECT_EQ(count(), 2u);
    age();
    EXPECT_EQ(count(), 1u) << "the renewed entry goes keep-alive frames after its request";
    for (int frame = 0; frame < 3 * c.keepAlive; frame++) age();
    EXPECT_EQ(count(), 1u) << "a held object is never destroyed";
    EXPECT_EQ(held->RefCount(), 2);
    held.Release();
    // Checks only the latest moment: the entry must be gone by a full keep-alive after its
    // release.
    for (int frame = 0; frame < c.keepAlive; frame++) age();
    EXPECT_EQ(count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pools, CacheAgeingGL,
                         testing::Values(AgeingCase{"RenderTargets", false, 15}, AgeingCase{"Textures", true, 10}),
                         [](const testing::TestParamInfo<AgeingCase>& info) { return std::string(info.param.name); });

TEST_F(RenderTargetCacheGL, EqualFreeEntriesExpiringTogetherAreEachRemovedOnce) {
    qelRefCountPtr<qelRHIRenderTarget> a = qelRenderTargetCache::GetRenderTarget(4, 4, RBB_COLOR);
    // Requested while the first is held, which puts two entries with equal keys in one bucket.
    // Both then run out in the same purge.
    qelRefCountPtr<qelRHIRenderTarget> b = qelRenderTargetCache::GetRenderTarget(4, 4, RBB_COLOR);
    const int32 liveBefore = g_rhiStateGL.m_renderTargets.Count();
    a.Release();
    b.Release();
    for (int frame = 0; frame < qelRenderTargetCache::RENDERTARGET_KEEPALIVE; frame++) {
        qelRenderTargetCache::PurgeRenderTargets();
    }
    EXPECT_EQ(TargetCount(), 0u);
    // Compared with the earlier count because the cache's count alone wouldn't show whether the GL
    // state's list lost exactly two targets.
    EXPECT_EQ(g_rhiStateGL.m_renderTargets.Count(), liveBefore - 2);
}

}  // namespace renderTargetCacheTest
