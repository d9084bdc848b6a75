// Commands on the network: their network form as bytes, a client's input
// sections with their flags and position reports, the host's reading of them
// and its echo, the host's queue of received commands and the network modes'
// draining of it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "game/player/player.h"
#include "game/player/playerNetInput.h"
#include "game/player/puppet.h"
#include "network/packetbuff/packetBuffer.h"
#include "support/gameRecorders.h"
#include "support/recordingSystem.h"
#include "support/scopedCvar.h"
#include "support/standInGame.h"

namespace playerCommandsTest {

using Bytes = std::vector<uint8>;

// Copies from the first byte up to the length, so tests can compare whole messages as byte lists.
Bytes Content(const qelPacketBuffer& buffer) {
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// Rewound after filling, so that reading starts at the first byte.
qelPacketBuffer BufferOf(const Bytes& bytes) {
    qelPacketBuffer buffer;
    buffer.SetData(bytes.data(), static_cast<int32>(bytes.size()));
    buffer.Rewind();
    return buffer;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// yaw 1.0, pitch -2.0, forward 0.5, side -1.0 as big-endian float bits.
const Bytes FOUR_FLOATS = {0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0, 0xBF, 0x80, 0, 0};

// The values behind the bytes of FOUR_FLOATS; change both together. It takes the base input, so it
// serves the global inputs as well as commands.
void SetLook(qelPlayerInput& input) {
    input.yawDelta = 1.0f;
    input.pitchDelta = -2.0f;
    input.forwardMove = 0.5f;
    input.sideMove = -1.0f;
}

// Leaves the other fields at their defaults. The input's number is not set here, since AddCommand
// receives it separately.
qelPlayerCmd QueuedCommand(uint16 buttons) {
    qelPlayerCmd command;
    command.buttons = buttons;
    return command;
}

class PlayerCommandsTest : public testing::Test {
protected:
    PlayerCommandsTest() : m_network(m_log) {}
    // The two inputs and the prediction list are globals and would carry a test's commands into
    // the next one.
    ~PlayerCommandsTest() override {
        g_playerInputs[0] = qelPlayerInput();
        g_playerInputs[1] = qelPlayerInput();
        PlayerPrediction_Clear();
        Game().RemoveAllGameObjects();
    }

    LoopFreeGame& Game() { return m_game.Game(); }
    qelPlayer& Player(int32 id) { return *Game().GetPlayer(id); }

    // Sets the player's pointer directly and adds no components, which is enough for tests that
    // read and write the puppet's own fields.
    qelPuppet* GivePuppet(int32 id) {
        auto* puppet = new qelPuppet;
        Player(id).m_puppet = puppet;
        return puppet;
    }

    // A client section of local slot 0 with the given set-up.
    Bytes Section(int32 unacknowledged = 0) {
        qelPacketBuffer buffer(qelPacketBuffer::DEFAULT_SIZE);
        // Besides filling the buffer, this hands the command on, to prediction or to the player's
        // record. A test that calls Section therefore changes that state as well.
        netInput::WriteLocalSection(buffer, 0, unacknowledged);
        return Content(buffer);
    }

    RecordingSystem m_system;
    ScopedGame<LoopFreeGame> m_game;
    recorders::Log m_log;
    SessionInRole m_network;
};

TEST_F(PlayerCommandsTest, TheNetworkFormIsAVarIntAndFourBigEndianFloats) {
    // 0x3FF takes two bytes: the low seven bits are 0x7F, and with the continuation bit 0x80 they
    // give 0xFF; the remaining 1023 >> 7 is 7. Zero still takes one byte.
    const struct {
        uint16 buttons;
        Bytes varint;
    } cases[] = {{0x1, {0x01}}, {0x3FF, {0xFF, 0x07}}, {0x0, {0x00}}};
    for (const auto& c : cases) {
        qelPlayerCmd command = QueuedCommand(c.buttons);
        SetLook(command);
        qelPacketBuffer buffer(64);
        command.Write(buffer);
        EXPECT_EQ(Content(buffer), Concat({c.varint, FOUR_FLOATS})) << c.buttons;

        qelPlayerCmd read;
        // Reads from a fresh, rewound copy, so the reading does not depend on where the writing
        // stopped.
        qelPacketBuffer written = BufferOf(Content(buffer));
        read.Read(written);
        EXPECT_FALSE(written.Error());
        EXPECT_EQ(read.buttons, c.buttons);
        EXPECT_EQ(read.pitchDelta, -2.0f);
        EXPECT_EQ(read.sideMove, -1.0f);
    }
}

TEST_F(PlayerCommandsTest, ACutFormReadsZerosAndTheFlagAndKeepsTheOtherFields) {
    qelPlayerCmd command;
    SetLook(command);
    command.buttonHeldTime[3] = 8;
    command.tick = 12;
    command.inputTic = 5;
    // The first byte is a complete varint, so the buttons arrive. Three bytes are too few for the
    // first float, so that one and the three after it read as zero and the error flag is set.
    qelPacketBuffer buffer = BufferOf({0x04, 0x3F, 0x80, 0x00});
    command.Read(buffer);
    EXPECT_TRUE(buffer.Error());
    EXPECT_EQ(command.buttons, 0x4);
    EXPECT_EQ(command.yawDelta, 0.0f);
    EXPECT_EQ(command.pitchDelta, 0.0f);
    EXPECT_EQ(command.forwardMove, 0.0f);
    EXPECT_EQ(command.sideMove, 0.0f);
    // Held times, tick and input number are not part of the network form, so Read leaves them as
    // they were.
    EXPECT_EQ(command.buttonHeldTime[3], 8);
    EXPECT_EQ(command.tick, 12u);
    EXPECT_EQ(command.inputTic, 5);
}

// After the trip through the buffer NaN and infinity have become 0, while finite moves are cut to
// the range from -1 to 1: 2.0 gives 1.0 and -3.0 gives -1.0.
TEST_F(PlayerCommandsTest, APeersNonFiniteLookReadsAsZeroAndItsMovesStayInRange) {
    qelPlayerCmd sent;
    sent.yawDelta = std::numeric_limits<float>::quiet_NaN();
    sent.pitchDelta = -std::numeric_limits<float>::infinity();
    sent.forwardMove = 2.0f;
    sent.sideMove = -3.0f;
    qelPacketBuffer buffer(64);
    sent.Write(buffer);
    // Back to the first byte, since the same buffer is now read.
    buffer.Rewind();
    qelPlayerCmd read;
    read.Read(buffer);
    EXPECT_EQ(read.yawDelta, 0.0f);
    EXPECT_EQ(read.pitchDelta, 0.0f);
    EXPECT_EQ(read.forwardMove, 1.0f);
    EXPECT_EQ(read.sideMove, -1.0f);
}

// The flags byte has 0x1 for alternate ammo and 0x2 for a position report. The report needs client
// movement, a puppet, and that puppet alive.
struct SectionCase {
    const char* name;
    bool altAmmo;
    bool clientMovement;
    bool puppet;
    bool dead;
    uint8 flags;
};

TEST_F(PlayerCommandsTest, ASectionsFlagsComeFromItsPlayerAlone) {
    const SectionCase cases[] = {
        {"nothing", false, false, true, false, 0x0},
        {"alternate ammo", true, false, true, false, 0x1},
        {"host moves the puppets", false, false, true, false, 0x0},
        {"client movement without a puppet", false, true, false, false, 0x0},
        {"client movement, live puppet", false, true, true, false, 0x2},
        {"client movement, dead puppet", false, true, true, true, 0x0},
        {"both", true, true, true, false, 0x3},
    };
    SetLook(g_playerInputs[0]);
    g_playerInputs[0].buttons = BC_ATTACK;
    for (const SectionCase& c : cases) {
        Player(0).m_bAltAmmo = c.altAmmo;
        m_network.session.SetClientMovement(c.clientMovement);
        // Lets go of the puppet of the row before, so that the row without one really has none.
        Player(0).m_puppet.Release();
        if (c.puppet) GivePuppet(0)->PlayerFlags = c.dead ? PF_DEAD : 0;
        const Bytes section = Section();
        // One byte of buttons, 16 bytes of floats and the flags byte make 18; a position report
        // adds 22 and makes 40.
        ASSERT_EQ(section.size(), (c.flags & 0x2) ? 40u : 18u) << c.name;
        EXPECT_EQ(Bytes(section.begin(), section.begin() + 17), Concat({{0x01}, FOUR_FLOATS})) << c.name;
        // The flags follow the 17 bytes of the network form, so they sit at index 17.
        EXPECT_EQ(section[17], c.flags) << c.name;
    }
}

TEST_F(PlayerCommandsTest, APositionReportIsTwentyTwoBytesWithRegionMinusOneOutsideARegion) {
    m_network.session.SetClientMovement(true);
    qelPuppet* puppet = GivePuppet(0);
    puppet->vOrigin = qelVec3(1.0f, 2.0f, 3.0f);
    puppet->pitch = 0.5f;
    puppet->yaw = -1.0f;
    const Bytes section = Section();
    // Three floats of origin (12 bytes), the region as a 16-bit number (2), then pitch and yaw (8)
    // make 22. A puppet in no region sends -1, which is FF FF.
    const Bytes report = {0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x40, 0x40, 0, 0, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0xBF, 0x80, 0, 0};
    ASSERT_EQ(section.size(), 18u + 22u);
    EXPECT_EQ(Bytes(section.begin() + 18, section.end()), report);
}

// Who moves the puppet decides where the command goes. When the host does, the client keeps the
// command for prediction; when the client does, it becomes the player's current command at once.
TEST_F(PlayerCommandsTest, AfterItsSectionTheCommandIsTheClientsOwnOrGoesToPrediction) {
    SetLook(g_playerInputs[0]);
    g_playerInputs[0].buttons = BC_JUMP;
    Section(3);
    ASSERT_EQ(PlayerPrediction_PendingCount(), 1);
    EXPECT_EQ(PlayerPrediction_PendingCommand(0).buttons, BC_JUMP);
    EXPECT_EQ(Player(0).m_cmd.buttons, 0) << "prediction, not the record, takes it";

    // Only slot 0 is predicted.
    Game().SetLocalPlayer(1, 1);
    Game().SetLocalPlayerActive(1, true);
    qelPacketBuffer buffer(64);
    // A section for the second local player leaves the pending count at 1.
    netInput::WriteLocalSection(buffer, 1, 3);
    EXPECT_EQ(PlayerPrediction_PendingCount(), 1);

    m_network.session.SetClientMovement(true);
    // With client movement on, the pending count does not grow and the player's record takes the
    // buttons and the look.
    Section(4);
    EXPECT_EQ(PlayerPrediction_PendingCount(), 1);
    EXPECT_EQ(Player(0).m_cmd.buttons, BC_JUMP);
    EXPECT_EQ(Player(0).m_cmd.yawDelta, 1.0f);
}

TEST_F(PlayerCommandsTest, TheHostDropsANodeForAReportItDidNotAllowOrACutSection) {
    m_network.session.SetClientMovement(true);
    GivePuppet(0);
    // Taken while client movement is on and a live puppet exists, so it carries the report.
    const Bytes withReport = Section();
    m_network.session.SetClientMovement(false);
    // Client movement is off from here through the loop, so this section has no report, and the
    // one above becomes a report the host did not allow. The cut rows stop before the flags byte
    // and inside the first float.
    const Bytes plain = Section();
    const struct {
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {withReport, "Illegal input flag"},
        {Bytes(plain.begin(), plain.end() - 1), "Illegal input length"},
        {Bytes(plain.begin(), plain.begin() + 3), "Illegal input length"},
    };
    for (const auto& c : cases) {
        qelPacketBuffer buffer = BufferOf(c.bytes);
        qelPlayer* players[] = {&Player(5)};
        int32 last = 0;
        // Input 1 is newer than the last one, 0, so its number is no ground for refusal. The
        // returned text is the reason to drop the sender; null means the sections were accepted.
        const char* reason = netInput::ReceiveSections(buffer, 1, players, 1, last);
        EXPECT_STREQ(reason, c.reason);
        // A refused section leaves no trace: nothing is queued and the last input number stays as
        // it was.
        EXPECT_EQ(Player(5).m_cmdBuffers.Length(), 0u);
        EXPECT_EQ(last, 0);
    }
    // Allowed again, so that the cut inside the report's yaw is what fails and not the flag.
    m_network.session.SetClientMovement(true);
    qelPacketBuffer cut = BufferOf(Bytes(withReport.begin(), withReport.end() - 2));
    qelPlayerCmd command;
    EXPECT_STREQ(netInput::ReadSection(cut, command), "Illegal input length");
}

TEST_F(PlayerCommandsTest, TheHostQueuesASectionByteForByteOnlyForANewerInput) {
    m_network.session.SetClientMovement(true);
    qelPuppet* puppet = GivePuppet(0);
    puppet->vOrigin = qelVec3(-5.0f, 6.5f, 100.0f);
    puppet->yaw = 0.25f;
    Player(0).m_bAltAmmo = 1;
    SetLook(g_playerInputs[0]);
    g_playerInputs[0].buttons = BC_FORWARD | BC_CROUCH;
    const Bytes section = Section();

    qelPlayer* players[] = {&Player(7)};
    int32 last = 4;
    qelPacketBuffer buffer = BufferOf(section);
    // An input that is not newer is no error: the section is read and accepted with null, but
    // nothing is queued.
    EXPECT_EQ(netInput::ReceiveSections(buffer, 4, players, 1, last), nullptr);
    EXPECT_EQ(Player(7).m_cmdBuffers.Length(), 0u) << "not newer than the last";
    // The first call has read the section to its end, so the buffer has to go back to its start
    // before it is read again.
    buffer.Rewind();
    EXPECT_EQ(netInput::ReceiveSections(buffer, 9, players, 1, last), nullptr);
    EXPECT_EQ(last, 9);
    ASSERT_EQ(Player(7).m_cmdBuffers.Length(), 1u);
    const qelPlayerCmd& queued = Player(7).m_cmdBuffers[0];
    EXPECT_EQ(queued.inputTic, 9);
    // Alternate ammo (0x1) and position report (0x2) together.
    EXPECT_EQ(queued.flags, 0x3);

    qelPacketBuffer again(qelPacketBuffer::DEFAULT_SIZE);
    // Writes the queued command in the order of a section: network form, flags, report. Equal
    // bytes show that nothing was lost or rounded between client and queue.
    queued.Write(again);
    again.WriteByte(queued.flags);
    queued.WritePositionReport(again);
    EXPECT_EQ(Content(again), section);
}

TEST_F(PlayerCommandsTest, TheEchoCarriesEveryPlayerInPlayAndComesBackOnTheClient) {
    qelPlayer& remote = Player(2);
    remote.m_state = PLAYER_INLEVEL;
    remote.m_bAltAmmo = 1;
    remote.m_cmd.buttons = BC_ATTACK | BC_SCOPEZOOMOUT;
    SetLook(remote.m_cmd);
    Player(0).m_state = PLAYER_INLEVEL;
    Player(0).m_cmd.buttons = BC_JUMP;
    Player(4).m_state = PLAYER_OUTOFPLAY;
    // Has buttons set, so that a player wrongly included in the echo would show up in the bytes.
    Player(4).m_cmd.buttons = BC_JUMP;

    qelPacketBuffer echo(qelPacketBuffer::DEFAULT_SIZE);
    netInput::WriteEcho(echo);
    const Bytes zeros(16, 0);
    // Each entry is the player's id, the network form and a byte for alternate ammo. Player 2's
    // buttons 0x81 0x04 mean 1 + 4 * 128 = 513, or 0x201. Player 4 is out of play and does not
    // appear.
    EXPECT_EQ(Content(echo), Concat({{0x00, 0x02}, zeros, {0x00}, {0x02, 0x81, 0x04}, FOUR_FLOATS, {0x01}}));

    const Bytes bytes = Content(echo);
    const struct {
        bool clientMovement;
        uint16 localButtons;
    } cases[] = {{false, BC_JUMP}, {true, BC_CROUCH}};
    // Under client movement the echo leaves the client's own record alone, so the BC_CROUCH set
    // below stays. Otherwise the echoed BC_JUMP replaces it. The remote player is taken from the
    // echo in both cases.
    for (const auto& c : cases) {
        m_network.session.SetClientMovement(c.clientMovement);
        remote.m_cmd = qelPlayerInput();
        remote.m_bAltAmmo = 0;
        Player(0).m_cmd.buttons = BC_CROUCH;
        qelPacketBuffer received = BufferOf(bytes);
        netInput::ReadEcho(received);
        EXPECT_EQ(remote.m_cmd.buttons, BC_ATTACK | BC_SCOPEZOOMOUT);
        EXPECT_EQ(remote.m_cmd.sideMove, -1.0f);
        EXPECT_EQ(remote.m_bAltAmmo, 1);
        EXPECT_EQ(Player(0).m_cmd.buttons, c.localButtons) << "client movement " << c.clientMovement;
    }
}

TEST_F(PlayerCommandsTest, TheQueueTakesOnlyNewerInputsAndStartsAfreshOnceEmptied) {
    qelPlayer& player = Player(6);
    for (int32 tic : {5, 6, 7}) EXPECT_EQ(player.AddCommand(tic, QueuedCommand(1)), tic);
    // The result is the given number even when the command is refused, so a caller cannot learn
    // from it whether the command was queued; the length tells.
    EXPECT_EQ(player.AddCommand(7, QueuedCommand(2)), 7);
    EXPECT_EQ(player.AddCommand(4, QueuedCommand(2)), 4);
    EXPECT_EQ(player.m_cmdBuffers.Length(), 3u);
    player.AddCommand(8, QueuedCommand(3));
    ASSERT_EQ(player.m_cmdBuffers.Length(), 4u);
    EXPECT_EQ(player.m_cmdBuffers.Last().inputTic, 8);
    EXPECT_EQ(player.m_cmdBuffers.Last().buttons, 3);
    for (int32 i = 0; i < 4; i++) player.PopCommand();
    EXPECT_EQ(player.m_cmdBuffers.Size(), 0u) << "the last one frees the storage";
    // Popping an empty queue does nothing.
    player.PopCommand();
    // A new input is compared with the last one still queued. Once the queue is empty there is
    // none, so 0 is taken although 8 has been seen before.
    player.AddCommand(0, QueuedCommand(1));
    EXPECT_EQ(player.m_cmdBuffers.Length(), 1u);
}

TEST_F(PlayerCommandsTest, AFloodingClientIsRefusedPast128QueuedCommands) {
    qelPlayer& player = Player(6);
    for (int32 tic = 1; tic <= 130; tic++) player.AddCommand(tic, QueuedCommand(1));
    EXPECT_EQ(player.m_cmdBuffers.Length(), 128u);
    // The first 128 stay and numbers 129 and 130 are turned away, so a full queue refuses new
    // commands instead of dropping old ones.
    EXPECT_EQ(player.m_cmdBuffers.Last().inputTic, 128);
}

TEST_F(PlayerCommandsTest, PopCommandShrinksTheStorageByWholeGranules) {
    qelPlayer& player = Player(6);
    // The 65th command does not fit into 64 places, so the storage grows to 128.
    for (int32 tic = 0; tic < 65; tic++) player.AddCommand(tic, QueuedCommand(1));
    EXPECT_EQ(player.m_cmdBuffers.Size(), 128u);
    player.PopCommand();
    EXPECT_EQ(player.m_cmdBuffers.Length(), 64u);
    EXPECT_EQ(player.m_cmdBuffers.Size(), 64u) << "64 rounded up to the granule is below 128";
    EXPECT_EQ(player.m_cmdBuffers[0].inputTic, 1);
    EXPECT_EQ(player.m_cmdBuffers.Last().inputTic, 64);
    // 63 commands still round up to 64 places, so this pop leaves the storage as it is.
    player.PopCommand();
    EXPECT_EQ(player.m_cmdBuffers.Size(), 64u);
}

TEST_F(PlayerCommandsTest, GrabNextInputAppliesFlagsAndRecountsHeldTimes) {
    qelPlayer& player = Player(3);
    qelPlayerCmd command = QueuedCommand(BC_ATTACK | BC_FORWARD);
    // A held time that arrives with the command must not be used: the result for this button below
    // is 0, not 9.
    command.buttonHeldTime[5] = 9;
    command.flags = qelPlayerCmd::CMD_ALTAMMO;
    player.AddCommand(1, command);

    player.m_state = PLAYER_PRESENT;
    EXPECT_EQ(player.GrabNextInput().buttons, 0) << "a player out of the game gets nothing";
    EXPECT_EQ(player.m_bAltAmmo, 0);
    EXPECT_EQ(m_system.All(), "");

    player.m_state = PLAYER_INLEVEL;
    // Held times are counted on from the player's previous command. Button 2 is pressed and goes
    // from 4 to 5, button 0 from 0 to 1, and button 5 is not pressed and falls from 6 to 0.
    player.m_cmd.buttonHeldTime[2] = 4;
    player.m_cmd.buttonHeldTime[5] = 6;
    const qelPlayerCmd& grabbed = player.GrabNextInput();
    EXPECT_EQ(grabbed.buttons, BC_ATTACK | BC_FORWARD);
    EXPECT_EQ(grabbed.buttonHeldTime[0], 1);
    EXPECT_EQ(grabbed.buttonHeldTime[2], 5);
    EXPECT_EQ(grabbed.buttonHeldTime[5], 0);
    EXPECT_EQ(player.m_bAltAmmo, 1);
    EXPECT_EQ(player.m_cmdBuffers.Length(), 1u) << "it stays queued";

    player.PopCommand();
    // In this state an empty queue is worth a message, while a player who was merely present got
    // empty input and no message.
    player.m_state = PLAYER_OUTOFPLAY;
    EXPECT_EQ(player.GrabNextInput().buttons, 0);
    EXPECT_EQ(m_system.All(), "qelPlayer::GrabNextInput: player 3 m_cmdBuffers.Length() == 0\n");
}

TEST_F(PlayerCommandsTest, AReportMovesThePuppetUnlessAValueIsNotFinite) {
    qelPlayer& player = Player(3);
    player.m_state = PLAYER_INLEVEL;
    qelPuppet* puppet = GivePuppet(3);
    qelPlayerCmd report;
    report.flags = qelPlayerCmd::CMD_POSITION;
    report.origin = qelVec3(10.0f, 20.0f, 30.0f);
    // Outside a region the report still moves the puppet.
    report.regionIndex = -1;
    report.pitch = 0.25f;
    report.yaw = -0.5f;
    qelPlayerCmd poisoned = report;
    // The other values equal those of the good report. The test therefore shows that the bad ones
    // are kept out, not whether the rest of such a report is still applied.
    poisoned.origin.y = std::numeric_limits<float>::infinity();
    poisoned.yaw = std::numeric_limits<float>::quiet_NaN();

    player.AddCommand(1, report);
    player.AddCommand(2, poisoned);
    player.GrabNextInput();
    EXPECT_EQ(puppet->vOrigin.z, 30.0f);
    EXPECT_EQ(puppet->pitch, 0.25f);
    EXPECT_EQ(puppet->yaw, -0.5f);
    // Grabbing leaves the command queued, so the first report has to be popped before the second
    // can be read.
    player.PopCommand();
    player.GrabNextInput();
    EXPECT_EQ(puppet->vOrigin.y, 20.0f);
    EXPECT_EQ(puppet->yaw, -0.5f);
}

TEST_F(PlayerCommandsTest, AnOutOfRangeRegionWarnsOnlyInDeveloperMode) {
    qelPlayer& player = Player(3);
    player.m_state = PLAYER_INLEVEL;
    GivePuppet(3);
    qelPlayerCmd report;
    report.flags = qelPlayerCmd::CMD_POSITION;
    report.regionIndex = -1;
    player.AddCommand(1, report);
    {
        // The inner scope ends the quiet setting before the loud one begins. The same command
        // serves both calls, because grabbing does not remove it.
        ScopedCvar quiet(developer, "0");
        player.GrabNextInput();
        EXPECT_TRUE(m_system.Warnings().empty());
    }
    ScopedCvar loud(developer, "1");
    player.GrabNextInput();
    EXPECT_EQ(m_system.Warnings(),
              std::vector<std::string>{"qelPlayer::GrabNextInput: player 3 Region -1 is out of range!\n"});
}

TEST_F(PlayerCommandsTest, TheHostDrainsFifteenCommandsForTheDeadAndFourForTheLiving) {
    m_network.SetRole(NETROLE_HOST);
    qelPlayer& dead = Player(1);
    qelPlayer& alive = Player(2);
    qelPlayer& local = Player(0);
    dead.m_state = alive.m_state = local.m_state = PLAYER_INLEVEL;
    // Death is read from the actor's flags here, while the section test marks its dead puppet in
    // PlayerFlags.
    GivePuppet(1)->Flags |= AF_DEAD;
    GivePuppet(2);
    for (int32 tic = 1; tic <= 20; tic++) {
        for (qelPlayer* player : {&dead, &alive, &local}) player->AddCommand(tic, QueuedCommand(BC_FORWARD));
    }
    EXPECT_EQ(dead.CommandsToRun(), 15);
    EXPECT_EQ(alive.CommandsToRun(), 4);

    Player_TickNetworkModePlayers();
    // Of 20 commands the dead player runs 15 and keeps 5, the living one runs 4 and keeps 16. Each
    // command run counts as one tick of that player.
    EXPECT_EQ(dead.m_cmdBuffers.Length(), 5u);
    EXPECT_EQ(dead.m_tickCount, 15);
    EXPECT_EQ(alive.m_cmdBuffers.Length(), 16u);
    EXPECT_EQ(alive.m_tickCount, 4);
    EXPECT_EQ(alive.m_cmd.buttons, BC_FORWARD);
    EXPECT_EQ(alive.m_cmd.buttonHeldTime[2], 4) << "recounted command after command";
    EXPECT_EQ(local.m_cmdBuffers.Length(), 20u) << "the host's own player is not drained";
    // The host's own player steps once per call, however many commands are queued for it.
    EXPECT_EQ(local.m_tickCount, 1);

    Player_TickNetworkModePlayers();
    EXPECT_EQ(dead.m_cmdBuffers.Length(), 0u);
    // The limit is a maximum: the 5 commands left are run, which makes 15 + 5 = 20, and the queue
    // is empty.
    EXPECT_EQ(dead.m_tickCount, 20);
    EXPECT_EQ(alive.m_tickCount, 8);
}

TEST_F(PlayerCommandsTest, EveryOtherPlayerStepsOncePerTick) {
    const struct {
        netRole_t role;
        int32 ticks[4];  // players 0 (local, present), 1 (out of play), 2 (in play), 3 (free)
    } cases[] = {
        {NETROLE_HOST, {0, 0, 0, 0}},  // remote players with empty queues run nothing
        {NETROLE_CLIENT, {1, 0, 1, 0}},
        {NETROLE_LOCAL, {0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        m_network.SetRole(c.role);
        // In the order of the columns of the table above.
        const int32 states[] = {PLAYER_PRESENT, PLAYER_OUTOFPLAY, PLAYER_INLEVEL, PLAYER_FREE};
        for (int32 id = 0; id < 4; id++) {
            Player(id).m_state = states[id];
            // The players are kept from one row to the next, so the counters have to start again
            // at zero.
            Player(id).m_tickCount = 0;
        }
        Player_TickNetworkModePlayers();
        for (int32 id = 0; id < 4; id++) EXPECT_EQ(Player(id).m_tickCount, c.ticks[id]) << c.role << " " << id;
    }
    m_network.SetRole(NETROLE_HOST);
    // The host row above had this player merely present, and it did not step; out of play it does.
    Player(0).m_state = PLAYER_OUTOFPLAY;
    Player(0).m_tickCount = 0;
    Player_TickNetworkModePlayers();
    EXPECT_EQ(Player(0).m_tickCount, 1) << "the host's own player out of play";
}

}  // namespace playerCommandsTest
