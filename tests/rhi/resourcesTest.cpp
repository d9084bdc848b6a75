// Rendering-interface resources: the per-kind lists, the down-casts, the
// base classes' answers, uniform-block layouts, the enumeration values and
// their OpenGL translations.

#include <gtest/gtest.h>

#include "framework/refCount.h"
#include "framework/sharedPtr.h"
#include "rhi/opengl/glFunctions.h"
#include "rhi/opengl/rhiStateGL.h"
#include "rhi/rhi.h"

namespace resourcesTest {

// Checks the base resource classes of the rendering interface on their own: objects are built
// straight onto local lists, and their state, list membership and default answers are compared
// with literal values. A texture from NewTexture joins the list passed in and leaves it when
// destroyed, which happens when the last counted reference goes. A list is therefore declared
// before the objects on it, so that it outlives them. The later tests turn to named shader nodes,
// the numbers behind the enumerators, and the functions mapping those enumerators to GL constants.
qelRHI2DTexture* NewTexture(qelRefResourceList& list, int32 samples = 1) {
    return new qelRHI2DTexture(list, RTW_CLAMP, RTF_LINEAR, RTDF_RGBA, RTPF_RGBA8, RTA_SHADERRESOURCE, 8, 8, samples);
}

TEST(RHIResources, ListKeepsTheLiveObjectsNewestFirst) {
    qelRefResourceList list;
    EXPECT_TRUE(list.IsEmpty());
    qelRefCountPtr<qelRHITexture> a(NewTexture(list));
    qelRefCountPtr<qelRHITexture> b(NewTexture(list));
    qelRefCountPtr<qelRHITexture> c(NewTexture(list));
    EXPECT_EQ(list.Count(), 3);

    // The order is c, b, a at this point, so dropping b takes out the middle node and c must then
    // link straight to a.
    b.Release();
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.First(), c.Get());
    EXPECT_EQ(list.Next(c.Get()), a.Get());
    EXPECT_EQ(list.Next(a.Get()), nullptr);

    c.Release();
    a.Release();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.First(), nullptr);
}

// The textures live on the stack and never gain a reference, so their count is still 0 when they
// are destroyed, as the destructor demands.
TEST(RHIResources, EachTextureKindAnswersOnlyForItself) {
    qelRefResourceList list;
    qelRHI1DTexture t1(list, RTW_DEFAULT, RTF_DEFAULT, RTDF_RGB, RTPF_RGB8, 0, 4);
    qelRHI2DTexture t2(list, RTW_DEFAULT, RTF_DEFAULT, RTDF_RGB, RTPF_RGB8, 0, 4, 4, 1);
    qelRHI3DTexture t3(list, RTW_DEFAULT, RTF_DEFAULT, RTDF_RGB, RTPF_RGB8, 0, 4, 4, 4);
    qelRHICubeMapTexture cube(list, RTW_DEFAULT, RTF_DEFAULT, RTDF_RGB, RTPF_RGB8, 0, 4, 4);
    // The position in this array is the kind expected to answer: at i == 2 only Get3DTexture may
    // return non-null.
    qelRHITexture* textures[] = {&t1, &t2, &t3, &cube};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        qelRHITexture* t = textures[i];
        // Calling through a pointer to const selects the const overloads, which are checked
        // separately from the mutable ones.
        const qelRHITexture* constant = t;
        EXPECT_EQ(t->Get1DTexture() != nullptr, i == 0);
        EXPECT_EQ(t->Get2DTexture() != nullptr, i == 1);
        EXPECT_EQ(t->Get3DTexture() != nullptr, i == 2);
        EXPECT_EQ(t->GetCubeMapTexture() != nullptr, i == 3);
        EXPECT_EQ(constant->Get1DTexture() != nullptr, i == 0);
        EXPECT_EQ(constant->Get2DTexture() != nullptr, i == 1);
        EXPECT_EQ(constant->Get3DTexture() != nullptr, i == 2);
        EXPECT_EQ(constant->GetCubeMapTexture() != nullptr, i == 3);
    }
    EXPECT_EQ(t2.Get2DTexture(), &t2);
    EXPECT_EQ(list.Count(), 4);

    // The base read-back has nothing to give.
    void* data = &list;
    // The pointer starts out non-null, so finding null afterwards proves that ReadBack wrote to
    // it.
    t2.ReadBack(&data);
    EXPECT_EQ(data, nullptr);
}

