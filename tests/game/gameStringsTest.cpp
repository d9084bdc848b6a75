// The English strings of the game's package: what the pickups show when
// taken, the names of the weapon and its ammunition, the extras page and
// the warp point's message.

#include <gtest/gtest.h>

#include "core/pakFile.h"
#include "game/translation/translationLocal.h"
#include "support/scopedCvar.h"
#include "text/textTestUtil.h"

TEST(GameStrings, PickupAndWeaponKeysTranslateInEnglish) {
    MountedPackage package(MountedPackage::FileList{});
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    ScopedCvar language(g_language, "0");
    qelTranslationLocal translation;
    translation.Load();
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"$pickup_health", "Health"},   {"$pickup_ammo", "Ammunition"}, {"$pickup_blaster", "Blaster"},
        {"$weapon_blaster", "Blaster"}, {"$ammo_bullets", "Bullets"},
        // The extras page's title and button, and the warp point's message,
        // which is named by its number.
        {"$extras_title", "Extras"},    {"$extras_nav_gallery", "Gallery"}, {"$str_246", "Warp point reached"},
    };
    for (const auto& c : cases) EXPECT_EQ(translation.Translate(c.key), std::string(c.text)) << c.key;
}
