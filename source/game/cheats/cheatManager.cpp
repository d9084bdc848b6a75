// The cheat manager: the unlock flags and their saved form, the typed codes,
// the hidden cheat cvars, the achievements warning and turning cheats off.

#include "game/cheats/cheatManager.h"

#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/cvar.h"
#include "framework/array.h"
#include "game/cheats/cheatFlags.h"
#include "game/extras/gallery.h"
#include "game/gameLoop.h"
#include "game/hud/hud.h"
#include "game/soundShaders/soundShader.h"
#include "game/translation/translation.h"
#include "social/socialManager.h"
#include "system/system.h"

namespace {

constexpr const char* NEW_CHEAT_MESSAGE = "$new_cheat_enabled";
constexpr qelColor4b CHEATS_OFF_COLOR = {0, 255, 255, 255};

// The unlocks' names on the options menu's cheats page, by index.
constexpr const char* UNLOCK_NAMES[qelCheatManager::NUM_UNLOCKS] = {
    "$cheat_invincibility", "$cheat_infinitelives", "$cheatmsg_allweapons", "$cheat_infiniteammo",
    "$cheat_inventory",     "$cheat_bigheads",      "$cheat_tinymode",      "$cheat_stickmode",
    "$cheat_biglimbs",      "$cheat_penandink",     "$cheat_gouraud",       "$cheatmsg_oxle",
    "$cheatmsg_plin",       "$cheat_allmap",        "$cheat_darkcity",      "$cheat_frootystripes",
    "$cheat_supersor",      "$cheat_2spooky",       "$cheat_flight",        "$cheat_warp1",
    "$cheat_warp2",         "$cheat_warp3",         "$cheat_warp4",         "$cheat_warp5",
    "$cheat_warp6",         "$cheat_warp7",         "$cheat_warp8",         "$cheat_warp9",
    "$cheat_warp10",        "$cheat_warp11",
};

// A typed code's row; the code texts themselves are a setting ("cm_codes"),
// word i of it being row i's code.
struct cheatCode_t {
    const char* messageKey;
    // Bit i stands for unlock index i of UNLOCK_NAMES: 0x20 is bit 5, "$cheat_bigheads", and
    // 0xc200 is bits 9, 14 and 15, the penandink, darkcity and frootystripes unlocks.
    uint32 unlockMask;
    int32 sound;  // sound-shader reference index; 0 or less plays nothing
};

// Adding, removing or moving a row means the same change in the word list of cm_codes. The row
// with mask 0xffffffff unlocks everything: UnlockCheats looks only at bits below NUM_UNLOCKS and
// passes over the rest.
constexpr cheatCode_t CODE_ROWS[qelCheatManager::NUM_CODES] = {
    {"$cheat_entered_6", 0x20, 601},          {"$cheat_entered_7", 0x40, 631},
    {"$cheat_entered_8", 0x80, 611},          {"$cheat_entered_9", 0x100, 621},
    {"$cheat_entered_10", 0x200, 641},        {"$cheat_entered_11", 0x400, 651},
    {"$cheat_entered_12", 0x800, 15210},      {"$cheat_entered_13", 0x1000, 722},
    {"$cheat_entered_14", 0x4000, 781},       {"$cheat_entered_15", 0x8000, 840},
    {"$cheat_entered_16", 0x20000000, 10200}, {"$cheat_entered_17", 0xffffffff, 680},
    {"$cheat_entered_18", 0xc200, 15203},     {"$cheat_entered_19", 0x10000, 15005},
    {"$cheat_entered_20", 0x20000, 30008},    {"$cheat_entered_21", 0x40000, 641},
};

// A hidden cvar that mirrors one cheat bit and flips it through its command.
struct cheatCvar_t {
    const char* cvarName;
    // Must be a command that toggles this row's bit; OnCheatCvarChanged runs it once and relies on
    // the bit having flipped.
    const char* command;
    uint32 bit;
};

// s_cheatCvars takes its names from here by index, so a new row also needs a new QEL_CHEAT_CVAR
// entry there and a higher NUM_CHEAT_CVARS.
constexpr cheatCvar_t CHEAT_CVARS[qelCheatManager::NUM_CHEAT_CVARS] = {
    {"cvar_invincibility", "invincibility", CHEAT_INVINCIBILITY},
    {"cvar_infinitelives", "infinitelives", CHEAT_INFINITELIVES},
    {"cvar_infiniteammo", "infiniteammo", CHEAT_INFINITEAMMO},
    {"cvar_allinventory", "allinventory", CHEAT_ALLINVENTORY},
    {"cvar_bigheads", "bigheads", CHEAT_BIGHEADS},
    {"cvar_tinyenemies", "tinyenemies", CHEAT_TINYENEMIES},
    {"cvar_biglimbs", "biglimbs", CHEAT_BIGLIMBS},
    {"cvar_stickmode", "stickmode", CHEAT_STICKMODE},
    {"cvar_penandink", "penandink", CHEAT_SUPERSOR_BLACK},
    {"cvar_gouraudmode", "gouraudmode", CHEAT_PSEUDOCOLOR},
    {"cvar_oxlemode", "oxlemode", CHEAT_MESHSTYLE1},
    {"cvar_plinattack", "plinattack", CHEAT_MESHSTYLE2},
    {"cvar_mapall", "mapall", CHEAT_MAPALL},
    {"cvar_darkcity", "darkcity", CHEAT_DARKCITY},
    {"cvar_frootystripes", "frootystripes", CHEAT_HUEVERTEXCOLORS},
    {"cvar_supersor", "supersor", CHEAT_SUPERSOR_RED},
    {"cvar_ghost", "ghost", CHEAT_GHOST},
    {"cvar_fly", "fly", CHEAT_FLY},
};

// The cheat that item 50101 unlocks on each of five maps, and the gallery
// entries it opens.
struct pickupCheat_t {
    int32 mapID;
    // An index into UNLOCK_NAMES, not a mask as in the code rows.
    int32 unlockIndex;
    // Places that are not needed are null and get skipped.
    const char* galleryEntries[3];
};

// Each map has one row; the lookup stops at the first match, so a second row for the same map
// would have no effect.
constexpr pickupCheat_t PICKUP_CHEATS[] = {
    {109, 15, {"Action_Device_High_Detail_Cinema", "Action_Device_Hostage_0316", "Destructible_Object-Totem"}},
    {110, 9, {"Greywake_0098_01", "Mountable_Triceratop", "model0604"}},
    {111, 10, {"Action_Device_Hostage_0315", nullptr, nullptr}},
    {112, 7, {nullptr, nullptr, nullptr}},
    {113, 6, {nullptr, nullptr, nullptr}},
};

// The byte order of the stored word: stored byte i is the flags' byte
// STORED_BYTE_ORDER[i].
constexpr int32 STORED_BYTE_ORDER[4] = {2, 0, 3, 1};

// The codes and the stored word's key are settings: a build may change them
// without touching the code. Hidden, so no listing or configuration file
// shows them.
qelCvar cm_codes("cm_codes",
                 "LARGESKULL SMALLFOES STICKFIGURES LONGARM INKLINES SMOOTHSHADEDSKIN OXLEVARIANT PLINKS NIGHTFALL "
                 "CANDYSTRIPE ROLLCREDITS EVERYTHINGATONCEPLEASE SKETCHNIGHTANDCANDY SLOWMOTIONSPEED SPECTRAL SOARUP",
                 "The typed cheat codes, one word per row", CVF_STRING | CVF_HIDDEN);
qelCvar cm_passwordkey("cm_passwordkey", "1547343585", "The key of the stored unlocks", CVF_STRING | CVF_HIDDEN);

// Holds the encoded unlock mask as decimal text between runs. The value "0" stands for nothing
// stored yet, which Init tests before it decodes.
qelCvar cm_password("cm_password", "0", "It's a secret to everybody.", CVF_STRING | CVF_SAVED, 0.0f, 1.0f);

// The unsigned base-10 reading: "-1" is 0xffffffff, text without digits 0.
uint32 ReadUnsigned(const char* text) { return static_cast<uint32>(std::strtoull(text ? text : "", nullptr, 10)); }

// Read from the setting on each call. Encode and Decode must see the same key: a word stored under
// one key gives different unlocks when decoded under another.
uint32 PasswordKey() { return ReadUnsigned(cm_passwordkey.GetValue()); }

// Moves the four bytes around, then applies the key. Example: flags 0x44332211 have the bytes
// 0x11, 0x22, 0x33, 0x44 from the lowest up; the order 2, 0, 3, 1 puts 0x33, 0x11, 0x44, 0x22 into
// the stored word, which is 0x22441133 before the XOR.
uint32 Encode(uint32 flags) {
    uint32 stored = 0;
    for (int32 i = 0; i < 4; i++) stored |= ((flags >> (8 * STORED_BYTE_ORDER[i])) & 0xff) << (8 * i);
    return stored ^ PasswordKey();
}

// Undoes Encode in reverse order: the key comes off first, then each byte goes back to its place.
// 0x22441133 after the XOR becomes 0x44332211 again. The byte order must name each of 0 to 3 once,
// or a byte would be lost on the way.
uint32 Decode(uint32 stored) {
    stored ^= PasswordKey();
    uint32 flags = 0;
    for (int32 i = 0; i < 4; i++) flags |= ((stored >> (8 * i)) & 0xff) << (8 * STORED_BYTE_ORDER[i]);
    return flags;
}

// The code of a row: word `row` of the codes setting, or empty.
qelStr CodeText(int32 row) {
    qelArray<qelStr> words;
    // Split anew on each call, so a changed setting takes effect at once. When it has fewer words
    // than there are rows, the later rows get an empty code, which FindCodeRow never matches.
    qelStr::Split(cm_codes.GetValue(), words, ' ');
    int32 found = 0;
    for (const qelStr& word : words) {
        // Two spaces in a row give an empty word; skipping it before counting keeps the later
        // words on their rows.
        if (word.IsEmpty()) continue;
        if (found++ == row) return word;
    }
    return qelStr();
}

// The first row whose code equals the text in any letter case, or -1.
// Typed text is compared whole and never formatted or echoed.
int32 FindCodeRow(const char* text) {
    if (!text || !text[0]) return -1;
    for (int32 row = 0; row < qelCheatManager::NUM_CODES; row++) {
        const qelStr code = CodeText(row);
        if (!code.IsEmpty() && !qelStr::ICompare(code.c_str(), text)) return row;
    }
    return -1;
}

// The cheat cvars share two callbacks that receive only the cvar, so its name is what leads back
// to the row.
const cheatCvar_t* FindCheatCvar(const qelCvar* cvar) {
    if (!cvar || !cvar->name) return nullptr;
    for (const cheatCvar_t& row : CHEAT_CVARS) {
        if (!qelStr::ICompare(row.cvarName, cvar->name)) return &row;
    }
    return nullptr;
}

// Without a game the bits read as 0, so the cheat cvars then show "0".
uint32 CheatBits() { return qelGame::cLocal ? qelGame::cLocal->m_cheatFlags : 0; }

void AnnounceNewCheat() {
    if (g_pHud) g_pHud->MessageToAll(NEW_CHEAT_MESSAGE, qelCheatManager::LABEL_TICKS);
}

// The cvars start with empty texts because their value comes from GetCheatCvarValue. CHEAT_CVARS
// is a compile-time constant, so its names are ready when these constructors run at start-up.
qelCvar s_cheatCvars[qelCheatManager::NUM_CHEAT_CVARS] = {
#define QEL_CHEAT_CVAR(i) \
    {CHEAT_CVARS[i].cvarName, "", "", qelCheatManager::GetCheatCvarValue, qelCheatManager::OnCheatCvarChanged}
    QEL_CHEAT_CVAR(0),  QEL_CHEAT_CVAR(1),  QEL_CHEAT_CVAR(2),  QEL_CHEAT_CVAR(3),  QEL_CHEAT_CVAR(4),
    QEL_CHEAT_CVAR(5),  QEL_CHEAT_CVAR(6),  QEL_CHEAT_CVAR(7),  QEL_CHEAT_CVAR(8),  QEL_CHEAT_CVAR(9),
    QEL_CHEAT_CVAR(10), QEL_CHEAT_CVAR(11), QEL_CHEAT_CVAR(12), QEL_CHEAT_CVAR(13), QEL_CHEAT_CVAR(14),
    QEL_CHEAT_CVAR(15), QEL_CHEAT_CVAR(16), QEL_CHEAT_CVAR(17),
#undef QEL_CHEAT_CVAR
};

qelCheatManager s_cheatManager;

}  // namespace

