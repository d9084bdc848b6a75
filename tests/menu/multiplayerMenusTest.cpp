// The multiplayer menus on the real menu manager and network session: the
// address page's typing, pasting and joining; the lobby and LAN lists with
// a recording lobby browser and a LAN socket that keeps the query; the
// network-mode choice; the lobby menu's rotations, status line and start
// entry; the kick list and the team menus.

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "menuFixture.h"
#include "bracketTranslation.h"
#include "core/cvar.h"
#include "core/memHeap.h"
#include "core/pakFile.h"
#include "game/actors/actor.h"
#include "game/gameModes/gameModeNetwork.h"
#include "game/menu/uiLobbyMenu.h"
#include "game/menu/uiMPAddress.h"
#include "game/menu/uiMPPlayerMenus.h"
#include "game/menu/uiMultiplayerMenus.h"
#include "game/menu/uiOptionTables.h"
#include "game/player/player.h"
#include "social/socialLobby.h"
#include "social/socialLobbyMgr.h"
#include "social/socialManager.h"
#include "support/scopedCvar.h"
#include "support/sessionInRole.h"
#include "system/input.h"

using namespace gltest;

namespace multiplayerMenusTest {

// The name has to be that of a registered cvar, because the result of Find is dereferenced at
// once.
qelCvar& Cvar(const char* name) { return *qelCvar::Find(name); }

std::string Text(const QelLabel* label) { return label ? std::string(label->m_text.c_str()) : "<none>"; }

// The lobby browser's side of a search: the page's requests are counted and
// the test decides when the search ends and with what.
class RecordingBrowser : public qelSocialLobbyMgr {
public:
    // Puts itself in the global and keeps the pointer that was there; the destructor puts that
    // pointer back. Objects of this kind must therefore go in the reverse order of their creation.
    RecordingBrowser() : m_saved(std::exchange(g_pSocialLobbyMgr, this)) {}
    ~RecordingBrowser() override { g_pSocialLobbyMgr = m_saved; }
    // Records the request and leaves the browser in the refreshing state with no entries. It stays
    // so until the test calls Finish, so a test can look at a page while its search is still
    // running.
    void refresh(bool version, bool package, bool sortByPlayers) override {
        requests.push_back({version, package, sortByPlayers});
        m_entries.Empty();
        m_status = STATUS_REFRESHING;
    }
    uint32 NumLobbies() const override { return m_entries.Length(); }

    // Ends the search: the entries are added and then the status is set. A failed search is played
    // by passing another status with an empty list.
    void Finish(int32 status, const std::vector<std::pair<uint64, std::string>>& lobbies) {
        for (const auto& [id, line] : lobbies) {
            qelSocialLobbyEntry* entry = m_entries.PushNew();
            entry->lobbyId = id;
            entry->display = line.c_str();
        }
        m_status = status;
    }
    // Changes the line of an entry already listed, as when a lobby's details arrive late, and
    // raises the flag that IsUpdated reports to the page.
    void Relabel(uint32 index, const char* line) {
        m_entries[index].display = line;
        m_updated = true;
    }

    // The three arguments of one refresh call, in their order.
    struct Request {
        bool version, package, sortByPlayers;
    };
    std::vector<Request> requests;

private:
    qelSocialLobbyMgr* m_saved;
};

// Keeps the ids asked to be joined and the types asked to be created, and reports success each
// time, so the calling code carries on as if the online service had agreed.
class RecordingLobby : public qelSocialLobby {
public:
    RecordingLobby() : m_saved(std::exchange(g_pSocialLobby, this)) {}
    ~RecordingLobby() override { g_pSocialLobby = m_saved; }
    bool JoinNew(uint64 id) override {
        joined.push_back(id);
        return true;
    }
    bool CreateNew(int32 type) override {
        created.push_back(type);
        return true;
    }
    // Sets the name and id that the lobby menu's status line prints for a game run through the
    // online service.
    void Name(const char* name, uint64 id) {
        m_name = name;
        m_lobbyId = id;
    }
    std::vector<uint64> joined;
    std::vector<int32> created;

private:
    qelSocialLobby* m_saved;
};

// A LAN socket that keeps every query instead of sending it.
class QuerySocket : public QuietSocket {
public:
    int32 SendPacket(qelNetworkPacket* packet, int32) override {
        // Only the address is kept, by value, so a later change to the packet leaves the record as
        // it was.
        sentTo.push_back(packet->GetAddress());
        return 1;
    }
    std::vector<netAddress_t> sentTo;
};

// Lets a test hold Ctrl down by setting a flag. The argument of IsCtrlDown is ignored, so the flag
// counts for every caller.
class ControlInput : public qelInput {
public:
    ControlInput() : m_saved(std::exchange(g_pInput, this)) {}
    ~ControlInput() override { g_pInput = m_saved; }
    bool IsCtrlDown(int32) override { return ctrl; }
    bool ctrl = false;

private:
    qelInput* m_saved;
};

// The game's side: its multiplayer maps, the puppets of the local slots and
// the match restarts asked of it.
class MultiplayerGame : public StandInGame {
public:
    // The names and the file names below are parallel: "City" belongs to levels/mp/city.map and
    // "Docks" to levels/mp/docks.map. Both functions return the number they add.
    int32 GetMPMapNames(qelArray<qelStr>& names) override {
        for (const char* name : {"City", "Docks"}) names.Push(name);
        return 2;
    }
    int32 GetMPMapFileNames(qelArray<qelStr>& files) override {
        for (const char* name : {"levels/mp/city.map", "levels/mp/docks.map"}) files.Push(name);
        return 2;
    }
    // Only counts the request. No match is started, so a test can press the start entry and look
    // at the number.
    void NewMultiplayerGame(bool randomMap) override { restarts++; }
    // What the switch to the network screen's loop does to the menus.
    void EnterNetworkScreenMenus() { CloseAllMenus(); }
    // The slot is used as an index without a check, so it must lie below MAX_LOCALPLAYERS. A null
    // result stands for a player who has not spawned.
    qelActor* GetLocalPuppet(int32 slot) const override { return puppets[static_cast<size_t>(slot)]; }

