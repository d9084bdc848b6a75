/*
 * Plays the game's music and voices and runs the regular sound update. PlayMusic stores a request
 * in m_musicID and PerformMusicRequest carries it out; while old music fades the request stays
 * stored, so PerformMusicRequest has to be called again later. Ids from 256 up go to PlayVoice
 * instead. A voice is a chain of numbered files: PlayVoice starts part 1, and ContinueVoice, run
 * from UpdateSoundsAndVoice, starts the next part once the source is silent. The voice's name,
 * part and handle are shared by these methods and are also stored in save games.
 */
#include <cmath>

#include "core/cvar.h"
#include "core/pakFile.h"
#include "game/mpAnnouncer/mpAnnouncer.h"
#include "game/soundShaders/soundShader.h"
#include "game/sorvanGame.h"
#include "math/matrix.h"
#include "system/music.h"
#include "system/sound.h"
#include "system/system.h"

qelCvar g_altsoundtrack("g_altsoundtrack", "0", "Play the alternative soundtrack", CVF_BOOL | CVF_SAVED, 0.0f, 1.0f);

namespace {

constexpr int32 FIRST_VOICE_ID = 256;
// Differs from -1, which in m_musicID means that no request is waiting.
constexpr int32 RESTART_MUSIC = -2;
constexpr int32 MUSIC_FADE_MS = 1000;
constexpr int32 VOICE_PRIORITY = 5;

// Setting a cvar does not clamp: a value out of range or not finite would
// reach the mixer as it stands.
float AppliedVoiceVolume() {
    const float volume = g_voicevolume.GetFloat();
    // NaN fails both comparisons below and would be returned unchanged, so it is caught first.
    if (!std::isfinite(volume)) return 1.0f;
    return volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
}

int32 AltSoundtrack() { return g_altsoundtrack.GetBool() ? 1 : 0; }

// Takes a copy because ToLower changes it; the caller still needs the name in its own spelling.
bool IsPlayableSound(qelStr name) {
    name.ToLower();
    return name.Contains(".wav") || name.Contains(".ogg") || name.Contains(".flac");
}

}  // namespace

void qelSorvanGame::PlayMusic(int32 musicID) {
    if (musicID >= FIRST_VOICE_ID) {
        PlayVoice(musicID);
        return;
    }
    // A negative value means the setting has not been seen yet; the first call records it, so it
    // does not count as a change.
    if (m_musicAltSeen < 0) m_musicAltSeen = AltSoundtrack();
    // Asking again for the same music does nothing, unless the soundtrack setting has changed
    // since.
    if (musicID == m_lastMusicID && m_musicAltSeen == AltSoundtrack()) return;
    if (musicID == RESTART_MUSIC) {
        // m_musicID is reset to -1 once music starts, so the id to restart comes from
        // m_lastMusicID.
        m_musicID = m_lastMusicID;
    } else {
        m_lastMusicID = musicID;
        m_musicID = musicID;
    }
    m_musicAltSeen = AltSoundtrack();
    // Music that is playing gets a fade of 1000 ms first; the new id waits in m_musicID.
    if (g_pMusic->IsPlaying() && !g_pMusic->IsFading()) {
        g_pMusic->FadeOut(MUSIC_FADE_MS);
        return;
    }
    PerformMusicRequest();
}

bool qelSorvanGame::HasAltSoundtrack() const {
    qelStr file;
    for (int32 index : m_musicDefs.GetIndices()) {
        const qelDict* def = m_musicDefs.GetEntry(index);
        if (def && def->GetString("alt", file)) return true;
    }
    return false;
}

void qelSorvanGame::PerformMusicRequest() {
    if (m_requestAltSeen < 0) m_requestAltSeen = AltSoundtrack();
    if (m_requestAltSeen != AltSoundtrack()) {
        // Recorded before the call: PlayMusic can come straight back here, and an old value would
        // make the two call each other without end.
        m_requestAltSeen = AltSoundtrack();
        PlayMusic(RESTART_MUSIC);
        return;
    }
    if (m_musicID == -1) return;
    if (g_pMusic->IsPlaying() && g_pMusic->IsFading()) return;
    const bool anyDefined = m_musicDefs.GetIndices().Length() > 0;
    if (m_musicID < 0 || (anyDefined && m_musicID > m_musicDefs.FindHighestIndex())) {
        WarnUnknownMusic();
        return;
    }
    // Id 0 asks for silence. With no music defined at all, a positive id also ends here, without a
    // warning.
    if (m_musicID == 0 || !anyDefined) {
        g_pMusic->Stop();
        m_musicID = -1;
        return;
    }
    const qelDict* def = m_musicDefs.GetEntry(m_musicID);
    if (!def) {
        WarnUnknownMusic();
        return;
    }
    qelStr file;
    if ((g_altsoundtrack.GetBool() && def->GetString("alt", file)) || def->GetString("file", file)) {
        g_pMusic->Play(file, true);
        m_musicID = -1;
    }
}

