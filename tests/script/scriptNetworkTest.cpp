// Scripts read the network session's role through "Network".

#include <gtest/gtest.h>

#include "network/network.h"
#include "script/scriptValueSupport.h"

namespace {

TEST_F(ScriptValueTest, NetworkAnswersTheSessionsRole) {
    const char* code =
        "bool server, client, netgame;\n"
        "void run() { server = Network.IsServer(); client = Network.IsClient(); netgame = Network.IsNetgame(); }\n";
    const struct {
        int32 role;
        bool server, client, netgame;
    } cases[] = {{NETROLE_LOCAL, false, false, false},
                 {NETROLE_CONNECTING, false, false, false},
                 {NETROLE_HOST, true, false, true},
                 {NETROLE_CLIENT, false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.role);
        g_pNetwork->role = c.role;
        ASSERT_EQ(RunScript(code).result, AngelScript::asEXECUTION_FINISHED) << m_system.All();
        EXPECT_EQ(TestGlobal<bool>("server"), c.server);
        EXPECT_EQ(TestGlobal<bool>("client"), c.client);
        EXPECT_EQ(TestGlobal<bool>("netgame"), c.netgame);
    }
    g_pNetwork->role = NETROLE_LOCAL;
}

}  // namespace