    int32 restarts = 0;
    std::array<qelActor*, MAX_LOCALPLAYERS> puppets = {};
};

// Takes the place of the deathmatch team change without calling the base, so no player's team
// really changes; the player and team of each request are kept as a pair.
class TeamRecordingMode : public qelGameModeDM {
public:
    void ChangeTeam(int32 playerID, int32 team) override { changes.push_back({playerID, team}); }
    std::vector<std::pair<int32, int32>> changes;
};

// 224.0.0.1 port 5029 as the UDP transport packs an address: the host's
// bytes in network order in the low 32 bits, the port's above.
netAddress_t PackedAddress(const char* dotted, uint16 port) {
    return static_cast<netAddress_t>(inet_addr(dotted)) | (static_cast<netAddress_t>(htons(port)) << 32);
}

// The setting for all multiplayer pages: a game, a network session, and recording versions of the
// lobby browser, lobby, input and LAN socket, so that no search or join needs a real service.
// Tests drive the pages through Select and Wait and read them through ListRows and LabelStarting.
class MultiplayerMenus : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // The session is lent the fixture's own socket and packet, so a LAN query ends in
        // m_lanSocket.sentTo and not on the network.
        m_network.session.lan.socket = &m_lanSocket;
        m_network.session.lan.packet = &m_lanPacket;
    }
    void TearDown() override {
        MenuTest::TearDown();
        qelNetwork& session = m_network.session;
        // Taken back before Shutdown below, since both objects are members of the fixture and not
        // the session's to close.
        session.lan.socket = nullptr;
        session.lan.packet = nullptr;
        // A join opened a socket of its own: the session gives it back.
        if (session.socket && session.role == NETROLE_LOCAL) session.role = NETROLE_CONNECTING;
        // Reached with a role other than NETROLE_LOCAL, which the line above makes sure of when a
        // socket was left open under the local role.
        if (session.socket) session.Shutdown();
        // Cleared here because m_lobby is a member and is destroyed soon after TearDown.
        session.lobby = nullptr;
        m_network.SetRole(NETROLE_LOCAL);
    }

    // Moves the navigator to the cell and sends the select key straight to the widget there. With
    // no widget in the cell the test fails and no key is sent.
    static void Select(qelUIMenuInstance* menu, int32 column, int32 row) {
        menu->m_pNavigator->Focus(column, row);
        qelTkWidget* widget = menu->m_pNavigator->At(column, row);
        ASSERT_NE(widget, nullptr) << column << "x" << row;
        Key(widget, SELECT_KEY);
    }
    // Looks up the current menu at the time of the call, so a series of these calls follows the
    // pages as each one opens the next.
    static void Select(int32 column, int32 row) { Select(Current(), column, row); }
    // Runs the toolkit's timers after the time has passed.
    void Wait(uint32 ms) {
        // Only the test's clock moves, so no real time passes. A single update follows, which runs
        // the timers that have come due.
        m_clock.now += ms;
        UI_Update();
    }
    // The labels of the list's rows (column 1 from row 5), top to bottom.
    static std::vector<std::string> ListRows() {
        std::vector<std::string> rows;
        // The loop has no upper bound and ends at the first row without a widget, so a gap would
        // hide the rows after it.
        for (int32 row = qelUIMultiplayerMenuInstance::FIRST_LIST_ROW;; row++) {
            qelTkWidget* widget = Current()->m_pNavigator->At(1, row);
            if (!widget) break;
            std::string text;
            widget->WalkWidgets([&](qelTkWidget& child) {
                if (auto* label = dynamic_cast<QelLabel*>(&child)) text = label->m_text.c_str();
                // Goes on only while the text is empty, so the first label with text gives the row
                // its line. A row without one is still counted, as "".
                return text.empty();
            });
            rows.push_back(text);
        }
        return rows;
    }
    // The first label whose text begins with the prefix.
    static QelLabel* LabelStarting(const std::string& prefix) {
        QelLabel* found = nullptr;
        Current()->m_pWindow->WalkWidgets([&](qelTkWidget& widget) {
            auto* label = dynamic_cast<QelLabel*>(&widget);
            // Calling rfind with position 0 can match only at the start, which makes it a test for
            // a prefix. The result stays null when no label fits.
            if (label && std::string(label->m_text.c_str()).rfind(prefix, 0) == 0) found = label;
            return found == nullptr;
        });
        return found;
    }
    static std::string ClassName() { return Current() ? Current()->GetClassName() : "<none>"; }
    // Goes in through the main menu's entry, so the page has that menu beneath it for Back. The
    // result is null if another page came up, which is why the tests assert on it.
    qelUIMultiplayerLobbySearchMenuInstance* OpenLobbyPage() {
        g_pMenuManager->Open("qelUIMainMenuInstance");
        Select(0, 1);
        return dynamic_cast<qelUIMultiplayerLobbySearchMenuInstance*>(Current());
    }

    ScopedGame<MultiplayerGame> m_mpGame;
    SessionInRole m_network;
    // This member and the two after it stay installed in their globals for the life of the
    // fixture, so a page opened by any test of the suite talks to them.
    RecordingBrowser m_browser;
    RecordingLobby m_lobby;
    ControlInput m_input;
    QuerySocket m_lanSocket;
    QuietPacket m_lanPacket;
};
// Each fixture class is a suite of its own to GoogleTest, so the fixtures derived from this one
// repeat the line for their own tests.
INSTANTIATE_TEST_SUITE_P(Emulated, MultiplayerMenus, testing::Values(false), ModeName);

// ---------------------------------------------------------------------------
// The address page

