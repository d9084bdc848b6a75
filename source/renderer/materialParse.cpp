// The material block: keyword entries read with the lexer; a syntax error is
// the parser's fatal error with the file, line and column.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/defManager.h"
#include "core/lexer.h"
#include "core/parser.h"
#include "renderer/material.h"
#include "renderer/renderResources.h"
#include "rhi/rhi.h"
#include "rhi/rhiContext.h"

namespace {

struct word_t {
    const char* word;
    uint32 value;
};

// ParseEntry compares m_sort with the plain numbers 2 and 3 when it handles color_diffuse, so
// renumbering translucent or water here needs the same change there.
constexpr word_t SORTS[] = {{"default", 0}, {"masked", 1}, {"translucent", 2}, {"water", 3}};
constexpr word_t ALPHA_FUNCS[] = {{"lequal", 0}, {"gequal", 1}, {"equal", 2}, {"always", 6}};
constexpr word_t SURFACES[] = {{"default", 0}, {"water", 1},       {"metal", 2},     {"stone", 3},
                               {"flesh_human", 4}, {"slime", 8}, {"forcefield", 9}};
constexpr word_t FILTERS[] = {{"linear", RTF_LINEAR}, {"linear_anisotropic", RTF_LINEAR_ANISOTROPIC},
                              {"nearest", RTF_NEAREST}};
constexpr word_t WRAPS[] = {{"clamp", RTW_CLAMP}, {"repeat", RTW_REPEAT}, {"mirrored", RTW_MIRRORED}};

// The value of the next word in the table; unchanged when it is not there.
template <size_t N>
bool ReadWord(qelLexer* lexer, const word_t (&table)[N], uint32& out) {
    // The word is consumed whether or not it matches, so a misspelt value is not read again as the
    // next entry.
    lexer->Find();
    for (const word_t& entry : table) {
        if (std::strcmp(lexer->GetToken(), entry.word) == 0) {
            out = entry.value;
            return true;
        }
    }
    return false;
}

void ReadColor(qelLexer* lexer, float* out) {
    lexer->ExpectString();
    // Numbers missing from the string stay 0, alpha included: "1 1 1" gives 1 1 1 0, which
    // color_diffuse then treats as see-through.
    float rgba[4] = {0, 0, 0, 0};
    std::sscanf(lexer->GetToken(), "%f %f %f %f", &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    for (int32 i = 0; i < 4; i++) out[i] = rgba[i];
}

}  // namespace

void qelMaterial::Parse(qelLexer* lexer) {
    lexer->ExpectTokenType(TK_LBRACE);
    for (;;) {
        lexer->Find();
        // Running out of input closes the block just as a right brace does, with no error raised
        // here.
        if (lexer->IsEndToken() || lexer->GetTokenType() == TK_RBRACE) return;
        // ParseEntry ignores words it does not know, so an unknown keyword's argument that is not
        // an identifier arrives here and raises this error.
        if (lexer->GetTokenType() != TK_IDENTIFIER) g_parser.Error("qelMaterial::Parse - Unknown token: %s\n", lexer->GetToken());
        const qelStr keyword(lexer->GetToken());
        ParseEntry(lexer, keyword.c_str());
    }
}

void qelMaterial::ParseEntry(qelLexer* lexer, const char* keyword) {
    const auto is = [keyword](const char* word) { return std::strcmp(keyword, word) == 0; };
    if (is("fullbright")) m_flags |= MTF_FULLBRIGHT;
    else if (is("nodraw")) m_flags |= MTF_NODRAW;
    else if (is("blend")) m_state |= MST_BLEND;
    else if (is("alphatest")) m_state |= MST_ALPHA_TEST;
    else if (is("depthtest")) m_state |= MST_DEPTH_TEST;
    else if (is("nodepthmask")) m_depthMask = 0;
    else if (is("cull")) {
        lexer->Find();
        // The comma keeps the state bit and the face in one branch; a word other than back or
        // front is consumed and leaves both as they were.
        if (std::strcmp(lexer->GetToken(), "back") == 0) m_state |= MST_CULL, m_cullFace = RCM_BACK;
        else if (std::strcmp(lexer->GetToken(), "front") == 0) m_state |= MST_CULL, m_cullFace = RCM_FRONT;
    } else if (is("sort")) ReadWord(lexer, SORTS, m_sort);
    else if (is("alphafunc")) {
        // 7 is stored when the word is not in the table, so an unknown function replaces an
        // earlier alphafunc instead of keeping it.
        uint32 func = 7;
        ReadWord(lexer, ALPHA_FUNCS, func);
        m_alphaFunc = static_cast<int32>(func);
    } else if (is("alphamask")) m_alphaMask = lexer->GetFloat();
    else if (is("reflectivePower")) m_reflectivePower = lexer->GetFloat();
    else if (is("surface_type")) ReadWord(lexer, SURFACES, m_surfaceType);
    else if (is("sampler")) ParseSampler(lexer);
    else if (is("color_diffuse")) {
        ReadColor(lexer, m_diffuseColor);
        std::copy(m_diffuseColor, m_diffuseColor + 4, m_baseDiffuseColor);
        // See-through colours draw after the opaque world and leave depth alone.
        if (m_diffuseColor[3] < 1.0f) {
            // Alpha 0.5 moves sort 0 or 1 to 2, while 2 and 3 stay. A sort entry further down can
            // still overwrite m_sort, but the depth mask remains 0.
            if (m_sort != 2 && m_sort != 3) m_sort = 2;
            m_depthMask = 0;
        }
    } else if (is("color_environment")) {
        ReadColor(lexer, m_environmentColor);
        for (int32 i = 0; i < 4; i++) m_parsedEnvironmentColor[i] = m_environmentColor[i];
    } else if (is("param")) {
        param_t* param = m_params.PushNew();
        lexer->ExpectString();
        param->name = lexer->GetToken();
        param->kind = lexer->GetNumber();
        lexer->ExpectString();
        param->value = lexer->GetToken();
    }
    // Any other word is skipped; its arguments come round as entries.
}

void qelMaterial::ParseSampler(qelLexer* lexer) {
    lexer->ExpectString();
    const qelStr samplerName(lexer->GetToken());
    const int32 unit = lexer->GetNumber();
    lexer->ExpectString();
    const qelStr textureName(lexer->GetToken());
    lexer->ExpectTokenType(TK_LBRACE);
    // These stand when the braces are empty or the words are not in the tables; a later valid
    // entry overrides an earlier one.
    uint32 wrap = RTW_CLAMP, filter = RTF_LINEAR;
    for (;;) {
        lexer->Find();
        if (lexer->IsEndToken() || lexer->GetTokenType() == TK_RBRACE) break;
        if (std::strcmp(lexer->GetToken(), "filter") == 0) ReadWord(lexer, FILTERS, filter);
        else if (std::strcmp(lexer->GetToken(), "wrap") == 0) ReadWord(lexer, WRAPS, wrap);
    }
    // A unit beyond the sampler records would write past them.
    if (unit < 0 || unit >= MAX_SAMPLER_UNITS) {
        // Refusing only after the braces are consumed leaves the lexer past the sampler, so Parse
        // carries on with the next entry.
        m_bRefused = true;
        return;
    }
    sampler_t& sampler = m_samplers[unit];
    sampler.name = samplerName;
    sampler.unit = unit;
    sampler.wrap = wrap;
    sampler.filter = filter;
    // Settled before the load below, which passes the filter on with the texture. With no context
    // the requested filter stands.
    if (sampler.filter == RTF_LINEAR_ANISOTROPIC && qelRHI::cCtx && !qelRHI::cCtx->SupportsAnisotropy()) {
        sampler.filter = RTF_LINEAR;
    }
    m_state |= MST_SAMPLER0 << unit;
    // The count is the highest unit plus one, not the number of samplers: units 0 and 3 alone give
    // 4.
    if (m_samplerCount < static_cast<uint32>(unit + 1)) m_samplerCount = static_cast<uint32>(unit + 1);
    sampler.texture = g_pRenderResources->LoadTextureFromFile(textureName.c_str(), sampler.wrap, sampler.filter);
    ApplyTextureSet(sampler);
}

void qelMaterial::ApplyTextureSet(sampler_t& sampler) {
    // Sets are looked up by the texture's name, so the texture must be loaded before this runs;
    // without a set the material is unchanged.
    const qelDict* set = qelMaterialManager::TextureSets().GetEntry(sampler.texture->GetName());
    if (!set) return;
    int32 value = 0;
    if (set->GetInt("selectable", value) && value) m_flags |= MTF_SELECTABLE;
    if (set->GetInt("animated", value) && value) {
        m_flags |= MTF_ANIMATED;
        int32 speed = 0;
        set->GetInt("speed", speed);
        m_frameTime = speed * SPEED_UNIT_MS;
        m_nextFrameTime = FrameDeadline(qelMaterialManager::Now(), m_frameTime);
    }
    qelArray<qelStr> frames(64);
    // A set without frames leaves those of an earlier sampler in place; one with frames replaces
    // them, so the last sampler with a frame list wins.
    if (!set->GetStringArray("texture", frames) || frames.Length() == 0) return;
    m_frames.Clear();
    for (uint32 i = 0; i < frames.Length(); i++) {
        m_frames.Push(g_pRenderResources->LoadTextureFromFile(frames[i].c_str(), sampler.wrap, sampler.filter));
    }
}