qelCheatManager* g_pCheatManager = &s_cheatManager;

void qelCheatManager::Init() {
    const uint32 stored = ReadUnsigned(cm_password.GetValue());
    // Locks everything first, so that afterwards exactly the stored unlocks are open.
    LockCheats(ALL_UNLOCKS);
    // Has to be tested before decoding: a stored 0 would otherwise turn into whatever unlocks the
    // bytes of the key happen to spell.
    if (stored == 0) return;
    // Restored unlocks are not new, so they are not announced.
    UnlockCheats(Decode(stored), false);
}

// The word is written as a signed number, so one with the top bit set is saved as negative.
// ReadUnsigned takes that back: 0xfffffffe is saved as "-2" and reads as 0xfffffffe again.
void qelCheatManager::Shutdown() { cm_password.Set(qelStr::Format("%i", static_cast<int32>(Encode(UnlockedMask())))); }

void qelCheatManager::NotifyCheatsEnabled() {
    // Every marking command calls this, so the early return keeps the warning from being printed
    // again each time.
    if (g_pSocialManager->CheatsUsed()) return;
    g_pSystem->Warning("Cheats have been enabled. All achievements will be disabled.\n");
    g_pSocialManager->m_flags |= SOCIALF_CHEATSUSED;
}

bool qelCheatManager::IsCheatUnlocked(int32 index) const {
    return index >= 0 && index < NUM_UNLOCKS && m_unlocked[index] != 0;
}