class AddressPage : public MultiplayerMenus {
protected:
    // Opens the page by itself, with no menu under it, and gives null if something else came up.
    qelUIMPEnterAddressInstance* Page() {
        g_pMenuManager->Open("qelUIMPEnterAddressInstance");
        return dynamic_cast<qelUIMPEnterAddressInstance*>(Current());
    }
    // Sends one key per character to the window, as a keyboard would, and leaves the on-screen
    // keys out of it. Letters are sent as given; turning them into capitals is the page's work.
    static void Type(qelUIMPEnterAddressInstance* page, const std::string& keys) {
        for (char c : keys) Key(page->m_pWindow, c);
    }
    void Paste(qelUIMPEnterAddressInstance* page, const std::string& text) {
        m_system.clipboardText = text;
        m_system.offersClipboard = true;
        // Ctrl is held for the one key only. Without it the "v" would be typed into the address,
        // and left on it would affect the keys that follow.
        m_input.ctrl = true;
        Key(page->m_pWindow, 'v');
        m_input.ctrl = false;
    }
    // Goes through the on-screen "Enter" key and not through a return key on the keyboard.
    static void PressEnter(qelUIMPEnterAddressInstance* page) {
        Select(page, qelUIMPEnterAddressInstance::ENTER_COLUMN, qelUIMPEnterAddressInstance::ENTER_ROW);
    }
    // Searches all the sounds played so far, since moving and selecting can play sounds of their
    // own around the one looked for.
    bool FailureSoundPlayed() const {
        return std::any_of(m_sound.played.begin(), m_sound.played.end(), [](const RecordingSound::Played& p) {
            return p.name == qelUIMPEnterAddressInstance::FAILURE_SOUND;
        });
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, AddressPage, testing::Values(false), ModeName);

TEST_P(AddressPage, TypedLettersAreCapitalsAndPastedTextKeepsItsCase) {
    qelUIMPEnterAddressInstance* page = Page();
    ASSERT_NE(page, nullptr);
    // An empty address shows only the cursor, which is drawn as an underscore behind the text.
    EXPECT_EQ(Text(page->m_pAddressLabel), "_");
    EXPECT_TRUE(static_cast<QelHotBox*>(page->m_pNavigator->At(0, 0))->IsHighlighted());

    // The last letter is a "v" without Ctrl, which must be typed like any other letter and not
    // paste.
    Type(page, "ab1-.v");
    EXPECT_EQ(page->m_address.c_str(), std::string("AB1-.V"));
    // Typing leaves the highlight on "Enter".
    EXPECT_TRUE(static_cast<QelHotBox*>(page->m_pNavigator->At(9, 3))->IsHighlighted());
    Paste(page, "host.Example:x");
    EXPECT_EQ(page->m_address.c_str(), std::string("AB1-.Vhost.Example:x"));
    // Codes 8 and 127, backspace and delete, both take away the last character: first the "x",
    // then the ":".
    Key(page->m_pWindow, 8);
    Key(page->m_pWindow, 127);
    EXPECT_EQ(Text(page->m_pAddressLabel), "AB1-.Vhost.Example_");

    // The on-screen keys type their labels; "Back" erases.
    Select(page, 2, 1);
    Select(page, 9, 2);
    Select(page, 8, 3);
    // One of the three presses above erases, so the net gain is a single "E" at the end.
    EXPECT_EQ(page->m_address.c_str(), std::string("AB1-.Vhost.ExampleE"));
    // Keys the page does not type go to the framework.
    EXPECT_FALSE(page->HandleKey(':', ':'));
}

// Covers the limit from both sides. Typing fills the address with 255 and then 1 character to
// exactly 256, index 255 being the last, and one more key changes nothing.
TEST_P(AddressPage, TheAddressHoldsAtMost256Characters) {
    qelUIMPEnterAddressInstance* page = Page();
    ASSERT_NE(page, nullptr);
    Type(page, std::string(255, '1'));
    Type(page, "2");
    ASSERT_EQ(page->m_address.Length(), 256);
    EXPECT_EQ(page->m_address.c_str()[255], '2');
    Type(page, "3");
    EXPECT_EQ(page->m_address.Length(), 256);

    for (int32 i = 0; i < 6; i++) Key(page->m_pWindow, 8);
    ASSERT_EQ(page->m_address.Length(), 250);
    // Ten characters on top of 250 would make 260, so the paste is refused whole and not cut to
    // the six that fit.
    Paste(page, "0123456789");
    EXPECT_EQ(page->m_address.Length(), 250);
    // Six characters bring 250 to exactly 256 and are taken.
    Paste(page, "abcdef");
    EXPECT_EQ(page->m_address.Length(), 256);
    EXPECT_EQ(std::string(page->m_address.c_str()).substr(250), "abcdef");
}

TEST_P(AddressPage, EnterOnAnEmptyAddressDoesNothing) {
    qelUIMPEnterAddressInstance* page = Page();
    ASSERT_NE(page, nullptr);
    // Drops what the system has recorded up to here, so the check for warnings covers only the
    // press of "Enter".
    m_system.Forget();
    PressEnter(page);
    EXPECT_FALSE(FailureSoundPlayed());
    EXPECT_EQ(m_network.Role(), NETROLE_LOCAL);
    EXPECT_TRUE(m_system.Warnings().empty());
    EXPECT_EQ(ClassName(), "qelUIMPEnterAddressInstance");
}

// A port after a colon is part of the name: the name is looked up as
// written, on the game's port, and fails.
TEST_P(AddressPage, AnUnresolvedNameSoundsShowsTheFailureAndAnEditClearsIt) {
    // The failure sound is expected at 0.3, half of the volume set here, so the page scales its
    // sound by this cvar.
    ScopedCvar volume(Cvar("snd_volume"), "0.6");
    qelUIMPEnterAddressInstance* page = Page();
    ASSERT_NE(page, nullptr);
    Paste(page, "host:5030");
    // Clears the earlier records so that exactly one warning, the one from the failed lookup, can
    // be counted.
    m_system.Forget();
    PressEnter(page);
    EXPECT_EQ(Text(page->m_pStatusLabel), "$mp_lobby_ipfailed");
    ASSERT_TRUE(FailureSoundPlayed());
    EXPECT_FLOAT_EQ(m_sound.played.back().volume, 0.3f);
    ASSERT_EQ(m_system.Warnings().size(), 1u);
    // Only the beginning is compared, since the reason after it comes from the network library. It
    // shows the host with its ":5030" still attached and 5029 passed as the port.
    EXPECT_EQ(m_system.Warnings()[0].rfind("SDLNet_ResolveHost(host:5030 5029)", 0), 0u) << m_system.Warnings()[0];
    EXPECT_EQ(m_network.Role(), NETROLE_LOCAL);
    // The address survives the failure, so the player can correct it without typing it again.
    EXPECT_EQ(page->m_address.c_str(), std::string("host:5030"));

    Type(page, "x");
    EXPECT_EQ(Text(page->m_pStatusLabel), "");
}

TEST_P(AddressPage, AResolvedAddressStartsConnectingOnTheGamePort) {
    qelUIMPEnterAddressInstance* page = Page();
    ASSERT_NE(page, nullptr);
    // A numeric address resolves without asking a name server, so the test does not depend on the
    // network around it.
    Type(page, "127.0.0.1");
    PressEnter(page);
    EXPECT_EQ(m_network.Role(), NETROLE_CONNECTING);
    EXPECT_EQ(m_network.session.serverAddress, PackedAddress("127.0.0.1", 5029));
    // The page asks for the network screen as the next game state. The change itself is up to the
    // game's loop, which the next lines act out.
    EXPECT_EQ(m_mpGame->m_pendingGameState, GAMESTATE_NETWORK);
    // The loop it asks for closes the page and every page under it.
    m_mpGame->EnterNetworkScreenMenus();
    EXPECT_EQ(Current(), nullptr);
    g_pMenuManager->Back();
    EXPECT_EQ(Current(), nullptr) << "nothing stacked";
}

// ---------------------------------------------------------------------------
// The pages

TEST_P(MultiplayerMenus, PagesCoverMostOfTheScreenWithSizesScaledToItsHeight) {
    m_system.windowWidth = 1920;
    m_system.windowHeight = 1080;
    // The size is meant for a height of 1536, which is 3 * 2048 / 4, and the cast drops the
    // fraction. At 1080 the size 45.5 gives 31.99 and so 31, and 34.133 gives just under 24 and so
    // 23; rounding would give 32 and 24.
    const auto scaled = [](float size) { return static_cast<int32>(1080.0f * size * 4.0f / (3.0f * 2048.0f)); };
    EXPECT_EQ(UI_MultiplayerFontSize(45.5f), scaled(45.5f));
    EXPECT_EQ(UI_MultiplayerFontSize(45.5f), 31);
    EXPECT_EQ(UI_MultiplayerFontSize(34.133f), 23);
    EXPECT_EQ(UI_MultiplayerFontSize(25.6f), 18);
    EXPECT_EQ(scaled(34.133f), 23);

    // The toolkit's display size is set apart from the window size above, and the page measures
    // below need it. The page takes about 89 percent of the width and 85 percent of the height.
    UI_GetDriver()->SetDisplaySize(1920, 1080);
    ASSERT_NE(OpenLobbyPage(), nullptr);
    EXPECT_EQ(Current()->m_pWindow->Width(), 1706);
    EXPECT_EQ(Current()->m_pWindow->Height(), 921);
    // The navigation column, the refresh entry, the four settings and the list.
    for (int32 row = 0; row < 4; row++) EXPECT_NE(Current()->m_pNavigator->At(0, row), nullptr) << row;
    // Row 0 is the refresh entry, rows 1 to 4 are the settings, and row 5 is where the list
    // begins, so the list must have a row even while the search runs.
    for (int32 row = 0; row <= 5; row++) EXPECT_NE(Current()->m_pNavigator->At(1, row), nullptr) << row;
}

TEST_P(MultiplayerMenus, TheLobbyPageSearchesOnceAtATimeAndListsWhatItFinds) {
    // The three settings reach the browser as the arguments of refresh: players for the order,
    // packages compared, versions not.
    ScopedCvar sortBy(Cvar("svlist_sortby"), "1");
    ScopedCvar mods(Cvar("svlist_listcompatmodded"), "1");
    ScopedCvar versions(Cvar("svlist_listlocalversion"), "0");
    ASSERT_NE(OpenLobbyPage(), nullptr);
    // Opening the page starts the first search by itself; no entry has been pressed yet.
    ASSERT_EQ(m_browser.requests.size(), 1u);
    EXPECT_FALSE(m_browser.requests[0].version);
    EXPECT_TRUE(m_browser.requests[0].package);
    EXPECT_TRUE(m_browser.requests[0].sortByPlayers);
    EXPECT_EQ(ListRows(), std::vector<std::string>{"$word_refreshing..."});
    EXPECT_EQ(HighlightedRow(Current()), 0);

    // Two presses of the refresh entry while a search is running must not send another request.
    Select(1, 0);
    Select(1, 0);
    Wait(1);
    EXPECT_EQ(m_browser.requests.size(), 1u);

    // The second name carries printf conversions and has to appear unchanged, so a lobby's name
    // may never be used as a format string.
    m_browser.Finish(qelSocialLobbyMgr::STATUS_IDLE, {{11, "Loading..."}, {12, "Bob's room %s%n"}});
    // The page learns that the search has ended from a timer, so time has to pass before the rows
    // change.
    Wait(1);
    auto* page = static_cast<qelUIMultiplayerLobbySearchMenuInstance*>(Current());
    EXPECT_EQ(page->m_status, -1);
    EXPECT_EQ(ListRows(), (std::vector<std::string>{"Loading...", "Bob's room %s%n"}));

    m_browser.Relabel(0, "Ann's room 3/16");
    Wait(1);
    EXPECT_EQ(ListRows(), (std::vector<std::string>{"Ann's room 3/16", "Bob's room %s%n"}));
    // The page must lower the flag once it has taken over the new line, or it would rebuild its
    // rows on each later tick.
    EXPECT_FALSE(m_browser.IsUpdated());

    // The search is over, so the same press that did nothing before now sends the second request.
    Select(1, 0);
    EXPECT_EQ(m_browser.requests.size(), 2u);
}

TEST_P(MultiplayerMenus, AnEmptyLobbySearchShowsItsStatus) {
    const struct {
        int32 code;
        const char* text;
    } cases[] = {
        // A lobby search whose service never started: the game is offline.
        {0, "Not signed in to the online service.\nSet QEL_ONLINE_CLIENT_ID and QEL_ONLINE_CLIENT_SECRET, then "
            "restart the game."},
        {1, "$mp_lobby_noresults"},
        {3, "Service responded with an IO error"},
        {4, "Unable to connect to matchmaking services or bad response.\nRefresh in a moment or restart the game."},
        {5, "Your online service session is offline"},
        {6, "Undefined error"},
    };
    ASSERT_NE(OpenLobbyPage(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        m_browser.Finish(c.code, {});
        Wait(1);
        EXPECT_EQ(ListRows(), std::vector<std::string>{c.text});
        // Starts a new search for the next round, so that each Finish ends a search that is
        // running.
        Select(1, 0);
    }
    // The second argument picks the cross-play wording; the same code 5 without it reads "Your
    // online service session is offline".
    EXPECT_EQ(qelUIMultiplayerLobbySearchMenuInstance::StatusText(5, true),
              std::string("Your cross-play online service session is offline"));
}

// A service whose start failed, credentials and all: the page gives the
// reason the start failed instead of advice to set what is set.
class FailedStartManager : public qelSocialManager {
public:
    // Swaps itself into the global as the recording classes above do, and is put on the stack of
    // the one test that needs it.
    FailedStartManager() : m_saved(std::exchange(g_pSocialManager, this)) {}
    ~FailedStartManager() override { g_pSocialManager = m_saved; }
    // The page puts this reason on the line below "Not signed in to the online service:", in place
    // of the advice about the two environment variables.
    const char* OfflineReason() const override { return "the online service broker at /b.sock takes no more clients"; }

private:
    qelSocialManager* m_saved;
};

TEST_P(MultiplayerMenus, ALobbySearchAfterAFailedStartGivesItsReason) {
    FailedStartManager manager;
    ASSERT_NE(OpenLobbyPage(), nullptr);
    m_browser.Finish(qelSocialLobbyMgr::STATUS_NO_SERVICE, {});
    Wait(1);
    EXPECT_EQ(ListRows(), std::vector<std::string>{"Not signed in to the online service:\nthe online service broker at "
                                                   "/b.sock takes no more clients"});
}

// The page shows one fixed message row and never asks the browser, although one is installed; that
// is what the empty request list proves.
TEST_P(MultiplayerMenus, TheCrossPlayPageHasNoLobbyManager) {
    g_pMenuManager->Open("qelUIMultiplayerLobbyXPlaySearchMenuInstance");
    ASSERT_EQ(ClassName(), "qelUIMultiplayerLobbyXPlaySearchMenuInstance");
    EXPECT_EQ(ListRows(), std::vector<std::string>{"This binary was not built with a valid lobby manager"});
    EXPECT_TRUE(m_browser.requests.empty());
    EXPECT_NE(LabelStarting("$mp_lobby_publicXPlay"), nullptr);
}

TEST_P(MultiplayerMenus, ALobbyRowJoinsItsLobbyUnlessItHasNoId) {
    ASSERT_NE(OpenLobbyPage(), nullptr);
    m_browser.Finish(qelSocialLobbyMgr::STATUS_IDLE, {{0, "no id"}, {4242, "room"}});
    Wait(1);
    // Row 5 is the first list row. Its lobby id is 0, so the press asks for no join and the page
    // stays open.
    Select(1, 5);
    EXPECT_TRUE(m_lobby.joined.empty());
    EXPECT_EQ(ClassName(), "qelUIMultiplayerLobbySearchMenuInstance");
    Select(1, 6);
    EXPECT_EQ(m_lobby.joined, std::vector<uint64>{4242});
    // A join that the lobby accepts puts the session in the lobby role and closes every menu.
    EXPECT_EQ(m_network.Role(), NETROLE_LOBBY);
    EXPECT_EQ(Current(), nullptr);
}

TEST_P(MultiplayerMenus, TheLANPageQueriesTheGroupAndListsAfterTheTimeout) {
    ScopedCvar timeout(Cvar("svlist_lanseachtimeout"), "700");
    const struct {
        const char* sortBy;
        std::vector<std::string> rows;
    } cases[] = {
        {"0", {"two", "nine", "five"}},
        {"1", {"nine", "five", "two"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sortBy);
        ScopedCvar sortBy(Cvar("svlist_sortby"), c.sortBy);
        // Emptied in each round, since the page must send exactly one query each time it is
        // opened.
        m_lanSocket.sentTo.clear();
        ASSERT_NE(OpenLobbyPage(), nullptr);
        Select(0, 2);
        ASSERT_EQ(ClassName(), "qelUIMultiplayerLANLobbySearchMenuInstance");
        ASSERT_EQ(m_lanSocket.sentTo.size(), 1u);
        EXPECT_EQ(m_lanSocket.sentTo[0], PackedAddress("224.0.0.1", 5029));
        EXPECT_EQ(m_network.session.lan.sortByPlayers, std::string(c.sortBy) == "1");

        const std::pair<uint8, const char*> servers[] = {{2, "two"}, {9, "nine"}, {5, "five"}};
        for (const auto& [players, line] : servers) {
            // The answers are written straight into the session's list, as if the packets had come
            // in. The second round expects three rows and not six, so the list has to be emptied
            // between searches.
            qelServerListEntry* entry = m_network.session.lan.servers.PushNew();
            entry->players = players;
            entry->display = line;
            entry->address = PackedAddress("127.0.0.1", static_cast<uint16>(6000 + players));
        }
        // One millisecond short of the 700 set above, the page still shows its search although
        // three answers are in. The next millisecond completes the time and the rows appear.
        Wait(699);
        EXPECT_EQ(ListRows(), std::vector<std::string>{"$word_refreshing..."});
        Wait(1);
        EXPECT_EQ(ListRows(), c.rows);
        // Clears the stack so that the next round opens its pages from the beginning with the
        // other sort order.
        g_pMenuManager->CloseAll();
    }
}

TEST_P(MultiplayerMenus, ALANSearchWithoutAnswersSaysSo) {
    ScopedCvar timeout(Cvar("svlist_lanseachtimeout"), "50");
    g_pMenuManager->Open("qelUIMultiplayerLANLobbySearchMenuInstance");
    // The time set above passes in one step with no server in the list, so the page has to put a
    // message row where the servers would be.
    Wait(50);
    EXPECT_EQ(ListRows(), std::vector<std::string>{"$mp_lobby_noresults"});
}

// The rows keep the servers they show: answers that arrive later move the
// session's list, not the row's record.
TEST_P(MultiplayerMenus, ALANRowJoinsTheServerItShows) {
    ScopedCvar timeout(Cvar("svlist_lanseachtimeout"), "10");
    g_pMenuManager->Open("qelUIMultiplayerLANLobbySearchMenuInstance");
    qelServerListEntry* entry = m_network.session.lan.servers.PushNew();
    entry->display = "shown";
    entry->address = PackedAddress("127.0.0.1", 6001);
    Wait(10);
    // Two hundred more entries make it likely that the array moves to new memory, so a row holding
    // a pointer into it would read the wrong place. The entry pointer above is not used after
    // this.
    for (int32 i = 0; i < 200; i++) m_network.session.lan.servers.PushNew()->display = "late";
    // Spoils the session's own record as well. Were the row to look its server up by index, it
    // would now connect to address 0.
    m_network.session.lan.servers[0].address = 0;
    Select(1, 5);
    EXPECT_EQ(m_network.Role(), NETROLE_CONNECTING);
    EXPECT_EQ(m_network.session.serverAddress, PackedAddress("127.0.0.1", 6001));
}

TEST_P(MultiplayerMenus, TheNavigationColumnMovesBetweenPagesWithoutStackingThem) {
    ASSERT_NE(OpenLobbyPage(), nullptr);
    Select(0, 2);
    ASSERT_EQ(ClassName(), "qelUIMultiplayerLANLobbySearchMenuInstance");
    // The page already shown is not opened again, so no new query goes out.
    Select(0, 2);
    // Still the one query from when the page was opened; the second press of its own entry sent
    // none.
    EXPECT_EQ(m_lanSocket.sentTo.size(), 1u);
    // Coming back to the lobby page is a fresh opening, so it searches again, which makes two
    // requests.
    Select(0, 1);
    EXPECT_EQ(m_browser.requests.size(), 2u);
    Select(0, 2);
    // Four list pages have been shown in turn, and yet one Back is enough to reach the main menu:
    // each page takes the place of the one before.
    g_pMenuManager->Back();
    EXPECT_EQ(ClassName(), "qelUIMainMenuInstance");

    // The address page is a menu of its own: Back returns to the list page.
    Select(0, 1);
    // The Select before this one was on the main menu and opened the lobby page; this one is on
    // that page's navigation column and opens the address page.
    Select(0, 3);
    ASSERT_EQ(ClassName(), "qelUIMPEnterAddressInstance");
    g_pMenuManager->Back();
    EXPECT_EQ(ClassName(), "qelUIMultiplayerLobbySearchMenuInstance");
}

// The rows do not follow the numbers of the cvar: rows 0 to 3 store 2, 3, 1 and 0. The status line
// is composed while the lobby menu is built, so its text is right only if the cvar was written
// before the menu opened.
TEST_P(MultiplayerMenus, TheNetworkModeIsSetBeforeTheLobbyMenuIsBuilt) {
    const struct {
        int32 row;
        const char* mode;
        const char* status;
    } cases[] = {
        {0, "2", "$word_system: $mp_lobby_publiconline"},
        {1, "3", "$word_system: $mp_lobby_privateonline"},
        {2, "1", "$word_system: SDL2 ($mp_lobby_lanmode)\n$mp_lobby_localport: 5029 UDP"},
        {3, "0", "$word_system: $mp_lobby_localmode (Offline/Splitscreen)"},
    };
    // Begins at 4, a value that none of the rows stores, so the first round cannot pass on a mode
    // that was already there.
    ScopedCvar mode(Cvar("sv_networkmode"), "4");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_NE(OpenLobbyPage(), nullptr);
        // The first entry of the navigation column leads to the choice of the network mode.
        Select(0, 0);
        ASSERT_EQ(ClassName(), "qelUINetworkServiceInstance");
        Select(0, c.row);
        ASSERT_EQ(ClassName(), "qelUILobbyMenuInstance");
        EXPECT_STREQ(qelCvar::Find("sv_networkmode")->GetValue(), c.mode);
        QelLabel* status = LabelStarting("$word_system");
        EXPECT_EQ(Text(status), c.status);
        g_pMenuManager->CloseAll();
    }
}

// ---------------------------------------------------------------------------
// The lobby menu

class LobbyMenu : public MultiplayerMenus {
protected:
    // Makes the folders first, because an ofstream does not create them. Binary mode keeps "\r\n"
    // and "\n" as written, which the rotation test depends on.
    void WriteFile(const std::string& name, const std::string& text) {
        const std::filesystem::path path = m_baseDir.Path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // Reads one row of the lobby menu's option table, row 3 for the maps and row 4 for the
    // rotations, as either the shown labels or the values behind them. The two arrays run in
    // parallel over count entries, and a row without options gives an empty list.
    static std::vector<std::string> Choices(int32 row, bool labels) {
        std::vector<std::string> list;
        const qelUIControlOptions* options = g_lobbyControls[row].options;
        if (!options) return list;
        for (uint64 i = 0; i < options->count; i++) list.push_back((labels ? options->labels : options->values)[i]);
        return list;
    }
};
INSTANTIATE_TEST_SUITE_P(Emulated, LobbyMenu, testing::Values(false), ModeName);

TEST_P(LobbyMenu, RotationsListTheirExistingMapsInFileOrder) {
    for (const char* map : {"levels/mp/a.map", "levels/mp/b.map", "levels/mp/c.map"}) WriteFile(map, "map");
    // Each file probes one thing: Windows line ends, a last line without a line end, a rotation
    // with no existing map, a line of 300 characters, and a file of 70000 bytes.
    WriteFile("mprotation/crlf.txt", "levels/mp/a.map\r\nlevels/mp/gone.map\r\nlevels/mp/c.map\r\nlevels/mp/b.map\r\n");
    WriteFile("mprotation/lf.txt", "levels/mp/a.map\nlevels/mp/gone.map\nlevels/mp/c.map\nlevels/mp/b.map");
    WriteFile("mprotation/none.txt", "levels/mp/gone.map\n");
    WriteFile("mprotation/long.txt", std::string(300, 'x') + "\nlevels/mp/b.map\n");
    WriteFile("mprotation/huge.txt", std::string(70000, '\n'));
    m_system.Forget();
    g_pMenuManager->Open("qelUILobbyMenuInstance");
    ASSERT_EQ(ClassName(), "qelUILobbyMenuInstance");

    // The files name c before b, so a result sorted by name would not match, and gone.map, which
    // does not exist, is dropped.
    const std::string three = "levels/mp/a.map;levels/mp/c.map;levels/mp/b.map";
    EXPECT_EQ(qelUILobbyMenuInstance::LoadMapRotation("crlf.txt").c_str(), three);
    EXPECT_EQ(qelUILobbyMenuInstance::LoadMapRotation("lf.txt").c_str(), three);
    std::vector<std::string> labels = Choices(4, true);
    std::vector<std::string> values = Choices(4, false);
    // "All Maps" and four files: crlf.txt, lf.txt, none.txt and long.txt. The file of 70000 bytes
    // is left out.
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels[0], "All Maps");
    EXPECT_EQ(values[0], "");
    for (size_t i = 1; i < labels.size(); i++) {
        const std::string& name = labels[i];
        // Looked up by name, as the order in which the folder lists its files is not assumed. For
        // long.txt the line of 300 characters is passed over and the map after it is still read.
        const std::string expected = name == "none.txt" ? "" : name == "long.txt" ? "levels/mp/b.map" : three;
        EXPECT_EQ(values[i], expected) << name;
    }
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "huge.txt"), 0);
    const std::vector<std::string> warnings = m_system.Warnings();
    // The oversized file and the overlong line give one warning each. The other files, including
    // the one whose maps are all absent, are not counted here.
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& w) { return w.find("huge.txt") != std::string::npos; }),
              1);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& w) { return w.find("long.txt") != std::string::npos; }),
              1);

    EXPECT_EQ(Choices(3, true), (std::vector<std::string>{"City", "Docks"}));
    EXPECT_EQ(Choices(3, false), (std::vector<std::string>{"levels/mp/city.map", "levels/mp/docks.map"}));
}

