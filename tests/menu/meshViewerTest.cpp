// The mesh viewer and the extras gallery on real GL: the gallery's cycle
// box over the unlocked entries, the statistics lines per kind of entry,
// the model's turn, fixed angle and offset, the animation kept across
// entries that share a mesh, a stale index, the bone block's 128 matrices,
// and the skeleton posed bone by bone, also when a modded mesh's child
// lists loop.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bracketTranslation.h"
#include "menuFixture.h"
#include "core/cvar.h"
#include "game/animation/animManager.h"
#include "game/extras/gallery.h"
#include "game/menu/uiExtrasGallery.h"
#include "game/menu/uiMenuCatalogue.h"
#include "meshWriter.h"
#include "renderer/image.h"
#include "renderer/skinnedMesh.h"
#include "support/scopedCvar.h"
#include "ui/uiControlMap.h"
#include "ui/uiWidgetButton.h"
#include "ui/uiWidgetViewport.h"

using namespace gltest;

namespace meshViewerTest {

using qelMeshFormat::skinnedNode_t;

skinnedNode_t Node(int8 parent) {
    skinnedNode_t node{};
    node.parent = parent;
    node.partMask = 1;
    return node;
}

// One triangle per node; child lists from the parents unless given.
qelMeshDescription MeshOf(std::vector<int8> parents, std::vector<std::vector<uint16>> children = {}) {
    qelMeshDescription mesh;
    mesh.skinned = true;
    qelMeshDescription::section_t section{"materials/skin", {}};
    for (uint16 n = 0; n < parents.size(); n++) {
        mesh.nodes.push_back(Node(parents[n]));
        const uint16 first = static_cast<uint16>(mesh.vertices.size());
        mesh.vertices.push_back({{-1, -1, -1}, {0, 0}, {0, 0, 1}, n, 0});
        mesh.vertices.push_back({{1, 1, 1}, {1, 0}, {0, 0, 1}, n, 0});
        mesh.vertices.push_back({{1, -1, 0}, {0, 1}, {0, 0, 1}, n, 0});
        section.indices.insert(section.indices.end(), {first, uint16(first + 1), uint16(first + 2)});
    }
    mesh.sections.push_back(section);
    mesh.children = std::move(children);
    return mesh;
}

constexpr float TURN_PER_FRAME = 0.1f;

// Node n at frame f: moved by (n + f, 2f, 3n) and turned about z by 0.1 f.
anim_s MakeAnim(uint32 frames, uint32 nodes, float rate) {
    anim_s anim;
    anim.numFrames = frames;
    anim.numNodes = nodes;
    anim.frameRate = rate;
    anim.loopFrame = 0;
    anim.loopKeyScale = 1.0f;
    for (uint32 n = 0; n < nodes; n++) {
        anim.basePose.PushNew();
        qelArray<animKey_s>& keys = *anim.frames.PushNew();
        for (uint32 f = 0; f < frames; f++) {
            animKey_s* key = keys.PushNew();
            key->translation = qelVec3(float(n + f), 2.0f * float(f), 3.0f * float(n));
            const float half = 0.5f * TURN_PER_FRAME * float(f);
            key->rotation = qelQuat(0, 0, std::sin(half), std::cos(half));
        }
    }
    for (uint32 f = 0; f < frames; f++) anim.yaw.Push(0.0f);
    return anim;
}

constexpr const char* GALLERY =
    "crate { name \"Crate\" mesh \"models/a.skinnedmesh\" anim \"anims/a.anim\" bIsObject 1 }\n"
    "figure { name \"Figure\" mesh \"models/a.skinnedmesh\" anim \"anims/a.anim\" bIsEnemy 1 offset \"1 2 3\""
    "    scale \"2 2 2\" }\n"
    "blaster { name \"Blaster\" mesh \"models/b.skinnedmesh\" anim \"anims/a.anim\" bIsWeapon 1 bNoRotate 1 }\n"
    "statue { name \"Statue\" mesh \"models/b.skinnedmesh\" anim \"anims/a.anim\" bIsEnemy 1 bNoRotate 1 }\n";

class MeshViewer : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        WriteMesh(MeshOf({-1, 0, 1}), "models/a.skinnedmesh");
        WriteMesh(MeshOf({-1, 0}), "models/b.skinnedmesh");
        WriteAnims({MakeAnim(8, 3, 15.0f), MakeAnim(4, 3, 30.0f)}, "anims/a.anim");
        m_baseDir.Write(qelGallery::INFO_FILE, GALLERY);
        m_gallery.Init();
        m_savedGallery = std::exchange(g_pGallery, &m_gallery);
    }
    void TearDown() override {
        MenuTest::TearDown();
        g_pGallery = m_savedGallery;
        qelAnimManager::Shutdown();
    }

    void WriteMesh(const qelMeshDescription& mesh, const std::string& name) {
        std::filesystem::create_directories((m_baseDir.Path() / name).parent_path());
        ASSERT_TRUE(WriteMeshFile(mesh, m_baseDir.File(name).c_str()));
    }
    void WriteAnims(std::vector<anim_s> anims, const std::string& name) {
        animBlock_s block;
        for (anim_s& anim : anims) {
            block.ids.Push(anim.id);
            *block.anims.PushNew() = anim;
        }
        std::filesystem::create_directories((m_baseDir.Path() / name).parent_path());
        ASSERT_TRUE(qelAnimManager::WriteAnimFile(&block, m_baseDir.File(name).c_str()));
    }
    void Enable(std::initializer_list<const char*> names) {
        for (const char* name : names) m_gallery.FindEntry(name)->flags |= GALLERY_ENABLED;
    }
    qelUIExtrasGalleryMenuInstance* OpenGallery() {
        g_pMenuManager->Open("qelUIExtrasGalleryMenuInstance");
        qelUIMenuInstance* menu = Current();
        EXPECT_TRUE(menu && menu->IsKindOf(qelUIExtrasGalleryMenuInstance::s_runtimeClass));
        return static_cast<qelUIExtrasGalleryMenuInstance*>(menu);
    }
    static std::vector<std::string> CycleLabels(qelUIMenuInstance* menu) {
        std::vector<std::string> labels;
        auto* cycle = qelUIControlMap::FindTyped<ag_qel_cycleBox, QelCycleBox>(menu->m_pControlMap, "cycle_item");
        if (!cycle) return {"<no cycle box>"};
        for (int32 i = 0; i < cycle->Count(); i++) labels.push_back(cycle->m_items[static_cast<uint32>(i)]->m_text.c_str());
        return labels;
    }
    static std::pair<std::string, std::string> Stats(const qelUIExtrasGalleryMenuInstance* page) {
        return {page->m_pStatLine1->m_text.c_str(), page->m_pStatLine2->m_text.c_str()};
    }
    static void Draw(qelUIExtrasGalleryMenuInstance* page) { page->DrawViewport(page->m_pViewport); }

    BracketTranslation m_translation;
    qelGallery m_gallery;
    qelGallery* m_savedGallery = nullptr;
    ScopedCvar m_item{mn_galleryviewitem, "0"};
};
INSTANTIATE_TEST_SUITE_P(Emulated, MeshViewer, testing::Values(false), ModeName);

