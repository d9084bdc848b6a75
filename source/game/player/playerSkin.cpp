// A player's skin: the puppet's mesh, animations, size, speed, voice and
// third-person weapon meshes from a skin definition, and a skin that locks
// the player to one weapon.

#include "core/cvar.h"
#include "framework/dict.h"
#include "game/components/animTrackComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"

namespace {

// Turns a skin name into changes on a live puppet. SetupSkin looks the name up, falls back to the
// default skin when it is unknown or forbidden, gathers the definition's values and then hands
// them to the puppet's components, passing over a component that is absent. ApplyVoiceSet and
// ApplySize handle the parts where a missing key needs a default of its own. The weapon lock at
// the end works on the player's weapon entries and ammo instead of the puppet's looks.
struct voiceKey_t {
    const char* key;
    playerVoice_t::sound_t sound;
};

// Climb keeps its default when the set lacks it; the others fall silent.
constexpr voiceKey_t SILENCED_VOICE_KEYS[] = {
    {"pain", playerVoice_t::PAIN},
    {"jump", playerVoice_t::JUMP},
    {"gaspNormal", playerVoice_t::GASP_NORMAL},
    {"gaspExtreme", playerVoice_t::GASP_EXTREME},
    {"death", playerVoice_t::DEATH},
};

void ApplyVoiceSet(const qelDict& voices, playerVoice_t& voice) {
    voices.GetInt("climb", voice.sounds[playerVoice_t::CLIMB], playerVoice_t::DEFAULTS[playerVoice_t::CLIMB]);
    for (const voiceKey_t& key : SILENCED_VOICE_KEYS) voices.GetInt(key.key, voice.sounds[key.sound], -1);
}

// The component's definition size, replaced by the skin's where it has one.
void ApplySize(const qelDict& skin, qelPuppet& puppet) {
    // The size is layered: the definition's value becomes the default for the skin's lookup. With
    // radius 16 and height 64 in the definition and only height 80 in the skin, the result is 16
    // and 80.
    auto* world = static_cast<qelWorldComponent*>(puppet.m_pWorldComponent);
    if (!world) return;
    float radius = 0.0f;
    float height = 0.0f;
    if (const qelDict* definition = world->m_pDefinition) {
        definition->GetFloat("radius", radius, 0.0f);
        definition->GetFloat("height", height, 0.0f);
    }
    skin.GetFloat("radius", radius, radius);
    skin.GetFloat("height", height, height);
    world->height = height;
    world->baseHeight = height;
    world->radius = radius;
}

}  // namespace

qelCvar playerskin1("playerskin1", qelPlayer::DEFAULT_SKIN, "Player's skin/class type (Player 1)",
                    CVF_STRING | CVF_SAVED);
qelCvar playerskin2("playerskin2", "Veyla", "Player's skin/class type (Player 2)", CVF_STRING | CVF_SAVED);
qelCvar playerskin3("playerskin3", "Dorhun", "Player's skin/class type (Player 3)", CVF_STRING | CVF_SAVED);
qelCvar playerskin4("playerskin4", "Daduvo", "Player's skin/class type (Player 4)", CVF_STRING | CVF_SAVED);

// A slot outside the local players gives null, so SetupSkin can pass on the result of
// GetLocalIndex and test only the pointer.
qelCvar* Player_SkinCvar(int32 localSlot) {
    static qelCvar* const cvars[MAX_LOCALPLAYERS] = {&playerskin1, &playerskin2, &playerskin3, &playerskin4};
    return localSlot >= 0 && localSlot < MAX_LOCALPLAYERS ? cvars[localSlot] : nullptr;
}