// No rotation file is written, so the folder does not exist. The entry for all maps remains, and
// its value is an empty string and not a list of maps.
TEST_P(LobbyMenu, WithoutARotationFolderOnlyAllMapsIsOffered) {
    g_pMenuManager->Open("qelUILobbyMenuInstance");
    EXPECT_EQ(Choices(4, true), std::vector<std::string>{"All Maps"});
    EXPECT_EQ(Choices(4, false), std::vector<std::string>{""});
}

TEST_P(LobbyMenu, TheFocusStartsOnMaximumPlayersWithItsDescription) {
    g_pMenuManager->Open("qelUILobbyMenuInstance");
    // Both start at -1, a cell that cannot have the focus, so the values checked below must have
    // been written by GetFocus.
    int32 column = -1;
    int32 row = -1;
    Current()->m_pNavigator->GetFocus(&column, &row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 1);
    EXPECT_TRUE(static_cast<QelHotBox*>(Current()->m_pNavigator->At(0, 1))->IsHighlighted());
    EXPECT_NE(LabelStarting("Maximum number of players allowed in the server"), nullptr);
}

TEST_P(LobbyMenu, TheStatusLineTellsTheRunningGameByItsTransport) {
    RecordingLobby& lobby = m_lobby;
    // The id is larger than 32 bits can hold, so it prints correctly only as a 64-bit number, and
    // the "%s" in the name must come through as written.
    lobby.Name("Bob's room %s", 76561198000000001ull);
    const std::string sdl = "$word_system: SDL2 ($mp_lobby_lanmode)\n$mp_lobby_localport: 5029 UDP";
    const std::string local = "$word_system: $mp_lobby_localmode (Offline/Splitscreen)";
    // As host or client the transport decides, so a host on UDP gets the SDL2 line even with mode
    // 2. Local and connecting sessions go by the mode: the last case has UDP but shows the offline
    // line for mode 0. The order of the cases matters, since the two with an unknown transport or
    // mode expect the text of the case before them.
    const struct {
        netRole_t role;
        int32 transport;
        const char* mode;
        std::string status;
    } cases[] = {
        {NETROLE_HOST, NETTRANSPORT_UDP, "2", sdl},
        {NETROLE_CLIENT, NETTRANSPORT_NONE, "1", local},
        {NETROLE_HOST, NETTRANSPORT_MANAGED, "0",
         "$word_system: Online service\n$mp_lobby_lobbyname: Bob's room %s\n$mp_lobby_lobbyid: 76561198000000001"},
        // An unknown transport or mode keeps the line last composed.
        {NETROLE_CLIENT, 2, "0",
         "$word_system: Online service\n$mp_lobby_lobbyname: Bob's room %s\n$mp_lobby_lobbyid: 76561198000000001"},
        {NETROLE_LOCAL, NETTRANSPORT_NONE, "1", sdl},
        {NETROLE_LOCAL, NETTRANSPORT_NONE, "9", sdl},
        {NETROLE_CONNECTING, NETTRANSPORT_UDP, "0", local},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.role << " " << c.transport << " " << c.mode);
        ScopedCvar mode(Cvar("sv_networkmode"), c.mode);
        m_network.SetRole(c.role);
        m_network.session.transportKind = c.transport;
        g_pMenuManager->Open("qelUILobbyMenuInstance");
        EXPECT_EQ(Text(LabelStarting("$word_system")), c.status);
        g_pMenuManager->CloseAll();
    }
    m_network.session.transportKind = NETTRANSPORT_NONE;
}

