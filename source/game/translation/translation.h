#pragma once
// Localisation: texts that reference a string ("$str_" and its number, or
// "$" and an identifier) turn into the string of the chosen language
// ("g_language", read again on every lookup). All languages load once at
// start-up from "localization/loc_*.txt"; a language whose file is missing
// has no strings. English is the complete one: a string the chosen language
// lacks (or a language number out of range) gives the English string, and
// only a reference English lacks too comes back as its text.

#include "framework/kstring.h"

class qelTranslation {
public:
    virtual ~qelTranslation() = default;

    virtual void Load() = 0;
    // The string of the identifier in the current language (else English), or null.
    virtual const char* GetString(const char* identifier) = 0;
    // String number n of the current language (else English), or null.
    virtual const char* GetString(int32 n) = 0;
    // The referenced string; any other text, or a reference that finds
    // nothing, comes back as it is (null reads as the empty text).
    virtual const char* Translate(const char* text) = 0;
    // Translate, converted to the single-byte code page the fonts draw.
    virtual void TranslateToStr(const char* text, qelStr& out) = 0;
};

extern qelTranslation* g_pTranslation;