void qelPlayer::SetupSkin(const char* skinName, bool allow) {
    qelGameLocal& game = *qelGame::cLocal;
    qelPuppet* puppet = Puppet();
    if (!puppet) {
        game.Warning("qelPlayer::SetupSkin: player %d called at a weird time (no actor)\n", m_id);
        return;
    }
    const qelDict* skin = game.m_skinDefs.GetEntry(skinName);
    int32 forbidden = 0;
    // The key is looked up only when allow is false, so a caller passing true gets a forbidden
    // skin as well.
    if (skin && !allow) skin->GetInt("pleasedontpickthisone", forbidden, 0);
    if (!skin || forbidden != 0) {
        if (!skin) {
            game.Warning("qelPlayer::SetupSkin: %s is not a skin\n", skinName);
        } else {
            game.Warning("qelPlayer::SetupSkin: %s is not allowed\n", skinName);
        }
        // Deserialize passes the buffer of m_skinName itself as skinName, so the argument must not
        // be read after this assignment; the warnings above come first.
        m_skinName = DEFAULT_SKIN;
        if (qelCvar* cvar = Player_SkinCvar(game.GetLocalIndex(this))) cvar->Set(DEFAULT_SKIN);
        skin = game.m_skinDefs.GetEntry(DEFAULT_SKIN);
        if (!skin) return;
    } else {
        m_skinName = skinName;
    }

    qelVec3 scale(0.0f, 0.0f, 0.0f);
    skin->GetVector("scale", scale, qelVec3(0.0f, 0.0f, 0.0f));
    qelStr mesh;
    qelStr anim;
    qelStr voiceDefs;
    skin->GetString("mesh", mesh);
    skin->GetString("anim", anim);
    skin->GetString("voiceDefs", voiceDefs);
    qelArray<qelStr> weaponMeshes(8);
    skin->GetStringArray("weaponMesh", weaponMeshes);
    float speedScalar = 1.0f;
    skin->GetFloat("speedScalar", speedScalar, 1.0f);

    // Defaults go in first, which also clears what an earlier skin had set. A skin that names no
    // voice set, or an unknown one, keeps them.
    m_voice.SetDefaults();
    if (const qelDict* voices = voiceDefs.Length() ? game.m_skinVoiceDefs.GetEntry(voiceDefs.c_str()) : nullptr) {
        ApplyVoiceSet(*voices, m_voice);
    }
    auto* meshes = static_cast<qelRenderMeshComponent*>(puppet->m_pRenderMeshComponent);
    // The earlier skin's attachments must go before the new weapon meshes are added below, or each
    // change of skin would pile more onto the puppet.
    if (meshes) meshes->RemoveAttachedMeshes();
    puppet->vScale = scale;
    puppet->speedScale = speedScalar;
    ApplySize(*skin, *puppet);
    if (meshes && mesh.Length()) meshes->InitBoneOffsets(mesh.c_str());
    auto* track = static_cast<qelAnimTrackComponent*>(puppet->m_pAnimTrackComponent);
    if (track && anim.Length()) track->LoadAnimSet(anim.c_str());
    if (meshes) {
        for (const qelStr& name : weaponMeshes) meshes->AddAttachedMesh(name.c_str());
    }

    int32 lockedWeapon = 0;
    // A skin without the key takes the lock flag off again, which matters when the skin before it
    // was a locking one.
    if (!skin->GetInt("lockweapon", lockedWeapon, 0)) {
        puppet->PlayerFlags &= ~static_cast<uint32>(PF_WEAPONLOCKED);
        return;
    }
    // With "lockweapon" 2 and five definitions, entries 0, 1, 3 and 4 lose their owned flag, while
    // entry 2 gets its ammo set and becomes the current weapon.
    for (int32 i = 0; i < WeaponCount(); i++) {
        if (!game.m_weaponDefs.GetEntry(i)) continue;
        playerWeaponEntry_t& entry = m_weapons[static_cast<uint32>(i)];
        if (i != lockedWeapon) {
            entry.owned = false;
            continue;
        }
        // Either pointer is null when the definition names no such ammo, so both are tested.
        for (playerAmmo_t* ammo : {entry.pAmmo, entry.pAltAmmo}) {
            if (ammo && ammo->info) ammo->amount = ammo->info->initialAmount;
        }
        m_currentWeapon = i;
    }
    // Has to follow the loop, since the current weapon may have changed there.
    if (qelPlayerWeapon* weapon = WeaponActor()) weapon->Raise();
    puppet->PlayerFlags |= PF_WEAPONLOCKED;
}