TEST_P(MeshViewer, WithNothingUnlockedTheCycleBoxIsEmptyAndNothingIsDrawn) {
    qelUIExtrasGalleryMenuInstance* page = OpenGallery();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(CycleLabels(page), std::vector<std::string>{});
    ASSERT_NE(page->m_pViewport, nullptr);
    Draw(page);
    EXPECT_FALSE(page->m_pModel->mesh.IsValid());
    EXPECT_EQ(Stats(page), (std::pair<std::string, std::string>{" ", " "}));
}

TEST_P(MeshViewer, EachKindOfEntryShowsItsStatisticsAndStance) {
    Enable({"crate", "figure", "blaster", "statue"});
    m_gallery.FindEntry("figure")->numKilled = 7;
    m_gallery.FindEntry("blaster")->numCollected = 2;
    m_gallery.FindEntry("blaster")->numShotsFired = 30;
    qelUIExtrasGalleryMenuInstance* page = OpenGallery();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(CycleLabels(page), (std::vector<std::string>{"Crate", "Figure", "Blaster", "Statue"}));

    struct case_t {
        const char* item;
        const char* line1;
        const char* line2;
        bool rotate;
        bool fixedAngle;
    };
    const case_t cases[] = {
        {"0", " ", " ", true, false},
        {"1", "[extras_gallery_kills]7", " ", true, false},
        {"2", "[extras_gallery_collected]2", "[extras_gallery_shotsfired]30", false, true},
        {"3", "[extras_gallery_kills]0", " ", false, false},
    };
    for (const case_t& c : cases) {
        mn_galleryviewitem.Set(c.item);
        Draw(page);
        EXPECT_EQ(Stats(page), (std::pair<std::string, std::string>{c.line1, c.line2})) << c.item;
        EXPECT_EQ(page->m_bRotate, c.rotate) << c.item;
        EXPECT_EQ(page->m_bUseFixedAngle, c.fixedAngle) << c.item;
        EXPECT_TRUE(page->m_pModel->mesh.IsValid()) << c.item;
    }
    // The weapon stands a half turn round (pi as a float), the enemy
    // without rotation at angle 0.
    mn_galleryviewitem.Set("2");
    Draw(page);
    EXPECT_EQ(page->m_fixedAngle, 3.14159265358979f);
    const qelMatrix weapon = page->WorldMatrix(12345);
    EXPECT_NEAR(weapon[0][0], -1.0f, 1e-6f);
    EXPECT_NEAR(weapon[1][1], -1.0f, 1e-6f);
    mn_galleryviewitem.Set("3");
    Draw(page);
    EXPECT_EQ(page->WorldMatrix(12345), qelMatrix()) << "scale 1, no turn, no offset";
}

