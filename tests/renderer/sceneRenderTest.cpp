// The scene object over real GL: its lists and their order, the program
// each record is drawn with, the G-buffer a textured square leaves, the
// transparent pass, the records it refuses, the full-screen quad and the
// scene render size.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/cheats/cheatFlags.h"
#include "game/world/gridSection.h"
#include "math/mathlib.h"
#include "renderer/image.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "renderer/renderTargetCache.h"
#include "renderer/rendererGL.h"
#include "renderer/scene/renderSceneCvars.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneResolution.h"
#include "renderer/scene/sceneStats.h"
#include "renderer/sceneTestView.h"
#include "renderer/staticMesh.h"
#include "rhi/opengl/rhiShaderManagerGL.h"
#include "rhi/opengl/rhiShadersGL.h"
#include "support/glHook.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"
#include "meshWriter.h"

using namespace gltest;
using namespace rendertest;

namespace sceneRenderTest {

// Fills the scene object's surface lists, by hand or through its mesh submission, runs its passes
// over real GL and reads the results back from textures, uniform blocks and hooked draw calls. The
// plain tests check list order, list choice, box volume, the decal projector and the draw time's
// range without the GL fixture. SceneGL writes programs, materials and a textured square to disk,
// loads them and hands out records built on that square. The scene object, its render size and the
// cheat flags outlive a single check, so lists are emptied before records are added and changed
// switches are put back.
qelRenderSceneLocal& Scene() { return g_renderSceneLocal; }

// ---------------------------------------------------------------------------
// Lists

struct SortRow {
    qelRenderSceneLocal::surfaceList_t list;
    // Per record in gathering order: state hash and distance along y.
    std::vector<std::pair<uint32, float>> records;
    // The gathering positions in drawing order.
    std::vector<int> expected;
};

// Higher hashes come first and equal ones keep their gathering order: 5, 9, 5, 7 is drawn as
// positions 1, 3, 0, 2. The hash 0xF0000000 must lead its list, which holds only if hashes are
// compared unsigned. Blended world lists go by distance from the eye instead, so y = -200 counts
// as 200 and falls between 300 and 50.
TEST(SceneLists, SortedByStateHashThenFarthestFirstWhereBlended) {
    qelResourceNode head;
    const SortRow rows[] = {
        {qelRenderSceneLocal::SL_WORLD_DEFAULT, {{5, 0}, {9, 0}, {5, 0}, {7, 0}}, {1, 3, 0, 2}},
        {qelRenderSceneLocal::SL_WORLD_MASKED, {{1, 0}, {3, 0}}, {1, 0}},
        {qelRenderSceneLocal::SL_ACTOR_DEFAULT, {{2, 0}, {0xF0000000u, 0}, {2, 0}}, {1, 0, 2}},
        {qelRenderSceneLocal::SL_ACTOR_MASKED, {{4, 0}, {8, 0}}, {1, 0}},
        // Blended world surfaces: back to front, whatever their materials.
        {qelRenderSceneLocal::SL_WORLD_TRANSLUCENT, {{9, 10}, {1, 300}, {5, -200}, {7, 50}}, {1, 2, 3, 0}},
        {qelRenderSceneLocal::SL_WORLD_WATER, {{1, 20}, {2, 40}}, {1, 0}},
        // Actor blended surfaces keep their gathering order.
        {qelRenderSceneLocal::SL_ACTOR_TRANSLUCENT, {{1, 10}, {9, 300}, {5, 20}}, {0, 1, 2}},
        {qelRenderSceneLocal::SL_ACTOR_WATER, {{1, 10}, {9, 300}}, {0, 1}},
    };
    qelRenderView view;
    view.m_origin = qelVec3(0.0f, 0.0f, 0.0f);
    for (const SortRow& row : rows) {
        // Records only point at their materials. This vector keeps them alive through the sort,
        // and the list is cleared at the end of the row before the vector goes.
        std::vector<std::unique_ptr<qelMaterial>> materials;
        qelStack<sceneSurface_t>& list = Scene().m_surfaces[row.list];
        list.Clear();
        for (size_t i = 0; i < row.records.size(); i++) {
            materials.push_back(std::make_unique<qelMaterial>(head, "m"));
            // The sort reads this value as the material's state hash, so writing it directly gives
            // the order under test without real materials.
            materials.back()->m_pseudoColor = row.records[i].first;
            sceneSurface_t* surf = list.PushNew();
            *surf = sceneSurface_t();
            surf->material = materials.back().get();
            surf->view = &view;
            // The texture index serves as a tag here: it carries the gathering position through
            // the sort, so the drawing order can be read back from the list.
            surf->textureIndex = static_cast<int32>(i);
            const float y = row.records[i].second;
            // The box is centred on y, with the eye at the origin, so the distance of its centre
            // is exactly the row's number.
            const float box[6] = {-1, y - 1, -1, 1, y + 1, 1};
            std::copy(box, box + 6, surf->bounds);
        }
        Scene().SortVisibleLists();
        std::vector<int> order;
        for (const sceneSurface_t* s = list.Begin(); s != list.End(); s++) order.push_back(s->textureIndex);
        EXPECT_EQ(order, row.expected) << "list " << row.list;
        list.Clear();
    }
}

// The first argument tells actor surfaces from world surfaces, and the material's sort order then
// picks the list within that group.
TEST(SceneLists, SortOrderPicksTheList) {
    using L = qelRenderSceneLocal;
    EXPECT_EQ(L::ListFor(false, MSO_DEFAULT), L::SL_WORLD_DEFAULT);
    EXPECT_EQ(L::ListFor(false, MSO_WATER), L::SL_WORLD_WATER);
    EXPECT_EQ(L::ListFor(true, MSO_MASKED), L::SL_ACTOR_MASKED);
    EXPECT_EQ(L::ListFor(true, MSO_TRANSLUCENT), L::SL_ACTOR_TRANSLUCENT);
}

TEST(SceneBoxVolume, VolumeIsTheProductOfTheEdgesAtCornerZero) {
    qelBoxVolume box;
    for (int i = 0; i < 8; i++) {
        // Corners run round the bottom face and then round the top one: 0 is (0, 0, 0), 1 is (2,
        // 0, 0), 2 is (2, 3, 0), 3 is (0, 3, 0), and 4 to 7 repeat this at z = 5. The edges at
        // corner 0 therefore lead to corners 1, 3 and 4, and the volume is 2 x 3 x 5 = 30.
        box.corners[i] = qelVec3((i & 1) ^ ((i >> 1) & 1) ? 2.0f : 0.0f, (i & 2) ? 3.0f : 0.0f, (i & 4) ? 5.0f : 0.0f);
    }
    EXPECT_FLOAT_EQ(qelBoxVolume_Volume(box), 30.0f);
}

TEST(SceneDecalView, ProjectorLooksAlongYawAndPitchAndBoundsItsBox) {
    sceneDecalView_t decal;
    // The arguments after the origin are yaw, pitch, half width, half height and depth. Width and
    // height extend to both sides of the origin, while depth extends only forward.
    qelRenderSceneLocal::SetupDecalView(decal, qelVec3(10, 20, 30), 0.0f, 0.0f, 8.0f, 4.0f, 16.0f);
    EXPECT_NEAR(decal.direction.x, 0.0f, 1e-6f);
    EXPECT_NEAR(decal.direction.y, 1.0f, 1e-6f);
    EXPECT_NEAR(decal.direction.z, 0.0f, 1e-6f);
    // Twice the width, the depth and twice the height.
    EXPECT_NEAR(qelBoxVolume_Volume(decal.volume), 16.0f * 16.0f * 8.0f, 1e-2f);
    // Around (10, 20, 30), looking along +y: x is 10 ± 8, y runs from 20 to 20 + 16, and z is 30 ±
    // 4. The first three numbers are the minimum, the last three the maximum.
    const float expected[6] = {2, 20, 26, 18, 36, 34};
    for (int i = 0; i < 6; i++) EXPECT_NEAR(decal.bounds[i], expected[i], 1e-4f) << i;
    EXPECT_FLOAT_EQ(decal.view.m_aspect, 2.0f);
    EXPECT_FLOAT_EQ(decal.view.m_zFar, 16.0f);

    // A quarter turn of yaw looks along +x, a pitch down along -z.
    qelRenderSceneLocal::SetupDecalView(decal, qelVec3(0, 0, 0), qelMath::HALF_PI, 0.0f, 8.0f, 4.0f, 16.0f);
    EXPECT_NEAR(decal.direction.x, 1.0f, 1e-6f);
    qelRenderSceneLocal::SetupDecalView(decal, qelVec3(0, 0, 0), 0.0f, qelMath::HALF_PI, 8.0f, 4.0f, 16.0f);
    EXPECT_NEAR(decal.direction.z, -1.0f, 1e-6f);
    // Looking straight down from the origin, the depth of 16 now runs along -z and sets the lowest
    // point of the box.
    EXPECT_NEAR(decal.bounds[2], -16.0f, 1e-4f);

    qelRenderSceneLocal::InitDecalView(decal);
    EXPECT_EQ(decal.direction.x + decal.direction.y + decal.direction.z, 0.0f);
    // An initialised decal has its bounds inside out, minimum at 1e30 and maximum at -1e30, so the
    // first point taken in sets both ends.
    EXPECT_EQ(decal.bounds[0], 1e30f);
    EXPECT_EQ(decal.bounds[5], -1e30f);
}

// ---------------------------------------------------------------------------
// GL

constexpr int SCENE_SIZE = 256;
// At this distance one unit covers one pixel: the square is 128 units wide and fills 128 of the
// 256 pixels, from 64 to 191 in both directions. Changing the distance, the square's size or the
// view means changing SQUARE_FIRST and SQUARE_LAST too.
constexpr float SQUARE_DISTANCE = 128.0f;
constexpr int SQUARE_FIRST = 64, SQUARE_LAST = 191;
// Four different values, so that channels swapped on their way to the light attachment show up.
constexpr uint8 VERTEX_COLOR[4] = {64, 128, 192, 255};

// The materials differ in the one property a case needs, such as sort order, reflective power,
// fullbright or nodraw. They are written to materials/test.qmat and loaded as "materials/test/"
// plus their name. The name quadrantsN is a placeholder that the fixture's constructor replaces
// before writing.
constexpr const char* MATERIALS = R"(
material square
{
    sort default
    sampler "diffuse" 0 "textures/quadrantsN.png" { filter nearest wrap clamp }
}
material shiny
{
    sort default
    reflectivePower 0.5
    sampler "diffuse" 0 "textures/quadrantsN.png" { filter nearest wrap clamp }
}
material masked
{
    sort masked
    sampler "diffuse" 0 "textures/quadrantsN.png" { filter nearest wrap clamp }
}
material bright
{
    sort default
    fullbright
    sampler "diffuse" 0 "textures/quadrantsN.png" { filter nearest wrap clamp }
}
material hidden
{
    sort default
    nodraw
    sampler "diffuse" 0 "_white" { filter nearest wrap clamp }
}
material pool
{
    sort water
    sampler "diffuse" 0 "_white" { filter nearest wrap clamp }
}
material glass
{
    sort translucent
    blend
    color_diffuse "1 0 0 0.5"
    sampler "diffuse" 0 "_white" { filter nearest wrap clamp }
}
)";

