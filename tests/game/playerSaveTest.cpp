// The player record's save form: 17 blocks that come back byte for byte
// with the links to the puppet and the weapons resolved, the skin of older
// saves, and damaged saves that fail naming the block.

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "core/blockArchive.h"
#include "game/playerTestSupport.h"
#include "game/saves/saveManager.h"

using namespace playertest;

namespace playerSaveTest {

// The copy does not depend on the archive any longer, so two archives can be compared whole and a
// reader can be built on the bytes.
std::vector<uint8> Bytes(const qelBlockArchive& archive) {
    void* data = nullptr;
    int32 size = 0;
    archive.GetData(&data, &size);
    const auto* bytes = static_cast<const uint8*>(data);
    return std::vector<uint8>(bytes, bytes + size);
}

// Player 0 writes and player 1 reads. Loading compares the ammo and weapon counts of the save with
// those of the reading record, so both get the same shape here: one ammo type and two weapon
// entries. The version that the save manager holds is shared with other tests and is put back
// afterwards.
class PlayerSaveTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        for (int32 id : {0, 1}) {
            GiveAmmoTable({&m_bullets}, id);
            Player(id).m_weapons.Empty();
            // The entries start without actors. A later Arm finds index 0 and 1 already there and
            // fills them without making the list longer.
            for (int32 i = 0; i < 2; i++) Player(id).m_weapons.PushNew();
        }
        std::memcpy(m_savedVersion, g_pSaveManager->m_loadedVersion, sizeof(m_savedVersion));
    }
    void TearDown() override {
        std::memcpy(g_pSaveManager->m_loadedVersion, m_savedVersion, sizeof(m_savedVersion));
        PlayerTest::TearDown();
    }

    // Player 1 reads the archive; its links resolved.
    bool Load(qelBlockArchive& archive) {
        // The reader is given a pointer to these bytes, so they sit in a field that outlives it.
        m_read = Bytes(archive);
        qelBlockArchive reader(m_read.data(), static_cast<int32>(m_read.size()));
        // Cleared so that the message of an earlier load cannot pass for this one's. It is copied
        // below because the reader goes away on return.
        m_error.clear();
        const bool loaded = Player(1).Deserialize(reader);
        if (!loaded) m_error = reader.GetError();
        return loaded;
    }

    // The 17 blocks as the format lays them out, one of them replaced.
    qelBlockArchive Blocks(int32 replaced, const std::function<void(qelBlockArchive&)>& write) {
        qelBlockArchive archive(qelBlockArchive::NEW);
        // Blocks count from 1 here, while the error messages count from 0, so replacing block 4 is
        // reported as player block 3. The replacement must add exactly one block, or the ones
        // after it would move. With 0 no block matches, and the write function may then be null.
        const auto block = [&](int32 n, const std::function<void()>& normal) {
            if (n == replaced) {
                write(archive);
            } else {
                normal();
            }
        };
        const int32 zero = 0;
        // 3 is the highest state that loads; the damaged row uses 4.
        block(1, [&] { archive.Write(int32{3}); });
        block(2, [&] { archive.Write(zero); });
        block(3, [&] { archive.Write(int32{1}); });
        // Blocks 4 and 5 are the current and the pending weapon, for which 0 is valid with two
        // entries.
        for (int32 n = 4; n <= 7; n++) block(n, [&] { archive.Write(zero); });
        block(8, [&] { archive.Write(zero); });
        block(9, [&] { archive.Write(100.0f); });
        block(10, [&] { archive.WriteString("Sorvan"); });
        block(11, [&] { archive.Write(int32{-1}); });
        block(12, [&] {
            // An array is written as a single block, here of 12 bytes, so the three floats add one
            // to the count and not three.
            const float offset[3] = {};
            archive.Write(offset);
        });
        block(13, [&] { archive.Write(0.0f); });
        block(14, [&] { archive.Write(0.0f); });
        block(15, [&] {
            // A nested archive counts as one block of the outer one. It holds two blocks for each
            // ammo type, the amount and the timer, and the 4 is what the last check of the damaged
            // saves reads back.
            qelBlockArchive ammo(qelBlockArchive::NEW);
            ammo.Write(int32{4});
            ammo.Write(0.0f);
            archive.AddArchive(ammo);
        });
        block(16, [&] {
            qelBlockArchive weapons(qelBlockArchive::NEW);
            // Two blocks a weapon, for the two entries that SetUp made.
            for (int32 i = 0; i < 2; i++) {
                weapons.Write(zero);
                weapons.Write(int32{1});
            }
            archive.AddArchive(weapons);
        });
        // An empty inventory still needs its archive, as the block itself must be there.
        block(17, [&] { archive.AddArchive(qelBlockArchive(qelBlockArchive::NEW)); });
        return archive;
    }

    ammoInfo_t m_bullets{.max = 50};
    std::vector<uint8> m_read;
    std::string m_error;
    int32 m_savedVersion[3] = {};
};

