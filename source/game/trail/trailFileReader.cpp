/*
 * Turns the text of a trail file into a trailInfo_s, pulling tokens from one shared lexer. Read
 * looks for trail blocks, ReadBlock hands each token inside one to ReadKey, and the edges key
 * descends into ReadEdges and ReadEdgePoint. Each step must consume exactly its own tokens,
 * because the next one carries on from wherever the lexer stands. Times become ticks and colours
 * are scaled to 0..255 on the way in, so the definition holds no file units for them.
 */
#include "game/trail/trailFileReader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/lexer.h"
#include "core/parser.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

constexpr float TICKS_PER_UNIT = 4.0f;
constexpr float COLOR_SCALE = 255.0f;

bool Is(const qelLexer* lexer, const char* word) { return std::strcmp(lexer->GetToken(), word) == 0; }

float WholeNumber(qelLexer* lexer) { return static_cast<float>(lexer->GetNumber()); }

// Keeps the low eight bits of the number: 300 is stored as 44 and 256 as 0.
uint8 LowByte(qelLexer* lexer) { return static_cast<uint8>(lexer->GetNumber() & 0xff); }

// Alpha is scaled with the other channels, so a file value of 0.5 is stored as 127.5.
qelVec4 Color4(qelLexer* lexer) {
    qelVec4 color;
    lexer->GetVector4Braced(color);
    return qelVec4(color.x * COLOR_SCALE, color.y * COLOR_SCALE, color.z * COLOR_SCALE, color.w * COLOR_SCALE);
}

qelVec3 Color3(qelLexer* lexer) {
    qelVec3 color;
    lexer->GetVectorBraced(color);
    return color * COLOR_SCALE;
}

}  // namespace

void qelTrailFileReader::Read() {
    while (g_parser.TokensLeft(m_pLexer)) {
        m_pLexer->Find();
        if (m_pLexer->IsEndToken()) break;
        if (Is(m_pLexer, "trail")) ReadBlock();
    }
    // Set even when the text held no trail block; the definition then simply keeps the values it
    // had.
    m_info.loaded = true;
}

bool qelTrailFileReader::NextInBlock() {
    m_pLexer->Find();
    // The end of the text is not a closing brace, so without this check the block loops would go
    // on asking for tokens that never come.
    if (m_pLexer->IsEndToken()) m_pLexer->CheckTokenType(TK_RBRACE);
    return m_pLexer->GetTokenType() != TK_RBRACE;
}

// An unknown token is skipped alone, so an unknown key with a braced value
// ends the block at that value's closing brace.
void qelTrailFileReader::ReadBlock() {
    m_pLexer->ExpectTokenType(TK_LBRACE);
    while (NextInBlock()) ReadKey();
}

void qelTrailFileReader::ReadKey() {
    qelLexer* lexer = m_pLexer;
    if (Is(lexer, "edges")) {
        ReadEdges();
        return;
    }
    // A word is matched here before the equals sign is demanded, so an unknown one returns without
    // consuming anything further. A key added to this table also needs its own branch below, since
    // the last else takes whatever remains as textureType.
    static constexpr const char* KEYS[] = {"totalTime", "timeToFadeOut", "edgeTime", "material", "shader",
                                           "loop", "hueRandom", "saturationRandom", "brightnessRandom",
                                           "whiteColor", "blackColor", "segments", "playback", "startScale",
                                           "endScale", "textureType"};
    const char* const* key = std::find_if(std::begin(KEYS), std::end(KEYS), [&](const char* k) { return Is(lexer, k); });
    if (key == std::end(KEYS)) return;
    // The name comes from the table, not the lexer, whose current token changes as soon as the
    // equals sign is read.
    const char* name = *key;
    const auto is = [name](const char* word) { return std::strcmp(name, word) == 0; };
    lexer->ExpectTokenType(TK_EQUAL);
    // 2.5 in the file gives 10 ticks. Of the three times only this one is read as a float.
    if (is("totalTime")) m_info.totalTime = lexer->GetFloat() * TICKS_PER_UNIT;
    else if (is("timeToFadeOut")) m_info.timeToFadeOut = WholeNumber(lexer) * TICKS_PER_UNIT;
    else if (is("edgeTime")) m_info.edgeTime = WholeNumber(lexer) * TICKS_PER_UNIT;
    else if (is("material")) {
        lexer->ExpectString();
        g_materialManager.LoadMaterial(m_info.material, lexer->GetToken());
    } else if (is("shader")) {
        lexer->ExpectString();
        m_info.shader = qelRHI::cShaderManager ? qelRHI::cShaderManager->FindShader(lexer->GetToken()) : nullptr;
    } else if (is("loop")) m_info.loop = lexer->GetNumber() != 0;
    else if (is("hueRandom")) m_info.hueRandom = WholeNumber(lexer);
    else if (is("saturationRandom")) m_info.saturationRandom = WholeNumber(lexer);
    else if (is("brightnessRandom")) m_info.brightnessRandom = WholeNumber(lexer);
    else if (is("whiteColor")) m_info.whiteColor = Color3(lexer);
    else if (is("blackColor")) m_info.blackColor = Color3(lexer);
    else if (is("segments")) m_info.segments = LowByte(lexer);
    else if (is("playback")) m_info.playback = LowByte(lexer);
    else if (is("startScale")) m_info.startScale = WholeNumber(lexer);
    else if (is("endScale")) m_info.endScale = WholeNumber(lexer);
    else m_info.textureType = LowByte(lexer);
}

void qelTrailFileReader::ReadEdges() {
    qelLexer* lexer = m_pLexer;
    lexer->ExpectTokenType(TK_LBRACKET);
    const int32 count = lexer->GetNumber();
    lexer->ExpectTokenType(TK_RBRACKET);
    // The error is fatal, so an oversized count never reaches the array.
    if (count > MAX_EDGE_POINTS) {
        g_parser.Error("%s: edges [%i]; a cross-section holds at most %i points", m_info.name.c_str(), count,
                       MAX_EDGE_POINTS);
    }
    qelArray<trailEdgePoint_t>& edges = m_info.edges;
    // Points set by an earlier block survive, so a later block can change a single colour. With 6
    // points, [4] drops the last two and [8] adds two default ones. A count of zero or less leaves
    // the array as it was, and the text must then still give one braced entry for each point in
    // it.
    if (count > 0) {
        const uint32 length = static_cast<uint32>(count);
        if (edges.Length() > length) edges.Resize(length);
        while (edges.Length() < length) edges.Push(trailEdgePoint_t());
    }
    lexer->ExpectTokenType(TK_EQUAL);
    lexer->ExpectTokenType(TK_LBRACE);
    for (trailEdgePoint_t& point : edges) ReadEdgePoint(point);
    lexer->ExpectTokenType(TK_RBRACE);
}

void qelTrailFileReader::ReadEdgePoint(trailEdgePoint_t& point) {
    qelLexer* lexer = m_pLexer;
    lexer->ExpectTokenType(TK_LBRACE);
    while (NextInBlock()) {
        qelVec3* position = Is(lexer, "point1") ? &point.point1 : Is(lexer, "point2") ? &point.point2 : nullptr;
        qelVec4* color = Is(lexer, "color1") ? &point.color1 : Is(lexer, "color2") ? &point.color2 : nullptr;
        if (!position && !color) continue;
        lexer->ExpectTokenType(TK_EQUAL);
        if (position) lexer->GetVectorBraced(*position);
        else *color = Color4(lexer);
    }
}