TEST(RHIResources, SampleCountsAreAtLeastOne) {
    qelRefResourceList list;
    qelRefCountPtr<qelRHI2DTexture> none(NewTexture(list, 0));
    qelRefCountPtr<qelRHI2DTexture> four(NewTexture(list, 4));
    // A request for 0 samples is raised to 1, while 4 is kept as given.
    EXPECT_EQ(none->m_samples, 1);
    EXPECT_EQ(four->m_samples, 4);
    for (int32 samples : {0, 1}) {
        qelRefCountPtr<qelRHIRenderTarget> target(new qelRHIRenderTarget(list, 64, 32, RBB_COLOR | RBB_DEPTH, samples));
        EXPECT_EQ(target->m_samples, 1);
        EXPECT_EQ(target->m_bufferFlags, RBB_COLOR | RBB_DEPTH);
        EXPECT_FALSE(target->m_bComplete);
    }
}

TEST(RHIResources, RenderTargetReleasesItsTextures) {
    qelRefResourceList textures;
    qelRefResourceList targets;
    qelRefCountPtr<qelRHITexture> texture(NewTexture(textures));
    {
        qelRefCountPtr<qelRHIRenderTarget> target(new qelRHIRenderTarget(targets, 8, 8, RBB_COLOR, 1));
        // Slot 2 is filled and the lower ones stay null, so the release has to cope with gaps in
        // the colour slots.
        target->m_colorTextures[2] = texture.Get();
        target->m_depthTexture = texture.Get();
        // One reference comes from the local pointer, one from the colour slot and one from the
        // depth slot; the end of the scope destroys the target and gives the last two back.
        EXPECT_EQ(texture->RefCount(), 3);
    }
    EXPECT_EQ(texture->RefCount(), 1);
    EXPECT_TRUE(targets.IsEmpty());
}

TEST(RHIResources, BaseQueriesAndBuffersAnswerNothing) {
    qelRefResourceList list;
    qelRefCountPtr<qelRHITimerQuery> timer(new qelRHITimerQuery(list));
    timer->Begin();
    EXPECT_FALSE(timer->IsPending());
    EXPECT_EQ(timer->GetResult(), 0u);
    EXPECT_FLOAT_EQ(timer->m_fReserved, 1.0f);

    qelRefCountPtr<qelRHIOcclusionQuery> occlusion(new qelRHIOcclusionQuery(list));
    // The count starts at -1, a value no real number of samples can have.
    EXPECT_EQ(occlusion->m_lastSampleCount, -1);
    EXPECT_FALSE(occlusion->GetResult(0));
    EXPECT_FALSE(occlusion->IsSupported());

    qelRefCountPtr<qelRHIBuffer> buffer(new qelRHIBuffer(list, 10, 12, RBU_DYNAMIC));
    // The size is the product of the two numbers passed, 10 * 12 = 120 bytes; no storage comes
    // with it, as the next two checks show.
    EXPECT_EQ(buffer->m_dwSize, 120u);
    EXPECT_FALSE(buffer->IsAllocated());
    EXPECT_EQ(buffer->AllocateAndMap(RBA_WRITE, true), nullptr);
    EXPECT_EQ(list.Count(), 3);
}

TEST(RHIResourcesDeathTest, DestroyingAReferencedResourceFails) {
    qelRefResourceList list;
    qelRHI2DTexture* texture = NewTexture(list);
    texture->AddRef();
    // The statement runs in a child process, so the parent still owns a live texture afterwards,
    // and the Release below drops its only reference and destroys it.
    EXPECT_DEATH(delete texture, "m_refCount == 0");
    texture->Release();
}

