#pragma once
// The string tables behind qelTranslation: per language, its strings in file
// order (a string's number is its position) and its identifiers.

#include "core/cvar.h"
#include "framework/array.h"
#include "framework/hashMap.h"
#include "game/translation/translation.h"

extern qelCvar g_language;

class qelLexer;

class qelTranslationLocal : public qelTranslation {
public:
    static constexpr int32 NUM_LANGUAGES = 5;
    static constexpr int32 ENGLISH = 0;
    static constexpr const char* FILE_NAMES[NUM_LANGUAGES] = {
        "loc_english.txt", "loc_french.txt", "loc_german.txt", "loc_italian.txt", "loc_spanish.txt",
    };

    void Load() override;
    const char* GetString(const char* identifier) override;
    const char* GetString(int32 n) override;
    const char* Translate(const char* text) override;
    void TranslateToStr(const char* text, qelStr& out) override;

    const qelArray<qelStr>& Strings(int32 language) const { return m_strings[language]; }
    int32 CurrentLanguage() const { return m_currentLanguage; }

private:
    // The language that "g_language" names, remembered; -1 when it names none.
    int32 SelectLanguage();
    const char* StringOf(int32 language, int32 n) const;
    const char* StringOf(int32 language, const char* identifier) const;
    void Parse(qelLexer& lexer, int32 language);

    qelArray<qelStr> m_strings[NUM_LANGUAGES];
    qelHashMap<qelStr, int32> m_identifiers[NUM_LANGUAGES];
    int32 m_currentLanguage = 0;
};
