/*
 * Swaps recorders into the game's global service pointers, so a test can run code that calls those
 * services and then check the calls as text. Installed does the swapping and offers the logging;
 * the derived recorders override virtual methods to add an entry or, for saves, to forward to a
 * real manager. Recorders given the same Log interleave their entries in call order, which shows
 * the order between services. A method that is not overridden keeps its base class's behaviour.
 * PlayMode logs likewise but does not derive from Installed.
 */
#pragma once
// Stand-ins that log what the play loop and the game's start and stop ask of
// their neighbours: the game mode, the HUD, the render scene, the music, the
// particles, the sound, the save manager's writer, and the services of the
// game's start (gallery, weapons, cheats, the online service's pump). Each installs itself for its
// scope and writes "name:Operation arguments" into a shared log.

#include <string>
#include <utility>
#include <vector>

#include "game/cheats/cheatManager.h"
#include "game/extras/gallery.h"
#include "game/gameModes/gameMode.h"
#include "support/hudStandIn.h"
#include "game/particles/particleManager.h"
#include "game/trail/trailManager.h"
#include "game/player/playerWeapon.h"
#include "game/saves/saveManager.h"
#include "renderer/renderView.h"
#include "renderer/scene/renderScene.h"
#include "social/socialManager.h"
#include "system/music.h"
#include "system/sound.h"