// Returns true only when the cheat was locked until now; an index out of range and a cheat already
// open both give false, without a message.
bool qelCheatManager::UnlockCheat(int32 index, bool announce) {
    if (index < 0 || index >= NUM_UNLOCKS) return false;
    const bool wasLocked = m_unlocked[index] == 0;
    m_unlocked[index] = 1;
    if (announce && wasLocked) AnnounceNewCheat();
    return wasLocked;
}

// However many cheats the mask opens, there is at most one message, and none when all of them were
// open before.
bool qelCheatManager::UnlockCheats(uint32 mask, bool announce) {
    bool anyNew = false;
    for (int32 i = 0; i < NUM_UNLOCKS; i++) {
        if (!(mask & (1u << i))) continue;
        // Must look at the entry before the next line sets it, or nothing would ever count as new.
        anyNew |= m_unlocked[i] == 0;
        m_unlocked[i] = 1;
    }
    if (announce && anyNew) AnnounceNewCheat();
    return anyNew;
}

void qelCheatManager::LockCheat(int32 index) {
    if (index >= 0 && index < NUM_UNLOCKS) m_unlocked[index] = 0;
}

void qelCheatManager::LockCheats(uint32 mask) {
    for (int32 i = 0; i < NUM_UNLOCKS; i++) {
        if (mask & (1u << i)) m_unlocked[i] = 0;
    }
}

