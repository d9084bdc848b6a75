// Actor effects: programs read from ".qafx" files and run tick by tick on an
// actor, their save form, and the programs that would never give a tick back.

#include <gtest/gtest.h>

#include <cmath>

#include "core/blockArchive.h"
#include "game/actorTestSupport.h"
#include "support/recordingSystem.h"
#include "text/textTestUtil.h"

namespace actorFxTest {

// Programs are blocks of $commands, and the tests pick them by name. notes.txt holds a well-formed
// block with a command no program may use, so it shows that only ".qafx" files are read: had it
// been loaded, SetUp itself would end in the fatal error for an unknown command. "paint" repeats
// too, but its $wait( 1 ) gives the tick back, so it is not warned about, unlike "spin" and
// "chime".
const MountedPackage::FileList EFFECTS = {
    {"actorfx/test.qafx",
     "hold { $wait( 2 ) $trans( 7 ) }\n"
     "fade { $trans( 255 ) $fade_trans( 0, 15 ) $trans( 9 ) }\n"
     "grow { $scale( { 2 2 2 }, 0.5 ) $color( { 1 2 3 }, 0.25 ) $color_outline( { 4 5 6 } ) }\n"
     "instant { $trans( 100 ) $fade_trans( 0, 0 ) $set_outline_thickness( 3 ) }\n"
     "colors { $fade_color( { 255 0 0 }, 1, 1 ) $clear_outline $remove }\n"
     "paint { $color( { 255 255 255 }, 50 ) $color_outline( { 255 255 255 } ) $wait( 1 ) $repeat }\n"},
    {"actorfx/loops.qafx", "spin { $trans( 1 ) $repeat }\nchime { $play_sound( 4 ) $play_sound( 5 ) $repeat }\n"},
    {"actorfx/notes.txt", "ignored { $bogus }\n"},
};

class ActorFxTest : public GameObjectListTest {
protected:
    // The package must be mounted before LoadAll, which reads the programs from it. The actor
    // comes last, so the programs are there for any RunFxEvent a test makes on it.
    void SetUp() override {
        GameObjectListTest::SetUp();
        m_package = std::make_unique<MountedPackage>(EFFECTS);
        g_pActorFxManager->LoadAll();
        m_actor = new qelActor;
    }
    // Undoes SetUp in reverse: the programs are dropped and the package is unmounted before the
    // base fixture tears down.
    void TearDown() override {
        g_pActorFxManager->Clear();
        m_package.reset();
        GameObjectListTest::TearDown();
    }

    // Runs the effect for a number of ticks.
    void Run(int32 ticks) {
        // Steps the effect state alone. Anything that belongs to the actor's own Tick, such as
        // bringing back a highlight, does not happen here.
        for (int32 i = 0; i < ticks; i++) m_actor->fxState.Run(*m_actor);
    }