// The callback carries no state of its own, so its calls are counted at namespace scope and the
// test resets the count first.
int s_layoutCalls = 0;
// PushNew appends an element and returns a pointer to it, which is filled in place.
void DescribeBlock(qelArray<qelRHIUniformMember>& members) {
    s_layoutCalls++;
    qelRHIUniformMember* color = members.PushNew();
    color->name = "uFogColor";
    color->type = 3;
    color->alignment = 16;
    color->rows = 4;
    color->columns = 1;
    color->count = 1;
}

TEST(RHIUniformBuffer, LayoutIsDescribedOnceAtConstruction) {
    s_layoutCalls = 0;
    qelSharedPtr<qelRHIUniformBuffer> block(new qelRHIUniformBuffer("FogParams", 16, DescribeBlock));
    // The count is read before anything else touches the block, so the single call must have come
    // from the constructor.
    EXPECT_EQ(s_layoutCalls, 1);
    EXPECT_STREQ(block->m_szStructName.c_str(), "FogParams");
    EXPECT_EQ(block->m_dwSize, 16u);
    // This has to stop the test on failure, because the next line indexes element 0.
    ASSERT_EQ(block->m_members.Length(), 1u);
    EXPECT_STREQ(block->m_members[0].name, "uFogColor");
    EXPECT_EQ(block->m_members.Granularity(), 64u);
    EXPECT_EQ(block->Map(), nullptr);
}

// A layout callback is required: the constructor's check names the argument and ends the process.
TEST(RHIUniformBufferDeathTest, NullLayoutCallbackFails) {
    EXPECT_DEATH(qelRHIUniformBuffer("Broken", 16, nullptr), "pGetMemberFunc");
}

TEST(RHIShaders, NamedResourcesAreFoundByExactName) {
    qelResourceNode head;
    // Constructing a shader with a head links it there, and deleting it unlinks it; both are
    // deleted by hand so that the head ends up empty.
    auto* first = new qelRHIShader(head, "progs/first");
    auto* second = new qelRHIShader(head, "progs/second");
    EXPECT_EQ(qelResourceList::Find(head, "progs/first"), first);
    EXPECT_EQ(qelResourceList::Find(head, "progs/second"), second);
    EXPECT_EQ(qelResourceList::Find(head, "progs/FIRST"), nullptr);
    EXPECT_FALSE(second->Bind());
    delete first;
    EXPECT_EQ(qelResourceList::Find(head, "progs/first"), nullptr);
    delete second;
    EXPECT_TRUE(head.IsEmpty());
}

// The two arrays are read in parallel, so an entry added to one needs its partner at the same
// position in the other. The numbers matter because the GL translations below are checked by
// casting plain integers to the enumerations.
TEST(RHIEnumerations, ValuesAreFixed) {
    const int32 values[] = {RTPF_RGB8,   RTPF_DEPTH,  RTDF_RGB,     RTDF_DEPTH,       RTF_DEFAULT,
                            RTF_LINEAR_ANISOTROPIC,   RTW_DEFAULT,  RTW_MIRRORED,     RBU_STREAM,
                            RBA_READWRITE,            RCF_LEQUAL,   RCF_NEVER,        RSO_REPLACE,
                            RSO_ZERO,    RBF_ZERO,    RBF_ONE_MINUS_DST_ALPHA,        RCM_FRONT,
                            RCM_FRONT_AND_BACK,       RPM_POINT,    RPT_LINES,        RTB_NONE,
                            RTB_COLOR0,  RTB_COLOR3,  RTB_DEPTHSTENCIL};
    const int32 expected[] = {0, 10, 0, 6, 0, 4, 0, 3, 2, 2, 0, 7, 0, 4, 0, 7, 1, 3, 2, 1, 0, 3, 6, 9};
    for (size_t i = 0; i < std::size(values); i++) EXPECT_EQ(values[i], expected[i]) << i;
    EXPECT_EQ(RBB_COLOR | RBB_DEPTH | RBB_STENCIL, 7u);
    // The three flags occupy separate bits: 0x10 + 0x02 + 0x01 = 0x13.
    EXPECT_EQ(RTA_RENDERTARGET | RTA_SHADERRESOURCE | RTA_BACKBUFFERTARGET, 0x13u);
    EXPECT_EQ(MAX_TEXTURE_UNITS, 4);
    EXPECT_EQ(MAX_CLIP_PLANES, 4);
    EXPECT_EQ(RBM_MAXCOLORATTACHMENTS, 4);
}

