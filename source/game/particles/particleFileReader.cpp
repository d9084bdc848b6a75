/*
 * Turns the text of a particle file into two parallel lists of definitions, one for single-player
 * and one for network games. Read looks for "fx" blocks; each block gives a count, a type
 * identifier and that many definitions, whose keys are matched against tables of names and
 * members. The methods share one lexer and hand it on at an agreed token, so how far each one
 * reads matters as much as what it stores. Unusable values are mostly warned about and replaced or
 * left out, while broken structure goes to the parser's error call.
 */
#include "game/particles/particleFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/lexer.h"
#include "core/parser.h"
#include "system/system.h"

namespace {

// Ties a key's spelling in the file to the member it fills. A table holds members of a single
// type, so the table in which a name is found also decides how ReadKey parses the value.
template <typename T>
struct key_t {
    const char* name;
    T particleInfo_s::*field;
};

using P = particleInfo_s;

// A flag needs a row here to be settable from a file; without one its key is reported as an
// unknown token.
constexpr key_t<uint8> FLAG_KEYS[] = {
    {"bFadeout", &P::bFadeout},
    {"bRandomStartFrame", &P::bRandomStartFrame},
    {"bUserScale", &P::bUserScale},
    {"bAlignOnBottom", &P::bAlignOnBottom},
    {"bRetainVelocity", &P::bRetainVelocity},
    {"bAddOffset", &P::bAddOffset},
    {"bNoHitSource", &P::bNoHitSource},
    {"bActorInstance", &P::bActorInstance},
    {"bTextureWrapMirrorWidth", &P::bTextureWrapMirrorWidth},
    {"bTextureWrapMirrorHeight", &P::bTextureWrapMirrorHeight},
    {"bIntersection", &P::bIntersection},
    {"bBounceOnlyOnce", &P::bBounceOnlyOnce},
    {"bScaleLerp", &P::bScaleLerp},
    {"bDrawOnBottom", &P::bDrawOnBottom},
    {"bDepthBuffer", &P::bDepthBuffer},
    {"bUseSourceOrientation", &P::bUseSourceOrientation},
    {"bForwardPropSwoosh", &P::bForwardPropSwoosh},
    {"bDestroyOnWaterSurface", &P::bDestroyOnWaterSurface},
    {"bProjectile", &P::bProjectile},
    {"bLensFlares", &P::bLensFlares},
    {"bShadow", &P::bShadow},
    {"bNoSpawnNear", &P::bNoSpawnNear},
    {"bNoSpawnFar", &P::bNoSpawnFar},
    {"bCreateDecal", &P::bCreateDecal},
    {"bNoDirection", &P::bNoDirection},
    {"bBlood", &P::bBlood},
    {"bImpactEffect", &P::bImpactEffect},
    {"bRestrictAim", &P::bRestrictAim},
    {"bNoWallSpawn", &P::bNoWallSpawn},
    {"bNoGroundSpawn", &P::bNoGroundSpawn},
    {"bPolygonCollision", &P::bPolygonCollision},
    {"bScreenAlignSwoosh", &P::bScreenAlignSwoosh},
    {"bSpawnLight", &P::bSpawnLight},
    {"bStickToStaticMesh", &P::bStickToStaticMesh},
    {"bStickToSkinnedMesh", &P::bStickToSkinnedMesh},
    {"bNoForcedRestart", &P::bNoForcedRestart},
    {"bNetSpawned", &P::bNetSpawned},
    {"bNetLatched", &P::bNetLatched},
    {"bNetLatencyComp", &P::bNetLatencyComp},
    {"bNoJointCollisionMP", &P::bNoJointCollisionMP},
    {"bPermanent", &P::bPermanent},
    {"bNoTriggerEvents", &P::bNoTriggerEvents},
    {"bNoSelfDamage", &P::bNoSelfDamage},
    {"bNoPreDamage", &P::bNoPreDamage},
};

// Stored as read, except frames, which ReadKey limits to MAX_LIFE_FRAMES in either direction.
constexpr key_t<int32> INT_KEYS[] = {
    {"onCollideActor", &P::onCollideActor}, {"onCollideWall", &P::onCollideWall},
    {"onCollideFloor", &P::onCollideFloor}, {"animtype", &P::animtype},
    {"visibilityType", &P::visibilityType}, {"frames", &P::frames},
    {"framesRandom", &P::framesRandom},     {"instances", &P::instances},
    {"instancesRandom", &P::instancesRandom}, {"spawnSound", &P::spawnSound},
    {"pickupType", &P::pickupType},
};

// Stored in a signed byte, with the two fade times handled apart from the rest; see ReadKey.
constexpr key_t<int8> BYTE_KEYS[] = {
    {"sineWaveFadeIn", &P::sineWaveFadeIn}, {"probability", &P::probability}, {"visibility", &P::visibility},
    {"fadeInTime", &P::fadeInTime},         {"fadeOutTime", &P::fadeOutTime}, {"animSpeed", &P::animSpeed},
    {"inBetweens", &P::inBetweens},         {"maxDelay", &P::maxDelay},       {"alignment", &P::alignment},
    {"alert", &P::alert},
};

// Infinities and NaN are refused while reading. The frictions and colour variations among these
// are also limited to 0..1 by ClampRanges once the block is complete.
constexpr key_t<float> FLOAT_KEYS[] = {
    {"shadowScale", &P::shadowScale},
    {"nearScale", &P::nearScale},
    {"farScale", &P::farScale},
    {"extraScale", &P::extraScale},
    {"gravity", &P::gravity},
    {"gravityRandom", &P::gravityRandom},
    {"velocity", &P::velocity},
    {"velocityRandom", &P::velocityRandom},
    {"bounceEnergy", &P::bounceEnergy},
    {"groundFriction", &P::groundFriction},
    {"airFriction", &P::airFriction},
    {"waterFriction", &P::waterFriction},
    {"acceleration", &P::acceleration},
    {"minmaxVelocity", &P::minmaxVelocity},
    {"hueRandom", &P::hueRandom},
    {"saturationRandom", &P::saturationRandom},
    {"brightnessRandom", &P::brightnessRandom},
    {"softness", &P::softness},
    {"maxAngleChangePerFrame", &P::maxAngleChangePerFrame},
    {"light_falloff", &P::light_falloff},
    {"light_intensity", &P::light_intensity},
    {"light_scale", &P::light_scale},
    {"light_minTime", &P::light_minTime},
    {"stickDepth", &P::stickDepth},
};

constexpr key_t<qelVec2> VEC2_KEYS[] = {
    {"amplitude", &P::amplitude}, {"amplitudeRandom", &P::amplitudeRandom}, {"frequency", &P::frequency},
    {"frequencyRandom", &P::frequencyRandom}, {"phase", &P::phase},         {"phaseRandom", &P::phaseRandom},
};

// The four colours among these are clamped to 0..1 right after reading; the other vectors may hold
// any finite numbers.
constexpr key_t<qelVec3> VEC3_KEYS[] = {
    {"translation", &P::translation},
    {"translationRandom", &P::translationRandom},
    {"rotation", &P::rotation},
    {"rotationRandom", &P::rotationRandom},
    {"rotationInc", &P::rotationInc},
    {"rotationIncRandom", &P::rotationIncRandom},
    {"scale", &P::scale},
    {"scaleRandom", &P::scaleRandom},
    {"scaleInc", &P::scaleInc},
    {"scaleIncRandom", &P::scaleIncRandom},
    {"direction", &P::direction},
    {"directionRandom", &P::directionRandom},
    {"whiteColor1", &P::whiteColor1},
    {"whiteColor2", &P::whiteColor2},
    {"blackColor1", &P::blackColor1},
    {"blackColor2", &P::blackColor2},
    {"light_color", &P::light_color},
};

constexpr key_t<qelStr> NAME_KEYS[] = {
    {"sprite", &P::sprite}, {"lensflares", &P::lensflares}, {"trail", &P::trail},
    {"shader", &P::shader}, {"staticmesh", &P::staticmesh},
};

// Keys whose number is a count of frames that cannot be negative: the fade
// divides by one more than it.
constexpr const char* FRAME_COUNT_BYTE_KEYS[] = {"fadeInTime", "fadeOutTime"};

// The colours are fractions of full intensity; beyond that they would not
// fit the byte arithmetic of the colour variation.
constexpr const char* COLOUR_KEYS[] = {"whiteColor1", "whiteColor2", "blackColor1", "blackColor2"};

// The comparison is exact, so a key in the wrong case counts as unknown.
bool Is(const qelLexer* lexer, const char* word) { return std::strcmp(lexer->GetToken(), word) == 0; }

template <size_t N>
bool IsOneOf(const char* key, const char* const (&keys)[N]) {
    for (const char* k : keys) {
        if (std::strcmp(k, key) == 0) return true;
    }
    return false;
}

bool AllFinite(const float* values, int32 count) {
    for (int32 i = 0; i < count; i++) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

// Returns a null member pointer when the current token is not in the table, which is what lets
// ReadKey try one table after another in a single else-if chain.
template <typename T, size_t N>
T particleInfo_s::*FieldOf(const key_t<T> (&keys)[N], const qelLexer* lexer) {
    for (const key_t<T>& key : keys) {
        if (Is(lexer, key.name)) return key.field;
    }
    return nullptr;
}

// A block that runs into the end of the text is missing its brace.
void CheckNotAtEnd(qelLexer* lexer, int32 closing) {
    if (lexer->IsEndToken()) lexer->CheckTokenType(closing);
}

qelStr StringValue(qelLexer* lexer) {
    lexer->ExpectTokenType(TK_EQUAL);
    lexer->ExpectString();
    return qelStr(lexer->GetToken());
}

}  // namespace

// The base for each block of keys, so that keys left out have known values. It differs from a
// plain particleInfo_s in extraScale, pickupType and the index.
particleInfo_s particleInfo_s::BlockDefaults(uint8 index) {
    particleInfo_s info;
    info.extraScale = 1.0f;
    info.pickupType = -1;
    info.index = index;
    return info;
}

// Skips tokens until "fx" and reads the block after it, until the text runs out. A text with no
// such block still succeeds. The result is false only when a definition names an unknown game
// mode, and then loaded is not set here.
bool qelParticleFileReader::Read(qelArray<qelStr>& typeNames) {
    for (;;) {
        bool found = false;
        while (!found && g_parser.TokensLeft(m_pLexer)) {
            m_pLexer->Find();
            if (m_pLexer->IsEndToken()) break;
            found = Is(m_pLexer, "fx");
        }
        if (!found) break;
        if (!ReadFxBlock(typeNames)) return false;
    }
    m_file.loaded = true;
    return true;
}

// Reads the rest of a block shaped like fx[2] = { typeID = 7 { ... } { ... } }, with "fx" already
// taken by Read.
bool qelParticleFileReader::ReadFxBlock(qelArray<qelStr>& typeNames) {
    m_pLexer->ExpectTokenType(TK_LBRACKET);
    const int32 count = ReadDefinitionCount();
    m_pLexer->ExpectTokenType(TK_RBRACKET);
    m_pLexer->ExpectTokenType(TK_EQUAL);
    m_pLexer->ExpectTokenType(TK_LBRACE);
    // Both lists get all their entries up front because ReadDefinition writes by index instead of
    // appending. Clearing them first means that a further "fx" block in the same file replaces the
    // definitions of the one before.
    for (qelArray<particleInfo_s>* list : {&m_file.particle, &m_file.netParticle}) {
        list->Clear();
        for (int32 i = 0; i < count; i++) list->Push(particleInfo_s());
    }
    ReadTypeID();
    // Pads the table with empty names until the identifier is a valid index. With three names and
    // typeID 7, entries 3 to 7 are added and entry 7 is then named. A later file with the same
    // identifier takes over the name; a negative identifier gets no entry.
    if (m_file.typeID >= 0) {
        while (typeNames.Length() <= static_cast<uint32>(m_file.typeID)) typeNames.Push(qelStr());
        typeNames[static_cast<uint32>(m_file.typeID)] = m_file.name;
    }
    for (int32 i = 0; i < count; i++) {
        // The index travels as a byte, so MAX_DEFINITIONS must not exceed 256 or two definitions
        // would share an index.
        if (!ReadDefinition(static_cast<uint8>(i))) return false;
    }
    m_pLexer->ExpectTokenType(TK_RBRACE);
    return true;
}

// The count sizes both lists and drives the definition loop, so it is checked before either uses
// it. 0 is accepted and gives an empty block.
int32 qelParticleFileReader::ReadDefinitionCount() {
    const int32 count = m_pLexer->GetNumber();
    if (count < 0 || count > MAX_DEFINITIONS) {
        g_parser.Error("%s: %i particle definitions; a file holds 0 to %i", m_file.name.c_str(), count,
                       MAX_DEFINITIONS);
    }
    return count;
}

// Takes the "=" and the number even when the word before them is not "typeID", so the lexer stands
// at the first definition either way. The upper limit also bounds how far ReadFxBlock can grow the
// table of names.
void qelParticleFileReader::ReadTypeID() {
    m_pLexer->Find();
    const bool named = Is(m_pLexer, "typeID");
    if (!named) {
        g_pSystem->Warning("qelParticleManager::Load: Expected token \"typeID\" but found %s\n", m_pLexer->GetToken());
    }
    m_pLexer->ExpectTokenType(TK_EQUAL);
    const int32 typeID = m_pLexer->GetNumber();
    if (named && typeID > MAX_TYPE_ID) {
        g_pSystem->Warning("qelParticleManager::Load: typeID %i of %s is above %i\n", typeID, m_file.name.c_str(),
                           MAX_TYPE_ID);
    }
    if (!named || typeID > MAX_TYPE_ID) {
        g_pSystem->Warning("No type identifier will be given to this particle\n");
        m_file.typeID = -1;
        return;
    }
    m_file.typeID = typeID;
}

// Accepts two shapes: { keys } fills both game modes alike, while { [local] { keys } [network] {
// keys } } fills each from its own block. The first token after the brace tells them apart.
bool qelParticleFileReader::ReadDefinition(uint8 index) {
    particleInfo_s& local = m_file.particle[index];
    particleInfo_s& network = m_file.netParticle[index];
    m_pLexer->ExpectTokenType(TK_LBRACE);
    m_pLexer->Find();
    if (m_pLexer->GetTokenType() != TK_LBRACKET) {
        // The token just looked at is already the first key, or the closing brace of an empty
        // definition, so it goes back for ReadKeys to find.
        m_pLexer->UnreadToken();
        local = particleInfo_s::BlockDefaults(index);
        ReadKeys(local);
        // Copied only after the keys are read and clamped, so both modes end up with the same
        // values. ReadKeys has also taken the brace that closes the definition.
        network = local;
        return true;
    }
    do {
        m_pLexer->Find();
        // The order of the modes is free. A mode named twice starts again from the defaults, so
        // its last block counts.
        particleInfo_s* entry = Is(m_pLexer, "local") ? &local : Is(m_pLexer, "network") ? &network : nullptr;
        if (!entry) {
            g_pSystem->Warning("qelParticleManager::Load: Unknown game mode identifier: %s\n", m_pLexer->GetToken());
            return false;
        }
        m_pLexer->ExpectTokenType(TK_RBRACKET);
        m_pLexer->ExpectTokenType(TK_LBRACE);
        *entry = particleInfo_s::BlockDefaults(index);
        ReadKeys(*entry);
        // Any token but "[" after a mode block closes the definition.
        m_pLexer->Find();
    } while (m_pLexer->GetTokenType() == TK_LBRACKET);
    return true;
}

// Reads keys up to and including the closing brace. An unknown word costs a warning, and reading
// goes on with the very next token: "foo = 3" warns three times, for the word, the sign and the
// number.
void qelParticleFileReader::ReadKeys(particleInfo_s& info) {
    for (;;) {
        m_pLexer->Find();
        if (m_pLexer->GetTokenType() == TK_RBRACE) break;
        CheckNotAtEnd(m_pLexer, TK_RBRACE);
        if (!ReadKey(info)) {
            g_pSystem->Warning("qelParticleManager::Load: Unknown token: %s\n", m_pLexer->GetToken());
        }
    }
    // Runs once the whole block is read, so the limits hold whatever order the keys came in.
    ClampRanges(info);
}

// Returns false without having moved the lexer, so ReadKeys can still name the unknown word in its
// warning.
bool qelParticleFileReader::ReadKey(particleInfo_s& info) {
    qelLexer* lexer = m_pLexer;
    // Kept as a string of its own because reading the value moves the lexer on, while the checks
    // and warnings below still need the key's name.
    const qelStr key(lexer->GetToken());
    if (Is(lexer, "onImpact")) {
        ParseImpactInfo(info.impacts, lexer);
        RefuseNonFiniteParams(info.impacts);
    } else if (uint8 P::*flag = FieldOf(FLAG_KEYS, lexer)) {
        lexer->ExpectTokenType(TK_EQUAL);
        info.*flag = lexer->GetNumber() != 0 ? 1 : 0;
    } else if (int32 P::*number = FieldOf(INT_KEYS, lexer)) {
        lexer->ExpectTokenType(TK_EQUAL);
        info.*number = lexer->GetNumber();
        if (number == &P::frames) info.*number = Clamped(key, info.*number, -MAX_LIFE_FRAMES, MAX_LIFE_FRAMES);
    } else if (int8 P::*byte = FieldOf(BYTE_KEYS, lexer)) {
        lexer->ExpectTokenType(TK_EQUAL);
        const int32 value = lexer->GetNumber();
        // Fade times are clamped, so 200 becomes 127. The other byte keys keep the low eight bits
        // read as a signed number, so 200 becomes -56 and -1 stays -1.
        info.*byte = IsOneOf(key.c_str(), FRAME_COUNT_BYTE_KEYS)
                         ? static_cast<int8>(Clamped(key, value, 0, INT8_MAX))
                         : static_cast<int8>(static_cast<uint8>(value & 0xFF));
    } else if (float P::*real = FieldOf(FLOAT_KEYS, lexer)) {
        lexer->ExpectTokenType(TK_EQUAL);
        ReadFinite(key, &(info.*real), 1, [&](float* out) { *out = lexer->GetFloat(); });
    } else if (qelVec2 P::*pair = FieldOf(VEC2_KEYS, lexer)) {
        lexer->ExpectTokenType(TK_EQUAL);
        ReadFinite(key, &(info.*pair).x, 2, [&](float* out) {
            qelVec2 value;
            lexer->GetVector2Braced(value);
            out[0] = value.x;
            out[1] = value.y;
        });
    } else if (qelVec3 P::*vector = FieldOf(VEC3_KEYS, lexer)) {
        lexer->ExpectTokenType(TK_EQUAL);
        // ReadFinite writes three floats starting at x, which relies on y and z following it
        // directly in the vector.
        ReadFinite(key, &(info.*vector).x, 3, [&](float* out) {
            qelVec3 value;
            lexer->GetVectorBraced(value);
            out[0] = value.x;
            out[1] = value.y;
            out[2] = value.z;
        });
        if (IsOneOf(key.c_str(), COLOUR_KEYS)) ClampColour(key, info.*vector);
    } else if (qelStr P::*name = FieldOf(NAME_KEYS, lexer)) {
        info.*name = StringValue(lexer);
    } else {
        return false;
    }
    return true;
}

// A number the field cannot use is refused: the key keeps what it had.
void qelParticleFileReader::ReadFinite(const qelStr& key, float* field, int32 count,
                                       const std::function<void(float*)>& read) {
    // Has room for the largest caller, a vector of three; a larger count would need a larger
    // buffer. Reading into it first takes the value's tokens from the lexer even when the value is
    // then refused.
    float value[3] = {};
    read(value);
    if (!AllFinite(value, count)) {
        g_pSystem->Warning("qelParticleManager::Load: %s: %s is not a finite number; the key is left out\n",
                           m_file.name.c_str(), key.c_str());
        return;
    }
    // Reached only when all components are finite, so a vector with one bad component is refused
    // whole and never half written.
    std::copy(value, value + count, field);
}

// Returns a value inside the range silently and otherwise warns and returns the nearer limit. The
// callers store the result themselves.
int32 qelParticleFileReader::Clamped(const qelStr& key, int32 value, int32 low, int32 high) const {
    if (value >= low && value <= high) return value;
    const int32 taken = std::clamp(value, low, high);
    g_pSystem->Warning("qelParticleManager::Load: %s: %s = %i is outside %i..%i; %i is taken\n", m_file.name.c_str(),
                       key.c_str(), value, low, high, taken);
    return taken;
}

// Clamps each component by itself: (1.5, 0.5, -0.2) becomes (1, 0.5, 0). ReadFinite has already
// kept NaN out, which std::clamp would let through.
void qelParticleFileReader::ClampColour(const qelStr& key, qelVec3& colour) const {
    const qelVec3 clamped(std::clamp(colour.x, 0.0f, 1.0f), std::clamp(colour.y, 0.0f, 1.0f),
                          std::clamp(colour.z, 0.0f, 1.0f));
    if (clamped == colour) return;
    g_pSystem->Warning("qelParticleManager::Load: %s: %s has components outside 0..1; they are clamped\n",
                       m_file.name.c_str(), key.c_str());
    colour = clamped;
}

// The parameters go to a level event as its position and amounts.
void qelParticleFileReader::RefuseNonFiniteParams(impactInfo_s (&impacts)[NUM_IMPACT_KINDS]) const {
    for (impactInfo_s& impact : impacts) {
        // A single bad number clears all eight parameters of its entry, so an event never gets a
        // mix of read and replaced values. Other entries keep theirs.
        if (AllFinite(impact.params, 8)) continue;
        g_pSystem->Warning("qelParticleManager::Load: %s: onImpact params is not a finite number; 0 is taken\n",
                           m_file.name.c_str());
        std::fill(std::begin(impact.params), std::end(impact.params), 0.0f);
    }
}

// A friction keeps (1 - f) of a velocity per frame and its fourth root per
// tick: outside 0..1 that is a growth or NaN. A colour variation above 1
// would wrap when it is turned into a byte.
void qelParticleFileReader::ClampRanges(particleInfo_s& info) {
    // Works silently, unlike Clamped: a groundFriction of 1.5 simply becomes 1, which leaves
    // nothing of the velocity.
    for (float* value : {&info.groundFriction, &info.airFriction, &info.waterFriction, &info.hueRandom,
                         &info.saturationRandom, &info.brightnessRandom}) {
        *value = std::clamp(*value, 0.0f, 1.0f);
    }
}

// Keys written before the first [kind] fill entry 0. In { soundID = 3 [10] { eventID = 5 } } the
// sound goes to entry 0 and the event to entry 10.
void qelParticleFileReader::ParseImpactInfo(impactInfo_s (&impacts)[NUM_IMPACT_KINDS], qelLexer* lexer) {
    lexer->ExpectTokenType(TK_LBRACE);
    // Only entry 0 has its identifiers reset. The others keep what they hold, so a second onImpact
    // block in the same definition adds to the kinds set by the first.
    impacts[0].eventID = -1;
    impacts[0].soundID = -1;
    int32 entry = 0;
    int32 depth = 0;  // open sub-blocks; their keys and those after them fill `entry`
    for (;;) {
        lexer->Find();
        if (lexer->GetTokenType() == TK_RBRACE) {
            // A brace with no sub-block open is the one that closes onImpact itself.
            if (depth == 0) return;
            depth--;
            continue;
        }
        CheckNotAtEnd(lexer, TK_RBRACE);
        // Looked up again for each token because a [kind] may have changed the entry on the turn
        // before.
        impactInfo_s& impact = impacts[entry];
        if (Is(lexer, "particle")) {
            impact.particle = StringValue(lexer);
        } else if (Is(lexer, "soundID")) {
            lexer->ExpectTokenType(TK_EQUAL);
            impact.soundID = lexer->GetNumber();
        } else if (Is(lexer, "eventID")) {
            lexer->ExpectTokenType(TK_EQUAL);
            impact.eventID = lexer->GetNumber();
        } else if (Is(lexer, "params")) {
            lexer->ExpectTokenType(TK_EQUAL);
            lexer->ExpectTokenType(TK_LBRACE);
            // The list has a fixed length: eight numbers are read, and the closing brace is
            // expected right after them.
            for (float& param : impact.params) param = lexer->GetFloat();
            lexer->ExpectTokenType(TK_RBRACE);
        } else if (lexer->GetTokenType() == TK_LBRACKET) {
            const int32 kind = lexer->GetNumber();
            // Checked here because the kind becomes an index into the impact table on the next
            // turn of the loop.
            if (kind < 0 || kind >= NUM_IMPACT_KINDS) g_parser.Error("qelParticleManager::ParseImpactInfo: Unknown token: %s\n", lexer->GetToken());
            lexer->ExpectTokenType(TK_RBRACKET);
            lexer->ExpectTokenType(TK_LBRACE);
            entry = kind;
            depth++;
        } else {
            // An unknown word in this block goes to the parser's error call, whereas ReadKeys only
            // warns about one.
            g_parser.Error("qelParticleManager::ParseImpactInfo: Unknown token: %s\n", lexer->GetToken());
        }
    }
}
