// Reading a ".qsnd" file: "sounds [N] = {", the shader keys, N entries of
// key and value pairs and the closing "}". Every error is fatal through the
// parser.

#include <cassert>
#include <cstring>

#include "core/lexer.h"
#include "core/parser.h"
#include "game/soundShaders/soundShaderManager.h"
#include "system/system.h"

namespace {

struct flagKey_t {
    const char* key;
    int32 bit;
};

constexpr flagKey_t FLAG_KEYS[] = {
    {"bEnablePitchEnvelope", SSF_PITCHENVELOPE},   {"bEnableVolumeEnvelope", SSF_VOLUMEENVELOPE},
    {"bUpdateNoEnvelope", SSF_UPDATENOENVELOPE},   {"bFullVolume", SSF_FULLVOLUME},
    {"bVoice", SSF_VOICE},                         {"bOneInstancePerSource", SSF_ONEINSTANCEPERSOURCE},
    {"bLimitToSource", SSF_ONEINSTANCEPERSOURCE},  {"bLooping", SSF_LOOPING},
    {"bNeverFullVolume", SSF_NEVERFULLVOLUME},
};

// The keys an entry is expected to give; each one left out is reported.
enum requiredKey_t : uint32 {
    RK_LATENTVOLUME = 0x1,
    RK_LATENTPITCH = 0x2,
    RK_PITCHMIN = 0x4,
    RK_PITCHMAX = 0x8,
    RK_ALL = 0xF,
};

bool Is(const qelLexer* lexer, const char* word) { return std::strcmp(lexer->GetToken(), word) == 0; }

// Reads "=" and a number.
int32 NumberValue(qelLexer* lexer) {
    lexer->ExpectTokenType(TK_EQUAL);
    return lexer->GetNumber();
}

float FloatValue(qelLexer* lexer) {
    lexer->ExpectTokenType(TK_EQUAL);
    return lexer->GetFloat();
}

// A block that runs into the end of the text is missing its brace.
void CheckNotAtEnd(qelLexer* lexer, int32 closing) {
    if (lexer->IsEndToken()) lexer->CheckTokenType(closing);
}

void WarnMissingKeys(const qelSoundShader* shader, uint32 given) {
    static constexpr const char* NAMES[] = {"latentVolume", "latentPitch", "pitch_min", "pitch_max"};
    for (uint32 i = 0; i < 4; i++) {
        if (given & (1u << i)) continue;
        g_pSystem->DPrintf("WARNING: %s: a sound entry without \"%s\" uses its neutral value\n", shader->path.c_str(),
                           NAMES[i]);
    }
}

}  // namespace

void qelSoundShaderManagerLocal::ParseShader(qelLexer* lexer, qelSoundShader* shader) {
    lexer->Find();
    if (!Is(lexer, "sounds")) g_parser.Error("ParseShader: Expected 'sound', found %s", lexer->GetToken());
    lexer->ExpectTokenType(TK_LBRACKET);
    const int32 count = lexer->GetNumber();
    lexer->ExpectTokenType(TK_RBRACKET);
    lexer->ExpectTokenType(TK_EQUAL);
    lexer->ExpectTokenType(TK_LBRACE);
    if (count <= 0) {
        lexer->ExpectTokenType(TK_RBRACE);
        return;
    }
    ParseShaderKeys(lexer, shader);
    // A negative type was refused where it was read.
    if (shader->type < 0) g_parser.Error("%s: a shader with entries declares no type", shader->path.c_str());
    AddToTypeList(shader);
    // The count only bounds the loop: a file cannot make us reserve memory.
    for (int32 i = 0; i < count; i++) {
        qelSoundShaderEntry* entry = shader->entries.Push(qelSoundShaderEntry());
        entry->type = shader->type;
        ParseEntry(lexer, shader, *entry);
        shader->numEntries++;
    }
    lexer->ExpectTokenType(TK_RBRACE);
}

// The keys up to the first "{", which opens the first entry.
void qelSoundShaderManagerLocal::ParseShaderKeys(qelLexer* lexer, qelSoundShader* shader) {
    for (;;) {
        lexer->Find();
        if (lexer->GetTokenType() == TK_LBRACE) return;
        CheckNotAtEnd(lexer, TK_LBRACE);
        if (Is(lexer, "volume_min")) {
            shader->volume_min = NumberValue(lexer);
        } else if (Is(lexer, "volume_max")) {
            shader->volume_max = NumberValue(lexer);
        } else if (Is(lexer, "weight")) {
            shader->weight = NumberValue(lexer);
        } else if (Is(lexer, "type")) {
            // Types index the array of type lists.
            shader->type = NumberValue(lexer);
            if (shader->type < 0) g_parser.Error("%s: type %i is below 0", shader->path.c_str(), shader->type);
            if (shader->type > qelSoundShader::MAX_TYPE) {
                g_parser.Error("%s: type %i is above %i", shader->path.c_str(), shader->type, qelSoundShader::MAX_TYPE);
            }
        }
    }
}