namespace recorders {

using Log = std::vector<std::string>;

// Installs the recorder as the global for its scope.
template <class Base, class Global = Base>
class Installed : public Base {
public:
    // The swap happens while this base is being built, so the global already points here before
    // the derived recorder's members exist. Recorders of one global nest: with A made and then B,
    // B saves A, and B must end first, or the global is left pointing at a recorder that is gone.
    Installed(Log& log, Global*& global) : m_log(log), m_global(global), m_pSaved(std::exchange(global, this)) {}
    ~Installed() override { m_global = m_pSaved; }

protected:
    void Note(const std::string& entry) { m_log.push_back(entry); }
    // A reference, so the log must outlive the recorder.
    Log& m_log;

private:
    Global*& m_global;
    Global* m_pSaved;
};

// A single-player mode (pausable unless told otherwise) that logs the
// operations of a level's start, tick, draw and end.
class PlayMode : public qelGameModeSP {
public:
    explicit PlayMode(Log& log, bool pausable = true) : m_log(log) {
        Init();
        // Done after Init, so that flags set there do not survive; it clears every flag, not just
        // one for pausing.
        if (!pausable) m_flags = 0;
    }
    qelActor* FindPlayerStart(int32 id) override {
        m_log.push_back("mode:FindPlayerStart " + std::to_string(id));
        return nullptr;
    }
    void SetupPlayer(int32 id, int32 mapID) override {
        m_log.push_back("mode:SetupPlayer " + std::to_string(id) + " " + std::to_string(mapID));
    }
    void NewGame() override { m_log.push_back("mode:NewGame"); }
    void BeginLevel() override { m_log.push_back("mode:BeginLevel"); }
    void Tick() override { m_log.push_back("mode:Tick"); }
    void Draw() override { m_log.push_back("mode:Draw"); }
    void EndLevelPlayer(int32 id, int32 mapID) override {
        m_log.push_back("mode:EndLevelPlayer " + std::to_string(id) + " " + std::to_string(mapID));
    }
    void EndLevel() override { m_log.push_back("mode:EndLevel"); }

private:
    Log& m_log;
};

// The base is a HudStandIn while the global is a qelHud pointer, which is why Installed takes the
// two types separately.
class HudRecorder : public Installed<HudStandIn, qelHud> {
public:
    explicit HudRecorder(Log& log) : Installed(log, g_pHud) {}
    void Init() override { Note("hud:Init"); }
    void Reset() override { Note("hud:Reset"); }
    void Tick() override { Note("hud:Tick"); }
    void Draw() override { Note("hud:Draw"); }
    void MessageToAll(const char* text, int32 ticks) override {
        // The text must not be null, since it is appended to a string; "Saved" for 90 ticks logs
        // "hud:MessageToAll Saved 90".
        Note(std::string("hud:MessageToAll ") + text + " " + std::to_string(ticks));
    }
    bool ProcessInput(const qelInputEvent&) override {
        Note("hud:ProcessInput");
        // The event itself is ignored: the answer is what the test last put in scoreboard, false
        // at first.
        return scoreboard;
    }
    bool scoreboard = false;
};

class SceneRecorder : public Installed<qelRenderScene> {
public:
    explicit SceneRecorder(Log& log) : Installed(log, g_pRenderScene) {}
    void Init(qelRenderView& view) override {
        Note("scene:Init " + std::to_string(static_cast<int>(view.m_width)) + "x" +
             std::to_string(static_cast<int>(view.m_height)));
    }
    void Shutdown() override { Note("scene:Shutdown"); }
};

class MusicRecorder : public Installed<qelMusic> {
public:
    explicit MusicRecorder(Log& log) : Installed(log, g_pMusic) {}
    void Stop() override { Note("music:Stop"); }
    void Pause() override { Note("music:Pause"); }
};

class TrailRecorder : public Installed<qelTrailManager> {
public:
    explicit TrailRecorder(Log& log) : Installed(log, qelGame::cTrailManager) {}
    void FreeDefinitions() override { Note("trails:Free"); }
};

// The particles with their trails.
class ParticleRecorder : public Installed<qelParticleManager> {
public:
    // The particle manager is swapped first and the trail manager second, when m_trails is built;
    // destruction undoes them in reverse. Both write to the same log, so the freeing of trails
    // shows its place among the particle calls.
    explicit ParticleRecorder(Log& log) : Installed(log, qelGame::cParticleManager), m_trails(log) {}
    void Init() override { Note("particles:Init"); }
    void RemoveAll() override { Note("particles:RemoveAll"); }

private:
    TrailRecorder m_trails;
};

class SoundRecorder : public Installed<qelSound> {
public:
    explicit SoundRecorder(Log& log) : Installed(log, g_pSound) {}
    int32 StartSound(const char* name, const float*, float volume, float, float, float, int32) override {
        // std::to_string prints six decimals, so a volume of 0.5 is logged as 0.500000; the
        // arguments after the volume are dropped.
        Note(std::string("sound:StartSound ") + name + " " + std::to_string(volume));
        return 0;
    }
};

// The real save manager with a writer that answers as told and a quick
// save that exists as told.
class SaveRecorder : public Installed<qelSaveManager> {
public:
    explicit SaveRecorder(Log& log) : Installed(log, g_pSaveManager) {}
    void AddObjectLink(objectLinkList_t list, qelRef* reference, uint64 id) override {
        m_real.AddObjectLink(list, reference, id);
    }
    void RegisterObject(qelGameObject* object) override { m_real.RegisterObject(object); }
    void ResolveObjectLinks() override { m_real.ResolveObjectLinks(); }
    void ClearObjectLinks() override { m_real.ClearObjectLinks(); }
    int32 PendingLinkCount(objectLinkList_t list) const override { return m_real.PendingLinkCount(list); }
    qelGameObject* FindObject(uint64 id) const override { return m_real.FindObject(id); }
    void MarkActor(int32 mapID, int32 actorID, bool set) override { m_real.MarkActor(mapID, actorID, set); }
    void MarkActorInCurrentMap(int32 actorID, bool set) override { m_real.MarkActorInCurrentMap(actorID, set); }
    bool ActorMarked(int32 mapID, int32 actorID) const override { return m_real.ActorMarked(mapID, actorID); }
    void MarkRegion(const qelRegion* region, bool set) override { m_real.MarkRegion(region, set); }
    bool RegionMarked(const qelRegion* region) const override { return m_real.RegionMarked(region); }
    bool RegionMarked(int32 regionID) const override { return m_real.RegionMarked(regionID); }
    void ClearMarks() override {
        Note("save:ClearMarks");
        m_real.ClearMarks();
    }
    const qelBitMask* ActorMask(int32 mapID) const override { return m_real.ActorMask(mapID); }
    const qelBitMask* RegionMask(int32 mapID) const override { return m_real.RegionMask(mapID); }
    void Init() override { m_real.Init(); }
    qelStr GetSaveFolder() override { return m_real.GetSaveFolder(); }
    int32 SaveExists(int32 slot) override { return m_real.SaveExists(slot); }
    bool SaveGame(int32 slot) override { return m_real.SaveGame(slot); }
    bool QuickSave() override {
        // A refusal by CanSave returns false with no entry, whereas writes set to false gives an
        // entry and then false, so a test can tell a save not tried from one that failed. m_real
        // is not asked to save in either case.
        if (!CanSave()) return false;
        Note("save:QuickSave");
        return writes;
    }
    void LoadSaveFile(int32 slot) override { m_real.LoadSaveFile(slot); }
    void QuickLoad() override { m_real.QuickLoad(); }
    void LoadSlot(int32 slot) override { m_real.LoadSlot(slot); }
    int32 CheckSaveFile(int32 slot) override { return m_real.CheckSaveFile(slot); }
    // The stand-in quick saves are no save files: they pass as written.
    bool VerifySaveFile(int32, qelStr&) override { return true; }
    // The stand-in level is no level to save and return to.
    void KeepRunningGame() override {}
    refusedLoad_t TakeRefusedLoad() override { return m_real.TakeRefusedLoad(); }
    qelStr TakeSaveFailure() override { return m_real.TakeSaveFailure(); }
    bool DeleteSave(int32 slot) override { return m_real.DeleteSave(slot); }
    qelStr GetSlotDescription(int32 slot) override { return m_real.GetSlotDescription(slot); }

