#pragma once
// The match settings page: the lobby's settings as cvar controls (with the
// multiplayer maps and the map rotations read from the "mprotation" folder),
// the line that tells the network mode, a description of the focused
// setting, and the entry that starts hosting or restarts the match.

#include "framework/kstring.h"
#include "game/menu/uiMenu.h"

class qelUILobbyMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUILobbyMenuInstance)

public:
    static constexpr float WIDTH_FRACTION = 0.889f;
    static constexpr float HEIGHT_FRACTION = 0.8533f;
    static constexpr int32 START_ROW = 9;
    static constexpr const char* ROTATION_FOLDER = "mprotation/";
    // Larger rotation files and longer lines are left out with a warning.
    static constexpr int32 MAX_ROTATION_BYTES = 64 * 1024;
    static constexpr int32 MAX_ROTATION_LINE = 260;

    qelUILobbyMenuInstance();
    // Frees the lobby lists.
    ~qelUILobbyMenuInstance() override;
    void Build() override;
    void OnFocus(qelTkWidget* widget, void* control) override;

    // The existing maps the rotation file names, in file order, joined with
    // ";"; empty (all maps) for a file that cannot be read.
    static qelStr LoadMapRotation(const char* fileName);
    // The network mode as the page shows it; the last text stays when the
    // mode is unknown.
    static const qelStr& ComposeNetworkStatus();

    qelStr m_title;

private:
    void BuildSettings(qelTkBox* box);
    void AddStartEntry(qelTkBox* box);
    static void OnStartKey(const qelTkEvent& event);
    static void OnStartClick(const qelTkEvent& event);
    static void Start();
};