TEST_F(PlayerSaveTest, TheRecordComesBackByteForByteWithItsLinks) {
    qelPuppet* puppet = GivePuppet();
    qelPlayerWeapon* hands = Arm(0);
    qelPlayerWeapon* gun = Arm(1, 5, false);
    Player().m_weapons[0].pAmmo = &Player().m_ammo[0];
    // In the order of the record: amount, timer and type. The values set here differ from one
    // another, so a field that is lost or swapped on the way changes the bytes compared at the
    // end.
    Player().m_ammo[0] = {17, 0.25f, &m_bullets};
    Player().m_state = PLAYER_INLEVEL;
    Player().m_currentWeapon = 1;
    Player().m_pendingWeapon = 0;
    Player().m_changeDelay = 10;
    Player().m_bAltAmmo = 1;
    Player().m_health = 75.5f;
    Player().m_regionIndex = 12;
    Player().m_viewOffset = qelVec3(1, 2, 3);
    Player().m_zoomAmount = 30.0f;
    Player().m_lightTime = 2.5f;
    // Item 7 is given twice and must come back as one item with a count of 2.
    for (int32 item : {7, 7, 9, 1000}) Player().m_inventory.Give(item);

    qelBlockArchive saved(qelBlockArchive::NEW);
    Player().Serialize(saved);
    EXPECT_EQ(saved.GetBlockCount(), 17);
    // The save holds links to these objects, not the objects. ResolveObjectLinks runs after the
    // load and must lead player 1 to the same puppet and weapon actors that player 0 holds, which
    // is why they are registered with the save manager first.
    for (qelGameObject* object : {static_cast<qelGameObject*>(puppet), static_cast<qelGameObject*>(hands),
                                  static_cast<qelGameObject*>(gun)}) {
        g_pSaveManager->RegisterObject(object);
    }
    ASSERT_TRUE(Load(saved)) << m_error;
    g_pSaveManager->ResolveObjectLinks();
    EXPECT_EQ(Player(1).m_puppet.Get(), puppet);
    EXPECT_EQ(Player(1).m_weapons[0].actor.Get(), hands);
    EXPECT_EQ(Player(1).m_weapons[1].actor.Get(), gun);
    EXPECT_TRUE(Player(1).m_weapons[0].owned);
    EXPECT_FALSE(Player(1).m_weapons[1].owned);
    EXPECT_EQ(Player(1).m_inventory.GetCount(7), 2);
    EXPECT_EQ(Player(1).m_ammo[0].amount, 17);

    // Writing the loaded record again covers the fields that have no check of their own, such as
    // the zoom and the light timer.
    qelBlockArchive again(qelBlockArchive::NEW);
    Player(1).Serialize(again);
    EXPECT_EQ(Bytes(again), Bytes(saved));
    // Both players now refer to one puppet; player 1 lets go of it here, before TearDown goes
    // through the players.
    Player(1).m_puppet.Release();
}

// Saves up to 1.5.1 named skins the game no longer has.
TEST_F(PlayerSaveTest, OlderSavesGetTheDefaultSkin) {
    struct row_t {
        int32 version[3];
        const char* skin;
    };
    // 1.5.1 is the last version to lose its skin and 1.5.2 the first to keep it. 1.4.9 shows that
    // the parts are compared from the left: its 9 is above the 1, but the 4 already makes it
    // older.
    const row_t rows[] = {{{1, 5, 0}, "Sorvan"}, {{1, 5, 1}, "Sorvan"}, {{1, 5, 2}, "Veyla"}, {{1, 4, 9}, "Sorvan"}};
    for (const row_t& row : rows) {
        // The version is read from the save manager and not from the archive, so it has to be set
        // before the load.
        std::memcpy(g_pSaveManager->m_loadedVersion, row.version, sizeof(row.version));
        qelBlockArchive archive = Blocks(10, [](qelBlockArchive& a) { a.WriteString("Veyla"); });
        ASSERT_TRUE(Load(archive)) << m_error;
        EXPECT_STREQ(Player(1).m_skinName.c_str(), row.skin)
            << row.version[0] << "." << row.version[1] << "." << row.version[2];
    }
}