    // A plain member, built before SetUp runs, so it also records the warnings that LoadAll gives
    // there. The test of endless loops reads them.
    RecordingSystem m_messages;
    std::unique_ptr<MountedPackage> m_package;
    qelActor* m_actor = nullptr;
};

// A wait unit is four ticks: $wait( 2 ) lasts 2 * 4 = 8. The first tick only starts the wait, so
// after 1 + 7 ticks one is still to come and the opacity is untouched. The ninth runs $trans( 7 )
// and, in the same tick, the end of the program.
TEST_F(ActorFxTest, AWaitOfTwoHoldsEightTicks) {
    m_actor->RunFxEvent("hold");
    Run(1 + 7);
    EXPECT_EQ(m_actor->fxState.opacity, 255.0f);
    Run(1);
    EXPECT_EQ(m_actor->fxState.opacity, 7.0f);
    EXPECT_FALSE(m_actor->fxState.running);
}

// The length is in the same unit as a wait: 15 * 4 = 60 ticks from 255 down to 0. After tick 30 of
// the fade, for example, the opacity is 255 * (1 - 30 / 60) = 127.5.
TEST_F(ActorFxTest, AFadeOfFifteenIsSixtyLinearTicks) {
    m_actor->RunFxEvent("fade");
    Run(1);  // the fade starts
    for (int32 tick = 1; tick <= 59; tick++) {
        Run(1);
        ASSERT_NEAR(m_actor->fxState.opacity, 255.0f * (1.0f - tick / 60.0f), 1e-3f) << tick;
    }
    Run(1);
    EXPECT_EQ(m_actor->fxState.opacity, 9.0f) << "reached, and the next command ran in the same tick";
}

TEST_F(ActorFxTest, ScaleColourAndOutline) {
    // $scale multiplies the actor's own scale and does not replace it: { 2 2 2 } on 0.5 gives 1.0,
    // the value expected below.
    m_actor->vScale = qelVec3(0.5f, 0.5f, 0.5f);
    m_actor->RunFxEvent("grow");
    Run(1);
    // A reference, not a copy, so the checks after the second program see the state as it is then.
    const qelActorFxState& fx = m_actor->fxState;
    EXPECT_EQ(fx.effectScale, qelVec3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(fx.scaleWeight, 0.5f);
    EXPECT_EQ(fx.color, qelVec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(fx.colorWeight, 0.25f);
    EXPECT_EQ(fx.outlineColor, qelVec3(4.0f, 5.0f, 6.0f));
    EXPECT_TRUE(fx.outlineOn);
    EXPECT_FALSE(fx.running);

    m_actor->RunFxEvent("colors");
    // One tick starts the colour fade and four carry it out (length 1 * 4). The fade lands on the
    // fifth tick, and $clear_outline and $remove run in that same tick.
    Run(1 + 4);
    EXPECT_EQ(fx.color, qelVec3(255.0f, 0.0f, 0.0f));
    EXPECT_FALSE(fx.outlineOn);
    EXPECT_TRUE(m_actor->bStale) << "the program removed its actor";
}

TEST_F(ActorFxTest, UnknownProgramsChangeNothing) {
    // "ignored" exists only in the .txt file and "nothing" in no file at all. Both requests must
    // leave the state idle instead of failing.
    m_actor->RunFxEvent("ignored");
    m_actor->RunFxEvent("nothing");
    EXPECT_FALSE(m_actor->fxState.running);
}

// A fade of length 0 has no ticks to spread its change over, so the target value is set at once
// and the program goes straight on to $set_outline_thickness and its end, all in a single tick.
TEST_F(ActorFxTest, AFadeOfNoLengthLandsAtOnce) {
    m_actor->RunFxEvent("instant");
    Run(1);
    EXPECT_EQ(m_actor->fxState.opacity, 0.0f);
    EXPECT_EQ(m_actor->fxState.outlineThickness, 3.0f);
    EXPECT_FALSE(m_actor->fxState.running);
}

// The loader reports such a program but still keeps it, so it can be started. Run must then give
// up after a limited number of steps, or the first of these three ticks would never return. The
// program stays marked as running because it has not reached an end.
TEST_F(ActorFxTest, ALoopWithoutAPauseIsReportedAndCannotHoldTheTick) {
    const std::vector<std::string> warnings = m_messages.Warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "qelActorFxManager::Load: actorfx/loops.qafx: \"spin\" repeats without a wait or a fade\n");
    m_actor->RunFxEvent("spin");
    Run(3);
    EXPECT_TRUE(m_actor->fxState.running);
    EXPECT_EQ(m_actor->fxState.opacity, 1.0f);
}

// Counts the sounds its effects play, in order.
class SoundCountingActor : public qelActor {
public:
    // Only notes the index and does not call the base, so the list shows the order of the commands
    // that ran.
    void PlaySound(int32 index) override { sounds.push_back(index); }
    std::vector<int32> sounds;
};

TEST_F(ActorFxTest, ALoopCutShortByTheStepLimitGoesOnAtTheNextTick) {
    auto* actor = new SoundCountingActor;
    actor->RunFxEvent("chime");
    actor->fxState.Run(*actor);
    const size_t firstTick = actor->sounds.size();
    ASSERT_GT(firstTick, 0u);
    for (int32 tick = 0; tick < 3; tick++) actor->fxState.Run(*actor);
    EXPECT_TRUE(actor->fxState.running);
    // Each tick runs as many steps as the first, and the next tick starts
    // where the last one stopped: the two sounds keep alternating.
    EXPECT_GE(actor->sounds.size(), 4 * firstTick - 3);
    // A tick that began the program anew after stopping between the sounds would put two 4s side
    // by side and break the even-odd pattern.
    for (size_t i = 0; i < actor->sounds.size(); i++) ASSERT_EQ(actor->sounds[i], i % 2 == 0 ? 4 : 5) << i;
}

TEST_F(ActorFxTest, ASaveMidFadeResumesOnTheSameValues) {
    m_actor->RunFxEvent("fade");
    // One tick to start and 20 of the 60 fade ticks, so the state is saved at an opacity near 255
    // * 40 / 60 = 170.
    Run(21);
    qelBlockArchive archive(qelBlockArchive::NEW);
    m_actor->fxState.Serialize(archive);
    qelBlockArchive copy(archive);
    qelBlockArchive nested;
    ASSERT_TRUE(copy.ReadNextArchive(nested));
    // The block count is read through a copy, so the original archive still stands at its start
    // for Deserialize below.
    EXPECT_EQ(nested.GetBlockCount(), qelActorFxState::SAVE_BLOCK_COUNT);

    auto* restored = new qelActor;
    restored->fxState.Deserialize(archive);
    ASSERT_FALSE(archive.HasFailed()) << archive.GetError();
    // The remaining 40 fade ticks fall inside these 45, so both actors also pass the end of the
    // fade and run $trans( 9 ). The comparison is exact: everything the fade steps from has to be
    // in the save, not just the current opacity.
    for (int32 tick = 0; tick < 45; tick++) {
        m_actor->fxState.Run(*m_actor);
        restored->fxState.Run(*restored);
        ASSERT_EQ(restored->fxState.opacity, m_actor->fxState.opacity) << tick;
    }
    EXPECT_EQ(restored->fxState.opacity, 9.0f);
}

// "hold" is wait (1), 2, trans (3), 7, end (15): commands start at 0, 2 and 4.
struct RestoredCounterCase {
    // Offset of the program counter from the start of its program, as it stands in the save.
    int64 position;
    // The offset after loading: unchanged for a true command start, 0 for anything else.
    int64 expected;
};

TEST_F(ActorFxTest, ARestoredCounterThatIsNoCommandStartRestartsTheProgram) {
    // 1000000 and -1 lie outside the program, 1 and 3 are the arguments of wait and trans, and 5
    // is just past the end command. Running from an argument would take the number for a command.
    // 2 and 4 are command starts and must survive, the end command included.
    const RestoredCounterCase cases[] = {{1000000, 0}, {-1, 0}, {1, 0}, {3, 0}, {5, 0}, {2, 2}, {4, 4}};
    m_actor->RunFxEvent("hold");
    qelBlockArchive archive(qelBlockArchive::NEW);
    m_actor->fxState.Serialize(archive);
    // The counter's position is the last of the 25 values.
    qelBlockArchive copy(archive);
    qelBlockArchive nested;
    ASSERT_TRUE(copy.ReadNextArchive(nested));
    for (const RestoredCounterCase& c : cases) {
        SCOPED_TRACE(c.position);
        qelBlockArchive patched(qelBlockArchive::NEW);
        // Blocks 0 to 23 go over unchanged, so the position in block 24 is the only difference
        // from a good save.
        for (int32 block = 0; block < 24; block++) patched.AddBlockFrom(nested, block);
        patched.Write(c.position);
        qelBlockArchive outer(qelBlockArchive::NEW);
        // Serialize writes the state as one nested archive, so the patched blocks have to be
        // wrapped the same way before Deserialize can read them.
        outer.AddArchive(patched);
        auto* restored = new qelActor;
        restored->fxState.Deserialize(outer);
        EXPECT_EQ(restored->fxState.programCounter - restored->fxState.programStart, c.expected);
        // The checks below hold only for a program begun anew; from offset 2 or 4 it would not
        // meet the wait at all.
        if (c.expected != 0) continue;
        restored->fxState.Run(*restored);
        EXPECT_EQ(restored->fxState.state, 1) << "waiting, from the start";
        // The first tick only starts the wait, so the timer still holds the whole argument of
        // $wait( 2 ).
        EXPECT_EQ(restored->fxState.timer, 2.0f);
    }
}

using ActorFxDeathTest = GameObjectListTest;

// This suite uses the plain list fixture, so no package is mounted beforehand and each death test
// mounts only its own file. The negative id has to go below -2147483648, which is still an int.
TEST_F(ActorFxDeathTest, ASoundIdBeyondTheIntRangeIsTheParsersError) {
    // A float holds 2147483647 as 2147483648, which no int holds either.
    for (const char* id : {"3000000000", "-3000000000", "2147483647"}) {
        SCOPED_TRACE(id);
        // The valid program "ok" comes first and the bad id stands after two line breaks, so the
        // expected "line = 3" shows that lines are counted across the whole file and not within a
        // program.
        MountedPackage package(MountedPackage::FileList{
            {"actorfx/big.qafx", std::string("ok { $play_sound( 2 ) }\nbig { $trans( 1 )\n $play_sound( ") + id + " ) }\n"}});
        // The load runs in a child process, which must exit with code 1. The pattern repeats the
        // id as it was written in the file, not the rounded float it was read as.
        EXPECT_EXIT(g_pActorFxManager->Load("actorfx/big.qafx"), testing::ExitedWithCode(1),
                    std::string("actorfx/big.qafx : play_sound: sound id ") + id +
                        " is beyond the range of an int\n\\(line = 3");
    }
}

TEST_F(ActorFxDeathTest, AnUnknownCommandIsFatal) {
    MountedPackage package(MountedPackage::FileList{{"actorfx/bad.qafx", "broken { $trans( 1 ) $bogus }\n"}});
    // Load alone is enough to fail: a bad command is found when the file is read, not when some
    // actor first runs the program.
    EXPECT_EXIT(g_pActorFxManager->Load("actorfx/bad.qafx"), testing::ExitedWithCode(1),
                "qelActorFxManager::Load: Unknown command: bogus");
}

// A highlight colours only its own program, and comes back when another
// program has replaced it and ended.
TEST_F(ActorFxTest, AHighlightTintsItsProgramAndOutlastsOthers) {
    const qelHighlightColor fill{qelVec3(255.0f, 20.0f, 20.0f)};
    const qelHighlightColor outline{qelVec3(0.0f, 255.0f, 51.0f)};
    m_actor->vScale = qelVec3(2.0f, 2.0f, 2.0f);
    // Starts "paint" at once, with the highlight's colours in place of the program's own 255 255
    // 255. The weight of 50 still comes from the program.
    m_actor->SetHighlight(qelActorHighlight::MODE_FILL_AND_OUTLINE, &fill, &outline, "paint");
    Run(1);
    EXPECT_EQ(m_actor->fxState.color, qelVec3(255.0f, 20.0f, 20.0f));
    EXPECT_EQ(m_actor->fxState.colorWeight, 50.0f);
    EXPECT_EQ(m_actor->fxState.outlineColor, qelVec3(0.0f, 255.0f, 51.0f));

    m_actor->RunFxEvent("grow");
    Run(1);
    EXPECT_EQ(m_actor->fxState.color, qelVec3(1.0f, 2.0f, 3.0f)) << "another program keeps its own colours";
    EXPECT_FALSE(m_actor->fxState.running);
    // "grow" has ended and its last Run did not bring the highlight back. The actor's Tick does,
    // and it also runs the first commands of "paint", since the colour below is already set.
    m_actor->Tick();
    EXPECT_STREQ(m_actor->fxState.programName.c_str(), "paint");
    EXPECT_EQ(m_actor->fxState.color, qelVec3(255.0f, 20.0f, 20.0f));
    // "paint" sets no scale. "grow" had left 2 * 2 = 4, so starting a program puts the effect's
    // scale back to the actor's own.
    EXPECT_EQ(m_actor->fxState.effectScale, qelVec3(2.0f, 2.0f, 2.0f));

    // The highlight's own program is the one running, so clearing stops it. In the last case
    // "spin" has taken its place and is left alone.
    m_actor->ClearHighlight();
    EXPECT_FALSE(m_actor->fxState.running);
    m_actor->Tick();
    EXPECT_FALSE(m_actor->fxState.running) << "a cleared highlight stays off";

    m_actor->SetHighlight(qelActorHighlight::MODE_FILL_AND_OUTLINE, &fill, &outline, "paint");
    m_actor->RunFxEvent("spin");
    m_actor->ClearHighlight();
    EXPECT_TRUE(m_actor->fxState.running) << "clearing leaves another program running";
}

}  // namespace actorFxTest
