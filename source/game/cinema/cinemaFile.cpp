// Reading a cinema file: "key = value" entries at top level, and a "data"
// block holding the four lists. Every syntax error is a fatal parser error.

#include <cstring>

#include "core/lexer.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "game/cinema/cinemaPlayerLocal.h"

namespace {

bool Is(const qelStr& key, const char* name) { return std::strcmp(key.c_str(), name) == 0; }

// A block that runs into the end of the text is missing its brace; without
// this check the reader would wait for it for ever.
void CheckNotAtEnd(qelLexer* lexer) {
    if (lexer->IsEndToken()) lexer->CheckTokenType(TK_RBRACE);
}

// The next token, which must not be the end of the text.
int32 NextInBlock(qelLexer* lexer) {
    lexer->Find();
    CheckNotAtEnd(lexer);
    return lexer->GetTokenType();
}

// True when the list's closing brace comes next; otherwise the token is
// given back for the entry to read.
bool ListEnds(qelLexer* lexer) {
    if (NextInBlock(lexer) == TK_RBRACE) return true;
    lexer->UnreadToken();
    return false;
}

// "{ x y z } time" entries up to the list's "}".
void ReadPoints(qelLexer* lexer, qelArray<cinemaPathPoint_s>& points) {
    lexer->ExpectTokenType(TK_LBRACE);
    while (!ListEnds(lexer)) {
        cinemaPathPoint_s* point = points.PushNew();
        *point = cinemaPathPoint_s();
        lexer->GetVectorBraced(point->position);
        point->time = lexer->GetFloat();
    }
}

// "name : n = { points }": n = 1 holds the list at its first point.
bool ReadPointList(qelLexer* lexer, qelArray<cinemaPathPoint_s>& points) {
    lexer->ExpectTokenType(TK_COLON);
    const bool hold = lexer->GetNumber() == 1;
    lexer->ExpectTokenType(TK_EQUAL);
    points.Empty();
    ReadPoints(lexer, points);
    qelCinemaPlayerLocal::SetupPath(points);
    return hold;
}

}  // namespace

bool qelCinemaPlayerLocal::ParseCinema(const char* fileName) {
    qelLexer* lexer = fileName && g_pPakFile->FileExists(fileName) ? g_parser.Open(fileName) : nullptr;
    if (!lexer) return false;
    ClearCinema();
    while (g_parser.TokensLeft(lexer)) {
        lexer->Find();
        if (lexer->GetTokenType() != TK_IDENTIFIER) continue;
        const qelStr key(lexer->GetToken());
        lexer->ExpectTokenType(TK_EQUAL);
        ParseKey(lexer, key);
    }
    g_parser.Close();
    return true;
}

// An unknown key has been skipped with its "=": its value's tokens are read
// as top-level tokens.
void qelCinemaPlayerLocal::ParseKey(qelLexer* lexer, const qelStr& key) {
    if (Is(key, "bTargetCentered")) m_desc.bTargetCentered = lexer->GetNumber() != 0;
    else if (Is(key, "bPlayerCentered")) m_desc.bPlayerCentered = lexer->GetNumber() != 0;
    else if (Is(key, "bSkippable")) m_desc.bSkippable = lexer->GetNumber() != 0;
    else if (Is(key, "bSendPlayerBack")) m_desc.bSendPlayerBack = lexer->GetNumber() != 0;
    else if (Is(key, "beginTime")) m_desc.beginTime = lexer->GetFloat();
    else if (Is(key, "endTime")) m_desc.endTime = lexer->GetFloat();
    else if (Is(key, "drawDistance")) m_desc.drawDistance = lexer->GetFloat();
    else if (Is(key, "letterboxRatio")) m_desc.letterboxRatio = lexer->GetFloat();
    else if (Is(key, "overrideSound")) m_desc.overrideSound = lexer->GetNumber();
    else if (Is(key, "overrideMusic")) m_desc.overrideMusic = lexer->GetNumber();
    else if (Is(key, "type")) m_desc.type = lexer->GetNumber();
    else if (Is(key, "overrideFogColor")) lexer->GetVectorBraced(m_desc.overrideFogColor);
    else if (Is(key, "data")) ParseData(lexer);
    else {
        qelStr* text = Is(key, "desiredLevel")      ? &m_desc.desiredLevel
                       : Is(key, "skipToLevel")     ? &m_desc.skipToLevel
                       : Is(key, "skipToCinematic") ? &m_desc.skipToCinematic
                       : Is(key, "nextCinematic")   ? &m_desc.nextCinematic
                                                    : nullptr;
        if (!text) return;
        lexer->ExpectString();
        *text = lexer->GetStringText();
    }
}