TEST_F(PlayerSaveTest, DamagedSavesFailNamingTheBlock) {
    const int32 zero = 0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct row_t {
        const char* name;
        int32 block;
        std::function<void(qelBlockArchive&)> write;
        const char* error;
    };
    // With two weapons the valid indices are -1 to 1, so 2 and -2 are the first values outside at
    // either end. The skin row writes the 8 letters of its text and no NUL after them.
    const row_t rows[] = {
        {"state 4", 1, [](qelBlockArchive& a) { a.Write(int32{4}); }, "player block 0: state outside 0 to 3"},
        {"current weapon past the list", 4, [](qelBlockArchive& a) { a.Write(int32{2}); },
         "player block 3: weapon index outside -1 and the weapon count"},
        {"pending weapon -2", 5, [](qelBlockArchive& a) { a.Write(int32{-2}); },
         "player block 4: weapon index outside -1 and the weapon count"},
        {"health not a number", 9, [nan](qelBlockArchive& a) { a.Write(nan); },
         "player block 8: not a finite number"},
        {"skin without its NUL", 10, [](qelBlockArchive& a) { a.AddBlock("Sorvan12", 8); },
         "block 9 holds a text without its terminating NUL"},
        {"view offset infinite", 12,
         [](qelBlockArchive& a) {
             // Only the middle value is infinite, so a check of the first one alone would not be
             // enough.
             const float offset[3] = {0.0f, std::numeric_limits<float>::infinity(), 0.0f};
             a.Write(offset);
         },
         "player block 11: not a finite number"},
        {"light timer not a number", 14, [nan](qelBlockArchive& a) { a.Write(nan); },
         "player block 13: not a finite number"},
        {"two ammo records for one type", 15,
         [zero](qelBlockArchive& a) {
             qelBlockArchive ammo(qelBlockArchive::NEW);
             // Four blocks make two records, but the player has a single ammo type.
             for (int32 i = 0; i < 4; i++) ammo.Write(zero);
             a.AddArchive(ammo);
         },
         "player block 14: the ammo count differs from the ammo types"},
        {"one weapon for two", 16,
         [zero](qelBlockArchive& a) {
             // Two blocks make one weapon, where SetUp made two entries.
             qelBlockArchive weapons(qelBlockArchive::NEW);
             weapons.Write(zero);
             weapons.Write(zero);
             a.AddArchive(weapons);
         },
         "player block 15: the weapon count differs from the weapon definitions"},
        {"an inventory entry of three blocks", 17,
         [zero](qelBlockArchive& a) {
             qelBlockArchive item(qelBlockArchive::NEW);
             for (int32 i = 0; i < 3; i++) item.Write(zero);
             qelBlockArchive inventory(qelBlockArchive::NEW);
             inventory.AddArchive(item);
             a.AddArchive(inventory);
         },
         "player block 16: an entry that is not two 4-byte blocks"},
        {"an inventory entry of a 12-byte block", 17,
         [zero](qelBlockArchive& a) {
             qelBlockArchive item(qelBlockArchive::NEW);
             // The number of blocks is right this time, but the second holds 12 bytes instead of
             // 4, so the size is tested apart from the count.
             item.Write(zero);
             const int32 wide[3] = {};
             item.Write(wide);
             qelBlockArchive inventory(qelBlockArchive::NEW);
             inventory.AddArchive(item);
             a.AddArchive(inventory);
         },
         "player block 16: an entry that is not two 4-byte blocks"},
        {"an inventory entry that is no archive", 17,
         [zero](qelBlockArchive& a) {
             qelBlockArchive inventory(qelBlockArchive::NEW);
             // A plain block stands where the nested archive of an entry belongs.
             inventory.Write(zero);
             a.AddArchive(inventory);
         },
         "player block 16: an entry that is not two 4-byte blocks"},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        qelBlockArchive archive = Blocks(row.block, row.write);
        EXPECT_FALSE(Load(archive));
        EXPECT_EQ(m_error, row.error);
    }
    // The same layout with nothing replaced must load, so each failure above comes from its one
    // changed block. It also shows that the record can be loaded after failed attempts.
    qelBlockArchive good = Blocks(0, nullptr);
    EXPECT_TRUE(Load(good)) << m_error;
    EXPECT_EQ(Player(1).m_ammo[0].amount, 4);
}

}  // namespace playerSaveTest