// At the title screen the entry hosts a new game, and with network mode 2 that means a public
// lobby. With a level running, or in the network state, it asks for a restart and creates no
// lobby. The label depends on the role: only the host reads "$mp_lobby_beginnew".
TEST_P(LobbyMenu, TheStartEntryRestartsARunningMatchElseHostsByTheNetworkMode) {
    const struct {
        uint8 state;
        netRole_t role;
        const char* label;
        int32 restarts;
        std::vector<int32> lobbies;
    } cases[] = {
        {GAMESTATE_TITLE, NETROLE_LOCAL, "$mp_lobby_startgame", 0, {qelSocialLobby::LOBBY_TYPE_PUBLIC}},
        {GS_LEVEL, NETROLE_LOCAL, "$mp_lobby_startgame", 1, {}},
        {GS_LEVEL, NETROLE_HOST, "$mp_lobby_beginnew", 1, {}},
        {GAMESTATE_NETWORK, NETROLE_CLIENT, "$mp_lobby_startgame", 1, {}},
    };
    ScopedCvar mode(Cvar("sv_networkmode"), "2");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // State, role and records are all set before the menu opens, because the label is read
        // from the freshly built menu and the counts must belong to this round alone.
        m_mpGame->m_gameState = c.state;
        m_mpGame->restarts = 0;
        m_lobby.created.clear();
        m_network.SetRole(c.role);
        g_pMenuManager->Open("qelUILobbyMenuInstance");
        qelTkWidget* entry = Current()->m_pNavigator->At(0, qelUILobbyMenuInstance::START_ROW);
        ASSERT_NE(entry, nullptr);
        std::string label;
        entry->WalkWidgets([&](qelTkWidget& w) {
            if (auto* l = dynamic_cast<QelLabel*>(&w)) label = l->m_text.c_str();
            // Walks on until a label has text, which is the entry's caption.
            return label.empty();
        });
        EXPECT_EQ(label, c.label);
        Select(0, qelUILobbyMenuInstance::START_ROW);
        EXPECT_EQ(m_mpGame->restarts, c.restarts);
        EXPECT_EQ(m_lobby.created, c.lobbies);
        // Whichever way the entry goes, it closes the whole stack and its last sound is the menu's
        // select sound.
        EXPECT_EQ(Current(), nullptr);
        ASSERT_FALSE(m_sound.played.empty());
        EXPECT_EQ(m_sound.played.back().name, UI_MENU_SELECT_SOUND);
        g_pMenuManager->CloseAll();
    }
    m_network.SetRole(NETROLE_LOCAL);
    m_network.session.lobby = nullptr;
    m_mpGame->m_gameState = GAMESTATE_NONE;
}

