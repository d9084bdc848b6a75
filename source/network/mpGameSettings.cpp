/*
 * Hands match settings between callers and the network session, so g_pNetwork must already exist.
 */
#include "network/mpGameSettings.h"

#include "network/network.h"

qelMPGameSettings qelMPGameSettings::GetCurrent() { return g_pNetwork->CurrentSettings(); }

void qelMPGameSettings::Apply(qelMPGameSettings& settings) {
    g_pNetwork->SetCurrentSettings(settings);
    settings.mapName.Clear();
}