void qelSorvanGame::WarnUnknownMusic() {
    g_pSystem->Warning("qelSorvanGame::PlayMusic: Unknown ID: (%i)\n", m_musicID);
    g_pMusic->Stop();
    m_musicID = -1;
}

void qelSorvanGame::PlayVoice(int32 voiceID) {
    const bool anyDefined = m_voiceDefs.GetIndices().Length() > 0;
    if (voiceID < 0 || (anyDefined && voiceID > m_voiceDefs.FindHighestIndex())) {
        g_pSystem->Warning("qelSorvanGame::PlayVoice - Unknown voice ID: (%i)\n", voiceID);
        return;
    }
    if (!anyDefined) return;
    const qelDict* def = m_voiceDefs.GetEntry(voiceID);
    if (!def) {
        g_pSystem->Warning("qelSorvanGame::PlayVoice - Unknown voice ID: (%i)\n", voiceID);
        return;
    }
    // Comes after the id checks, so an unknown id leaves the running voice alone.
    StopVoice();
    qelStr name;
    if (!def->GetString("name", name)) return;
    m_voiceName = name;
    m_voicePart = 1;
    StartVoicePart();
}

// For a voice "intro", part 1 looks for "intro_1" and, if nothing is listed, for "intro"; part 2
// looks for "intro_2" only. The first playable file is started, and false tells ContinueVoice that
// the chain has ended.
bool qelSorvanGame::StartVoicePart() {
    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, qelStr::Format("%s_%i", m_voiceName.c_str(), m_voicePart), 1);
    if (files.Length() == 0 && m_voicePart == 1) g_pPakFile->GetFileList(files, m_voiceName.c_str(), 1);
    static const float origin[3] = {0.0f, 0.0f, 0.0f};
    for (uint32 i = 0; i < files.Length(); i++) {
        if (!IsPlayableSound(files[i])) continue;
        m_voiceHandle = g_pSound->StartSound(files[i].c_str(), origin, AppliedVoiceVolume(), 0, 0, 0, VOICE_PRIORITY);
        return m_voiceHandle != -1;
    }
    return false;
}

void qelSorvanGame::ContinueVoice() {
    if (m_voiceHandle < 0 || m_voicePart < 1) {
        m_voicePart = 0;
        m_voiceHandle = -1;
        return;
    }
    if (g_pSound->IsPlaying(m_voiceHandle)) {
        const float volume = AppliedVoiceVolume();
        // The running source is touched only when the volume differs from the one last applied.
        if (volume != m_appliedVoiceVolume) {
            m_appliedVoiceVolume = volume;
            g_pSound->SetVolume(m_voiceHandle, volume);
        }
        return;
    }
    m_voicePart++;
    if (!StartVoicePart()) StopVoice();
}

void qelSorvanGame::StopVoice() {
    if (m_voiceHandle >= 0) g_pSound->StopSound(m_voiceHandle);
    m_voiceHandle = -1;
    m_voicePart = 0;
    m_voiceName = "";
}

void qelSorvanGame::StopAllSounds() {
    // The manager goes first so that its instances let go of their actors; the loop then stops the
    // remaining sources, voices included.
    g_pSoundShaderManager->StopAllSounds();
    const int32 sources = g_pSound->NumSources();
    for (int32 i = 0; i < sources; i++) g_pSound->StopSound(i);
}

void qelSorvanGame::UpdateSoundsAndVoice() {
    static const qelMatrix identity;
    // The listener stays at the identity because the sound shader manager already passes positions
    // relative to the listener.
    for (int32 i = 0; i < 16; i++) g_pSound->m_listenerMatrix[i] = identity.m[i];
    g_pSoundShaderManager->Update();
    // Voices move on only in the play loop with no switch pending; otherwise the next part waits.
    if (m_pendingGameState == GAMESTATE_NONE && m_gameState == GAMESTATE_PLAY) ContinueVoice();
}

void qelSorvanGame::TickAnnouncer() { g_mpAnnouncer.Tick(); }