// The navigator highlights rows but never gives them the focus: a row that a
// click activates must take keys unfocused, or a keyboard or pad player can
// never activate it. Every such row of the pages, and the lobby page's start
// entry picked with the select key through its window, as a player sends it.
TEST_P(LobbyMenu, EveryRowAClickActivatesTakesTheSelectKey) {
    for (const char* page : {"qelUILobbyMenuInstance", "qelUIMultiplayerLobbySearchMenuInstance",
                             "qelUIMultiplayerLANLobbySearchMenuInstance"}) {
        SCOPED_TRACE(page);
        g_pMenuManager->Open(page);
        // Counted so that the test cannot pass on a page where the walk finds no such row at all.
        int32 clickable = 0;
        Current()->m_pWindow->WalkWidgets([&](qelTkWidget& widget) {
            // A row is known by two marks together, a click handler and the row variable; a widget
            // with only one of them is passed over.
            if (!widget.Events().Find("mouse-button-down") || !widget.Vars().Exists("qelUIMenuRowAt")) return true;
            clickable++;
            // Both halves are needed: a handler for the key, and the flag that lets the key reach
            // a widget without the focus. The variable holds the row plus one, hence the
            // subtraction in the message.
            EXPECT_TRUE(widget.Events().Find("key-down") && widget.HasFlags(QEL_TK_WIDGET_UNFOCUSED_KEYDOWN))
                << "row " << widget.Vars().GetInt("qelUIMenuRowAt") - 1;
            return true;
        });
        EXPECT_GT(clickable, 0);
        g_pMenuManager->CloseAll();
    }

    ScopedCvar mode(Cvar("sv_networkmode"), "2");
    m_mpGame->m_gameState = GAMESTATE_TITLE;
    m_lobby.created.clear();
    m_network.SetRole(NETROLE_LOCAL);
    g_pMenuManager->Open("qelUILobbyMenuInstance");
    Current()->m_pNavigator->Focus(0, qelUILobbyMenuInstance::START_ROW);
    // Handed to the window and not to the entry as Select does, so the key has to find its way to
    // the highlighted row by itself.
    Current()->m_pWindow->DeliverKey(true, SELECT_KEY, 0, SELECT_KEY);
    EXPECT_EQ(m_lobby.created, std::vector<int32>{qelSocialLobby::LOBBY_TYPE_PUBLIC});
    g_pMenuManager->CloseAll();
    m_network.SetRole(NETROLE_LOCAL);
    m_network.session.lobby = nullptr;
    m_mpGame->m_gameState = GAMESTATE_NONE;
}