TEST(RHITranslationsGL, TablesAndFallbacks) {
    using namespace qelGLTranslate;
    // The index is the enumerator's value, so reordering either side breaks the match; RCF_LEQUAL
    // is 0 and RCF_NEVER is 7.
    const GLenum compare[] = {GL_LEQUAL, GL_GEQUAL, GL_EQUAL, GL_NOTEQUAL, GL_GREATER, GL_LESS, GL_ALWAYS, GL_NEVER};
    for (int32 i = 0; i < 8; i++) EXPECT_EQ(CompareFunc(static_cast<rhiCompareFunc_t>(i)), compare[i]) << i;
    // Values just past either end, 8 and -1, fall back to GL_ALWAYS.
    EXPECT_EQ(CompareFunc(static_cast<rhiCompareFunc_t>(8)), static_cast<uint32>(GL_ALWAYS));
    EXPECT_EQ(CompareFunc(static_cast<rhiCompareFunc_t>(-1)), static_cast<uint32>(GL_ALWAYS));

    const GLenum ops[] = {GL_REPLACE, GL_KEEP, GL_INCR, GL_DECR, GL_ZERO};
    for (int32 i = 0; i < 5; i++) EXPECT_EQ(StencilOp(static_cast<rhiStencilOp_t>(i)), ops[i]) << i;
    EXPECT_EQ(StencilOp(static_cast<rhiStencilOp_t>(5)), static_cast<uint32>(GL_KEEP));

    // The same factor means the opposite operand's colour: used as a source factor it reads the
    // destination, and used as a destination factor it reads the source.
    EXPECT_EQ(SourceBlend(RBF_COLOR), static_cast<uint32>(GL_DST_COLOR));
    EXPECT_EQ(SourceBlend(RBF_ONE_MINUS_COLOR), static_cast<uint32>(GL_ONE_MINUS_DST_COLOR));
    EXPECT_EQ(DestBlend(RBF_COLOR), static_cast<uint32>(GL_SRC_COLOR));
    EXPECT_EQ(DestBlend(RBF_ONE_MINUS_COLOR), static_cast<uint32>(GL_ONE_MINUS_SRC_COLOR));
    EXPECT_EQ(DestBlend(RBF_ONE_MINUS_DST_ALPHA), static_cast<uint32>(GL_ONE_MINUS_DST_ALPHA));
    EXPECT_EQ(SourceBlend(static_cast<rhiBlendFactor_t>(9)), static_cast<uint32>(GL_ZERO));

    EXPECT_EQ(CullFace(RCM_FRONT), static_cast<uint32>(GL_FRONT));
    // RCM_FRONT is 1, so 0 is no face at all and translates to 0.
    EXPECT_EQ(CullFace(static_cast<rhiCullFace_t>(0)), 0u);
    EXPECT_EQ(PolygonMode(RPM_POINT), static_cast<uint32>(GL_POINT));
    EXPECT_EQ(PolygonMode(static_cast<rhiPolygonMode_t>(7)), static_cast<uint32>(GL_FILL));
    EXPECT_EQ(RenderBuffer(RTB_COLOR2), static_cast<uint32>(GL_COLOR_ATTACHMENT2));
    EXPECT_EQ(RenderBuffer(RTB_DEPTHSTENCIL), static_cast<uint32>(GL_DEPTH_STENCIL_ATTACHMENT));
    // RTB_DEPTHSTENCIL is 9, so 10 is the first value out of range.
    EXPECT_EQ(RenderBuffer(static_cast<rhiRenderBuffer_t>(10)), static_cast<uint32>(GL_NONE));
    EXPECT_EQ(BufferBits(RBB_COLOR | RBB_STENCIL),
              static_cast<uint32>(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
}

}  // namespace resourcesTest