// One degree every 16 ms, a whole turn every 5.76 s; the offset in units of
// 10.24 and the scale along each axis.
TEST_P(MeshViewer, TheModelTurnsADegreeEvery16Milliseconds) {
    Enable({"figure"});
    qelUIExtrasGalleryMenuInstance* page = OpenGallery();
    ASSERT_NE(page, nullptr);
    Draw(page);
    const struct {
        int32 ms;
        float degrees;
    } cases[] = {{0, 0.0f}, {15, 0.0f}, {16, 1.0f}, {1440, 90.0f}, {5759, 359.0f}, {5760, 0.0f}, {5776, 1.0f}};
    for (const auto& c : cases) {
        const qelMatrix world = page->WorldMatrix(c.ms);
        const float radians = c.degrees * 3.14159265f / 180.0f;
        EXPECT_NEAR(world[0][0], 2.0f * std::cos(radians), 1e-4f) << c.ms;
        EXPECT_NEAR(world[0][1], 2.0f * std::sin(radians), 1e-4f) << c.ms;
        EXPECT_NEAR(world[2][2], 2.0f, 1e-6f) << c.ms;
        EXPECT_NEAR(world[3][0], 10.24f, 1e-4f);
        EXPECT_NEAR(world[3][1], 20.48f, 1e-4f);
        EXPECT_NEAR(world[3][2], 30.72f, 1e-4f);
    }
}

