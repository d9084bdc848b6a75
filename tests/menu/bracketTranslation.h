#pragma once
// A translation that marks what it translated: "$name" reads "[name]", any
// other text stays as it is.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/translation/translation.h"

// "$name" reads "[name]", so a localised text is told from a raw one.
class BracketTranslation : public qelTranslation {
public:
    BracketTranslation() : m_pSaved(std::exchange(g_pTranslation, this)) {}
    ~BracketTranslation() override { g_pTranslation = m_pSaved; }
    void Load() override {}
    const char* GetString(const char*) override { return nullptr; }
    const char* GetString(int32) override { return nullptr; }
    const char* Translate(const char* text) override {
        if (!text || text[0] != '$') return text ? text : "";
        m_kept.push_back(std::make_unique<std::string>("[" + std::string(text + 1) + "]"));
        return m_kept.back()->c_str();
    }
    void TranslateToStr(const char* text, qelStr& out) override { out = Translate(text); }

private:
    qelTranslation* m_pSaved;
    std::vector<std::unique_ptr<std::string>> m_kept;
};