    bool writes = true;

private:
    // Forwarded calls land here, not in the manager installed before. A call this object makes on
    // itself bypasses the overrides above and so leaves no entry.
    qelSaveManagerLocal m_real;
};

// Shares g_pGallery with GalleryUnlocks: while both are alive, the one made later receives the
// calls.
class GalleryRecorder : public Installed<qelGallery> {
public:
    explicit GalleryRecorder(Log& log) : Installed(log, g_pGallery) {}
    void Init() override { Note("gallery:Init"); }
    void SaveProgress() override { Note("gallery:SaveProgress"); }
};

// Keeps what the game's events unlock, in call order, in place of the
// gallery's entries.
class GalleryUnlocks : public Installed<qelGallery> {
public:
    // m_unused is not yet constructed when the base receives it; binding a reference is fine as
    // long as nothing is noted until it exists. It only satisfies the base, as the overrides here
    // fill the vectors instead of a log.
    GalleryUnlocks() : Installed(m_unused, g_pGallery) {}
    void AddKill(const qelStr& modelPath) override { killed.push_back(modelPath.c_str()); }
    void MarkCollected(int32 actorType) override { collected.push_back(actorType); }
    void MarkAllCollected(int32 actorType) override { allCollected.push_back(actorType); }
    // A null name is kept as an empty string, since std::string cannot be built from null; the two
    // look alike in enabled.
    void EnableByName(const char* name) override { enabled.push_back(name ? name : ""); }

    std::vector<std::string> killed;
    std::vector<int32> collected;
    std::vector<int32> allCollected;
    std::vector<std::string> enabled;

private:
    Log m_unused;
};

// Init answers false and, like Shutdown, adds no entry, so of these three only Update shows in the
// log.
class SocialRecorder : public Installed<qelSocialManager> {
public:
    explicit SocialRecorder(Log& log) : Installed(log, g_pSocialManager) {}
    bool Init() override { return false; }
    void Update() override { Note("social:Update"); }
    void Shutdown() override {}
};

// The base's own Init and Shutdown do not run; the calls are only noted.
class CheatsRecorder : public Installed<qelCheatManager> {
public:
    explicit CheatsRecorder(Log& log) : Installed(log, g_pCheatManager) {}
    void Init() override { Note("cheats:Init"); }
    void Shutdown() override { Note("cheats:Shutdown"); }
};

}  // namespace recorders
