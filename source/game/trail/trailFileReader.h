#pragma once
// Reads a trail file's text into its definition. Only "trail" blocks are
// read; every later block overrides the keys it gives. Structural faults are
// the parser's fatal error naming the file.

#include "game/trail/trailInfo.h"

class qelLexer;

class qelTrailFileReader {
public:
    // A cross-section larger than this is refused: the count sizes an array.
    static constexpr int32 MAX_EDGE_POINTS = 256;

    qelTrailFileReader(qelLexer* lexer, trailInfo_s& info) : m_pLexer(lexer), m_info(info) {}

    // Reads to the end of the text and marks the definition loaded.
    void Read();

private:
    void ReadBlock();
    void ReadKey();
    void ReadEdges();
    void ReadEdgePoint(trailEdgePoint_t& point);
    // Reads the next token; false at the closing brace (a brace at the end
    // of the text is the parser's "Expected }" error).
    bool NextInBlock();

    qelLexer* m_pLexer;
    trailInfo_s& m_info;
};
