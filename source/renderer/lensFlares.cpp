/*
 * Flare definitions are read from files into a table that keeps one entry per file name, and each
 * entry is drawn as a row of textured squares. Parse adds the entry first and then lets Read and
 * ReadElement fill its elements through the shared parser. Draw asks Place for one position and
 * alpha per element, then pairs the two arrays by index, so they must stay in the same order. The
 * shader program has to be current before an element's material is bound, because the material
 * sets its uniforms on whichever program is active.
 */
#include "renderer/lensFlares.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/lexer.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "framework/hashList.h"
#include "math/vector.h"
#include "renderer/batchedVertices.h"
#include "renderer/renderView.h"
#include "rhi/rhi.h"
#include "rhi/rhiResources.h"
#include "rhi/rhiShaderManager.h"
#include "system/system.h"

namespace {

constexpr const char* FLARE_FOLDER = "lensflares/";
constexpr const char* FLARE_PROGRAM = "progs/lensFlares";
// The far plane is not tested: a flare stays visible however far its source.
constexpr int32 TESTED_PLANES[] = {VP_RIGHT, VP_LEFT, VP_TOP, VP_BOTTOM, VP_NEAR};
// Distance from the nearest tested plane at which a flare reaches full strength: 64 units inside
// gives 64 / 256, a quarter.
constexpr float FADE_DISTANCE = 256.0f;
constexpr float STEP_FRACTION = 0.4f;

// The definitions live for the whole run, like the heap entries that hold them.
qelHashList<qelLensFlares>& Flares() {
    static auto* s_pFlares = new qelHashList<qelLensFlares>;
    return *s_pFlares;
}

// Zero counts as positive, so the result is never 0.
float Sign(float value) { return value < 0.0f ? -1.0f : 1.0f; }

}  // namespace

void qelLensFlares::LoadAll() {
    if (!g_pPakFile) return;
    qelArray<qelStr> files(64);
    g_pPakFile->GetFileList(files, FLARE_FOLDER, 1);
    for (uint32 i = 0; i < files.Length(); i++) {
        if (files[i].Contains(".qlf")) Parse(files[i].c_str());
    }
}

// The entry is added before the file is looked for, so a missing file is remembered as an empty
// definition and later calls return it without searching again.
qelLensFlares* qelLensFlares::Parse(const char* name) {
    if (qelLensFlares* found = Flares().Find(name)) return found;
    qelLensFlares* flares = Flares().Add(name);
    flares->m_name = name;
    flares->m_bLoaded = false;
    qelLexer* lexer = g_pPakFile && g_pPakFile->FileExists(name) ? g_parser.Open(name) : nullptr;
    if (!lexer) return flares;
    flares->Read(lexer);
    g_parser.Close();
    return flares;
}

void qelLensFlares::Read(qelLexer* lexer) {
    while (g_parser.TokensLeft(lexer)) {
        lexer->Find();
        if (lexer->IsEndToken()) return;
        if (lexer->GetTokenType() == TK_IDENTIFIER && std::strcmp(lexer->GetToken(), "numlensflares") == 0) break;
    }
    // The search loop also stops when the tokens run out without the keyword; the definition then
    // stays empty and m_bLoaded stays false.
    if (lexer->IsEndToken()) return;
    const int32 count = lexer->GetNumber();
    if (count < 1) return;
    // Elements are appended as their blocks come: the count alone sizes nothing.
    for (int32 i = 0; i < count; i++) ReadElement(lexer);
    while (g_parser.TokensLeft(lexer)) lexer->Find();
    // Draw goes by the number of elements and does not read this flag.
    m_bLoaded = true;
}

void qelLensFlares::ReadElement(qelLexer* lexer) {
    lexer->ExpectTokenType(TK_LBRACE);
    // The pointer is used only until the block ends; the next block pushes a new element, which
    // may move the array.
    element_t* element = m_elements.PushNew();
    for (;;) {
        lexer->Find();
        // An end of file inside the block ends the element too, and it keeps what was read so far.
        // Unknown words are passed over one token at a time.
        if (lexer->IsEndToken() || lexer->GetTokenType() == TK_RBRACE) break;
        if (std::strcmp(lexer->GetToken(), "scale") == 0) element->scale = lexer->GetFloat();
        else if (std::strcmp(lexer->GetToken(), "offset") == 0) element->offset = lexer->GetFloat();
        else if (std::strcmp(lexer->GetToken(), "material") == 0) {
            lexer->ExpectString();
            g_materialManager.LoadMaterial(element->material, lexer->GetToken());
        }
    }
    // A block without a material line gets the default one, since Draw uses the pointer without a
    // test.
    if (!element->material.IsValid()) element->material = g_materialManager.DefaultMaterial();
}

void qelLensFlares::FreeAll() {
    for (int32 bucket = 0; bucket < qelHashList<qelLensFlares>::NUM_BUCKETS; bucket++) {
        // The entries themselves stay in the table, so pointers handed out by Parse are not
        // removed here.
        for (auto* key = Flares().GetBucket(bucket); key; key = key->next) key->value.m_elements.Resize(0);
    }
}