// The inverse of UnlockCheats and the value that Shutdown stores. One bit per unlock in a 32-bit
// word means NUM_UNLOCKS cannot go above 32.
uint32 qelCheatManager::UnlockedMask() const {
    uint32 mask = 0;
    for (int32 i = 0; i < NUM_UNLOCKS; i++) {
        if (m_unlocked[i]) mask |= 1u << i;
    }
    return mask;
}

// True means that the code exists, also when its cheats were open already. The player is told
// through the translated message instead of the HUD, hence no announcement. The code of row 12,
// for example, has mask 0xc200 and opens unlocks 9, 14 and 15. On false the message is left
// untouched.
bool qelCheatManager::EnterCode(const char* text, qelStr* message) {
    const int32 row = FindCodeRow(text);
    if (row < 0) return false;
    const cheatCode_t& code = CODE_ROWS[row];
    UnlockCheats(code.unlockMask, false);
    if (code.sound > 0 && g_pSoundShaderManager) {
        g_pSoundShaderManager->PlaySound(code.sound, 1.0f, nullptr, qelVec3(0.0f, 0.0f, 0.0f), false, false, false);
    }
    if (message) *message = g_pTranslation->Translate(code.messageKey);
    return true;
}

// Looks the code up without unlocking anything; 0 means that no row matches.
uint32 qelCheatManager::GetCodeFlags(const char* text) const {
    const int32 row = FindCodeRow(text);
    return row < 0 ? 0 : CODE_ROWS[row].unlockMask;
}

