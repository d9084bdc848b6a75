#include "game/translation/translationLocal.h"

#include <cstdlib>
#include <cstring>
#include <climits>

#include "core/cmd.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "system/system.h"

qelCvar g_language("g_language", "0", "Language Localization", CVF_INT | CVF_SAVED, 0.0f, 4.0f);

namespace {

constexpr const char* STRING_NUMBER_PREFIX = "$str_";
constexpr size_t STRING_NUMBER_PREFIX_LENGTH = 5;

constexpr qelColor4b WHITE = {255, 255, 255, 255};
constexpr qelColor4b RED = {255, 0, 0, 255};
constexpr qelColor4b GREEN = {0, 255, 0, 255};
constexpr qelColor4b CYAN = {0, 255, 255, 255};

qelTranslationLocal s_translation;

// The signed decimal number at the start of the text, up to the first
// non-digit (0 without digits). Texts reach this from saves and packets: a
// number that does not fit an int finds nothing.
bool ReadStringNumber(const char* text, int32& n) {
    const bool negative = *text == '-';
    if (negative) text++;
    int64 value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        if (value > static_cast<int64>(INT_MAX) + 1) return false;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return false;
    n = static_cast<int32>(value);
    return true;
}

void Translation_DumpLocalizedText_f() {
    if (Cmd_Argc() < 2) {
        g_pSystem->CPrintf(WHITE, "dumplocalizedtext <language>\n");
        return;
    }
    const int32 language = std::atoi(Cmd_Argv(1));
    if (language < 0 || language >= qelTranslationLocal::NUM_LANGUAGES) {
        g_pSystem->CPrintf(RED, "Invalid language number\n");
        return;
    }
    g_pSystem->CPrintf(GREEN, "--- %s ---\n", qelTranslationLocal::FILE_NAMES[language]);
    const qelArray<qelStr>& strings = s_translation.Strings(language);
    for (uint32 i = 0; i < strings.Length(); i++) {
        g_pSystem->CPrintf(CYAN, "%i: %s\n", static_cast<int32>(i), qelStr::FromUTF8(strings[i].c_str()).c_str());
    }
    g_pSystem->CPrintf(CYAN, "\n");
}

qelCommand s_dumpLocalizedTextCommand("dumplocalizedtext", Translation_DumpLocalizedText_f);

}  // namespace

qelTranslation* g_pTranslation = &s_translation;

// Loading again starts afresh rather than numbering the strings on.
void qelTranslationLocal::Load() {
    for (int32 language = 0; language < NUM_LANGUAGES; language++) {
        m_strings[language].Empty();
        m_identifiers[language].Clear();
        // A language without its file is expected: it stays empty, unannounced.
        const qelStr path = qelStr::Format("localization/%s", FILE_NAMES[language]);
        if (!g_pPakFile->FileExists(path.c_str())) continue;
        qelLexer* lexer = g_parser.Open(path.c_str());
        if (!lexer) continue;
        Parse(*lexer, language);
        g_parser.Close();
    }
}

// Entries are a string alone, or an identifier, "=" and a string that the
// identifier then names. Anything else between entries is skipped.
void qelTranslationLocal::Parse(qelLexer& lexer, int32 language) {
    qelArray<qelStr>& strings = m_strings[language];
    for (;;) {
        lexer.ReadToken();
        if (lexer.IsEndToken()) break;
        if (lexer.GetTokenType() == TK_STRING) {
            strings.Push(lexer.GetUnescapedString());
            continue;
        }
        if (lexer.GetTokenType() != TK_IDENTIFIER) continue;
        const qelStr identifier(lexer.GetToken());
        lexer.ReadToken();
        if (lexer.GetTokenType() != TK_EQUAL) g_parser.Error("Malformed string identifier assignment");
        lexer.ReadToken();
        if (lexer.GetTokenType() != TK_STRING) g_parser.Error("Malformed string identifier assignment");
        m_identifiers[language].Add(identifier, static_cast<int32>(strings.Length()));
        strings.Push(lexer.GetUnescapedString());
    }
}

int32 qelTranslationLocal::SelectLanguage() {
    const int32 language = g_language.GetInt();
    if (language < 0 || language >= NUM_LANGUAGES) return -1;
    m_currentLanguage = language;
    return language;
}

const char* qelTranslationLocal::StringOf(int32 language, int32 n) const {
    const qelArray<qelStr>& strings = m_strings[language];
    if (n < 0 || static_cast<uint32>(n) >= strings.Length()) return nullptr;
    return strings[static_cast<uint32>(n)].c_str();
}

const char* qelTranslationLocal::StringOf(int32 language, const char* identifier) const {
    const auto* node = m_identifiers[language].Find(identifier ? identifier : "");
    return node ? StringOf(language, node->value) : nullptr;
}

// Only English is complete: what the chosen language lacks (a whole file, or
// a string a translation has not caught up with) is shown in English rather
// than as its reference.
const char* qelTranslationLocal::GetString(int32 n) {
    const int32 language = SelectLanguage();
    const char* found = language > ENGLISH ? StringOf(language, n) : nullptr;
    return found ? found : StringOf(ENGLISH, n);
}

const char* qelTranslationLocal::GetString(const char* identifier) {
    const int32 language = SelectLanguage();
    const char* found = language > ENGLISH ? StringOf(language, identifier) : nullptr;
    return found ? found : StringOf(ENGLISH, identifier);
}

// "$str_" is tested first: "$strings" is the identifier "strings", but
// "$str_x" is string 0.
const char* qelTranslationLocal::Translate(const char* text) {
    if (!text) text = "";
    const char* found = nullptr;
    if (std::strncmp(text, STRING_NUMBER_PREFIX, STRING_NUMBER_PREFIX_LENGTH) == 0) {
        int32 n = 0;
        if (ReadStringNumber(text + STRING_NUMBER_PREFIX_LENGTH, n)) found = GetString(n);
    } else if (text[0] == '$') {
        found = GetString(text + 1);
    }
    return found ? found : text;
}

void qelTranslationLocal::TranslateToStr(const char* text, qelStr& out) { out = qelStr::FromUTF8(Translate(text)); }
