#pragma once
// Reads one particle file's text into its record: the fx blocks, the type
// identifier and the definitions with their mode blocks and impact tables.
// Structural faults are the parser's fatal error; unknown keys, a missing
// type identifier and an unknown mode word are warnings.

#include <functional>

#include "game/particles/particleDefs.h"

class qelLexer;

class qelParticleFileReader {
public:
    // Indices of a definition are bytes: a file holds at most this many.
    static constexpr int32 MAX_DEFINITIONS = 256;
    // Type identifiers index the manager's list of type names.
    static constexpr int32 MAX_TYPE_ID = 4095;
    // A life in frames stays within what a float counts exactly and an
    // int32 holds with its random part added (some 13 days).
    static constexpr int32 MAX_LIFE_FRAMES = 1 << 24;

    qelParticleFileReader(qelLexer* lexer, prtFile_s& file) : m_pLexer(lexer), m_file(file) {}

    // Reads to the end of the text; false when an unknown mode word stopped
    // it. Each type identifier read claims its entry of `typeNames` for the
    // file (a later file with the same one takes it over).
    bool Read(qelArray<qelStr>& typeNames);

    static void ParseImpactInfo(impactInfo_s (&impacts)[NUM_IMPACT_KINDS], qelLexer* lexer);

private:
    bool ReadFxBlock(qelArray<qelStr>& typeNames);
    int32 ReadDefinitionCount();
    void ReadTypeID();
    bool ReadDefinition(uint8 index);
    void ReadKeys(particleInfo_s& info);
    bool ReadKey(particleInfo_s& info);
    static void ClampRanges(particleInfo_s& info);
    // Numbers a field cannot use are refused or clamped, each with a warning
    // naming the file and the key.
    void ReadFinite(const qelStr& key, float* field, int32 count, const std::function<void(float*)>& read);
    int32 Clamped(const qelStr& key, int32 value, int32 low, int32 high) const;
    void ClampColour(const qelStr& key, qelVec3& colour) const;
    void RefuseNonFiniteParams(impactInfo_s (&impacts)[NUM_IMPACT_KINDS]) const;

    qelLexer* m_pLexer;
    prtFile_s& m_file;
};