// Each drawn frame steps the track once at the animation's rate (15 frames
// a second, a quarter tick of 1/15 s: 0.0625 frames); another entry of the
// same mesh keeps the frame, another mesh starts afresh.
TEST_P(MeshViewer, EntriesSharingAMeshKeepTheRunningFrame) {
    Enable({"crate", "figure", "blaster"});
    qelUIExtrasGalleryMenuInstance* page = OpenGallery();
    ASSERT_NE(page, nullptr);
    const float step = 15.0f * 0.25f / 15.0f;
    for (int32 i = 0; i < 4; i++) Draw(page);
    EXPECT_NEAR(page->m_pModel->track.frame, 4 * step, 1e-5f);
    mn_galleryviewitem.Set("1");
    Draw(page);
    EXPECT_NEAR(page->m_pModel->track.frame, 5 * step, 1e-5f) << "the same mesh";
    mn_galleryviewitem.Set("2");
    Draw(page);
    EXPECT_NEAR(page->m_pModel->track.frame, step, 1e-5f) << "another mesh restarts";
    EXPECT_EQ(page->m_pModel->boneMatrices.Length(), 2u);
    EXPECT_STREQ(page->m_pModel->mesh->GetName(), "models/b.skinnedmesh");

    // A stale index draws nothing and leaves the statistics.
    const auto before = Stats(page);
    const float frame = page->m_pModel->track.frame;
    mn_galleryviewitem.Set("9");
    Draw(page);
    EXPECT_EQ(page->m_pModel->track.frame, frame);
    EXPECT_EQ(Stats(page), before);

    // A new page starts the animation afresh.
    g_pMenuManager->Back();
    EXPECT_FALSE(qelUIExtrasGalleryMenuInstance::s_model.mesh.IsValid());
    EXPECT_EQ(qelUIExtrasGalleryMenuInstance::s_model.boneMatrices.Length(), 0u);
}

TEST_P(MeshViewer, AStartAnimationPastTheFileFallsBackToTheFirst) {
    m_baseDir.Write(qelGallery::INFO_FILE,
                    "crate { name \"Crate\" mesh \"models/a.skinnedmesh\" anim \"anims/a.anim\" startAnim 1 }\n"
                    "box { name \"Box\" mesh \"models/b.skinnedmesh\" anim \"anims/a.anim\" startAnim 5 }\n"
                    "gone { name \"Gone\" mesh \"models/missing.skinnedmesh\" anim \"anims/a.anim\" }\n");
    m_gallery.Init();
    Enable({"crate", "box", "gone"});
    qelUIExtrasGalleryMenuInstance* page = OpenGallery();
    ASSERT_NE(page, nullptr);
    Draw(page);
    EXPECT_EQ(page->m_pModel->track.frameRate, 30.0f) << "the second animation";
    EXPECT_EQ(page->m_pModel->track.frameCount, 4);
    mn_galleryviewitem.Set("1");
    Draw(page);
    EXPECT_EQ(page->m_startAnim, 0);
    EXPECT_EQ(page->m_pModel->track.frameCount, 8);
    mn_galleryviewitem.Set("2");
    Draw(page);
    EXPECT_FALSE(page->m_pModel->mesh.IsValid()) << "a mesh that does not load draws nothing";
}

TEST_P(MeshViewer, OnlyTheFirst128BoneMatricesReachTheBlock) {
    for (uint32 bones : {3u, 130u}) {
        qelArray<qelMatrix> matrices;
        for (uint32 i = 0; i < bones; i++) {
            qelMatrix m;
            m.SetTranslation(qelVec3(float(i + 1), 0, 0));
            matrices.Push(m);
        }
        static objectParams_t params;
        params.skinMatrices[127].SetTranslation(qelVec3(-5, -5, -5));
        qelMatrix world;
        world[0][0] = 3.0f;
        qelUIOptionMeshViewerInstance::FillObjectParams(params, world, matrices);
        EXPECT_EQ(params.worldTransform, world);
        EXPECT_EQ(params.prevTransform, qelMatrix());
        for (uint32 i = 0; i < 128; i++) {
            const float expected = i < bones ? float(i + 1) : 0.0f;
            ASSERT_EQ(params.skinMatrices[i].GetTranslation().x, expected) << bones << " bones, matrix " << i;
        }
    }
}