// An entry's own "{" has been read for the first entry; a later entry's is
// skipped as an unknown token.
void qelSoundShaderManagerLocal::ParseEntry(qelLexer* lexer, qelSoundShader* shader, qelSoundShaderEntry& entry) {
    uint32 given = 0;
    for (;;) {
        lexer->Find();
        if (lexer->GetTokenType() == TK_RBRACE) break;
        CheckNotAtEnd(lexer, TK_RBRACE);
        if (Is(lexer, "wavefile")) {
            lexer->ExpectTokenType(TK_EQUAL);
            lexer->ExpectString();
            entry.wavefile = lexer->GetToken();
        } else if (Is(lexer, "delay")) {
            entry.delay = NumberValue(lexer);
        } else if (Is(lexer, "priority")) {
            entry.priority = NumberValue(lexer);
        } else if (Is(lexer, "random")) {
            entry.random = FloatValue(lexer);
        } else if (Is(lexer, "latentVolume")) {
            entry.latentVolume = FloatValue(lexer);
            given |= RK_LATENTVOLUME;
        } else if (Is(lexer, "latentPitch")) {
            entry.latentPitch = FloatValue(lexer);
            given |= RK_LATENTPITCH;
        } else if (Is(lexer, "pitch_min")) {
            entry.pitch_min = FloatValue(lexer);
            given |= RK_PITCHMIN;
        } else if (Is(lexer, "pitch_max")) {
            entry.pitch_max = FloatValue(lexer);
            given |= RK_PITCHMAX;
        } else if (Is(lexer, "volume_envelope")) {
            ParseEnvelope(lexer, entry.volumeEnvelope);
        } else if (Is(lexer, "pitch_envelope")) {
            ParseEnvelope(lexer, entry.pitchEnvelope);
        } else if (Is(lexer, "pan_envelope")) {
            ParseEnvelope(lexer, entry.panEnvelope);
        } else {
            for (const flagKey_t& flag : FLAG_KEYS) {
                if (!Is(lexer, flag.key)) continue;
                if (NumberValue(lexer) > 0) entry.flags |= flag.bit;
                break;
            }
        }
    }
    if (given != RK_ALL) WarnMissingKeys(shader, given);
}

void qelSoundShaderManagerLocal::ParseEnvelope(qelLexer* lexer, qelSoundEnvelope& envelope) {
    lexer->ExpectTokenType(TK_EQUAL);
    lexer->ExpectTokenType(TK_LBRACE);
    for (;;) {
        lexer->Find();
        if (lexer->GetTokenType() == TK_RBRACE) return;
        CheckNotAtEnd(lexer, TK_RBRACE);
        if (Is(lexer, "max")) {
            envelope.max = FloatValue(lexer);
        } else if (Is(lexer, "start")) {
            envelope.start = FloatValue(lexer);
        } else if (Is(lexer, "end")) {
            envelope.end = FloatValue(lexer);
        } else if (Is(lexer, "duration")) {
            envelope.duration = NumberValue(lexer);
        } else if (Is(lexer, "envStartTime")) {
            envelope.envStartTime = NumberValue(lexer);
        }
    }
}

void qelSoundShaderManagerLocal::AddToTypeList(const qelSoundShader* shader) {
    const uint32 type = static_cast<uint32>(shader->type);
    // Types run into the tens of thousands: one growth to the type, not one
    // per granularity step, each copying every slot before it.
    if (m_typeLists.Size() <= type + 1) m_typeLists.Resize(type + 2);
    while (m_typeLists.Length() <= type) m_typeLists.Push(qelSharedPtr<typeList_t>());
    qelSharedPtr<typeList_t>& slot = m_typeLists[type];
    if (!slot.Get()) {
        slot = qelSharedPtr<typeList_t>(new typeList_t);
        typeList_t* pSelection = slot.Get();
        assert(pSelection->IsValid());
    }
    slot->AddItem(shader->path, shader->weight);
}