// Placements are appended to out, one per element and in element order; when the result is false,
// nothing has been added.
bool qelLensFlares::Place(const qelRenderView& view, const qelVec3& point, float width, float height,
                          qelArray<placement_t>& out) const {
    float nearest = 0.0f;
    for (int32 i = 0; i < static_cast<int32>(std::size(TESTED_PLANES)); i++) {
        const float distance = view.PlaneDistance(TESTED_PLANES[i], point);
        // A point behind any tested plane ends the work here, before it is projected.
        if (distance < 0.0f) return false;
        nearest = i == 0 ? distance : std::min(nearest, distance);
    }
    const float fade = std::clamp(nearest / FADE_DISTANCE, 0.0f, 1.0f);

    qelVec3 screen;
    view.ProjectPoint(screen, point);
    float x = screen.x, y = screen.y;
    const float dx = width / 2.0f - x;
    const float dy = height / 2.0f - y;
    // With the point 300 by 400 pixels from the centre, the distance is 500 and length is 200. The
    // direction is (0.75, 1), so each element moves on by (150, 200) and the third one lies on the
    // centre.
    const float length = STEP_FRACTION * std::sqrt(dx * dx + dy * dy);
    // The larger component of the direction is 1 in size.
    float dirX = 0.0f, dirY = 0.0f;
    if (std::fabs(dy) >= std::fabs(dx)) {
        dirY = Sign(dy);
        // dy is zero here only when dx is too: the point is at the centre, length is 0 and all
        // elements share one place.
        dirX = dy != 0.0f ? dx / std::fabs(dy) : 0.0f;
    } else {
        dirX = Sign(dx);
        dirY = dx != 0.0f ? dy / std::fabs(dx) : 0.0f;
    }
    for (uint32 i = 0; i < m_elements.Length(); i++) {
        // Taken anew for each element from its own position: a and b are 0 at the centre of the
        // window and 1 at its edges.
        const float a = std::fabs(2.0f * y / height - 1.0f);
        const float b = std::fabs(2.0f * x / width - 1.0f);
        const float base = 1.0f - (a * a + b * b) / 2.0f;
        // In the middle of an edge base is 0.5, and its cube times 255 gives 31 at full fade. In a
        // corner it is 0, and farther out it turns negative, which the clamp below brings to 0.
        const float alpha = base * base * base * 255.0f * fade;
        placement_t* placement = out.PushNew();
        placement->x = x;
        placement->y = y;
        placement->alpha = std::clamp(static_cast<int32>(alpha), 0, 255);
        // Moved on only after the position is stored, so the first element sits on the projected
        // point itself.
        x += dirX * length;
        y += dirY * length;
    }
    return true;
}

void qelLensFlares::Draw(const qelRenderView& view, const qelVec3& point) {
    int32 width = 0, height = 0;
    g_pSystem->GetWindowSize(width, height);
    qelArray<placement_t> placements(64);
    if (m_elements.Length() == 0 || !Place(view, point, static_cast<float>(width), static_cast<float>(height), placements)) {
        return;
    }
    if (qelRHI::cShaderManager) {
        // Bound before the loop because each material's Bind writes its uniforms to the current
        // program.
        if (qelRHIShader* program = qelRHI::cShaderManager->FindShader(FLARE_PROGRAM)) program->Bind();
    }
    for (uint32 i = 0; i < placements.Length(); i++) {
        const placement_t& at = placements[i];
        m_elements[i].material->Bind(-1);
        // Half the side of the square: a scale of 16 gives 32, so the square is 64 pixels wide.
        const float s = 2.0f * m_elements[i].scale;
        const uint8 alpha = static_cast<uint8>(at.alpha);
        // Read before the four corners are added, so the indices count from the first of them:
        // with base 8 the triangles are 8, 9, 10 and 10, 9, 11.
        const auto base = static_cast<uint16>(g_batchedVertices.m_vertexCounter);
        g_batchedVertices.AddVertexRGBA(at.x - s, at.y - s, 0, 0, 0, 255, 255, 255, alpha);
        g_batchedVertices.AddVertexRGBA(at.x + s, at.y - s, 0, 1, 0, 255, 255, 255, alpha);
        g_batchedVertices.AddVertexRGBA(at.x - s, at.y + s, 0, 0, 1, 255, 255, 255, alpha);
        g_batchedVertices.AddVertexRGBA(at.x + s, at.y + s, 0, 1, 1, 255, 255, 255, alpha);
        g_batchedVertices.AddTriangle(base, static_cast<uint16>(base + 1), static_cast<uint16>(base + 2));
        g_batchedVertices.AddTriangle(static_cast<uint16>(base + 2), static_cast<uint16>(base + 1), static_cast<uint16>(base + 3));
        // Drawn inside the loop because the next element binds a material of its own.
        g_batchedVertices.DrawTriangles();
    }
}