// The pose of a chain of three bones at frame 2, composed by hand: each
// bone turned by 0.2 about z and moved by (n + 2, 4, 3n) in its parent's
// frame.
TEST_P(MeshViewer, TheSkeletonIsPosedThroughTheChildLists) {
    Enable({"crate"});
    qelUIExtrasGalleryMenuInstance* page = OpenGallery();
    ASSERT_NE(page, nullptr);
    Draw(page);
    qelMeshViewerModel& model = *page->m_pModel;
    model.track.frame = 2.0f;
    page->PoseBone(0, qelMatrix(), qelQuat());

    const float a = 2.0f * TURN_PER_FRAME;
    const float c = std::cos(a), s = std::sin(a);
    // Row vectors: a point p of bone n's frame lands at p R + t in its
    // parent's, where the key's turn about z by a has R's first row
    // (cos a, -sin a, 0) and its second (sin a, cos a, 0).
    auto place = [&](float x, float y, float z, float px, float py, float pz) {
        return qelVec3(x * c + y * s + px, -x * s + y * c + py, z + pz);
    };
    qelVec3 origin[3];
    origin[0] = qelVec3(2, 4, 0);
    // Bone 1's origin is its offset turned by bone 0, then moved by bone 0.
    origin[1] = place(3, 4, 3, origin[0].x, origin[0].y, origin[0].z);
    // Bone 2's offset goes through bone 1's turn (0.2) and bone 0's (0.2).
    const float c2 = std::cos(2 * a), s2 = std::sin(2 * a);
    origin[2] = qelVec3(4 * c2 + 4 * s2 + origin[1].x, -4 * s2 + 4 * c2 + origin[1].y, 6 + origin[1].z);
    const float turns[3] = {a, 2 * a, 3 * a};
    for (int32 n = 0; n < 3; n++) {
        const qelMatrix& m = model.boneMatrices[static_cast<uint32>(n)];
        EXPECT_NEAR(m[3][0], origin[n].x, 1e-4f) << n;
        EXPECT_NEAR(m[3][1], origin[n].y, 1e-4f) << n;
        EXPECT_NEAR(m[3][2], origin[n].z, 1e-4f) << n;
        EXPECT_NEAR(m[0][0], std::cos(turns[n]), 1e-5f) << n;
        EXPECT_NEAR(m[0][1], -std::sin(turns[n]), 1e-5f) << n;
    }
}

// Child lists that loop back (2 lists 0 again, 1 lists itself): each bone
// is posed once and the walk ends.
TEST_P(MeshViewer, ALoopInTheChildListsPosesEachBoneOnce) {
    WriteMesh(MeshOf({-1, 0, 1}, {{1}, {1, 2}, {0}}), "models/a.skinnedmesh");
    Enable({"crate"});
    qelUIExtrasGalleryMenuInstance* page = OpenGallery();
    ASSERT_NE(page, nullptr);
    Draw(page);
    qelMeshViewerModel& model = *page->m_pModel;
    ASSERT_TRUE(model.mesh.IsValid());
    ASSERT_EQ(model.mesh->m_children[2u][0u], 0u) << "the loop reached the loader";
    model.track.frame = 0.0f;
    page->PoseBone(0, qelMatrix(), qelQuat());
    // At frame 0 no bone turns: the origins add up along the chain.
    const float expected[3][3] = {{0, 0, 0}, {1, 0, 3}, {3, 0, 9}};
    for (uint32 n = 0; n < 3; n++) {
        const qelVec3 origin = model.boneMatrices[n].GetTranslation();
        EXPECT_EQ(origin.x, expected[n][0]) << n;
        EXPECT_EQ(origin.y, expected[n][1]) << n;
        EXPECT_EQ(origin.z, expected[n][2]) << n;
    }
}

// A red wall 120 wide and 120 high standing across the view at the model's
// origin, one bone, both faces drawn: the gallery's camera looks at it from
// 358.4 units away.
constexpr const char* WALL_GALLERY =
    "wall { name \"Wall\" mesh \"models/wall.skinnedmesh\" anim \"anims/wall.anim\" bIsEnemy 1 }\n"
    "low { name \"Low\" mesh \"models/low.skinnedmesh\" anim \"anims/wall.anim\" bIsEnemy 1 }\n";
constexpr const char* RED_MATERIAL = R"(
material red
{
    sort default
    sampler "diffuse" 0 "textures/red.png" { filter nearest wrap repeat }
}
)";

