#pragma once
// Stand-ins for the cheat tests: a translation that names what it was asked
// for ("$word_on" reads "[word_on]"), and a gallery that keeps every entry
// it was told to open.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/gallery.h"
#include "game/translation.h"

namespace cheattest {

class BracketTranslation : public qelTranslation {
public:
    BracketTranslation() : m_pSaved(std::exchange(g_pTranslation, this)) {}
    ~BracketTranslation() override { g_pTranslation = m_pSaved; }

    void Load() override {}
    const char* GetString(const char*) override { return nullptr; }
    const char* GetString(int32) override { return nullptr; }
    const char* Translate(const char* text) override {
        if (!text || text[0] != '$') return text ? text : "";
        m_kept.push_back("[" + std::string(text + 1) + "]");
        return m_kept.back().c_str();
    }
    void TranslateToStr(const char* text, qelStr& out) override { out = Translate(text); }

private:
    qelTranslation* m_pSaved;
    // Each text in a node of its own, so a returned text outlives later calls.
    struct stableList_t {
        std::vector<std::unique_ptr<std::string>> items;
        void push_back(std::string text) { items.push_back(std::make_unique<std::string>(std::move(text))); }
        std::string& back() { return *items.back(); }
    } m_kept;
};

class GalleryLog : public qelGallery {
public:
    GalleryLog() : m_pSaved(std::exchange(g_pGallery, this)) {}
    ~GalleryLog() override { g_pGallery = m_pSaved; }
    void EnableByName(const char* name) override { enabled.push_back(name ? name : ""); }

    std::vector<std::string> enabled;

private:
    qelGallery* m_pSaved;
};

}  // namespace cheattest
