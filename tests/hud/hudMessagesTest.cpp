// The centred message lines and hints of a view: their timing, the ring of
// eight slots, hints addressing a line, texts by string number.

#include <memory>
#include <string>

#include "game/translation/translationLocal.h"
#include "hud/hudTestSupport.h"
#include "support/scopedCvar.h"
#include "text/textTestUtil.h"

namespace hudMessagesTest {

using State = hudMessage_t::state_t;

TEST_F(HudTest, AMessageAppearsNineTicksHoldsItsDurationAndVanishesInTen) {
    m_hud.Message(Player(0), "shown", 120);
    // A reference, so each check in the loop below sees the slot as the latest ticks left it.
    const hudMessage_t& slot = View(0).messages[0];
    struct step_t {
        int32 tick;
        State state;
    };
    // 31 a tick reaches 255 on the 9th; the 120th hold tick ends it; 24 a
    // tick from 255 frees it once the alpha minus 24 is no longer above 0.
    const step_t steps[] = {{8, State::APPEARING}, {9, State::HOLDING},    {128, State::HOLDING},
                            {129, State::VANISHING}, {138, State::VANISHING}, {139, State::FREE}};
    // Steps hold absolute tick numbers, so only the difference is run each time: 8, 1, 119, 1, 9
    // and 1 ticks.
    int32 done = 0;
    for (const step_t& step : steps) {
        Ticks(step.tick - done);
        done = step.tick;
        EXPECT_EQ(slot.state, step.state) << "after tick " << step.tick;
    }
    // Steps of 24 down from 255 never land on 0 exactly, so freeing has to clear the alpha itself.
    EXPECT_EQ(slot.alpha, 0.0f);
}

TEST_F(HudTest, TheNinthMessageOverwritesTheOldestEvenWhileItAppears) {
    // The return value is the slot the next message will take: "1" lands in slot 0 and returns 1,
    // "8" lands in slot 7 and wraps to 0.
    for (int32 i = 1; i <= 8; i++) EXPECT_EQ(m_hud.Message(Player(0), std::to_string(i).c_str(), 60), i % 8);
    // One tick raises the alpha above 0, without which the alpha check below could not show that
    // overwriting restarts the fade.
    m_hud.Tick();
    EXPECT_EQ(View(0).messages[0].state, State::APPEARING);
    EXPECT_EQ(m_hud.Message(Player(0), "ninth", 60), 1);
    EXPECT_STREQ(View(0).messages[0].text.c_str(), "ninth");
    EXPECT_EQ(View(0).messages[0].alpha, 0.0f);
    EXPECT_STREQ(View(0).messages[1].text.c_str(), "2");
}

TEST_F(HudTest, APlayerWithoutAViewGetsItsNegativeIndexAndNoMessage) {
    EXPECT_LT(m_hud.Message(Player(5), "nobody", 60), 0);
    // Slot 1 is bound but not active: that player has no view either.
    EXPECT_LT(m_hud.Message(Player(1), "inactive", 60), 0);
    for (const hudMessage_t& message : View(0).messages) EXPECT_EQ(message.state, State::FREE);
}

TEST_F(HudTest, HintsAddressALineAndRespectAnAppearingOne) {
    m_hud.Hint(Player(0), "first", 3, 50);
    // A hint also moves the ring, so the next plain message goes to the line after it.
    EXPECT_EQ(View(0).nextMessage, 4);
    EXPECT_EQ(View(0).messages[3].state, State::APPEARING);

    m_hud.Hint(Player(0), "ignored", 3, 70);
    EXPECT_STREQ(View(0).messages[3].text.c_str(), "first");
    EXPECT_EQ(View(0).messages[3].duration, 50);

    // Nine ticks to appear, then 20 of holding, which count the duration down from 50 to 30.
    Ticks(9 + 20);
    const hudMessage_t& held = View(0).messages[3];
    ASSERT_EQ(held.state, State::HOLDING);
    ASSERT_EQ(held.duration, 30);
    // A holding line takes the new text and the full duration but keeps its state and alpha, so it
    // does not fade in again.
    m_hud.Hint(Player(0), "again", 3, 50);
    EXPECT_STREQ(held.text.c_str(), "again");
    EXPECT_EQ(held.duration, 50);
    EXPECT_EQ(held.state, State::HOLDING);
    EXPECT_EQ(held.alpha, 255.0f);

    // The last line wraps the ring: (7 + 1) % 8 is 0.
    m_hud.Hint(Player(0), "wraps", 7, 50);
    EXPECT_EQ(View(0).nextMessage, 0);
    // Lines outside 0..7 change nothing; -1 wrote before the first slot.
    for (int32 line : {8, -1, 1000}) {
        m_hud.Hint(Player(0), "outside", line, 50);
        EXPECT_EQ(View(0).nextMessage, 0) << line;
    }
    for (const hudMessage_t& message : View(0).messages) EXPECT_STRNE(message.text.c_str(), "outside");
}

TEST_F(HudTest, MessagesByStringNumberNeedALanguageAndAStringOfIt) {
    // The package has to be mounted before Load reads the strings, which are numbered from 0 in
    // file order.
    MountedPackage package(MountedPackage::FileList{{"localization/loc_english.txt", "first = \"Found it\" second = \"Lost it\""}});
    auto* translation = static_cast<qelTranslationLocal*>(g_pTranslation);
    translation->Load();
    struct row_t {
        const char* language;
        int32 index;
        const char* expected;
    };
    // Index 0 exists in the loaded language, so the last two rows come out empty because of the
    // language alone.
    const row_t rows[] = {
        {"0", 1, "Lost it"}, {"0", 2, ""}, {"0", -1, ""}, {"5", 0, ""}, {"-1", 0, ""},
    };
    for (const row_t& row : rows) {
        ScopedCvar language(g_language, row.language);
        // Read before the call, which moves nextMessage on.
        const int32 slot = View(0).nextMessage;
        m_hud.MessageIndex(Player(0), row.index, 60);
        EXPECT_STREQ(View(0).messages[slot].text.c_str(), row.expected) << row.language << " " << row.index;
        // A failed lookup still uses up a slot and runs as a message with empty text.
        EXPECT_EQ(View(0).messages[slot].state, State::APPEARING);
    }
}

TEST_F(HudTest, MessagesToAllReachEveryActiveView) {
    m_game->SetLocalPlayerActive(1, true);
    m_hud.MessageToAll("both", 60);
    m_hud.HintToAll("hint", 5, 60);
    for (int32 view : {0, 1}) {
        EXPECT_STREQ(View(view).messages[0].text.c_str(), "both");
        EXPECT_STREQ(View(view).messages[5].text.c_str(), "hint");
    }
    // View 2 was not activated, so the broadcast passes it by.
    EXPECT_EQ(View(2).messages[0].state, State::FREE);
}

}  // namespace hudMessagesTest
