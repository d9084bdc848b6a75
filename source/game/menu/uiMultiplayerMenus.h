#pragma once
// The multiplayer pages: one layout (the multiplayer heading, a navigation
// column, the page's heading, a refresh entry, four list settings and a
// scrolled list) for the online lobby list, the LAN server list and the
// cross-play lobby list; and the small list that chooses the network mode
// of a new game before the lobby menu.

#include "framework/array.h"
#include "framework/kstring.h"
#include "game/menu/uiMenu.h"
#include "network/netbroadcast.h"

class QelHotBox;
class QelScrollBox;
class qelSocialLobbyMgr;
class qelTkTimer;
struct qelSocialLobbyEntry;

// S(size): a font size for a screen 1536 pixels high, scaled to the screen's
// height and truncated.
int32 UI_MultiplayerFontSize(float size);

class qelUIMultiplayerMenuInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUIMultiplayerMenuInstance)

public:
    static constexpr float WIDTH_FRACTION = 0.889f;
    static constexpr float HEIGHT_FRACTION = 0.8533f;
    static constexpr float HEADER_SIZE = 45.5f;
    static constexpr float TITLE_SIZE = 34.133f;
    static constexpr float ROW_SIZE = 25.6f;
    // The list's rows start below the four settings of the same column.
    static constexpr int32 LIST_COLUMN = 1;
    static constexpr int32 FIRST_LIST_ROW = 5;

    void Build() override;
    // The refresh entry: a new search.
    virtual void Refresh() {}
    // Once, at the end of Build, with the page's list.
    virtual void StartList(QelScrollBox* list) {}

    qelStr m_heading;

protected:
    // One status row in the list with the text as shown.
    QelHotBox* AddStatusRow(QelScrollBox* list, const char* text);
    // Entry row i with its line; the row's handlers get the page and the
    // value.
    QelHotBox* AddEntryRow(QelScrollBox* list, int32 index, const char* line, QelLabel** label);
    // Takes the rows of the last rebuild out of the navigator (and the list).
    void RemoveRows(int32 count);
    static void ScrollToTop(QelScrollBox* list);

private:
    static void OnRefreshKey(const qelTkEvent& event);
    static void OnRefreshClick(const qelTkEvent& event);
};

class qelUIMultiplayerLobbySearchMenuInstance : public qelUIMultiplayerMenuInstance {
    QEL_DECLARE_CLASS(qelUIMultiplayerLobbySearchMenuInstance)

public:
    static constexpr int32 STATUS_NONE = -1;

    qelUIMultiplayerLobbySearchMenuInstance();
    ~qelUIMultiplayerLobbySearchMenuInstance() override;
    void OnClose() override;
    void Refresh() override;
    void StartList(QelScrollBox* list) override;

    static constexpr const char* NOT_SIGNED_IN_TEXT =
        "Not signed in to the online service.\nSet QEL_ONLINE_CLIENT_ID and QEL_ONLINE_CLIENT_SECRET, then restart "
        "the game.";

    // The status code's text (a "$" key is localised when shown).
    static const char* StatusText(int32 code, bool crossPlay);
    // The text of a search without its service: why the start failed, else
    // NOT_SIGNED_IN_TEXT.
    static qelStr NotSignedInText();

    QelScrollBox* m_pList = nullptr;
    qelArray<QelHotBox*> m_rows{64};
    qelArray<QelLabel*> m_rowLabels{64};
    qelTkTimer* m_pTimer = nullptr;
    bool m_bSearching = false;
    int32 m_status = STATUS_NONE;
    qelStr m_statusText;
    bool m_bCrossPlay = false;
    qelSocialLobbyMgr* m_pBrowser = nullptr;
    int32 m_entryCount = 0;

protected:
    void UpdateStatus();
    void RebuildList();
    // Each timer run: the end of a search, or new data for the rows.
    void UpdateList();

private:
    void RemoveTimer();
    static uint32 OnTimer(qelTkTimer& timer, const qelTkEvent& event);
    static void OnJoinKey(const qelTkEvent& event);
    static void OnJoinClick(const qelTkEvent& event);
    void Join(int32 index);
};

// The lobbies of a second lobby service: none is provided, so the page
// shows that no lobby manager exists. No item opens it.
class qelUIMultiplayerLobbyXPlaySearchMenuInstance : public qelUIMultiplayerLobbySearchMenuInstance {
    QEL_DECLARE_CLASS(qelUIMultiplayerLobbyXPlaySearchMenuInstance)

public:
    qelUIMultiplayerLobbyXPlaySearchMenuInstance();
};

class qelUIMultiplayerLANLobbySearchMenuInstance : public qelUIMultiplayerMenuInstance {
    QEL_DECLARE_CLASS(qelUIMultiplayerLANLobbySearchMenuInstance)

public:
    qelUIMultiplayerLANLobbySearchMenuInstance();
    ~qelUIMultiplayerLANLobbySearchMenuInstance() override;
    void OnClose() override;
    void Refresh() override;
    void StartList(QelScrollBox* list) override;

    QelScrollBox* m_pList = nullptr;
    qelArray<QelHotBox*> m_rows{64};
    qelTkTimer* m_pTimer = nullptr;
    bool m_bSearching = false;
    int32 m_status = -1;
    qelStr m_statusText;
    const char* m_groupAddress = "224.0.0.1";
    int32 m_port = 5029;
    int32 m_entryCount = 0;
    // The servers the rows show, copied: answers that arrive later grow the
    // session's list and cannot move them.
    qelArray<qelServerListEntry> m_shown{64};

protected:
    void RebuildList();
    // The end of the search time: the list is shown.
    void SearchEnded();

private:
    void RemoveTimer();
    static uint32 OnTimeout(qelTkTimer& timer, const qelTkEvent& event);
    static void OnJoinKey(const qelTkEvent& event);
    static void OnJoinClick(const qelTkEvent& event);
    void Join(int32 index);
};

class qelUINetworkServiceInstance : public qelUIMenuInstance {
    QEL_DECLARE_CLASS(qelUINetworkServiceInstance)

public:
    void Build() override;
};
