// The puppet's save form: 43 blocks after the actor's, read back byte for
// byte mid-dive, mid-flight on a jump pad and mid-burn; a damaged block
// fails the load naming it.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/blockArchive.h"
#include "game/saves/saveManager.h"
#include "world/puppetSupport.h"

using namespace worldtest;

namespace puppetSaveTest {

// The puppet's blocks come last, so subtracting this count from the total tells where they begin.
// A block added to or taken from the puppet's save form changes it, and may also shift the block
// numbers in the damage cases.
constexpr int32 PUPPET_BLOCKS = 43;

class PuppetSaveTest : public PuppetLevel {
protected:
    // The save of the puppet alone with its block n (1 to 43) written by
    // the function instead (nothing written: the block is left out).
    qelBlockArchive DamagedSave(qelPuppet& puppet, int32 damaged,
                                const std::function<void(qelBlockArchive&)>& write) {
        // The puppet is written once into a scratch archive and then copied block by block, so
        // apart from the damaged one the blocks are those of a real save.
        qelBlockArchive fields(qelBlockArchive::NEW);
        puppet.Serialize(fields);
        // With 60 blocks in all, for example, 17 would belong to the actor, and the puppet's block
        // 33 would sit at index 17 + 33 - 1 = 49.
        const int32 actorBlocks = fields.GetBlockCount() - PUPPET_BLOCKS;
        qelBlockArchive record(qelBlockArchive::NEW);
        // A record opens with the class name and class index, ahead of the object's own blocks.
        record.WriteString(puppet.GetClassName());
        record.Write(puppet.GetClass()->m_dwIndex);
        for (int32 block = 0; block < fields.GetBlockCount(); block++) {
            if (block == actorBlocks + damaged - 1) {
                write(record);
            } else {
                record.AddBlockFrom(fields, block);
            }
        }
        // The record goes into a list, and the list follows the serial counter in the save. This
        // is the nesting that ReadGameObjects is given below.
        qelBlockArchive list(qelBlockArchive::NEW);
        list.AddArchive(record);
        qelBlockArchive save(qelBlockArchive::NEW);
        save.Write(qelGameObject::GetSerialCounter());
        save.AddArchive(list);
        return save;
    }
    // A nested archive of equal float blocks. The cases use it where just the number of blocks is
    // wrong: 17 for a posture, 7 for a spring.
    static void Nested(qelBlockArchive& archive, int32 blocks, float value = 1.0f) {
        qelBlockArchive nested(qelBlockArchive::NEW);
        for (int32 i = 0; i < blocks; i++) nested.Write(value);
        archive.AddArchive(nested);
    }
    // A pad block with all four of its values, progress, region, start and target yaw, so the
    // region index is the only thing the load can object to.
    static void JumpPad(qelBlockArchive& archive, int32 region) {
        qelBlockArchive nested(qelBlockArchive::NEW);
        nested.Write(0.5f);
        nested.Write(region);
        nested.Write(qelVec3(1.0f, 2.0f, 3.0f));
        nested.Write(0.25f);
        archive.AddArchive(nested);
    }
};

TEST_F(PuppetSaveTest, MidDiveMidFlightAndMidBurnRoundTripByteForByte) {
    qelPuppet* puppet = Spawn(T_DEEP, -120.0f, -1);
    // A second actor to act as the source of the burn: a link to another object has to be found
    // again after the load, not just copied.
    qelActor* burner = Place(InLower(T_SLOPE, 0.0f), Lower(T_SLOPE));
    puppet->state = PS_UNDERWATER;
    puppet->PlayerFlags = PF_WATERSURFACE | PF_HIDEWEAPON;
    puppet->airUsed = 12.5f;
    puppet->waterPhase = 321.75f;
    puppet->waterPhaseRate = 1.5f;
    puppet->climbHand = true;
    puppet->ledgeTarget = qelVec3(4.0f, 5.0f, 6.0f);
    puppet->speedScale = 1.25f;
    puppet->jumpPad.progress = 0.375f;
    puppet->jumpPad.region = Region(Lower(T_ANTIGRAVITY));
    puppet->jumpPad.start = qelVec3(7.0f, 8.0f, 9.0f);
    puppet->jumpPad.targetYaw = 0.5f;
    puppet->burning.seconds = 2.25f;
    puppet->burning.source.Assign(burner);
    puppet->burning.sourceID = 9;
    puppet->bore.seconds = 1.0f;
    puppet->viewSprings[6].output = 0.125f;
    puppet->crouchingDef.bAllowJump = true;
    // A unit rotation, since 0.36 + 0.64 = 1.
    puppet->deathViewRotation = qelQuat(0.0f, 0.6f, 0.0f, 0.8f);
    puppet->deathTick = 4321;
    for (int32 i = 0; i < qelPuppet::NUM_DEATH_CINEMATICS; i++) {
        puppet->deathCinematics[i] = qelStr::Format("cinematics/death%d.cin", i);
    }
    // An empty name among full ones shows that a name keeps its place in the list even with no
    // text.
    puppet->deathCinematics[4] = "";

    qelBlockArchive save;
    auto* restored = static_cast<qelPuppet*>(SaveAndReload(save));
    ASSERT_NE(restored, nullptr) << m_levelSystem.All();
    ASSERT_TRUE(restored->IsKindOf("qelPuppet"));
    // The load leaves its mark in Flags, which would make the second save differ from the first,
    // so it is taken off before saving again.
    for (qelActor* actor : Actors()) actor->Flags &= ~AF_DESERIALIZED;
    const std::vector<uint8> original = Bytes(save);
    const std::vector<uint8> again = Bytes(SaveList());
    // The sizes are compared first, so the loop's index stays inside both arrays.
    ASSERT_EQ(again.size(), original.size());
    for (size_t i = 0; i < original.size(); i++) ASSERT_EQ(again[i], original[i]) << "byte " << i;

    EXPECT_EQ(restored->state, PS_UNDERWATER);
    EXPECT_EQ(restored->airUsed, 12.5f);
    EXPECT_EQ(restored->waterPhase, 321.75f);
    EXPECT_TRUE(restored->climbHand);
    EXPECT_EQ(restored->jumpPad.region, Region(Lower(T_ANTIGRAVITY)));
    EXPECT_EQ(restored->jumpPad.start, qelVec3(7.0f, 8.0f, 9.0f));
    // The old pointers mean nothing after the reload, so the source is recognised by its position
    // on the slope tile and by not being the puppet itself.
    const qelActor* source = static_cast<const qelActor*>(restored->burning.source.Get());
    ASSERT_NE(source, nullptr) << "the source is a resolved link";
    EXPECT_NE(source, restored);
    EXPECT_EQ(source->vOrigin, InLower(T_SLOPE, 0.0f));
    EXPECT_EQ(restored->burning.sourceID, 9);
    // The bore had a duration but no source, so its link must come back as null.
    EXPECT_EQ(restored->bore.source.Get(), nullptr);
    EXPECT_EQ(std::string(restored->deathCinematics[8].c_str()), "cinematics/death8.cin");
    EXPECT_EQ(std::string(restored->deathCinematics[4].c_str()), "");
}

TEST_F(PuppetSaveTest, ADamagedBlockFailsTheLoadNamingIt) {
    // Block numbers count from 1 within the puppet's own part, as in the load's messages. The
    // region case uses 2 * T_COUNT because a tile has a lower and an upper triangle, which makes
    // that the first index past the end.
    const struct {
        const char* name;
        int32 block;
        std::function<void(qelBlockArchive&)> write;
        const char* says;
    } cases[] = {
        {"a state above 9", 33, [](qelBlockArchive& a) { a.Write(int32{10}); }, "not a movement state"},
        {"a pad region past the last", 40, [](qelBlockArchive& a) { JumpPad(a, 2 * T_COUNT); }, "pad region"},
        {"a pad region below -1", 40, [](qelBlockArchive& a) { JumpPad(a, -2); }, "pad region"},
        {"a posture of 17 blocks", 36, [](qelBlockArchive& a) { Nested(a, 17); }, "holds 17 blocks, not 18"},
        {"a spring of 7 blocks", 32, [](qelBlockArchive& a) { Nested(a, 7); }, "holds 7 blocks, not 6"},
        {"a burn that is no archive", 24, [](qelBlockArchive& a) { a.Write(1.0f); }, "not a nested archive"},
        {"a name without its NUL", 43,
         [](qelBlockArchive& a) {
             // Nine names, of which the fourth is the eight bytes of "deathcin" and no closing
             // zero. The count is right, so the load has to stop at the text itself.
             qelBlockArchive names(qelBlockArchive::NEW);
             for (int32 i = 0; i < 9; i++) {
                 if (i == 3) {
                     names.AddBlock("deathcin", 8);
                 } else {
                     names.WriteString("");
                 }
             }
             a.AddArchive(names);
         },
         "a text without its terminating NUL"},
        {"a short ledge target", 20, [](qelBlockArchive& a) { a.Write(1.0f); }, "missing or too short"},
        {"the last block missing", 43, [](qelBlockArchive&) {}, "missing or too short"},
    };
    for (const auto& c : cases) {
        qelPuppet* puppet = Spawn(T_FLOOR, 0.0f, -1);
        // The damaged save is built while the puppet still exists; the next line removes it so
        // that the load starts with an empty game.
        qelBlockArchive save = DamagedSave(*puppet, c.block, c.write);
        m_game->RemoveAllGameObjects();
        // Drops earlier messages, so the text searched below can only come from this load.
        m_levelSystem.Forget();
        EXPECT_FALSE(g_pSaveManager->ReadGameObjects(save)) << c.name;
        // For the first case the full text is "puppet block 33: not a movement state".
        const std::string expected = "puppet block " + std::to_string(c.block) + ": ";
        const std::string all = m_levelSystem.All();
        EXPECT_NE(all.find(expected + c.says), std::string::npos) << c.name << ": " << all;
        // A puppet that was partly read may remain. Whatever is left must hold a state within the
        // range and no pad region, so a bad index from the save has not reached it.
        for (qelActor* actor : Actors()) {
            const auto* restored = static_cast<const qelPuppet*>(actor);
            EXPECT_LE(restored->state, PS_JUMPPAD) << c.name;
            EXPECT_EQ(restored->jumpPad.region, nullptr) << c.name;
        }
        m_game->RemoveAllGameObjects();
    }
}

}  // namespace puppetSaveTest
