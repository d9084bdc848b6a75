// The cinema's actor events: which actor an event triggers and when, the
// events forced at the cinema's end, and a trigger that starts another
// cinema while the event list is being walked.

#include "cinemaPlayerSupport.h"

#include "game/actors/actor.h"

namespace cinemaEventsTest {

// A level actor with a thing id; spawned, so that a trigger reaches it.
std::unique_ptr<qelActor> Actor(int32 tid, int32 levelID = -1) {
    auto actor = std::make_unique<qelActor>();
    actor->Spawn();
    actor->TID = tid;
    actor->actorID = levelID;
    return actor;
}

bool Triggered(const qelActor& actor) { return (actor.Flags & AF_TRIGGERED) != 0; }

// Starts another cinema from inside its trigger, as a script would.
class CinemaStartingActor : public qelActor {
public:
    void Trigger(qelGameObject* instigator) override {
        qelActor::Trigger(instigator);
        g_pCinemaPlayer->StartCinema("cinemas/other.txt");
    }
};

class CinemaEvents : public CinemaPlayerTest {};

TEST_F(CinemaEvents, AnEventTriggersTheFirstActorOfItsThingIdAtItsTime) {
    Mount({{"cinemas/e.txt",
            "data = { paths = { { pathPoints : 0 = { { 0 0 0 } 0 { 10 0 0 } 1 } } }"
            " events = { { 1 5 } 0 { 0 99 } 0 { 0 7 } 0.5 { 0 8 } 0 { 0 9 } 30 } }"}});
    auto kindOne = Actor(5);
    auto first = Actor(7);
    auto second = Actor(7);
    auto marked = Actor(8, 42);
    auto forced = Actor(9);
    m_player.StartCinema("cinemas/e.txt");
    Ticks(1);
    EXPECT_TRUE(Triggered(*marked)) << "due at 0";
    EXPECT_EQ(marked->m_pendingMark, 1) << "a level actor records its pending mark";
    EXPECT_FALSE(Triggered(*first)) << "not due before 0.5";
    Ticks(30);
    EXPECT_TRUE(Triggered(*first));
    EXPECT_FALSE(Triggered(*second)) << "one event, the first actor of the thing id";
    EXPECT_FALSE(Triggered(*forced));
    EXPECT_EQ(forced->m_pendingMark, qelActor::MARK_NONE) << "no level id, no mark";
    TicksUntil([&] { return m_player.CinemaEnded(); });
    EXPECT_TRUE(Triggered(*forced)) << "the cinema's end forces what is left";
    EXPECT_FALSE(Triggered(*kindOne)) << "kind 1 never fires";
    for (const cinemaEvent_s& event : m_player.Description().events) {
        EXPECT_EQ(event.fired, event.tid != 99 && event.kind == 0) << "tid " << event.tid;
    }
}

TEST_F(CinemaEvents, ATriggerThatStartsAnotherCinemaEndsTheWalk) {
    Mount({{"cinemas/first.txt",
            "data = { paths = { { pathPoints : 0 = { { 0 0 0 } 0 { 10 0 0 } 4 } } }"
            " events = { { 0 1 } 0 { 0 2 } 0 { 0 3 } 0 } }"},
           {"cinemas/other.txt",
            "data = { paths = { { pathPoints : 0 = { { 0 0 0 } 0 { 10 0 0 } 4 } } } events = { { 0 3 } 0 } }"}});
    auto starter = std::make_unique<CinemaStartingActor>();
    starter->Spawn();
    starter->TID = 1;
    auto later = Actor(2);
    auto laterStill = Actor(3);
    m_player.StartCinema("cinemas/first.txt");
    Ticks(1);
    EXPECT_STREQ(m_player.FileName().c_str(), "cinemas/other.txt");
    EXPECT_FALSE(Triggered(*later)) << "the first cinema's list is gone";
    EXPECT_FALSE(Triggered(*laterStill)) << "the new cinema's events wait for its own clock";
    Ticks(1);
    EXPECT_TRUE(Triggered(*laterStill));
    EXPECT_FALSE(Triggered(*later));
}

}  // namespace cinemaEventsTest