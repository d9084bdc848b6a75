// The blaster's view mesh as the player sees it: drawn through the view-weapon
// path at zoom 0 into a 1280 x 720 frame, in its idle pose, it sits in the
// lower right, its hot point at the muzzle. The frame is saved as
// "test-output/blaster_view.png".

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/animation/animManager.h"
#include "renderer/sceneActorGL.h"
#include "renderer/sceneTestView.h"
#include "rhi/opengl/glFunctions.h"

using namespace actortest;

namespace blasterViewTest {

constexpr int FRAME_W = 1280;
constexpr int FRAME_H = 720;
constexpr int32 IDLE = 20100;

// Reads the bytes unchanged. A file that can't be opened fails the test but still returns an empty
// string, since gtest's ASSERT macros can't be used in a function that returns a value.
std::string ReadBinary(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A colour and depth target of the frame's size, bound while it lives.
class OffscreenFrame {
public:
    OffscreenFrame() {
        qglGenFramebuffers(1, &m_framebuffer);
        // The first renderbuffer holds the colour, the second the depth and stencil together.
        qglGenRenderbuffers(2, m_renderbuffers);
        qglBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[0]);
        qglRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, FRAME_W, FRAME_H);
        qglBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffers[1]);
        qglRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, FRAME_W, FRAME_H);
        // Attaching works on the bound framebuffer, so it has to be bound before the two calls
        // below.
        qglBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        qglFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_renderbuffers[0]);
        qglFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_renderbuffers[1]);
        // Kept in a member for the test to assert on, because a constructor can't use gtest's
        // fatal assertions.
        complete = qglCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Binding a framebuffer doesn't change the viewport, so it must be set to the frame's size
        // here.
        qglViewport(0, 0, FRAME_W, FRAME_H);
        qglClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        qglClearDepth(1.0);
        // glClear leaves the depth buffer alone while depth writes are off, so they are turned on
        // first.
        qglDepthMask(GL_TRUE);
        qglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    ~OffscreenFrame() {
        qglBindFramebuffer(GL_FRAMEBUFFER, 0);
        qglDeleteRenderbuffers(2, m_renderbuffers);
        qglDeleteFramebuffers(1, &m_framebuffer);
    }
    // Reads whichever framebuffer is bound, so it must be called while this object lives and its
    // binding is unchanged. Four bytes a pixel make 1280 * 720 * 4 = 3686400 bytes, bottom row
    // first.
    std::vector<uint8> Read() const {
        std::vector<uint8> pixels(static_cast<size_t>(FRAME_W * FRAME_H * 4));
        qglReadPixels(0, 0, FRAME_W, FRAME_H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    bool complete = false;

private:
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffers[2] = {0, 0};
};

class BlasterViewGL : public SceneActorGL {
protected:
    // The constructor runs before SetUp, so the files already lie in the base folder by then,
    // under the same relative names the test loads them by.
    BlasterViewGL() {
        const std::string made(QEL_MADE_DATA_DIR);
        for (const char* name : {"models/weapons/blaster_view.skinnedmesh", "anims/blaster.anim",
                                 "textures/weapons/blaster_blue.png", "textures/weapons/blaster_dark.png"}) {
            m_baseDir.Write(name, ReadBinary(made + "/" + name));
        }
        m_baseDir.Write("materials/weapons.qmat", ReadDataFile("materials/weapons.qmat"));
    }
    void TearDown() override {
        SceneActorGL::TearDown();
        qelAnimManager::Shutdown();
    }
};

TEST_P(BlasterViewGL, TheIdleBlasterSitsInTheLowerRightOfTheViewWithItsMuzzlePoint) {
    qelRenderMeshComponent* render = MakeActor(qelVec3(0.0f, 0.0f, 0.0f), "models/weapons/blaster_view.skinnedmesh");
    ASSERT_NE(render->Mesh(), nullptr);
    // The muzzle flash starts from the slide's front end.
    const qelSkinnedMesh& mesh = *render->Mesh();
    ASSERT_EQ(mesh.m_hotPoints.Length(), 1u);
    EXPECT_EQ(mesh.m_hotPoints[0].node, 1);
    // The hot point lies exactly on the mesh's lowest y, which is the front end of the slide.
    EXPECT_EQ(mesh.m_hotPoints[0].xyz[1], mesh.m_mins[1]);
    auto* track = static_cast<qelAnimTrackComponent*>(m_actor->FindComponent(&qelAnimTrackComponent::s_runtimeClass));
    ASSERT_NE(track, nullptr);
    track->LoadAnimSet("anims/blaster.anim");
    ASSERT_NE(track->FindAnim(IDLE), nullptr);
    track->Set(IDLE, 0.0f, ANF_LOOP);
    // Assigns the whole flag word, so any flag set before is dropped.
    render->Flags() = RMCF_RENDER_AS_WEAPON;
    // The order matters: the pose has to be built before SavePreviousPose can keep it as the
    // previous one.
    render->UpdateTransform();
    render->UpdateSkeleton();
    render->SavePreviousPose();
    ASSERT_EQ(render->RenderSet().nodeMatrices.Length(), 3u);

    // Sets up the whole view first. The width, aspect and zoom below then replace its values to
    // suit the 16:9 frame.
    SceneTest_SetUpView(m_view, FRAME_H);
    m_view.m_width = static_cast<float>(FRAME_W);
    m_view.m_aspect = static_cast<float>(FRAME_W) / static_cast<float>(FRAME_H);
    m_view.m_zoom = 0.0f;
    // Queues the actor by hand in the list of weapons, since the test calls the view-weapon pass
    // directly.
    Scene().m_actors[qelRenderSceneLocal::AL_WEAPONS].Push(m_actor);
    // Created only now, so that the frame is bound and freshly cleared when the weapon is drawn.
    OffscreenFrame frame;
    ASSERT_TRUE(frame.complete);
    Scene().DrawViewWeapons(m_view);
    const std::vector<uint8> pixels = frame.Read();
    rendertest::SaveReadback(pixels, FRAME_W, FRAME_H, "blaster_view");

    // Rows are read bottom first: row FRAME_H - 1 is the top of the view.
    int covered = 0, aboveMiddle = 0, rightOfMiddle = 0;
    for (int row = 0; row < FRAME_H; row++) {
        for (int x = 0; x < FRAME_W; x++) {
            const uint8* p = &pixels[static_cast<size_t>((row * FRAME_W + x) * 4)];
            // Pure black is the clear colour and counts as uncovered, even where the mesh itself
            // might be shaded fully black.
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            covered++;
            // The comparison adds 0 or 1. With the bottom row first, rows 360 to 719 are the upper
            // half.
            aboveMiddle += row >= FRAME_H / 2;
            rightOfMiddle += x >= FRAME_W / 2;
        }
    }
    // One percent is 1280 * 720 / 100 = 9216 pixels, enough to rule out a mesh that is missing or
    // reduced to a speck.
    EXPECT_GE(covered, FRAME_W * FRAME_H / 100) << "at least 1% of the frame";
    EXPECT_EQ(aboveMiddle, 0);
    // The weapon may reach across the middle, but more than half of its pixels must lie to the
    // right.
    EXPECT_GT(rightOfMiddle, covered / 2);
}

INSTANTIATE_TEST_SUITE_P(Emulated, BlasterViewGL, testing::Values(false), gltest::ModeName);

}  // namespace blasterViewTest