// Measured from the current setting, so it follows a change of cm_codes; 0 when the setting holds
// no words.
size_t qelCheatManager::GetMaxCodeLength() const {
    size_t longest = 0;
    for (int32 row = 0; row < NUM_CODES; row++) {
        const size_t length = static_cast<size_t>(CodeText(row).Length());
        if (length > longest) longest = length;
    }
    return longest;
}

void qelCheatManager::DisableCheats() {
    // Kept from before the clearing, because the message below depends on whether any of these
    // bits was set.
    const uint32 before = CheatBits();
    g_pSocialManager->m_flags &= ~static_cast<uint32>(SOCIALF_CHEATSUSED);
    // Example: 0x40000208 is CHEAT_USED, penandink and invincibility; only the 0x200 of penandink
    // is left. The unlocks in m_unlocked are not touched, so the cheats can be switched on again.
    if (qelGame::cLocal) qelGame::cLocal->m_cheatFlags &= ~CHEATS_ACHIEVEMENT_BITS;
    if (before & CHEATS_ACHIEVEMENT_BITS) {
        g_pSystem->CPrintf(CHEATS_OFF_COLOR, "Cheats turned off; achievements have been re-enabled.\n");
    }
}

qelStr& qelCheatManager::GetOptionLabel(qelStr& out, int32 index, int32 state) const {
    const char* key = index >= 0 && index < NUM_UNLOCKS ? UNLOCK_NAMES[index] : "";
    const qelStr name = g_pTranslation->Translate(key);
    // The cast turns negative states into large numbers, so one comparison sends everything but 0
    // and 1 to the form with the name alone.
    if (static_cast<uint32>(state) > 1) {
        out = name;
        return out;
    }
    const qelStr word = g_pTranslation->Translate(state == 0 ? "$word_off" : "$word_on");
    out = qelStr::Format("%s %s\n", name.c_str(), word.c_str());
    return out;
}

// On map 110, for example, this opens unlock 9, the penandink cheat, and enables three gallery
// entries. A map without a row does nothing. The gallery entries are enabled even when the cheat
// was open before, since the result of UnlockCheat is not consulted.
void qelCheatManager::UnlockPickupCheat(int32 mapID) {
    for (const pickupCheat_t& pickup : PICKUP_CHEATS) {
        if (pickup.mapID != mapID) continue;
        UnlockCheat(pickup.unlockIndex, true);
        for (const char* entry : pickup.galleryEntries) {
            if (entry && g_pGallery) g_pGallery->EnableByName(entry);
        }
        return;
    }
}

// Reads the live bit each time, so the cvar also follows a cheat that was toggled by its command.
// A cvar without a row reads as empty text.
const char* qelCheatManager::GetCheatCvarValue(qelCvar* cvar) {
    const cheatCvar_t* row = FindCheatCvar(cvar);
    if (!row) return "";
    return (CheatBits() & row->bit) ? "1" : "0";
}

// The cvar stores nothing: the command flips the bit, or refuses and the
// cvar keeps reading the old state.
void qelCheatManager::OnCheatCvarChanged(qelCvar* cvar, const char* value) {
    const cheatCvar_t* row = FindCheatCvar(cvar);
    if (!row) return;
    // Only the first character counts: "0" and "0.5" ask for off, while "1", empty text and null
    // ask for on.
    const bool wanted = !value || value[0] != '0';
    const bool current = (CheatBits() & row->bit) != 0;
    // The command only toggles, so running it when the state already fits would switch the cheat
    // the wrong way.
    if (wanted == current) return;
    Cmd_ExecuteString(row->command, 0);
}