// ---------------------------------------------------------------------------
// Kick and team menus

class PlayerMenus : public MultiplayerMenus {
protected:
    // The game's shared pointer owns the mode, and the plain pointer is kept only so that the
    // tests can read its records.
    void SetUp() override {
        MultiplayerMenus::SetUp();
        mode = new TeamRecordingMode;
        mode->Init();
        m_mpGame->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
    }
    void TearDown() override {
        MultiplayerMenus::TearDown();
        // Given up after the base has closed the menus and the session; the mode pointer must not
        // be used from here on.
        m_mpGame->m_pGameModeObject = qelSharedPtr<qelGameMode>();
    }
    // Player id on the node with the name; the node joins the host's game.
    void Remote(int32 id, int32 node, const char* name, netAddress_t address) {
        // Makes a player remote by giving it a node other than 0 and marking that node as in the
        // game. The player id and the node number are separate, as with player 3 on node 2.
        qelPlayer* player = m_mpGame->GetPlayer(id);
        player->m_name = name;
        player->m_netNode = node;
        m_network.session.NetNodes[node].state = NETN_INGAME;
        m_network.session.NetNodes[node].address = address;
    }
    // Gives a local slot a player whose id may differ from the slot, on node 0, the machine's own.
    // Only a spawned player gets a puppet, which the team list requires.
    void Local(int32 slot, int32 id, const char* name, bool spawned) {
        m_mpGame->SetLocalPlayerActive(slot, true);
        m_mpGame->SetLocalPlayer(slot, id);
        m_mpGame->GetPlayer(id)->m_name = name;
        m_mpGame->GetPlayer(id)->m_netNode = 0;
        if (spawned) {
            // The fixture owns the actors and the game's array only points at them. Each is
            // allocated by itself, so growing the vector does not move them.
            m_puppets.push_back(std::make_unique<qelActor>());
            m_mpGame->puppets[static_cast<size_t>(slot)] = m_puppets.back().get();
        }
    }
    // Gathers the labels of the selectable rows from top to bottom. The expected lists have one
    // entry per row, so a second label in a row would show up as a mismatch.
    static std::vector<std::string> RowLabels() {
        std::vector<std::string> labels;
        for (QelHotBox* row : Rows(Current())) {
            row->WalkWidgets([&](qelTkWidget& w) {
                if (auto* l = dynamic_cast<QelLabel*>(&w)) labels.push_back(l->m_text.c_str());
                return true;
            });
        }
        return labels;
    }

    TeamRecordingMode* mode = nullptr;
    std::vector<std::unique_ptr<qelActor>> m_puppets;
};
INSTANTIATE_TEST_SUITE_P(Emulated, PlayerMenus, testing::Values(false), ModeName);

TEST_P(PlayerMenus, TheKickListNamesRemotePlayersAndBansTheChosenOnesAddress) {
    m_network.SetRole(NETROLE_HOST);
    Local(0, 0, "Host", true);
    const netAddress_t bobAddress = PackedAddress("127.0.0.2", 7001);
    const netAddress_t catAddress = PackedAddress("127.0.0.3", 7003);
    Remote(1, 1, "Bob", bobAddress);
    // Row 1 of the list, player 3, node 2: the three numbers differ, so mixing up any two of them
    // would kick the wrong player or none.
    Remote(3, 2, "Cat %s%n", catAddress);

    g_pMenuManager->Open("qelUIMainMenuInstance");
    g_pMenuManager->Open("qelUIPlayerKickInstance");
    EXPECT_EQ(RowLabels(), (std::vector<std::string>{"Bob", "Cat %s%n"}));

    // Picks "Cat" in the second row, which must ask first and not kick at once.
    Select(0, 1);
    ASSERT_EQ(ClassName(), "qelUIConfirmMenuInstance");
    EXPECT_EQ(std::string(static_cast<qelUIConfirmMenuInstance*>(Current())->m_message.c_str()),
              "Are you sure you wish to kick Cat %s%n?\nThey will not be able to rejoin this game.");

    // "No" rebuilds the list, read afresh: Bob has left meanwhile.
    m_network.session.NetNodes[1].state = NETN_FREE;
    // In the question row 0 is yes and row 1 is no.
    Select(0, 1);
    ASSERT_EQ(ClassName(), "qelUIPlayerKickInstance");
    EXPECT_EQ(RowLabels(), std::vector<std::string>{"Cat %s%n"});

    // With "Bob" gone, "Cat" has moved up to row 0, so the row must lead to the player it shows
    // now and not to the one who had this place before.
    Select(0, 0);
    ASSERT_EQ(ClassName(), "qelUIConfirmMenuInstance");
    Select(0, 0);
    EXPECT_EQ(Current(), nullptr);
    ASSERT_EQ(m_network.session.banList.Length(), 1u);
    EXPECT_EQ(m_network.session.banList[0], catAddress);
    // The yes both bans the address and frees the node, so the player is out of the game at once
    // and not only barred from coming back.
    EXPECT_EQ(m_network.session.NetNodes[2].state, NETN_FREE);
}

