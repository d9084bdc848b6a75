// Event links on the tile level: when a link fires (regions, triggers,
// first-tick re-fire, items, groups, objectives), what it delivers, its
// delay, its listeners on source actors, marks in other levels and saves.
#include <gtest/gtest.h>

#include <sstream>
#include <utility>

#include "game/components/platformComponent.h"
#include "game/particles/particle.h"
#include "game/world/worldLocal.h"
#include "world/eventLinkSupport.h"

using namespace linktest;
using namespace worldtest;

namespace eventLinkTest {

// What happens to the puppet or the link, in order, as words: "enter",
// "exit", "trigger" (the link owner's "OnTrigger", instigated by the
// puppet), "tick" (the link owner's tick).
struct scenario_t {
    const char* name;
    // Dictionary text for the link, set pair by pair in this order, so a key given twice ends with
    // its later value.
    keys_t keys;
    // Split at whitespace by the test body; a word it does not know does nothing.
    const char* steps;
    // Entries other than "12 got" come first and the messages after them, because the test sorts
    // the log that way before comparing.
    Log expected;
    // Written to the game before the link exists; TearDown sets the flags back to 0.
    uint32 cheats = 0;
    int32 item = 0;  // inventory item the player holds one of
};

// googletest finds this overload through the argument's namespace and prints the row's name for a
// failing case instead of a dump of the struct's bytes.
void PrintTo(const scenario_t& row, std::ostream* os) { *os << row.name; }

// The flags travel as decimal text because Link fills a dictionary from strings. These globals
// have to stay above SCENARIOS: within one source file they are initialised from top to bottom,
// and the table copies their text while it is being built.
const std::string REGION_ENTER = std::to_string(static_cast<int32>(LTF_REGION_MODE | LTF_ENTER_OR_DEATH));
const std::string REGION_EXIT = std::to_string(static_cast<int32>(LTF_REGION_MODE | LTF_EXIT_OR_PUPPET_HIT));
const std::string REGION_ITEM =
    std::to_string(static_cast<int32>(LTF_REGION_MODE | LTF_ENTER_OR_DEATH | LTF_NEEDS_ITEM_4381));

// The extra keys go after the four defaults, so a row can override a default as well as add to it.
// With {"sourceTID", "6"} the list holds sourceTID 5 and then 6, and Link's second Set leaves 6, a
// tag the floor does not have.
const keys_t EnterLink(const keys_t& more = {}) {
    keys_t keys = {{"triggerFlags", REGION_ENTER}, {"sourceTID", "5"}, {"targetTID", "12"}, {"triggerType", "7"}};
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

// The values lean on the fixture: effectLevel 30 equals MAP_ID, so that link re-fires in the
// current map, while 31 does not. Tag 5 is the floor's, and Puppet starts on the untagged slope,
// so the first "enter" is a real change of region. In the first row the text and the voice are set
// but missing from the expected log, which is what "silently" means here. The flags value "1"
// makes a link repeatable and "2" delays it by userValue seconds.
const scenario_t SCENARIOS[] = {
    {"re-fires silently on the first tick",
     {{"triggerType", "7"}, {"targetTID", "12"}, {"effectLevel", "30"}, {"triggerText", "Hi"}, {"voiceID", "3"}},
     "tick tick",
     {"12 got 7/0 from none"}},
    {"no re-fire for another level's link", {{"triggerType", "7"}, {"targetTID", "12"}, {"effectLevel", "31"}}, "tick",
     {}},
    {"no re-fire for a cinema", {{"triggerType", "255"}, {"targetString", "x"}, {"effectLevel", "30"}}, "tick", {}},
    {"fires once", EnterLink(), "enter exit enter", {"12 got 7/0 from 1"}},
    {"repeatable fires each time", EnterLink({{"flags", "1"}}), "enter exit enter",
     {"12 got 7/0 from 1", "12 got 7/0 from 1"}},
    {"fires on leaving", {{"triggerFlags", REGION_EXIT}, {"sourceTID", "5"}, {"targetTID", "12"}, {"triggerType", "3"}},
     "enter exit",
     {"12 got 3/0 from 1"}},
    {"other tags are not the source", EnterLink({{"sourceTID", "6"}}), "enter", {}},
    {"its own trigger once", EnterLink({{"triggerFlags", "0"}, {"sourceTID", "0"}}), "trigger trigger",
     {"12 got 7/0 from 1"}},
    {"text and voice", EnterLink({{"triggerText", "Door open"}, {"voiceID", "3"}, {"targetData", "9"}}), "enter",
     {"hud:MessageToAll Door open 240", "voice 3", "12 got 7/9 from 1"}},
    {"voice 0 is none", EnterLink({{"voiceID", "0"}}), "enter", {"12 got 7/0 from 1"}},
    {"item 4381 missing", {{"triggerFlags", REGION_ITEM}, {"sourceTID", "5"}, {"targetTID", "12"}, {"triggerType", "7"}},
     "enter",
     {}},
    {"item 4381 held",
     {{"triggerFlags", REGION_ITEM}, {"sourceTID", "5"}, {"targetTID", "12"}, {"triggerType", "7"}},
     "enter",
     {"12 got 7/0 from 1"},
     0,
     qelEventLinkComponent::ITEM_4381},
    {"item 4381 by the cheat",
     {{"triggerFlags", REGION_ITEM}, {"sourceTID", "5"}, {"targetTID", "12"}, {"triggerType", "7"}},
     "enter",
     {"12 got 7/0 from 1"},
     CHEAT_ALLINVENTORY},
    {"required item missing", EnterLink({{"requiredInventory", "77"}}), "enter", {}},
    {"required item held", EnterLink({{"requiredInventory", "77"}}), "enter", {"12 got 7/0 from 1"}, 0, 77},
    {"required item by the cheat", EnterLink({{"requiredInventory", "77"}}), "enter", {"12 got 7/0 from 1"},
     CHEAT_ALLINVENTORY},
    {"delayed waits", EnterLink({{"flags", "2"}, {"userValue", "1.5"}}), "enter tick tick", {}},
};

// The fixture's SetUp and TearDown run for every row, so no used link, cheat or held item carries
// over to the next one.
class EventLinkScenario : public EventLinkTest, public testing::WithParamInterface<scenario_t> {};

// Builds the level from the row, plays the steps, then compares one merged log. The cheats, the
// item and the receiver are in place before Begin binds the link, so the steps are the only thing
// that happens afterwards.
TEST_P(EventLinkScenario, Delivers) {
    const scenario_t& row = GetParam();
    m_game->m_cheatFlags = row.cheats;
    // The link comes first in the list: a waiting link holds the puppet, and
    // emptying the list lets the holder go first.
    qelEventLinkComponent* link = Link(row.keys);
    qelPuppet* puppet = Puppet();
    // Item 0 stands for "holds nothing", so such a row leaves the inventory untouched.
    if (row.item != 0) Player().m_inventory.SetCount(row.item, 1);
    Receiver(12);
    // Comes after the link, the puppet and the receiver exist, since it walks the actors present
    // at that moment and spawns their components.
    Begin();
    std::istringstream steps(row.steps);
    std::string step;
    while (steps >> step) {
        if (step == "enter") Enter(puppet);
        if (step == "exit") Leave(puppet);
        if (step == "trigger") link->GetOwner()->Trigger(puppet);
        if (step == "tick") Ticks(link, 1);
    }
    // The game keeps voices in a list of its own, so their place among the HUD lines and messages
    // is unknown; they are simply added at the end.
    for (int32 voice : m_game->voices) m_log.push_back("voice " + std::to_string(voice));
    // Voices go after the HUD text in the scenario texts; both come before the message.
    Log ordered;
    // Two passes make a stable split: first the entries that do not start with "12 got", then
    // those that do. A log of HUD text, "12 got 7/9 from 1", "voice 3" becomes HUD text, voice,
    // message. The order between text and message is therefore not checked by this test, but the
    // order among the messages is.
    for (const std::string& entry : m_log) {
        if (entry.rfind("12 got", 0) != 0) ordered.push_back(entry);
    }
    for (const std::string& entry : m_log) {
        if (entry.rfind("12 got", 0) == 0) ordered.push_back(entry);
    }
    EXPECT_EQ(ordered, row.expected);
}

// Each table row becomes one test case, numbered by its index, so inserting a row in the middle
// renumbers the later ones.
INSTANTIATE_TEST_SUITE_P(Links, EventLinkScenario, testing::ValuesIn(SCENARIOS));

// ---------------------------------------------------------------------------

TEST_F(EventLinkTest, EnteringPrintsTheRegionAndEachDelivery) {
    qelPuppet* puppet = Puppet();
    Receiver(12);
    // A second actor with the same TID: one firing then delivers twice, and a line is printed per
    // receiver rather than per link.
    Receiver(12);
    Receiver(13);
    Link(EnterLink({{"targetData", "4"}}));
    // No targetData here, which is why the expected line for 13 says data 0.
    Link({{"triggerFlags", REGION_EXIT}, {"sourceTID", "5"}, {"targetTID", "13"}, {"triggerType", "2"}});
    Begin();
    Enter(puppet);
    Leave(puppet);
    // The exit fires while the puppet still stands in the region it leaves.
    const std::string floor = std::to_string(Lower(T_FLOOR));
    // The whole list is compared, so the order counts too: the region line comes before the
    // deliveries it causes. SetUp emptied the list, and the fixture's developer cvar of 1 is in
    // force while the lines are printed.
    EXPECT_EQ(m_levelSystem.developerLines,
              (std::vector<std::string>{"Entered " + floor + "\n", "Sent message 7 (data: 4) to 12\n",
                                        "Sent message 7 (data: 4) to 12\n", "Exited " + floor + "\n",
                                        "Sent message 2 (data: 0) to 13\n"}));
    EXPECT_TRUE(m_levelSystem.Warnings().empty());
}

TEST_F(EventLinkTest, SpecialTypesAndMissingTargets) {
    Receiver(12);
    // Types 252 to 255 are not sent as messages. The first three take a number from targetData
    // (ambience, music, sound) and 255 takes a cinema's name from targetString.
    qelEventLinkComponent* ambience = Link({{"triggerType", "252"}, {"targetData", "17"}});
    qelEventLinkComponent* music = Link({{"triggerType", "253"}, {"targetData", "6"}});
    qelEventLinkComponent* sound = Link({{"triggerType", "254"}, {"targetData", "531"}, {"targetTID", "12"}});
    qelEventLinkComponent* cinema = Link({{"triggerType", "255"}, {"targetString", "intro.cin"}});
    // A cinema link without a targetString starts nothing and leaves a warning that names its type
    // and target TID.
    qelEventLinkComponent* empty = Link({{"triggerType", "255"}, {"targetTID", "8"}});
    qelEventLinkComponent* nobody = Link({{"triggerType", "7"}, {"targetTID", "99"}});
    // SendTrigger is called directly, so neither Begin nor a source is needed. The order of this
    // list is also the order of the two expected warnings.
    for (qelEventLinkComponent* link : {ambience, music, sound, cinema, empty, nobody}) link->SendTrigger(nullptr);
    EXPECT_EQ(leveltest::World().m_ambienceID, 17);
    EXPECT_EQ(m_game->music, std::vector<int32>{6});
    EXPECT_EQ(m_sounds.played, std::vector<int32>{531});
    // Receiver 12 is listening, so this also shows that the sound link aimed at 12 played its
    // sound without sending it a message.
    EXPECT_EQ(m_log, Log{"StartCinema intro.cin"});
    EXPECT_EQ(m_levelSystem.Warnings(),
              (std::vector<std::string>{
                  "qelEventLinkComponent::SendTrigger: empty target string found (trigger type: 255, target TID: 8)\n",
                  "qelEventLinkComponent::SendTrigger: No object with TID (99) found\n"}));
}

// A 1.5 s delay counts down in float steps of one tick: the message goes on
// the 91st tick. Hidden enemies of the target TID appear at once.
TEST_F(EventLinkTest, ADelayedLinkWakesHiddenEnemiesAndSendsOnTheNinetyFirstTick) {
    qelEventLinkComponent* link = Link(EnterLink({{"flags", "2"}, {"userValue", "1.5"}}));
    qelPuppet* puppet = Puppet();
    Receiver(12);
    qelActor* hidden = Receiver(12);
    hidden->Flags |= AF_HIDDEN;
    qelComponent* ai = hidden->AddComponent(&qelEnemyAIComponent::s_runtimeClass);
    // Switched off by hand so that the link's waking it can be seen below.
    ai->Toggle(false);
    qelActor* hiddenPlain = Receiver(12);
    hiddenPlain->Flags |= AF_HIDDEN;
    Begin();
    Enter(puppet);
    EXPECT_TRUE(ai->m_bActive);
    EXPECT_FALSE(hidden->Flags & AF_HIDDEN);
    EXPECT_TRUE(hiddenPlain->Flags & AF_HIDDEN) << "no enemy AI, nothing to wake";
    // While waiting, the link keeps the puppet, so the late message can still name TID 1 as its
    // instigator.
    EXPECT_EQ(link->PendingInstigator(), puppet);
    int32 ticks = 0;
    // The cap of 200 ends the loop if the link never sends; the count below then fails instead of
    // the test hanging.
    while (m_log.empty() && ticks < 200) {
        Ticks(link, 1);
        ticks++;
    }
    // An exact count on purpose: a change to the tick's length, or to whether the timer is tested
    // before or after it is reduced, shows up here.
    EXPECT_EQ(ticks, 91);
    // Three entries for three receivers with TID 12: the visible one, the woken enemy and the
    // plain actor that is still hidden. Hiding does not keep an actor from getting the message.
    EXPECT_EQ(m_log, (Log{"12 got 7/0 from 1", "12 got 7/0 from 1", "12 got 7/0 from 1"}));
    EXPECT_EQ(link->PendingInstigator(), nullptr);
    // Exactly zero, not a small negative rest from the last float step.
    EXPECT_EQ(link->DelayTimer(), 0.0f);
}

TEST_F(EventLinkTest, RemovingTheOwnerMidWaitSendsAtOnce) {
    qelPuppet* puppet = Puppet();
    Receiver(12);
    qelEventLinkComponent* link = Link(EnterLink({{"flags", "2"}, {"userValue", "1.5"}}));
    Begin();
    Enter(puppet);
    // Ten ticks are far short of the 91 that this delay takes, so the link is still waiting when
    // its owner goes.
    Ticks(link, 10);
    EXPECT_TRUE(m_log.empty());
    // Fetched before the removal, because the link goes with its owner and must not be asked
    // afterwards.
    qelActor* owner = link->GetOwner();
    owner->Remove();
    m_game->RemoveGameObject(owner);
    // The instigator is still the puppet: cutting the wait short loses neither the message nor who
    // caused it.
    EXPECT_EQ(m_log, Log{"12 got 7/0 from 1"});
}

// Group 5: the first two triggers send nothing; the third sends its own
// message, then the other members', but not a member aiming at its TID.
TEST_F(EventLinkTest, AGroupFiresWhenItsLastMemberIsTriggered) {
    Receiver(12);
    Receiver(13);
    Receiver(14);
    qelEventLinkComponent* first = Link({{"groupID", "5"}, {"targetTID", "12"}, {"triggerType", "1"}});
    // Aims at TID 14 like the last link, but with type 2, so a wrongly sent message would show as
    // "14 got 2/0".
    qelEventLinkComponent* same = Link({{"groupID", "5"}, {"targetTID", "14"}, {"triggerType", "2"}});
    qelEventLinkComponent* other = Link({{"groupID", "6"}, {"targetTID", "13"}, {"triggerType", "4"}});
    qelEventLinkComponent* last = Link({{"groupID", "5"}, {"targetTID", "14"}, {"triggerType", "3"}});
    Begin();
    // The two others of group 5. The link itself is not counted, nor is the link of group 6.
    EXPECT_EQ(first->GroupMembers().Length(), 2u);
    first->GetOwner()->Trigger(nullptr);
    same->GetOwner()->Trigger(nullptr);
    EXPECT_TRUE(m_log.empty());
    last->GetOwner()->Trigger(nullptr);
    // The last link's own message leads, then the first link's. The second link's is left out
    // because it shares target 14 with the link that completed the group.
    EXPECT_EQ(m_log, (Log{"14 got 3/0 from none", "12 got 1/0 from none"}));
    // The first link was triggered earlier without sending; it ends up used once the group has
    // fired.
    EXPECT_TRUE(first->Flags() & LF_USED);
    EXPECT_FALSE(other->Flags() & LF_USED);
}

TEST_F(EventLinkTest, AnObjectiveOfCountThreeFiresOnTheThirdTrigger) {
    // The shared pointer below takes ownership of the mode; this raw pointer stays usable for the
    // checks as long as the game holds it.
    auto* mode = new qelGameModeSP;
    // The current hub lists objective 5, whose list is already built.
    hubInfo_t& hub = m_game->m_hubInfoList[0];
    // The same number as the link's groupID, which is how the link is tied to the objective.
    hub.objectives.Push(5);
    m_game->m_pCurrentHub = &hub;
    qelArray<qelMissionObjective> list;
    qelMissionObjective objective;
    objective.objectiveID = 5;
    objective.required = 3;
    list.Push(objective);
    // Filed under key 0, the current hub's place in the hub list.
    mode->m_objectiveTables.Add(0, list);
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
    Receiver(12);
    qelEventLinkComponent* link = Link({{"groupID", "5"}, {"targetTID", "12"}, {"triggerType", "7"}});
    Begin();
    // PreTrigger is called directly on one and the same link, so one link can supply several
    // counts: progress goes to 1, then 2, both below the required 3.
    for (int32 i = 0; i < 2; i++) link->PreTrigger(nullptr);
    EXPECT_TRUE(m_log.empty());
    link->PreTrigger(nullptr);
    EXPECT_EQ(m_log, Log{"12 got 7/0 from none"});
    EXPECT_EQ(mode->GetMissionObjectives()->Length(), 1u);
    EXPECT_EQ((*mode->GetMissionObjectives())[0].progress, 3);
    // Points into the hub list, which TearDown empties, so it is cleared first.
    m_game->m_pCurrentHub = nullptr;
}

// Objective 5 of count 1: an owner marked in this map counts nothing; an
// unmarked one counts once, its link then used.
TEST_F(EventLinkTest, AnObjectiveCountsOnceAndNeverForAMarkedOwner) {
    auto* mode = new qelGameModeSP;
    hubInfo_t& hub = m_game->m_hubInfoList[0];
    hub.objectives.Push(5);
    m_game->m_pCurrentHub = &hub;
    qelArray<qelMissionObjective> list;
    qelMissionObjective objective;
    objective.objectiveID = 5;
    objective.required = 1;
    list.Push(objective);
    mode->m_objectiveTables.Add(0, list);
    m_game->m_pGameModeObject = qelSharedPtr<qelGameMode>(mode);
    // Set before the links are made and begun, so they meet the mark when they spawn. The index 2
    // is the actorID given to the first owner below.
    g_pSaveManager->MarkActor(MAP_ID, 2, true);
    Receiver(12);
    qelEventLinkComponent* marked = Link({{"groupID", "5"}, {"targetTID", "12"}, {"triggerType", "7"}}, -1, 2);
    // Index 3 has no mark. Its type 3 differs from the marked link's 7, so the log tells which of
    // them sent.
    qelEventLinkComponent* fresh = Link({{"groupID", "5"}, {"targetTID", "12"}, {"triggerType", "3"}}, -1, 3);
    Begin();
    // A reference into the mode's own list, so the later checks read the live progress and not a
    // copy.
    const qelMissionObjective& counted = (*mode->GetMissionObjectives())[0];
    marked->PreTrigger(nullptr);
    EXPECT_EQ(counted.progress, 0);
    // The second trigger must add nothing: progress stays at 1 and one message is logged.
    for (int32 i = 0; i < 2; i++) fresh->GetOwner()->Trigger(nullptr);
    EXPECT_EQ(counted.progress, 1);
    EXPECT_EQ(m_log, Log{"12 got 3/0 from none"});
    m_game->m_pCurrentHub = nullptr;
}

// A placed owner whose level has it marked: the link counts as used and
// re-fires silently on the first tick; in a network game marks are ignored.
TEST_F(EventLinkTest, AMarkedOwnerReFiresSilentlyOnItsFirstTick) {
    g_pSaveManager->MarkActor(MAP_ID, 2, true);
    Receiver(12);
    qelEventLinkComponent* link = Link(EnterLink({{"triggerText", "Hi"}}), -1, 2);
    Begin();
    EXPECT_EQ(link->Flags() & (LF_USED | LF_SILENT_REFIRE), LF_USED | LF_SILENT_REFIRE);
    // Two ticks but one message. No puppet exists in this test and no region is entered, so the
    // message can only be the re-fire, and "Hi" is missing from the log because that is silent.
    Ticks(link, 2);
    EXPECT_EQ(m_log, Log{"12 got 7/0 from none"});

    m_game->m_bNetworkGame = true;
    // The same index 2, still marked, so only the network flag differs from the link above.
    qelEventLinkComponent* network = Link(EnterLink(), -1, 2);
    // Spawns this one component instead of calling Begin, which would go over the first link and
    // the receiver again.
    network->Spawn();
    m_game->m_bNetworkGame = false;
    EXPECT_EQ(network->Flags(), 0);
}

TEST_F(EventLinkTest, SourceActorListeners) {
    qelPuppet* puppet = Puppet();
    Receiver(12);
    auto* source = Place(InLower(T_FLOOR, 0.0f), Lower(T_FLOOR));
    source->TID = 40;
    qelActor* stranger = Receiver(41);
    // Without LTF_REGION_MODE the sourceTID names actors, here the one with TID 40, and the flag
    // shared between entering and death means death.
    const uint32 flags = LTF_SIGNAL_ON | LTF_SIGNAL_OFF | LTF_ENTER_OR_DEATH | LTF_PLAYER_EXPLOSION |
                         LTF_OTHER_COLLIDE | LTF_EXIT_OR_PUPPET_HIT;
    qelEventLinkComponent* link =
        Link({{"triggerFlags", Hex(flags)}, {"sourceTID", "40"}, {"targetTID", "12"}, {"triggerType", "7"},
              {"flags", "1"}});
    Begin();
    // Begin makes the link put these flags on the source, not on its own owner.
    EXPECT_EQ(source->Flags & (AF_HASTRIGGERLISTENER | AF_HASRESETRLISTENER | AF_HASSHOTLISTENER |
                               AF_HASDEATHLISTENER | AF_HASCOLLIDELISTENER | AF_IMPORTANT),
              AF_HASTRIGGERLISTENER | AF_HASRESETRLISTENER | AF_HASSHOTLISTENER | AF_HASDEATHLISTENER |
                  AF_HASCOLLIDELISTENER | AF_IMPORTANT);
    EXPECT_TRUE(WorldOf(*source)->m_flags & WCF_INVOKE_COLLIDE_CALLBACK);
    source->SignalOn();
    source->SignalOff();
    source->m_events.InvokePointer("OnCollide", puppet);
    source->m_events.InvokePointer("OnCollide", stranger);
    // A collision without a collider adds nothing to the log, neither a "from none" nor the
    // source's TID.
    source->m_events.InvokePointer("OnCollide", nullptr);
    qelDamageInfo blast = {};
    blast.source = puppet;
    blast.target = source;
    blast.flags = DF_EXPLOSIVE;
    source->m_events.InvokePointer("OnPreDamage", &blast);
    // Each copy changes one field of the blast that counted: here who caused it, further down the
    // damage flags. A message from either would show that the link ignores that field.
    qelDamageInfo byOther = blast;
    byOther.source = stranger;
    source->m_events.InvokePointer("OnPreDamage", &byOther);
    qelDamageInfo shot = blast;
    shot.flags = DF_NORMAL;
    source->m_events.InvokePointer("OnPreDamage", &shot);
    EXPECT_EQ(m_log, (Log{"12 got 7/0 from 40", "12 got 7/0 from 40", "12 got 7/0 from 1", "12 got 7/0 from 41",
                          "12 got 7/0 from 40"}))
        << "signals name the source, collisions the collider; only the player's explosion counts";
    // A death fires even a used link, with the damage record's inflictor.
    m_log.clear();
    // Replaces the flags outright, so the link also stops being repeatable. That is why the
    // SignalOn after the death sends nothing and the log holds a single line.
    link->m_flags = LF_USED;
    qelDamageInfo death = {};
    death.inflictor = stranger;
    source->m_events.InvokePointer("OnDeath", &death);
    source->SignalOn();
    EXPECT_EQ(m_log, Log{"12 got 7/0 from 41"});
}

// Direct hits: the particle touched the source's own collider; a particle
// that touched something else (or none) is a splash.
TEST_F(EventLinkTest, DirectHitsByPlayersAndOthers) {
    qelPuppet* puppet = Puppet();
    Receiver(12);
    qelActor* other = Receiver(41);
    auto* source = Place(InLower(T_FLOOR, 0.0f), Lower(T_FLOOR));
    source->TID = 40;
    // Two repeatable links on one source, told apart by type: bit 0x8 answers the player's direct
    // hit with type 1, bit 0x40 another actor's with type 2.
    Link({{"triggerFlags", Hex(0x8)}, {"sourceTID", "40"}, {"targetTID", "12"}, {"triggerType", "1"}, {"flags", "1"}});
    Link({{"triggerFlags", Hex(0x40)}, {"sourceTID", "40"}, {"targetTID", "12"}, {"triggerType", "2"}, {"flags", "1"}});
    Begin();
    qelParticle direct;
    direct.m_clip.pContactCollider = static_cast<qelWorldComponent*>(source->m_pWorldComponent);
    qelParticle splash;
    auto* elsewhere = Place(InLower(T_FLOOR, 20.0f), Lower(T_FLOOR));
    splash.m_clip.pContactCollider = static_cast<qelWorldComponent*>(elsewhere->m_pWorldComponent);
    // The casts here and on the null particle give each braced list a single element type, which
    // the loop needs to deduce it.
    for (qelActor* shooter : {static_cast<qelActor*>(puppet), other}) {
        for (qelParticle* particle : {&direct, &splash, static_cast<qelParticle*>(nullptr)}) {
            qelDamageInfo hit = {};
            hit.source = shooter;
            hit.target = source;
            hit.flags = DF_NORMAL;
            hit.particle = particle;
            source->m_events.InvokePointer("OnPreDamage", &hit);
        }
    }
    // Two shooters times three particles make six hits, and just the two direct ones send. Both
    // messages name the source that was hit, 40, not the shooter.
    EXPECT_EQ(m_log, (Log{"12 got 1/0 from 40", "12 got 2/0 from 40"}));
}

TEST_F(EventLinkTest, PlatformEventsNameThePlatformsOwner) {
    Receiver(12);
    auto* lift = qelObject::ConstructObject<qelActor>();
    lift->TID = 40;
    lift->Spawn();
    // Added before Begin, so that the platform is there when the link binds to its source.
    qelComponent* platform = lift->AddComponent(&qelPlatformComponent::s_runtimeClass);
    qelEventLinkComponent* link = Link({{"triggerFlags", Hex(LTF_PLATFORM_START | LTF_PLATFORM_RETURN)},
                                        {"sourceTID", "40"},
                                        {"targetTID", "12"},
                                        {"triggerType", "7"},
                                        {"flags", "1"}});
    Begin();
    // The event carries the platform component and no actor; the expected "from 40" shows the link
    // going from the component to its owner.
    platform->m_delegates.InvokePointer("OnPlatformStart", platform);
    platform->m_delegates.InvokePointer("OnPlatformReturn", platform);
    EXPECT_EQ(m_log, (Log{"12 got 7/0 from 40", "12 got 7/0 from 40"}));
    EXPECT_FALSE(link->Flags() & LF_USED);
}

// The link goes with its owner; the events it listened to fire into nothing.
TEST_F(EventLinkTest, ARemovedLinksHandlersNeverRun) {
    qelPuppet* puppet = Puppet();
    Receiver(12);
    auto* source = Place(InLower(T_FLOOR, 0.0f), Lower(T_FLOOR));
    source->TID = 40;
    // Both links are repeatable and without a delay, so the silence at the end cannot come from a
    // used link, and removing them sends nothing by itself.
    qelEventLinkComponent* regionLink = Link(EnterLink({{"flags", "1"}}));
    qelEventLinkComponent* actorLink =
        Link({{"triggerFlags", Hex(LTF_SIGNAL_ON | LTF_ENTER_OR_DEATH)}, {"sourceTID", "40"}, {"targetTID", "12"},
              {"triggerType", "7"}, {"flags", "1"}});
    // Binds the handlers first; without it the events below would have nothing to reach and the
    // test would pass for the wrong reason.
    Begin();
    for (qelEventLinkComponent* link : {regionLink, actorLink}) {
        qelActor* owner = link->GetOwner();
        owner->Remove();
        m_game->RemoveGameObject(owner);
    }
    Enter(puppet);
    source->SignalOn();
    qelDamageInfo death = {};
    source->m_events.InvokePointer("OnDeath", &death);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(EventLinkTest, InstigatorTimerAndGroupSurviveASave) {
    // Made before the puppet for two reasons: the list is emptied while this link still holds the
    // puppet, and its place makes it the first link found after loading.
    qelEventLinkComponent* waiting = Link(EnterLink({{"flags", "2"}, {"userValue", "1.5"}}), 70);
    qelPuppet* puppet = Puppet();
    Link({{"groupID", "9"}, {"targetTID", "13"}}, 71);
    Link({{"groupID", "9"}, {"targetTID", "14"}}, 72);
    Begin();
    Enter(puppet);
    Ticks(waiting, 30);
    const float timer = waiting->DelayTimer();
    // A timer already at 0 would make the comparison after loading prove nothing.
    ASSERT_GT(timer, 0.0f);

    qelBlockArchive save = SaveList();
    // Ends every object made above, so the pointers to the link and the puppet must not be used
    // from here on; what is found later comes from the archive.
    m_game->RemoveAllGameObjects();
    qelBlockArchive reading(save);
    ASSERT_TRUE(g_pSaveManager->ReadGameObjects(reading)) << Messages();
    qelActor* restoredPuppet = nullptr;
    std::vector<qelEventLinkComponent*> links;
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        if (actor->TID == 1) restoredPuppet = actor;
        auto* link = static_cast<qelEventLinkComponent*>(actor->FindComponent(&qelEventLinkComponent::s_runtimeClass));
        // Loading keeps the order of the list, so index 0 is the waiting link and 1 and 2 are the
        // two of group 9.
        if (link) links.push_back(link);
    }
    ASSERT_EQ(links.size(), 3u);
    ASSERT_NE(restoredPuppet, nullptr);
    // The reference leads to the newly loaded puppet, not to the address it had when saved.
    EXPECT_EQ(links[0]->PendingInstigator(), restoredPuppet);
    EXPECT_EQ(links[0]->DelayTimer(), timer);
    // A delayed link counts as used from the moment it starts waiting, before its message has gone
    // out.
    EXPECT_EQ(links[0]->Flags(), LF_DELAYED | LF_USED);
    ASSERT_EQ(links[1]->GroupMembers().Length(), 1u);
    EXPECT_EQ(links[1]->GroupMembers()[0].Get(), links[2]->GetOwner());
    ASSERT_EQ(links[2]->GroupMembers().Length(), 1u);
    EXPECT_EQ(links[2]->GroupMembers()[0].Get(), links[1]->GetOwner());
}

// The editor's arrows: green from each source to the link, yellow from the
// link to each target; the world component of a selected actor points at
// the links that name it.
TEST_F(EventLinkTest, EditorArrows) {
    auto* source = qelObject::ConstructObject<qelActor>();
    source->TID = 40;
    source->vOrigin = qelVec3(100.0f, 0.0f, 0.0f);
    qelActor* target = Receiver(12, qelVec3(0.0f, 100.0f, 0.0f));
    // Begin is not called in this test: the arrows are worked out from TIDs and positions, without
    // any bound listener.
    qelEventLinkComponent* link = Link({{"sourceTID", "40"}, {"targetTID", "12"}});
    qelArray<qelEventLinkComponent::arrow_t> arrows;
    link->CollectArrows(arrows);
    ASSERT_EQ(arrows.Length(), 2u);
    EXPECT_EQ(arrows[0].start, source->vOrigin);
    EXPECT_EQ(arrows[0].end, link->GetOwner()->vOrigin);
    EXPECT_EQ(arrows[0].color.g, 255);
    EXPECT_EQ(arrows[0].color.r, 0);
    EXPECT_EQ(arrows[1].start, link->GetOwner()->vOrigin);
    EXPECT_EQ(arrows[1].end, target->vOrigin);
    EXPECT_EQ(arrows[1].color.r, 255);
    EXPECT_EQ(arrows[1].color.g, 255);

    qelArray<qelEventLinkComponent::arrow_t> toLinks;
    qelEventLinkComponent::CollectArrowsToLinks(*source, toLinks);
    // Appends to the array the call before it filled, so entry 0 belongs to the source and entry 1
    // to the target.
    qelEventLinkComponent::CollectArrowsToLinks(*target, toLinks);
    ASSERT_EQ(toLinks.Length(), 2u);
    EXPECT_EQ(toLinks[0].start, source->vOrigin) << "to the link its source feeds";
    EXPECT_EQ(toLinks[1].end, target->vOrigin) << "from the link that aims at it";
    EXPECT_EQ(toLinks[1].color.b, 255);
    // Set on the link's owner, not on the source being asked, and enough to drop the link from the
    // result.
    link->GetOwner()->Flags |= AF_EDITORSELECTED;
    toLinks.Clear();
    qelEventLinkComponent::CollectArrowsToLinks(*source, toLinks);
    EXPECT_EQ(toLinks.Length(), 0u) << "selected links draw their own arrows";
}

// The editor's region objects: two tagged 5 (the link's source) and one
// tagged 6.
void EditorRegions(qelArray<qelEventLinkComponent::editorRegion_t>& out) {
    // Three corners and then the tag. The centre is the mean of the corners: x (0+30+0)/3 = 10, y
    // (0+0+30)/3 = 10, z (0+0+3)/3 = 1. The entry tagged 6 sits between the two that match, so a
    // search that stops at the first mismatch would miss the last.
    out.Push({{{0, 0, 0}, {30, 0, 0}, {0, 30, 3}}, 5});
    out.Push({{{90, 90, 0}, {120, 90, 0}, {90, 120, 0}}, 6});
    out.Push({{{-30, 0, 6}, {-60, 0, 6}, {-30, -30, 6}}, 5});
}

// A region link's sources are the editor's region objects with its source
// tag: green arrows from their triangles' centres, and the triangles, in the
// editor only.
TEST_F(EventLinkTest, EditorArrowsOfARegionLinkStartAtItsRegions) {
    qelActor* target = Receiver(12, qelVec3(0.0f, 100.0f, 0.0f));
    qelEventLinkComponent* link = Link({{"triggerFlags", REGION_ENTER}, {"sourceTID", "5"}, {"targetTID", "12"}});
    link->GetOwner()->vOrigin = qelVec3(10.0f, 10.0f, 0.0f);
    // The provider is a static shared by the whole program, so the old one is kept to be put back.
    const auto provided = std::exchange(qelEventLinkComponent::s_editorRegions, EditorRegions);
    m_game->m_gameState = GAMESTATE_EDITOR;
    qelArray<qelEventLinkComponent::arrow_t> arrows;
    link->CollectArrows(arrows);
    qelArray<qelEventLinkComponent::editorRegion_t> regions;
    link->CollectSourceRegions(regions);
    // The state changes while the test's provider is still installed, so the missing region arrows
    // in the next collection are due to the state alone.
    m_game->m_gameState = GS_LEVEL;
    qelArray<qelEventLinkComponent::arrow_t> outside;
    link->CollectArrows(outside);
    // Put back before the first ASSERT, which leaves the test on failure and would otherwise leave
    // this provider in place for later tests.
    qelEventLinkComponent::s_editorRegions = provided;

    ASSERT_EQ(arrows.Length(), 3u);
    EXPECT_EQ(arrows[0].start, qelVec3(10.0f, 10.0f, 1.0f)) << "the first triangle's centre";
    EXPECT_EQ(arrows[1].start, qelVec3(-40.0f, -10.0f, 6.0f));
    for (uint32 i = 0; i < 2; i++) {
        EXPECT_EQ(arrows[i].end, link->GetOwner()->vOrigin);
        EXPECT_EQ(arrows[i].color.g, 255);
        EXPECT_EQ(arrows[i].color.r, 0);
        EXPECT_FALSE(arrows[i].toTarget);
    }
    EXPECT_EQ(arrows[2].end, target->vOrigin) << "the target's arrow as in actor mode";
    ASSERT_EQ(regions.Length(), 2u);
    // The second region found is the third one pushed, with its corners unchanged.
    EXPECT_EQ(regions[1].corners[1], qelVec3(-60.0f, 0.0f, 6.0f));
    ASSERT_EQ(outside.Length(), 1u) << "outside the editor only the target's arrow";
    EXPECT_EQ(outside[0].end, target->vOrigin);
}

// ---------------------------------------------------------------------------
// Inventory counts

TEST(PlayerInventory, CountsAndTheAllInventoryCheat) {
    ScopedGame<StandInGame> game;
    struct row_t {
        int32 item;
        // Tells an item that was never entered from one entered with count 0; the rows expect the
        // same result for both.
        bool stored;
        int32 count;
        bool cheat;
        int32 expected;
    };
    // The cheat lifts a count of 0 to 3 and leaves other counts alone: 2 stays 2 and -1 stays -1.
    // Item -1 gives 0 even with 4 stored and the cheat on.
    const row_t rows[] = {
        {4381, false, 0, false, 0}, {4381, false, 0, true, 3},  {4381, true, 0, true, 3}, {4381, true, 2, true, 2},
        {4381, true, -1, true, -1}, {4381, true, 5, false, 5},  {-1, true, 4, true, 0},    {-1, false, 0, false, 0},
    };
    for (const row_t& row : rows) {
        qelPlayerInventory inventory;
        // Forty other items, 10000 to 10039, make the lookup pick the right entry out of many;
        // none of them equals an item in the rows.
        for (int32 filler = 0; filler < 40; filler++) inventory.SetCount(10000 + filler, 1);
        if (row.stored) inventory.SetCount(row.item, row.count);
        game->m_cheatFlags = row.cheat ? CHEAT_ALLINVENTORY : 0;
        EXPECT_EQ(inventory.GetCount(row.item), row.expected)
            << row.item << " stored " << row.stored << " count " << row.count << " cheat " << row.cheat;
    }
}

}  // namespace eventLinkTest