// The wall from bottom to bottom + 120, and from left to left + 120.
qelMeshDescription WallMesh(float bottom = 60.0f, float left = -60.0f) {
    const float top = bottom + 120.0f;
    const float right = left + 120.0f;
    qelMeshDescription mesh;
    mesh.skinned = true;
    mesh.nodes = {Node(-1)};
    mesh.vertices = {{{left, 0, bottom}, {0, 0}, {0, -1, 0}, 0, 0},
                     {{right, 0, bottom}, {1, 0}, {0, -1, 0}, 0, 0},
                     {{right, 0, top}, {1, 1}, {0, -1, 0}, 0, 0},
                     {{left, 0, top}, {0, 1}, {0, -1, 0}, 0, 0}};
    mesh.sections.push_back({"materials/test/red", {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}});
    return mesh;
}

// The whole menu drawn through the toolkit, as the game draws it, in both
// uniform block modes.
class MeshViewerPicture : public MeshViewer {
protected:
    // The game's programs, before any is looked up: one missing falls back to
    // the default program.
    MeshViewerPicture() {
        for (const char* name : {"progs/world_skinned.shader", "progs/world.inc", "progs/gbuffer.inc"}) {
            m_baseDir.Write(name, ReadDataFile(name));
        }
    }
    void SetUp() override {
        MeshViewer::SetUp();
        WriteMesh(WallMesh(), "models/wall.skinnedmesh");
        // Modelled as a view weapon is, round its holder's eye: low and off
        // to the side of its own origin.
        WriteMesh(WallMesh(-260.0f, 150.0f), "models/low.skinnedmesh");
        WriteAnims({MakeAnim(2, 1, 15.0f)}, "anims/wall.anim");
        m_baseDir.Write("materials/test.qmat", RED_MATERIAL);
        qelImage red(2, 2);
        for (int i = 0; i < 4; i++) {
            red.m_pData[i * 4] = 255;
            red.m_pData[i * 4 + 1] = red.m_pData[i * 4 + 2] = 0;
            red.m_pData[i * 4 + 3] = 255;
        }
        std::filesystem::create_directories(m_baseDir.Path() / "textures");
        ASSERT_TRUE(red.WritePNGFile(m_baseDir.File("textures/red.png").c_str()));
        m_baseDir.Write(qelGallery::INFO_FILE, WALL_GALLERY);
        m_gallery.Init();
        m_system.windowWidth = W;
        m_system.windowHeight = H;
    }

    // Red pixels inside and outside the rectangle (toolkit rows, top first).
    static std::pair<int, int> RedInAndOut(const std::vector<uint8>& pixels, const qelTkRect& r) {
        int in = 0, out = 0;
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                const Pixel p = At(pixels, W, x, H - 1 - y);
                if (p[0] < 200 || p[1] > 40 || p[2] > 40) continue;
                const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                (inside ? in : out)++;
            }
        }
        return {in, out};
    }
    std::vector<uint8> Frame(const char* name) {
        Clear(0, 0, 0);
        UI_Draw();
        std::vector<uint8> pixels = ReadViewport();
        rendertest::SaveReadback(pixels, W, H, name);
        return pixels;
    }
};
INSTANTIATE_TEST_SUITE_P(BothBlockModes, MeshViewerPicture, testing::Values(false, true), ModeName);

TEST_P(MeshViewerPicture, TheGalleryShowsItsModelInsideTheViewport) {
    qelUIExtrasGalleryMenuInstance* page = OpenGallery();
    ASSERT_NE(page, nullptr);
    const auto [bareIn, bareOut] = RedInAndOut(Frame("gallery_empty"), page->m_pViewport->DisplayRect());
    EXPECT_EQ(bareIn + bareOut, 0) << "no entry, no model";
    g_pMenuManager->Back();
    qelTkProcessQueues();

    Enable({"wall"});
    page = OpenGallery();
    ASSERT_NE(page, nullptr);
    const qelTkRect r = page->m_pViewport->DisplayRect();
    ASSERT_GT(r.w, 0);
    ASSERT_GT(r.h, 0);
    const auto [in, out] = RedInAndOut(Frame(GetParam() ? "gallery_wall_ubo" : "gallery_wall"), r);
    EXPECT_GT(in, r.w * r.h / 50) << "the wall inside the viewport " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    EXPECT_EQ(out, 0);
}