// The square's picture, top row first: red, green / blue, white.
constexpr Pixel QUADRANTS[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

// The constructor puts the files on disk, SetUp starts the renderer's parts and loads the square,
// and TearDown releases them again. A case then calls BeginFrame, adds records from Square() to
// the lists and draws. Records hold raw pointers, so the fixture's own references keep meshes,
// colours and materials alive until TearDown.
class SceneGL : public RendererGLTest {
protected:
    SceneGL() {
        const std::filesystem::path data(QEL_DATA_DIR);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data / "progs")) {
            if (!entry.is_regular_file()) continue;
            // Files keep their path relative to the data directory, such as progs/ and the file's
            // name, because programs are looked up under that path.
            const std::string name = entry.path().lexically_relative(data).generic_string();
            m_baseDir.Write(name, ReadDataFile(name));
        }
        // The registry finds textures and meshes by name, and their GPU
        // objects do not outlive a test: each test has names of its own.
        static int s_instance = 0;
        m_suffix = std::to_string(++s_instance);
        std::string materials = MATERIALS;
        // Replaces the 10 characters of "quadrantsN" wherever they occur. The search can start
        // from the beginning each time and still ends, since the new name has a digit where the N
        // stood and no longer matches.
        for (size_t at = materials.find("quadrantsN"); at != std::string::npos; at = materials.find("quadrantsN")) {
            materials.replace(at, 10, "quadrants" + m_suffix);
        }
        m_baseDir.Write("materials/test.qmat", materials);
        WriteQuadrants();
        WriteSquare();
    }

    void SetUp() override {
        RendererGLTest::SetUp();
        g_pRenderResources->Init();
        g_materialManager.Init();
        // Saved before the two base sizes are overwritten. The scale is a global that later tests
        // use as well, and TearDown puts this copy back.
        m_savedScale = g_resolutionScale;
        g_resolutionScale.baseWidth = SCENE_SIZE;
        g_resolutionScale.baseHeight = SCENE_SIZE;
        // The view is set up first because the scene's Init takes it.
        SceneTest_SetUpView(m_view, SCENE_SIZE);
        Scene().Init(m_view);
        m_square = LoadMesh("models/square" + m_suffix + ".staticmesh");
        ASSERT_NE(m_square, nullptr);
        // One 4-byte colour for each of the square's four vertices. Records that ask for colours
        // use this buffer next to the mesh's own vertex buffer.
        m_colors = State().CreateVertexBuffer(ColorBytes().data(), 4, 4, RBU_STATIC);
    }

    // Releases references before the things they depend on: the test's buffers and materials go
    // first, then the scene, the meshes and the scene colour, and only then are the material
    // manager, the target cache and the resource registry emptied.
    void TearDown() override {
        m_colors = nullptr;
        m_materials.clear();
        Scene().Shutdown();
        // Left in the registry, they would keep their materials and those
        // the built-in textures past the registry's shutdown.
        m_meshes.clear();
        Scene().m_sceneColor = nullptr;
        g_resolutionScale = m_savedScale;
        g_materialManager.Clear();
        qelRenderTargetCache::Clear();
        g_pRenderResources->Shutdown();
        g_sceneRenderSize = {0, 0};
    }

    // The mesh of that name, held until the case ends.
    qelStaticMesh* LoadMesh(const std::string& name) {
        qelStaticMesh* mesh = g_pRenderResources->LoadStaticMesh(name.c_str(), RBU_STATIC, false);
        // A mesh that failed to load is returned as null and not held, so callers check the
        // result.
        if (mesh) m_meshes.emplace_back(mesh);
        return mesh;
    }

    void WriteQuadrants() {
        qelImage image(2, 2);
        // One texel for each quadrant, in the order top left, top right, bottom left, bottom
        // right. With nearest filtering each texel becomes a flat block of 64 x 64 pixels on the
        // square, which allows exact comparison.
        for (int i = 0; i < 4; i++) std::memcpy(image.m_pData + i * 4, QUADRANTS[i].data(), 4);
        std::filesystem::create_directories(m_baseDir.Path() / "textures");
        ASSERT_TRUE(image.WritePNGFile(m_baseDir.File("textures/quadrants" + m_suffix + ".png").c_str()));
    }

    // 128 units wide, facing the eye (which looks along -y, its right
    // being -x), texture upright.
    void WriteSquare() {
        qelMeshDescription mesh;
        const float h = SQUARE_DISTANCE / 2.0f;
        // The eye's right is -x, so the corner at +x and +z is the top left one on the screen and
        // takes texture (0, 0).
        mesh.vertices = {{{h, 0, h}, {0, 0}, {0, 1, 0}, 0, 0},
                         {{-h, 0, h}, {1, 0}, {0, 1, 0}, 0, 0},
                         {{-h, 0, -h}, {1, 1}, {0, 1, 0}, 0, 0},
                         {{h, 0, -h}, {0, 1}, {0, 1, 0}, 0, 0}};
        mesh.sections.push_back({"materials/test/square", {0, 1, 2, 0, 2, 3}});
        std::filesystem::create_directories(m_baseDir.Path() / "models");
        ASSERT_TRUE(WriteMeshFile(mesh, m_baseDir.File("models/square" + m_suffix + ".staticmesh").c_str()));
    }

    static std::vector<uint8> ColorBytes() {
        std::vector<uint8> bytes;
        // All four vertices get the same colour, so interpolation cannot change it and the light
        // attachment holds these exact bytes across the square.
        for (int i = 0; i < 4; i++) bytes.insert(bytes.end(), VERTEX_COLOR, VERTEX_COLOR + 4);
        return bytes;
    }


    // Held by the test: records do not hold their materials.
    qelMaterial* Material(const char* name) {
        qelRefCountPtr<qelMaterial>& holder = m_materials.emplace_back();
        EXPECT_TRUE(g_materialManager.LoadMaterial(holder, name)) << name;
        return holder.Get();
    }

    // The square as a static record in front of the eye.
    sceneSurface_t Square(qelMaterial* material, bool withColors) const {
        // Starts from a default record and fills in what the draw checks and the sort read. Cases
        // that need a skinned or faulty record change single fields of the copy they get.
        sceneSurface_t surf;
        surf.material = material;
        surf.pVertexBuffer = m_square->m_pVertexBuffer.Get();
        surf.pIndiceBuffer = m_square->m_pIndexBuffer.Get();
        surf.pVertexColorBuffer = withColors ? m_colors.Get() : nullptr;
        surf.nVerts = m_square->m_vertexCount;
        // nTris takes the number of indices, 6 for the square, not the number of triangles: the
        // draw checks compare it with the element count of the index buffer.
        surf.nTris = m_square->m_indexCount;
        // Element 13 is the translation along y. The eye looks along -y, so -128 puts the square
        // in front of it.
        surf.worldTransform.m[13] = -SQUARE_DISTANCE;
        // Equal transforms for this frame and the one before mean that the square has not moved.
        surf.prevWorldTransform = surf.worldTransform;
        surf.view = &m_view;
        const float box[6] = {-64, -SQUARE_DISTANCE, -64, 64, -SQUARE_DISTANCE, 64};
        std::copy(box, box + 6, surf.bounds);
        return surf;
    }

    void Add(qelRenderSceneLocal::surfaceList_t list, const sceneSurface_t& surf) {
        Scene().m_surfaces[list].Push(surf);
    }

    // BeginFrame, whatever the test added, then the G-buffer passes.
    void DrawOpaque() {
        // Sorting comes before either pass, since both draw the lists in the order they find.
        Scene().SortVisibleLists();
        Scene().DrawStaticSurfaces(m_view);
        Scene().DrawSurfacesAndDecals(m_view);
    }

    static std::vector<float> ReadFloats(qelRHITexture* texture, GLenum format, int channels) {
        std::vector<float> values(static_cast<size_t>(SCENE_SIZE * SCENE_SIZE * channels));
        State().SetActiveTextureUnit(0);
        State().BindTexture(texture);
        // GL writes the whole level whatever the size of the vector. The texture must therefore be
        // SCENE_SIZE x SCENE_SIZE and the format must have as many channels as the caller states,
        // or the call writes past the end.
        qglGetTexImage(GL_TEXTURE_2D, 0, format, GL_FLOAT, values.data());
        return values;
    }
    static std::vector<uint8> ReadBytes(qelRHITexture* texture) {
        std::vector<uint8> bytes(static_cast<size_t>(SCENE_SIZE * SCENE_SIZE * 4));
        State().SetActiveTextureUnit(0);
        State().BindTexture(texture);
        qglGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        return bytes;
    }
    static bool InSquare(int x, int y) {
        return x >= SQUARE_FIRST && x <= SQUARE_LAST && y >= SQUARE_FIRST && y <= SQUARE_LAST;
    }
    // Rows bottom first: the picture's top row is the square's upper half.
    static Pixel QuadrantAt(int x, int y) {
        // The picture's centre lies at 128, so pixel (64, 191) is in column 0 and row 0, which is
        // red, and (191, 64) is in column 1 and row 1, which is white.
        const int column = x < SCENE_SIZE / 2 ? 0 : 1;
        const int row = y >= SCENE_SIZE / 2 ? 0 : 1;
        return QUADRANTS[row * 2 + column];
    }

    // Every pixel outside the square (all of them when there is none) holds
    // the attachments' empty values.
    void ExpectEmptyOutside(bool square) {
        // The attachments in order are depth as a distance, motion, colour and light. Empty pixels
        // hold a distance of 1000000, motion (0, 0, 0.5, 0.5), white with alpha 0 and opaque
        // white.
        const std::vector<float> depth = ReadFloats(Scene().GBufferTexture(0), GL_RED, 1);
        const std::vector<float> motion = ReadFloats(Scene().GBufferTexture(1), GL_RGBA, 4);
        const std::vector<uint8> color = ReadBytes(Scene().GBufferTexture(2));
        const std::vector<uint8> light = ReadBytes(Scene().GBufferTexture(3));
        int wrong = 0;
        for (int y = 0; y < SCENE_SIZE; y++) {
            for (int x = 0; x < SCENE_SIZE; x++) {
                if (square && InSquare(x, y)) continue;
                const size_t at = static_cast<size_t>(y * SCENE_SIZE + x);
                const bool ok = depth[at] == 1000000.0f && motion[at * 4] == 0.0f && motion[at * 4 + 1] == 0.0f &&
                                motion[at * 4 + 2] == 0.5f && motion[at * 4 + 3] == 0.5f &&
                                At(color, SCENE_SIZE, x, y) == Pixel{255, 255, 255, 0} &&
                                At(light, SCENE_SIZE, x, y) == Pixel{255, 255, 255, 255};
                // Counts every wrong pixel but reports only the first three, which keeps the
                // output short when a whole pass fails.
                if (!ok && wrong++ < 3) ADD_FAILURE() << "pixel " << x << ", " << y << " depth " << depth[at];
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    std::string m_suffix;
    qelRenderView m_view;
    qelStaticMesh* m_square = nullptr;
    std::vector<qelRefCountPtr<qelStaticMesh>> m_meshes;
    qelRefCountPtr<qelRHIBuffer> m_colors;
    // Material() returns raw pointers from these holders. They stay valid when the vector grows,
    // because only the holders move and not the materials.
    std::vector<qelRefCountPtr<qelMaterial>> m_materials;
    qelResolutionScale m_savedScale;
    ScopedGame<> m_game;
};
INSTANTIATE_TEST_SUITE_P(Modes, SceneGL, testing::Bool(), ModeName);

TEST_P(SceneGL, SquareFillsTheGBuffer) {
    Scene().BeginFrame(m_view);
    ASSERT_EQ(g_sceneRenderSize.width, SCENE_SIZE);
    ASSERT_EQ(g_sceneRenderSize.height, SCENE_SIZE);
    Add(qelRenderSceneLocal::SL_WORLD_DEFAULT, Square(Material("materials/test/square"), true));
    DrawOpaque();

    const GLenum formats[4] = {GL_R32F, GL_RGBA16F, GL_RGBA8, GL_RGBA8};
    for (int i = 0; i < 4; i++) {
        State().BindTexture(Scene().GBufferTexture(i));
        GLint format = 0;
        qglGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(format, static_cast<GLint>(formats[i])) << "attachment " << i;
    }
    // The stencil query below asks about the framebuffer bound at that moment, so the G-buffer has
    // to be bound first.
    State().BindRenderTarget(Scene().m_gBuffer.Get());
    GLint stencilBits = 0;
    qglGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                           GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
    EXPECT_EQ(stencilBits, 8);

    const std::vector<uint8> color = ReadBytes(Scene().GBufferTexture(2));
    const std::vector<uint8> light = ReadBytes(Scene().GBufferTexture(3));
    const std::vector<float> depth = ReadFloats(Scene().GBufferTexture(0), GL_RED, 1);
    // Its alpha is the reflective power, 0 here: the picture is saved opaque.
    std::vector<uint8> opaque = color;
    for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
    SaveReadback(opaque, SCENE_SIZE, SCENE_SIZE, "scene_gbuffer_colour");
    SaveReadback(light, SCENE_SIZE, SCENE_SIZE, "scene_gbuffer_light");
    int wrong = 0;
    for (int y = SQUARE_FIRST; y <= SQUARE_LAST; y++) {
        for (int x = SQUARE_FIRST; x <= SQUARE_LAST; x++) {
            // The material names no reflective power, so the colour's alpha must come out as 0.
            // The vertex colour must not darken the picture either, as it goes to the light
            // attachment alone.
            const Pixel expected = {QuadrantAt(x, y)[0], QuadrantAt(x, y)[1], QuadrantAt(x, y)[2], 0};
            const Pixel lit = {VERTEX_COLOR[0], VERTEX_COLOR[1], VERTEX_COLOR[2], VERTEX_COLOR[3]};
            const float d = depth[static_cast<size_t>(y * SCENE_SIZE + x)];
            // Depth is stored as a distance in world units, so the flat square reads 128 at its
            // edges as well as in its middle.
            const bool ok = At(color, SCENE_SIZE, x, y) == expected && At(light, SCENE_SIZE, x, y) == lit &&
                            std::fabs(d - SQUARE_DISTANCE) <= 0.01f;
            if (!ok && wrong++ < 3) ADD_FAILURE() << "pixel " << x << ", " << y << " depth " << d;
        }
    }
    EXPECT_EQ(wrong, 0) << m_system.All();
    ExpectEmptyOutside(true);
    EXPECT_EQ(Scene().m_bReflective, 0);
}

TEST_P(SceneGL, EmptyFrameLeavesOnlyTheEmptyValues) {
    Scene().BeginFrame(m_view);
    DrawOpaque();
    ExpectEmptyOutside(false);
}

TEST_P(SceneGL, ReflectiveMaterialSetsTheByteAndTheColourAlpha) {
    Scene().BeginFrame(m_view);
    Add(qelRenderSceneLocal::SL_WORLD_DEFAULT, Square(Material("materials/test/shiny"), true));
    DrawOpaque();

    EXPECT_EQ(Scene().m_bReflective, 1);
    const std::vector<uint8> color = ReadBytes(Scene().GBufferTexture(2));
    // The reflective power 0.5 is stored in the colour's alpha: 0.5 x 255 = 127.5, and the
    // tolerance of 1 allows either rounding.
    EXPECT_NEAR(At(color, SCENE_SIZE, 128, 128)[3], 128, 1);
}

// As the frame pipeline draws it: into the scene colour, attached to the
// G-buffer target so that the G-buffer's depth applies.
TEST_P(SceneGL, TranslucentQuadBlendsOverTheSceneColour) {
    const float one[4] = {1, 1, 1, 1};
    const float none[4] = {0, 0, 0, 0};
    // Full ambience, no directional light and no fog leave the material's own colour as the only
    // input to the blend.
    std::copy(one, one + 4, Scene().m_lightAmbience);
    std::copy(none, none + 4, Scene().m_lightDirectionColor);
    Scene().m_fogNear = Scene().m_fogFar = 0.0f;
    // The values set above reach the programs through the uniform blocks, so they have to be sent
    // before anything is drawn.
    Scene().UpdateUniforms();
    Scene().BeginFrame(m_view);
    Add(qelRenderSceneLocal::SL_WORLD_TRANSLUCENT, Square(Material("materials/test/glass"), false));
    // There is no opaque record, so this leaves the G-buffer at its empty depth and nothing can
    // hide the glass.
    DrawOpaque();
    State().BindRenderTarget(Scene().m_sceneColor.Get());
    State().SetClearColor(100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1.0f);
    State().Clear(RBB_COLOR);
    State().UnbindRenderTarget();
    Scene().m_gBuffer->AttachColor(2, Scene().SceneColorTexture(), RTPF_RGBA8, 0);
    State().BindRenderTarget(Scene().m_gBuffer.Get());
    // Only the scene colour in slot 2 is written. The other attachments stay in place, and with
    // them the depth.
    State().SetDrawBuffer(RTB_COLOR2);
    qelRenderScene_SetSceneViewport();
    Scene().DrawTransparentSurfaces(m_view);
    const std::vector<uint8> scene = ReadBytes(Scene().SceneColorTexture());
    const Pixel inside = At(scene, SCENE_SIZE, 128, 128);
    // The glass is red at alpha 0.5 over grey 100: red gives 0.5 x 255 + 0.5 x 100 = 177.5, while
    // green and blue give 0.5 x 100 = 50.
    EXPECT_NEAR(inside[0], 178, 1);
    EXPECT_NEAR(inside[1], 50, 1);
    EXPECT_NEAR(inside[2], 50, 1);
    EXPECT_EQ(At(scene, SCENE_SIZE, 10, 10), (Pixel{100, 100, 100, 255}));
    Scene().m_gBuffer->Detach(2);
}

// ---------------------------------------------------------------------------
// Static mesh submission

class SceneStaticMeshGL : public SceneGL {
protected:
    // The square with one section per material, all over the same triangles.
    qelStaticMesh* Sections(const std::vector<std::string>& materials) {
        qelMeshDescription mesh;
        mesh.vertices = {{{64, 0, 64}, {0, 0}, {0, 1, 0}, 0, 0},
                         {{-64, 0, 64}, {1, 0}, {0, 1, 0}, 0, 0},
                         {{-64, 0, -64}, {1, 1}, {0, 1, 0}, 0, 0}};
        // The sections share three vertices but have three indices each, so the second section
        // starts at index 3 and a mesh with three sections has 9 indices.
        for (const std::string& material : materials) mesh.sections.push_back({material, {0, 1, 2}});
        // The registry finds meshes by name, so a case that builds two meshes needs two names. The
        // number of meshes held so far tells them apart.
        const std::string name = "models/sections" + m_suffix + "_" + std::to_string(m_meshes.size()) + ".staticmesh";
        EXPECT_TRUE(WriteMeshFile(mesh, m_baseDir.File(name).c_str()));
        return LoadMesh(name);
    }

    void EmptyLists() {
        for (qelStack<sceneSurface_t>& list : Scene().m_surfaces) list.Clear();
        // The counters are reset together with the lists, so that a check of visibleMeshes counts
        // only the submissions that follow.
        g_renderSceneCounters = qelRenderSceneCounters();
    }

    // Every record in list order, as (list, material name).
    static std::vector<std::pair<int, std::string>> Records() {
        std::vector<std::pair<int, std::string>> records;
        for (int list = 0; list < qelRenderSceneLocal::SL_COUNT; list++) {
            qelStack<sceneSurface_t>& surfaces = Scene().m_surfaces[list];
            for (uint32 i = 0; i < surfaces.Count(); i++) records.push_back({list, surfaces[i].material->GetName()});
        }
        return records;
    }
};
INSTANTIATE_TEST_SUITE_P(Modes, SceneStaticMeshGL, testing::Values(false), ModeName);

TEST_P(SceneStaticMeshGL, MaterialsByModeAndCheatOnTheListsOfTheirSort) {
    qelStaticMesh* mesh = Sections({"materials/test/square", "materials/test/masked", "materials/test/hidden"});
    ASSERT_NE(mesh, nullptr);
    using L = qelRenderSceneLocal;
    struct Row {
        bool wireframe;
        uint32 cheats;
        std::vector<std::pair<int, std::string>> expected;
    };
    // In the normal view the nodraw section is left out and the others go to the list of their own
    // sort. A mode that replaces the material takes in all three sections, the hidden one too, and
    // puts them on the default list. Wireframe goes before the black cheat, and black before red.
    const Row rows[] = {
        {false, 0, {{L::SL_WORLD_DEFAULT, "materials/test/square"}, {L::SL_WORLD_MASKED, "materials/test/masked"}}},
        {true, CHEAT_SUPERSOR_BLACK,
         {{L::SL_WORLD_DEFAULT, "_wireframe"}, {L::SL_WORLD_DEFAULT, "_wireframe"}, {L::SL_WORLD_DEFAULT, "_wireframe"}}},
        {false, CHEAT_SUPERSOR_BLACK | CHEAT_SUPERSOR_RED,
         {{L::SL_WORLD_DEFAULT, "_supersor_black"}, {L::SL_WORLD_DEFAULT, "_supersor_black"},
          {L::SL_WORLD_DEFAULT, "_supersor_black"}}},
        {false, CHEAT_SUPERSOR_RED,
         {{L::SL_WORLD_DEFAULT, "_supersor_red"}, {L::SL_WORLD_DEFAULT, "_supersor_red"},
          {L::SL_WORLD_DEFAULT, "_supersor_red"}}},
    };
    qelMatrix transform;
    transform.SetTranslation(qelVec3(0, -128, 0));
    const qelBBox bounds(qelVec3(-64, -128, -64), qelVec3(64, -128, 64));
    for (const Row& row : rows) {
        EmptyLists();
        Scene().m_bWireframe = row.wireframe;
        qelGame::cLocal->m_cheatFlags = row.cheats;
        Scene().AddStaticMesh(m_view, mesh, nullptr, transform, bounds);
        EXPECT_EQ(Records(), row.expected) << "wireframe " << row.wireframe << " cheats " << row.cheats;
        // The counter goes up once for the mesh, however many of its sections became records.
        EXPECT_EQ(g_renderSceneCounters.visibleMeshes, 1);
    }
    Scene().m_bWireframe = false;
    qelGame::cLocal->m_cheatFlags = 0;

    // The record's fields for the first section.
    EmptyLists();
    Scene().AddStaticMesh(m_view, mesh, nullptr, transform, bounds);
    Scene().AddStaticMesh(m_view, mesh, nullptr, transform, bounds);
    EXPECT_EQ(g_renderSceneCounters.visibleMeshes, 2);
    const sceneSurface_t& surf = Scene().m_surfaces[L::SL_WORLD_DEFAULT][0];
    EXPECT_EQ(surf.pVertexBuffer, mesh->m_pVertexBuffer.Get());
    EXPECT_EQ(surf.pIndiceBuffer, mesh->m_pIndexBuffer.Get());
    EXPECT_EQ(surf.pVertexColorBuffer, nullptr);
    EXPECT_EQ(surf.nVerts, 3);
    // The record gives the index count of the whole buffer, 3 sections x 3, while firstIndex and
    // indexCount pick out this section's own part.
    EXPECT_EQ(surf.nTris, 9);
    EXPECT_EQ(surf.firstIndex, 0);
    EXPECT_EQ(surf.indexCount, 3);
    EXPECT_EQ(Scene().m_surfaces[L::SL_WORLD_MASKED][0].firstIndex, 3);
    EXPECT_EQ(surf.worldTransform.m[13], -128.0f);
    // The material offers no choice of texture set, so the record carries -1 instead of an index.
    EXPECT_EQ(surf.textureIndex, -1);
    EXPECT_EQ(surf.view, &m_view);
    EXPECT_EQ(surf.bounds[1], -128.0f);
    EXPECT_EQ(surf.bounds[3], 64.0f);
    EXPECT_TRUE(surf.layout == &g_staticSurfaceLayout);
    EXPECT_EQ(surf.bOwnLighting, 1) << "no light near: the global light with full ambience";
    EXPECT_EQ(surf.lighting.ambience[0], 1.0f);
    EXPECT_EQ(surf.lighting.direction[2], Scene().m_lightDirection[2]);
    EmptyLists();
}

TEST_P(SceneStaticMeshGL, TextureIndexAndOwnLighting) {
    qelStaticMesh* mesh = Sections({"materials/test/square", "materials/test/masked"});
    qelStaticMesh* withPool = Sections({"materials/test/square", "materials/test/pool"});
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(withPool, nullptr);
    qelMaterial* square = mesh->m_sections[0].material.Get();
    qelMaterial* masked = mesh->m_sections[1].material.Get();
    // The square has two texture sets and may follow "g_mpTextureSet".
    square->m_frames.Push(square->m_frames.Length() ? square->m_frames[0] : qelRefCountPtr<qelTexture>());
    // Together with the line above, this leaves two entries in a list that was empty. The row with
    // set 3 relies on there being exactly two.
    square->m_frames.Push(square->m_frames[0]);
    square->m_flags |= MTF_SELECTABLE;
    const qelBBox bounds(qelVec3(-64, -128, -64), qelVec3(64, -128, 64));

    struct Row {
        const char* what;
        int32 placementSet;  // the map's value; -1: no placement
        const char* mpTextureSet;
        int32 squareIndex, maskedIndex;
    };
    // The map counts sets from 1, so 2 means index 1. The value 0, like a missing placement,
    // leaves the choice to g_mpTextureSet, and 3 is beyond the two sets and falls back to index 0.
    // The masked material is not selectable and stays at -1 throughout.
    const Row rows[] = {
        {"no placement", -1, "0", 0, -1},
        {"no placement, set 1", -1, "1", 1, -1},
        {"placement without a set", 0, "1", 1, -1},
        {"placement's second set", 2, "0", 1, -1},
        {"placement beyond the sets", 3, "0", 0, -1},
    };
    for (const Row& row : rows) {
        ScopedCvar set(g_mpTextureSet, row.mpTextureSet);
        qelStaticMeshPlacement placement;
        placement.map.textureIndex = row.placementSet;
        EmptyLists();
        Scene().AddStaticMesh(m_view, mesh, row.placementSet < 0 ? nullptr : &placement, qelMatrix(), bounds);
        EXPECT_EQ(Scene().m_surfaces[qelRenderSceneLocal::SL_WORLD_DEFAULT][0].textureIndex, row.squareIndex) << row.what;
        EXPECT_EQ(Scene().m_surfaces[qelRenderSceneLocal::SL_WORLD_MASKED][0].textureIndex, row.maskedIndex) << row.what;
    }
    EXPECT_EQ(masked->m_frames.Length(), 0u);

    // A placement with baked colours draws with them, not with its own light.
    qelStaticMeshPlacement placement;
    placement.colorBuffer = m_colors;
    EmptyLists();
    Scene().AddStaticMesh(m_view, mesh, &placement, qelMatrix(), bounds);
    for (uint32 i = 0; i < Scene().m_surfaces[qelRenderSceneLocal::SL_WORLD_DEFAULT].Count(); i++) {
        const sceneSurface_t& surf = Scene().m_surfaces[qelRenderSceneLocal::SL_WORLD_DEFAULT][i];
        EXPECT_EQ(surf.pVertexColorBuffer, m_colors.Get());
        EXPECT_EQ(surf.bOwnLighting, 0);
        EXPECT_EQ(surf.lighting.directionColor[0], 1.0f);
    }
    // One water section denies every section its own light.
    EmptyLists();
    // The pool section is of sort water. The square section beside it would get its own light in a
    // mesh without blended sections, as the other mesh does.
    Scene().AddStaticMesh(m_view, withPool, nullptr, qelMatrix(), bounds);
    ASSERT_EQ(Scene().m_surfaces[qelRenderSceneLocal::SL_WORLD_WATER].Count(), 1u);
    EXPECT_EQ(Scene().m_surfaces[qelRenderSceneLocal::SL_WORLD_DEFAULT][0].bOwnLighting, 0);
    EXPECT_TRUE(qelRenderSceneLocal::MeshHasBlendedSections(withPool));
    EXPECT_FALSE(qelRenderSceneLocal::MeshHasBlendedSections(mesh));
    EmptyLists();
}

TEST_P(SceneGL, BeginFrameEmptiesEveryListAndKeepsItsStorage) {
    Scene().BeginFrame(m_view);
    for (int list = 0; list < qelRenderSceneLocal::SL_COUNT; list++) {
        for (int i = 0; i < 130; i++) Scene().m_surfaces[list].Push(sceneSurface_t());
    }
    for (auto& actors : Scene().m_actors) actors.Push(nullptr);
    Scene().m_lights.Push(sceneLight_t());
    Scene().m_lightmapSurfaces.Push(lightmapSurface_t());
    Scene().m_debugVolumes.Push(qelBoxVolume());
    // Each list took the same 130 pushes, so the capacity of the first one can stand for the
    // others below. Count is the number of records in use, Length the storage behind them.
    const uint32 slots = Scene().m_surfaces[0].Length();
    ASSERT_GE(slots, 130u);
    Scene().BeginFrame(m_view);
    for (auto& list : Scene().m_surfaces) {
        EXPECT_EQ(list.Count(), 0u);
        EXPECT_EQ(list.Length(), slots);
    }
    for (auto& actors : Scene().m_actors) EXPECT_EQ(actors.Count(), 0u);
    EXPECT_EQ(Scene().m_lights.Count(), 0u);
    EXPECT_EQ(Scene().m_lightmapSurfaces.Count(), 0u);
    EXPECT_EQ(Scene().m_debugVolumes.Count(), 0u);
}

// What each draw ran with: the program, and whether it drew lines without
// the depth test.
struct DrawRecord {
    std::string program;
    bool lines;
    bool depthTest;
};
std::vector<DrawRecord> s_draws;

// Stands in for the GL draw call while a hook is in place. It notes the state at the moment of the
// draw and then passes the call on, so the picture still comes out as usual. The list only grows,
// so a case clears s_draws before the draws it wants to check.
void RecordDraw(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    qelRHIShader* shader = g_rhiShaderManagerGL.ActiveShader();
    // GL may return two polygon modes, front and back, so there must be room for both although
    // only the first is used.
    GLint polygon[2] = {0, 0};
    qglGetIntegerv(GL_POLYGON_MODE, polygon);
    s_draws.push_back({shader ? shader->GetName() : "", polygon[0] == GL_LINE, qglIsEnabled(GL_DEPTH_TEST) == GL_TRUE});
    ScopedGLHook<qglDrawElements>::Real()(mode, count, type, indices);
}

std::vector<std::string> Programs() {
    std::vector<std::string> names;
    for (const DrawRecord& d : s_draws) names.push_back(d.program);
    return names;
}

// Draws a list of one record twice, first in the colour pass and then in the depth pass, so
// exactly two programs are expected in that order. A fullbright material takes the program without
// vertex colours even when the record has them, and the pre-depth program depends only on whether
// the record is skinned.
TEST_P(SceneGL, ProgramByRecordKindAndPass) {
    // The buffer has no contents, since only the choice of program is checked. Its 4 elements
    // still have to match the record's vertex count, or the draw would be refused.
    qelRefCountPtr<qelRHIBuffer> skinnedVertices = State().CreateVertexBuffer(nullptr, 4, 36, RBU_STATIC);
    qelMaterial* plain = Material("materials/test/square");
    qelMaterial* masked = Material("materials/test/masked");
    qelMaterial* bright = Material("materials/test/bright");
    const struct {
        qelMaterial* material;
        bool colors;
        bool skinned;
        bool deferred;
        const char* program;
        const char* preDepth;
    } rows[] = {
        {plain, false, false, false, "progs/world_noColor", "progs/world_preDepth"},
        {plain, true, false, false, "progs/world", "progs/world_preDepth"},
        {bright, true, false, false, "progs/world_noColor", "progs/world_preDepth"},
        {plain, true, false, true, "progs/world_deferred", "progs/world_preDepth"},
        {masked, true, false, true, "progs/world_deferredMasked", "progs/world_preDepth"},
        {plain, false, false, true, "progs/world_deferredNoColor", "progs/world_preDepth"},
        {masked, false, false, true, "progs/world_deferredNoColorMasked", "progs/world_preDepth"},
        {bright, true, false, true, "progs/world_deferredNoColor", "progs/world_preDepth"},
        {plain, false, true, true, "progs/world_skinnedDeferred", "progs/world_skinnedPreDepth"},
        {plain, false, true, false, "progs/world_skinned", "progs/world_skinnedPreDepth"},
    };
    Scene().BeginFrame(m_view);
    State().BindRenderTarget(Scene().m_sceneColor.Get());
    for (const auto& row : rows) {
        qelStack<sceneSurface_t> list(4);
        sceneSurface_t surf = Square(row.material, row.colors);
        if (row.skinned) {
            // The layout is what marks a record as skinned, and the vertex buffer changes with it
            // because skinned vertices have another stride.
            surf.layout = &g_skinnedSurfaceLayout;
            surf.pVertexBuffer = skinnedVertices.Get();
        }
        list.Push(surf);
        ScopedGLHook<qglDrawElements> hook(RecordDraw);
        s_draws.clear();
        Scene().DrawSurfaceList(list, row.deferred);
        Scene().DrawSurfaceListDepth(list);
        EXPECT_EQ(Programs(), (std::vector<std::string>{row.program, row.preDepth})) << row.program;
    }
}

TEST_P(SceneGL, SkinMatricesBeyondTheBlockAreDropped) {
    qelRefCountPtr<qelRHIBuffer> skinnedVertices = State().CreateVertexBuffer(nullptr, 4, 36, RBU_STATIC);
    std::vector<qelMatrix> matrices(200);
    // Each matrix carries its own index in the x translation, so the block's contents show which
    // matrix ended up in which slot.
    for (size_t i = 0; i < matrices.size(); i++) matrices[i].m[12] = static_cast<float>(i);
    sceneSurface_t surf = Square(Material("materials/test/square"), false);
    surf.layout = &g_skinnedSurfaceLayout;
    surf.pVertexBuffer = skinnedVertices.Get();
    surf.deferredSkinMatrices = {matrices.data(), static_cast<int32>(matrices.size())};
    qelStack<sceneSurface_t> list(4);
    list.Push(surf);
    Scene().BeginFrame(m_view);
    Scene().DrawSurfaceListDepth(list);
    const std::vector<uint8> bytes = BlockBytes(g_objectParamsBlock);
    // The offset of the last slot in the block. It must hold matrix 127 of the 200: the first 128
    // are kept, and the remaining 72 are dropped without writing past the block.
    const uint32 last = offsetof(objectParams_t, skinMatrices) + (MAX_SKIN_MATRICES - 1) * sizeof(qelMatrix);
    EXPECT_EQ(MatrixAt(bytes, last).m[12], 127.0f);
    EXPECT_EQ(bytes.size(), sizeof(objectParams_t));
}

// The pen-and-ink cheat draws in wire-frame too, but over the pre-pass's
// depth, so that the wires outline only what is in front.
TEST_P(SceneGL, WireframeSkipsThePrepassUnlessPenAndInkAsks) {
    const struct {
        const char* cvar;
        uint32 cheats;
        std::vector<std::string> programs;
        bool lines;
        bool depthTest;
    } rows[] = {
        {"0", 0, {"progs/world_clear", "progs/world_preDepth", "progs/world_deferred"}, false, true},
        {"1", 0, {"progs/world_clear", "progs/world_deferred"}, true, false},
        {"0", CHEAT_SUPERSOR_BLACK, {"progs/world_clear", "progs/world_preDepth", "progs/world_deferred"}, true, false},
        {"1", CHEAT_SUPERSOR_BLACK, {"progs/world_clear", "progs/world_preDepth", "progs/world_deferred"}, true, false},
        {"0", CHEAT_SUPERSOR_RED, {"progs/world_clear", "progs/world_preDepth", "progs/world_deferred"}, false, true},
    };
    for (const auto& row : rows) {
        ScopedCvar wireframe(r_wireframe, row.cvar);
        m_game->m_cheatFlags = row.cheats;
        // BeginFrame comes after the cvar and the cheat flags are set, so that the frame starts
        // with this row's mode, and it also empties the list filled by the row before.
        Scene().BeginFrame(m_view);
        Add(qelRenderSceneLocal::SL_WORLD_DEFAULT, Square(Material("materials/test/square"), true));
        ScopedGLHook<qglDrawElements> hook(RecordDraw);
        s_draws.clear();
        DrawOpaque();
        EXPECT_EQ(Programs(), row.programs) << row.cvar << " " << row.cheats;
        // Reading the last element of an empty vector is undefined, so the case stops here if
        // nothing was drawn.
        ASSERT_FALSE(s_draws.empty());
        // The last draw is the square in the G-buffer pass. The clear and the pre-pass come before
        // it and may use other states, so only this one is compared.
        EXPECT_EQ(s_draws.back().lines, row.lines) << row.cvar << " " << row.cheats;
        EXPECT_EQ(s_draws.back().depthTest, row.depthTest) << row.cvar << " " << row.cheats;
    }
    m_game->m_cheatFlags = 0;
}

TEST_P(SceneGL, HideTransparencySkipsTheTransparentPass) {
    for (const char* hide : {"0", "1"}) {
        ScopedCvar cvar(r_hideTransparency, hide);
        Scene().BeginFrame(m_view);
        Add(qelRenderSceneLocal::SL_WORLD_TRANSLUCENT, Square(Material("materials/test/glass"), false));
        Add(qelRenderSceneLocal::SL_ACTOR_WATER, Square(Material("materials/test/glass"), false));
        ScopedGLHook<qglDrawElements> hook(RecordDraw);
        s_draws.clear();
        Scene().DrawTransparentSurfaces(m_view);
        // One record lies on a world list and one on an actor list, so 2 draws show that the pass
        // covers both groups, and 0 that the switch turns off both.
        EXPECT_EQ(s_draws.size(), hide[0] == '1' ? 0u : 2u) << hide;
    }
}

TEST_P(SceneGL, RecordsFailingTheirChecksAreReportedAndSkipped) {
    qelRefCountPtr<qelRHIBuffer> shortIndices = State().CreateIndexBuffer(nullptr, 3, 2, RBU_STATIC);
    // A layout that is neither the static nor the skinned one, although it borrows the static
    // one's elements. It ends in the check whose condition reads "0".
    const sceneVertexLayout_t otherLayout = {g_staticSurfaceLayout.elements, 2};
    sceneSurface_t faults[5];
    const char* texts[5] = {"pVertexBuffer", "pIndiceBuffer",
                            "(pVertexBuffer->Size() / pVertexBuffer->Stride()) == surf->nVerts",
                            "(pIndiceBuffer->Size() / pIndiceBuffer->Stride()) == surf->nTris", "0"};
    // The five records start out valid and then lose one property each, so a report can only come
    // from the check named at the same position in texts.
    for (sceneSurface_t& f : faults) f = Square(Material("materials/test/square"), true);
    faults[0].pVertexBuffer = nullptr;
    faults[1].pIndiceBuffer = nullptr;
    faults[2].nVerts = 5;
    // This buffer has 3 indices, while the record still states the square's 6.
    faults[3].pIndiceBuffer = shortIndices.Get();
    faults[4].layout = &otherLayout;
    Scene().BeginFrame(m_view);
    for (int i = 0; i < 5; i++) {
        qelStack<sceneSurface_t> list(4);
        list.Push(faults[i]);
        AssertionRecorder recorder;
        ScopedGLHook<qglDrawElements> hook(RecordDraw);
        s_draws.clear();
        Scene().DrawSurfaceListDepth(list);
        Scene().DrawSurfaceList(list, true);
        EXPECT_TRUE(s_draws.empty()) << texts[i];
        // Two reports, one from the depth pass and one from the colour pass: both run the same
        // checks for themselves, and neither goes on to draw the record.
        ASSERT_EQ(recorder.boxes.size(), 2u) << texts[i];
        EXPECT_NE(recorder.boxes[0].find(std::string("Condition: ") + texts[i] + "\n"), std::string::npos)
            << recorder.boxes[0];
        EXPECT_NE(recorder.boxes[0].find("renderScene"), std::string::npos) << recorder.boxes[0];
    }
}

struct AttributeRecord {
    GLuint index;
    GLint size;
    GLenum type;
    GLboolean normalized;
    GLsizei stride;
    const uint8* pointer;
};
// The draw hook in the next test is a lambda without captures, so what it sees has to be left in
// variables at this level.
std::vector<AttributeRecord> s_attributes;
std::vector<uint16> s_indices;
std::vector<uint8> s_vertexBytes;
GLsizei s_indexCount = 0;
GLenum s_indexType = 0;

TEST_P(SceneGL, FullScreenQuadArgumentsAndStateAfter) {
    // Sets depth test, culling and depth writes to the opposite of what the quad must leave
    // behind, so the checks at the end cannot pass by chance.
    State().SetDepthTest(true);
    State().SetCull(true);
    State().SetDepthMask(0);
    s_attributes.clear();
    {
        ScopedGLHook<qglDrawElements> draw([](GLenum mode, GLsizei count, GLenum type, const void* indices) {
            s_indexCount = count;
            s_indexType = type;
            // The quad is drawn from client memory, so the argument is a real pointer to the
            // indices and not an offset into a bound buffer.
            const auto* first = static_cast<const uint16*>(indices);
            s_indices.assign(first, first + 6);
            // The attribute arrays as the driver has them for this draw.
            for (GLuint index = 0; index < 4; index++) {
                AttributeRecord a = {index, 0, 0, GL_FALSE, 0, nullptr};
                GLint value = 0;
                qglGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
                qglGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
                a.type = static_cast<GLenum>(value);
                qglGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
                a.normalized = value ? GL_TRUE : GL_FALSE;
                qglGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
                void* pointer = nullptr;
                qglGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
                a.pointer = static_cast<const uint8*>(pointer);
                s_attributes.push_back(a);
            }
            // Client memory lives only for the call.
            s_vertexBytes.assign(s_attributes[0].pointer, s_attributes[0].pointer + 4 * 28);
            ScopedGLHook<qglDrawElements>::Real()(mode, count, type, indices);
        });
        Scene().DrawFullScreenQuad(0xFF8040C0);
    }
    EXPECT_EQ(s_indexCount, 6);
    EXPECT_EQ(s_indexType, static_cast<GLenum>(GL_UNSIGNED_SHORT));
    // The two triangles share the edge between corners 1 and 2, so four vertices are enough for
    // six indices.
    EXPECT_EQ(s_indices, (std::vector<uint16>{0, 2, 1, 1, 2, 3}));
    ASSERT_EQ(s_attributes.size(), 4u);
    const struct {
        GLint size;
        GLenum type;
        GLboolean normalized;
        ptrdiff_t offset;
    } expected[4] = {{3, GL_FLOAT, GL_FALSE, 0}, {2, GL_FLOAT, GL_FALSE, 12}, {4, GL_UNSIGNED_BYTE, GL_TRUE, 20},
                     {1, GL_UNSIGNED_INT, GL_FALSE, 24}};
    // A vertex is 28 bytes: three floats of position, two of texture from byte 12, four colour
    // bytes from 20 and the corner's number from 24. Offsets are taken from the first attribute's
    // pointer, since the address itself differs from run to run.
    for (uint32 i = 0; i < 4; i++) {
        const AttributeRecord& a = s_attributes[i];
        EXPECT_EQ(a.index, i);
        EXPECT_EQ(a.size, expected[i].size) << i;
        EXPECT_EQ(a.type, expected[i].type) << i;
        EXPECT_EQ(a.normalized, expected[i].normalized) << i;
        EXPECT_EQ(a.stride, 28) << i;
        EXPECT_EQ(a.pointer - s_attributes[0].pointer, expected[i].offset) << i;
    }
    // Corner 3 is the bottom-right: window size, texture (1, 0), the colour, index 3.
    ASSERT_EQ(s_vertexBytes.size(), 4u * 28u);
    const uint8* corner3 = s_vertexBytes.data() + 3 * 28;
    float xyzst[5];
    std::memcpy(xyzst, corner3, sizeof(xyzst));
    EXPECT_EQ(xyzst[0], static_cast<float>(W));
    EXPECT_EQ(xyzst[1], static_cast<float>(H));
    EXPECT_EQ(xyzst[3], 1.0f);
    EXPECT_EQ(xyzst[4], 0.0f);
    // The colour 0xFF8040C0 lies in memory from its highest byte to its lowest: 0xFF comes first
    // at byte 20 and 0xC0 last at byte 23.
    EXPECT_EQ(corner3[20], 0xFF);
    EXPECT_EQ(corner3[23], 0xC0);
    uint32 corner = 0;
    std::memcpy(&corner, corner3 + 24, 4);
    EXPECT_EQ(corner, 3u);

    EXPECT_FALSE(qglIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(qglIsEnabled(GL_CULL_FACE));
    GLboolean depthWrites = GL_FALSE;
    qglGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_TRUE);
}

// ---------------------------------------------------------------------------
// Scene render size

class SceneResolutionGL : public SceneGL {
protected:
    void SetUp() override {
        // The base SetUp must run first: it saves the scale that TearDown restores and sets its
        // own base size, which is then replaced by 1280 x 720.
        SceneGL::SetUp();
        g_resolutionScale.baseWidth = 1280;
        g_resolutionScale.baseHeight = 720;
        g_resolutionScale.scale = 1.0f;
        g_resolutionScale.goodFrames = 0;
    }

    // Feeds the same draw time in for a number of frames and returns the size after the last one.
    // Sizes reached on the way are not checked, so a change on a certain frame takes two calls,
    // such as 29 frames and then one more.
    static std::pair<int, int> Step(uint64 drawTime, int frames = 1) {
        for (int i = 0; i < frames; i++) qelRenderWorld_UpdateResolution(drawTime);
        return {g_sceneRenderSize.width, g_sceneRenderSize.height};
    }
};
INSTANTIATE_TEST_SUITE_P(Modes, SceneResolutionGL, testing::Values(true), ModeName);

using Size = std::pair<int, int>;

TEST_P(SceneResolutionGL, DynamicScaleFollowsTheDrawTime) {
    ScopedCvar dynamic(r_resolutionscale_dynamicscale, "1");
    EXPECT_EQ(Step(19), Size(896, 720));
    EXPECT_EQ(Step(19), Size(640, 648));
    EXPECT_EQ(Step(19), Size(640, 432));
    EXPECT_EQ(Step(19), Size(640, 360));
    EXPECT_EQ(Step(19), Size(640, 360));
    EXPECT_FLOAT_EQ(g_resolutionScale.scale, 0.5f);
    EXPECT_EQ(Step(9, 29), Size(640, 360));
    // The thirtieth good frame raises the scale from 0.5 to 0.7, which goes to the height alone:
    // 648 lines at the same width.
    EXPECT_EQ(Step(9), Size(640, 648));
    // A frame between good and target restarts the count.
    EXPECT_EQ(Step(9, 29), Size(640, 648));
    EXPECT_EQ(Step(15), Size(640, 648));
    EXPECT_EQ(g_resolutionScale.goodFrames, 0);
    EXPECT_EQ(Step(9, 29), Size(640, 648));
    // The product truncates: 1280 x 0.8 in float is just below 1024.
    EXPECT_EQ(Step(9), Size(1023, 720));
    EXPECT_EQ(g_resolutionScale.lastDrawTime, 9u);
}

TEST_P(SceneResolutionGL, FixedScaleAndItsFloor) {
    ScopedCvar fixed(r_resolutionscale_fixedscale, "0.5");
    // The fixed scale applies to width and height alike, and the slow draw time of 40 has no
    // effect on it.
    EXPECT_EQ(Step(40), Size(640, 360));
    g_resolutionScale.baseWidth = g_resolutionScale.baseHeight = 1;
    // Half of 1 would truncate to 0, an unusable target size, so each side is held at 1 or more.
    EXPECT_EQ(Step(40), Size(1, 1));
}

TEST_P(SceneResolutionGL, SizeReachesTheViewBlockOutsideTheEditorOnly) {
    ScopedCvar fixed(r_resolutionscale_fixedscale, "0.5");
    Scene().UpdateResolutionScale(true);
    std::vector<uint8> bytes = BlockBytes(g_renderViewBlock);
    EXPECT_EQ(Size(g_sceneRenderSize.width, g_sceneRenderSize.height), Size(640, 360));
    float size[2];
    // Width and height lie next to each other in the block as floats, so one copy from the width's
    // offset reads both.
    std::memcpy(size, bytes.data() + RVO_VIEW_WIDTH, sizeof(size));
    EXPECT_EQ(size[0], 640.0f);
    EXPECT_EQ(size[1], 360.0f);

    // In the editor the size comes from the current viewport, 300 x 200, and the fixed scale is
    // passed over although its cvar is still set. The view block is not written, so it must still
    // hold 640 x 360 from the call before.
    m_game->m_gameState = GAMESTATE_EDITOR;
    State().SetViewport(0, 0, 300, 200);
    // A value other than 1, so that the reset to 1.0 can be seen.
    g_resolutionScale.scale = 0.6f;
    Scene().UpdateResolutionScale(true);
    EXPECT_EQ(Size(g_sceneRenderSize.width, g_sceneRenderSize.height), Size(300, 200));
    EXPECT_EQ(g_resolutionScale.scale, 1.0f);
    bytes = BlockBytes(g_renderViewBlock);
    std::memcpy(size, bytes.data() + RVO_VIEW_WIDTH, sizeof(size));
    EXPECT_EQ(size[0], 640.0f);
    EXPECT_EQ(size[1], 360.0f);
    m_game->m_gameState = GAMESTATE_NONE;
}

// Converting a floating-point value that does not fit, or one that is not a number, to an integer
// is undefined in C++, so the range has to be applied first. Negative values and NaN become 0, and
// values that are too large become 2^63 - 1, the largest signed 64-bit number.
TEST(SceneResolution, DrawTimeSumIsHeldInRange) {
    EXPECT_EQ(qelRenderScene_MeasureDrawTime(-1e300), 0u);
    EXPECT_EQ(qelRenderScene_MeasureDrawTime(std::nan("")), 0u);
    EXPECT_EQ(qelRenderScene_MeasureDrawTime(1e300), 9223372036854775807u);
}

}  // namespace sceneRenderTest
