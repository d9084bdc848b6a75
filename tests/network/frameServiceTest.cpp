// The frame service's steps that exist so far: the developer-mode refusal,
// the LAN search's answers read every frame, and the receipt of datagrams in
// the host role.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "network/network.h"
#include "support/keyedPak.h"
#include "support/loopbackEndpoint.h"
#include "support/recordingMenuManager.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/sessionInRole.h"
#include "support/standInGame.h"

namespace frameServiceTest {

constexpr const char* REFUSED = "Developer mode enabled, network service has been disabled!\n";
constexpr const char* ABORTED =
    "qelNetwork aborted|Developer mode enabled, network service has been disabled!\nRestart the program with "
    "developer mode disabled to enable networking.";

TEST(FrameService, DeveloperModeEndsEverySessionForTheRestOfTheRun) {
    RecordingSystem system;
    ScopedGame<> game;
    RecordingMenuManager menus;
    SessionInRole host(NETROLE_HOST);
    host.session.RunFrame();
    EXPECT_EQ(host.Role(), NETROLE_HOST) << "not refused while developer mode is off";
    EXPECT_EQ(system.All(), "");
    {
        ScopedCvar on(developer, "1");
        host.session.RunFrame();
    }
    EXPECT_EQ(host.Role(), NETROLE_LOCAL);
    EXPECT_EQ(system.All(), REFUSED);
    EXPECT_EQ(menus.notices, std::vector<std::string>{ABORTED});
    // Off again: still refused, and said only once.
    host.SetRole(NETROLE_HOST);
    host.session.RunFrame();
    EXPECT_EQ(host.Role(), NETROLE_LOCAL);
    EXPECT_EQ(system.All(), REFUSED);
    EXPECT_EQ(menus.notices.size(), 2u);
    // A local machine is refused without a notice.
    host.session.RunFrame();
    EXPECT_EQ(menus.notices.size(), 2u);
}

// A host and a querier on loopback, each driven only by its frame service.
TEST(FrameService, EachFrameAHostAnswersAndAQuerierLists) {
    RecordingSystem system;
    KeyedPak pak;
    ScopedGame<> game;
    game->GetPlayer(0)->m_name = "Ann";
    SessionInRole host(NETROLE_HOST);
    loopback::Endpoint own;
    host.session.socket = own.socket;
    host.session.packet = own.packet;
    host.session.NetNodes[0].players.Push(0);
    qelNetwork querier;
    querier.SendLANBroadcast("127.0.0.1", loopback::BoundPort(own.socket));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (querier.LANServers().Length() == 0 && std::chrono::steady_clock::now() < deadline) {
        host.session.RunFrame();
        querier.RunFrame();
    }
    ASSERT_EQ(querier.LANServers().Length(), 1u);
    EXPECT_EQ(querier.LANServers()[0].display, qelStr("[1.5.2] Ann (1/16) :  : "));
    EXPECT_EQ(querier.LANServers()[0].address, own.Address());
    host.session.socket = nullptr;
    host.session.packet = nullptr;
}

}  // namespace frameServiceTest