// A model far from its own origin (as a view weapon is modelled, round the
// eye) is framed by its bounds: whole, inside the viewport, about its middle.
TEST_P(MeshViewerPicture, AModelAwayFromItsOriginIsFramedInTheMiddleOfTheViewport) {
    Enable({"low"});
    qelUIExtrasGalleryMenuInstance* page = OpenGallery();
    ASSERT_NE(page, nullptr);
    const qelTkRect r = page->m_pViewport->DisplayRect();
    ASSERT_GT(r.w, 0);
    const std::vector<uint8> pixels = Frame(GetParam() ? "gallery_low_ubo" : "gallery_low");
    const auto [in, out] = RedInAndOut(pixels, r);
    EXPECT_GT(in, r.w * r.h / 50) << "the wall inside the viewport " << r.x << "," << r.y << " " << r.w << "x" << r.h;
    EXPECT_EQ(out, 0);
    // The red's own box, in toolkit rows, against the viewport's middle.
    int32 top = H, bottom = -1, left = W, right = -1;
    for (int32 y = 0; y < H; y++) {
        for (int32 x = 0; x < W; x++) {
            const Pixel p = At(pixels, W, x, H - 1 - y);
            if (p[0] < 200 || p[1] > 40 || p[2] > 40) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    ASSERT_GE(bottom, top);
    EXPECT_GT(top, r.y) << "a margin above";
    EXPECT_LT(bottom, r.y + r.h - 1) << "a margin below";
    EXPECT_NEAR((top + bottom) / 2.0, r.y + r.h / 2.0, r.h / 10.0) << "about the middle";
    EXPECT_NEAR((left + right) / 2.0, r.x + r.w / 2.0, r.w / 10.0) << "about the middle";
}

// The skin page lists the skins that may be picked, edits the chosen
// player's skin cvar and shows that skin's mesh.
TEST_P(MeshViewer, TheSkinPageShowsTheEditedPlayersSkin) {
    m_baseDir.Write("defs/skinInfo.txt",
                    "Tall { mesh \"models/a.skinnedmesh\" anim \"anims/a.anim\" }\n"
                    "Hidden { mesh \"models/a.skinnedmesh\" anim \"anims/a.anim\" pleasedontpickthisone 1 }\n"
                    "Short { mesh \"models/b.skinnedmesh\" anim \"anims/a.anim\" pleasedontpickthisone 0 }\n");
    m_game->m_skinDefs.LoadFile("defs/skinInfo.txt");
    qelCvar* skinCvar = qelCvar::Find("playerskin3");
    ASSERT_NE(skinCvar, nullptr);
    ScopedCvar skin(*skinCvar, "Short");
    qelUIOptionMultiplayerMenuInstance::s_editedPlayer = 2;
    g_pMenuManager->Open("qelUIOptionSkinSelectionMenuInstance");
    ASSERT_NE(Current(), nullptr);
    ASSERT_STREQ(Current()->GetClassName(), "qelUIOptionSkinSelectionMenuInstance");
    auto* page = static_cast<qelUIOptionSkinSelectionMenuInstance*>(Current());
    auto* cycle = qelUIControlMap::FindTyped<ag_qel_cycleBox, QelCycleBox>(page->m_pControlMap, "db3");
    ASSERT_NE(cycle, nullptr);
    std::vector<std::string> labels;
    for (QelLabel* label : cycle->m_items) labels.push_back(label->m_text.c_str());
    EXPECT_EQ(labels, (std::vector<std::string>{"Tall", "Short"}));
    EXPECT_EQ(cycle->m_index, 1);
    ASSERT_NE(page->m_pViewport, nullptr);
    page->DrawViewport(page->m_pViewport);
    ASSERT_TRUE(page->m_pModel->mesh.IsValid());
    EXPECT_STREQ(page->m_pModel->mesh->GetName(), "models/b.skinnedmesh");
    qelUIOptionMultiplayerMenuInstance::s_editedPlayer = 0;
}

}  // namespace meshViewerTest