// A name is shown as written even where it looks like a text key.
TEST_P(PlayerMenus, PlayerNamesAreNotLookedUpAsTexts) {
    // With this in place a looked-up name would read "[word_yes]", so the plain "$word_yes" shows
    // that no lookup took place.
    BracketTranslation translation;
    m_network.SetRole(NETROLE_HOST);
    Local(0, 0, "$word_no", true);
    Remote(2, 1, "$word_yes", PackedAddress("127.0.0.2", 7001));
    g_pMenuManager->Open("qelUIPlayerKickInstance");
    EXPECT_EQ(RowLabels(), std::vector<std::string>{"$word_yes"});
    g_pMenuManager->CloseAll();
    m_network.SetRole(NETROLE_LOCAL);
    // A second local player is needed, since with one alone the selection menu gives way to the
    // team menu and would show no names.
    Local(1, 1, "$word_ok", true);
    g_pMenuManager->Open("qelUIChangeTeamSelectInstance");
    EXPECT_EQ(RowLabels(), (std::vector<std::string>{"$word_no", "$word_ok"}));
}

TEST_P(PlayerMenus, AHostAloneOrWithLocalPlayersHasNobodyToKick) {
    m_network.SetRole(NETROLE_HOST);
    // No remote node is in the game, and the two players below both sit on node 0, so neither may
    // be listed. The page still opens, with no rows.
    m_network.session.NetNodes[1].state = NETN_FREE;
    Local(0, 0, "Host", true);
    Local(1, 1, "Couch", true);
    g_pMenuManager->Open("qelUIPlayerKickInstance");
    ASSERT_EQ(ClassName(), "qelUIPlayerKickInstance");
    EXPECT_TRUE(Rows(Current()).empty());
}

TEST_P(PlayerMenus, OneLocalPlayerGoesStraightToTheTeams) {
    m_network.SetRole(NETROLE_CLIENT);
    Local(0, 5, "Ann", true);
    g_pMenuManager->Open("qelUIMainMenuInstance");
    g_pMenuManager->Open("qelUIChangeTeamSelectInstance");
    // The selection menu was asked for, but with one candidate the team menu opens in its place.
    ASSERT_EQ(ClassName(), "qelUIChangeTeamInstance");
    EXPECT_EQ(RowLabels(), (std::vector<std::string>{"$team_red", "$team_blue"}));
    // Back returns to the menu that asked.
    g_pMenuManager->Back();
    // The main menu and not an empty selection menu: the skipped step leaves nothing on the stack.
    EXPECT_EQ(ClassName(), "qelUIMainMenuInstance");

    g_pMenuManager->Open("qelUIChangeTeamSelectInstance");
    Select(0, 1);
    // The pair is player id 5 and team 1, the second row. The player sits in slot 0, so passing
    // the slot in place of the id would give {0, 1}.
    EXPECT_EQ(mode->changes, (std::vector<std::pair<int32, int32>>{{5, 1}}));
    EXPECT_EQ(Current(), nullptr);
}

TEST_P(PlayerMenus, SplitScreenPlayersAreListedInSlotOrderAndEachChangesItsOwnTeam) {
    Local(0, 0, "Ann", true);
    // "Bea" has no puppet and is therefore left out, which makes the second row slot 2 and not
    // slot 1.
    Local(1, 3, "Bea", false);
    Local(2, 6, "Cy", true);
    // The second row goes first. Were the chosen player not set anew each time, the second round
    // would still change player 6.
    for (int32 row : {1, 0}) {
        SCOPED_TRACE(row);
        mode->changes.clear();
        g_pMenuManager->Open("qelUIChangeTeamSelectInstance");
        ASSERT_EQ(ClassName(), "qelUIChangeTeamSelectInstance");
        EXPECT_EQ(RowLabels(), (std::vector<std::string>{"Ann", "Cy"}));
        Select(0, row);
        ASSERT_EQ(ClassName(), "qelUIChangeTeamInstance");
        // "Cy" is in row 1, slot 2 and has id 6, so only a true translation from row to player id
        // gives the right number.
        EXPECT_EQ(UI_ChosenTeamPlayer(), row == 1 ? 6 : 0);
        Select(0, 0);
        EXPECT_EQ(mode->changes, (std::vector<std::pair<int32, int32>>{{row == 1 ? 6 : 0, 0}}));
        EXPECT_EQ(Current(), nullptr);
    }
}

#ifdef QEL_GAME_PACKAGE
// Built only when the path of a game package is given at compile time. It reads the shipped
// English texts and checks that each key in the list below is defined there, and that the failure
// sound exists.
TEST(MenuData, TheGamePackageHoldsTheMultiplayerMenusTexts) {
    g_pPakFile->Init();
    g_pPakFile->LoadZipFile(QEL_GAME_PACKAGE, false);
    EXPECT_TRUE(g_pPakFile->FileExists(qelUIMPEnterAddressInstance::FAILURE_SOUND));
    void* data = nullptr;
    const int32 length = g_pPakFile->OpenFile("localization/loc_english.txt", &data, g_tagFile);
    // The text is copied before the buffer is freed on the next line. A length of zero or less
    // gives an empty text, which fails further down.
    const std::string text = length > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(length)) : "";
    if (data) QEL_FREE(data);
    g_pPakFile->Shutdown();
    // Stands after the buffer is freed and the package closed, because a failing ASSERT returns at
    // once and would skip them.
    ASSERT_FALSE(text.empty());
    for (const char* key :
         {"mp_lobby_directip", "mp_lobby_ipfailed", "mp_lobby_new", "mp_lobby_public", "mp_lobby_publicXPlay",
          "mp_lobby_lan", "mp_lobby_localplayers", "mp_lobby_compatversions", "mp_lobby_compatmods",
          "mp_lobby_sortby", "mp_lobby_noresults", "mp_lobby_netmode", "mp_lobby_onlinepublic",
          "mp_lobby_onlineprivate", "mp_lobby_lanmode", "mp_lobby_localmode", "mp_lobby_gamesettings",
          "mp_lobby_localport", "mp_lobby_lobbyname", "mp_lobby_lobbyid", "mp_lobby_publiconline",
          "mp_lobby_privateonline", "mp_lobby_beginnew", "mp_lobby_startgame", "team_red", "team_blue",
          "word_refresh", "word_refreshing", "word_system", "phrase_deletechar"}) {
        // The line break in front and the " = \"" behind make the whole key match, so
        // "mp_lobby_lan" is not found inside "mp_lobby_lanmode". A key on the very first line of
        // the file would not be found this way.
        EXPECT_NE(text.find(std::string("\n") + key + " = \""), std::string::npos) << key;
    }
}
#endif

}  // namespace multiplayerMenusTest