// "data = { name = { entries } ... }"; each further block appends.
void qelCinemaPlayerLocal::ParseData(qelLexer* lexer) {
    lexer->ExpectTokenType(TK_LBRACE);
    for (;;) {
        const int32 type = NextInBlock(lexer);
        if (type == TK_RBRACE) return;
        if (type != TK_IDENTIFIER) continue;
        const qelStr name(lexer->GetToken());
        lexer->ExpectTokenType(TK_EQUAL);
        if (Is(name, "paths")) ParsePaths(lexer);
        else if (Is(name, "fades")) ParseFades(lexer);
        else if (Is(name, "events")) ParseEvents(lexer);
        else if (Is(name, "fov")) ParseFovKeys(lexer);
    }
}

void qelCinemaPlayerLocal::ParsePaths(qelLexer* lexer) {
    lexer->ExpectTokenType(TK_LBRACE);
    for (;;) {
        const int32 type = NextInBlock(lexer);
        if (type == TK_RBRACE) return;
        if (type != TK_LBRACE) continue;
        cinemaPath_s* path = m_desc.paths.PushNew();
        *path = cinemaPath_s();
        ParsePath(lexer, *path);
    }
}

// The entry's "{" has been read.
void qelCinemaPlayerLocal::ParsePath(qelLexer* lexer, cinemaPath_s& path) {
    for (;;) {
        const int32 type = NextInBlock(lexer);
        if (type == TK_RBRACE) return;
        if (type != TK_IDENTIFIER) continue;
        if (std::strcmp(lexer->GetToken(), "pathPoints") == 0) path.holdCamera = ReadPointList(lexer, path.cameraPoints);
        else if (std::strcmp(lexer->GetToken(), "targetPoints") == 0) path.holdTarget = ReadPointList(lexer, path.targetPoints);
    }
}

void qelCinemaPlayerLocal::ParseFades(qelLexer* lexer) {
    lexer->ExpectTokenType(TK_LBRACE);
    while (!ListEnds(lexer)) {
        qelVec4 color;
        lexer->GetVector4Braced(color);
        cinemaFade_s* fade = m_desc.fades.PushNew();
        *fade = cinemaFade_s{color.x, color.y, color.z, color.w, lexer->GetFloat()};
    }
}

void qelCinemaPlayerLocal::ParseEvents(qelLexer* lexer) {
    lexer->ExpectTokenType(TK_LBRACE);
    while (!ListEnds(lexer)) {
        cinemaEvent_s* event = m_desc.events.PushNew();
        *event = cinemaEvent_s();
        lexer->ExpectTokenType(TK_LBRACE);
        event->kind = lexer->GetNumber();
        event->tid = lexer->GetNumber();
        lexer->ExpectTokenType(TK_RBRACE);
        event->time = lexer->GetFloat();
    }
}

void qelCinemaPlayerLocal::ParseFovKeys(qelLexer* lexer) {
    lexer->ExpectTokenType(TK_LBRACE);
    while (!ListEnds(lexer)) {
        cinemaFovKey_s* key = m_desc.fovKeys.PushNew();
        lexer->ExpectTokenType(TK_LBRACE);
        key->fov = lexer->GetFloat();
        lexer->ExpectTokenType(TK_RBRACE);
        key->time = lexer->GetFloat();
    }
}
