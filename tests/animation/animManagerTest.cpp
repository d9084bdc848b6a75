// The animation manager: one block per name, the empty block after a failed
// read, the ".anim" name rule, Init over "anims/" and Shutdown.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "animation/animFixtures.h"
#include "core/memHeap.h"
#include "support/recordingSystem.h"
#include "text/textTestUtil.h"

namespace animManagerTest {

// Built from iterators because the bytes contain zeros, at which a string made from a plain char
// pointer would end.
std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string EmptyFile() {
    AnimBytes f;
    f.I32(1).I32(0);
    return AsText(f.bytes);
}

class AnimManagerTest : public testing::Test {
protected:
    // The manager's state is static and outlives the fixture, so blocks, remembered names and a
    // lowered key limit would otherwise leak into the next test.
    void TearDown() override {
        qelAnimManager::Shutdown();
        qelAnimManager::SetLoadedKeyLimit(qelAnimManager::MAX_LOADED_KEYS);
    }

    void Mount(const MountedPackage::FileList& files) {
        // The old package has to go before the new one is built. Assignment alone would construct
        // the new one first and destroy the old one afterwards, with both mounted in between.
        m_package.reset();
        m_package = std::make_unique<MountedPackage>(files);
    }

    // Declared before the package so that it is destroyed after it.
    RecordingSystem m_messages;
    std::unique_ptr<MountedPackage> m_package;
};

TEST_F(AnimManagerTest, OneBlockPerNameAndAnEmptyFileGivesAnEmptyBlock) {
    Mount({{"anims/walk.anim", AsText(Written(TwoNodeBlock()))}, {"anims/none.anim", EmptyFile()}});
    animBlock_s* walk = qelAnimManager::Load("anims/walk.anim");
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->anims.Length(), 1u);
    EXPECT_STREQ(walk->name.c_str(), "anims/walk.anim");
    // Compares pointers: a second request must return the same block, not an equal copy.
    EXPECT_EQ(qelAnimManager::Load("anims/walk.anim"), walk);
    animBlock_s* none = qelAnimManager::Load("anims/none.anim");
    ASSERT_NE(none, nullptr) << "N = 0 is a block, not a failure";
    EXPECT_EQ(none->anims.Length(), 0u);
    EXPECT_TRUE(m_messages.Warnings().empty());
}

TEST_F(AnimManagerTest, AMissingFileIsLookedForOnce) {
    Mount({});
    // The first request for a name that cannot be read gives null, and later ones give the empty
    // block kept under that name. Callers therefore can't take a non-null result to mean that the
    // file was read.
    EXPECT_EQ(qelAnimManager::Load("anims/late.anim"), nullptr);
    // The file turns up now, but the name's empty block answers.
    Mount({{"anims/late.anim", AsText(Written(TwoNodeBlock()))}});
    animBlock_s* again = qelAnimManager::Load("anims/late.anim");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->anims.Length(), 0u);
    EXPECT_EQ(again->ids.Length(), 0u);
    EXPECT_EQ(qelAnimManager::Load("anims/late.anim"), again);
    EXPECT_TRUE(m_messages.Warnings().empty());
}

TEST_F(AnimManagerTest, NamesAreAnimationFilesWhenTheyHoldDotAnimAnywhere) {
    Mount({{"anims/x.anim.bak", AsText(Written(TwoNodeBlock()))}, {"anims/x.txt", "text"}});
    animBlock_s* bak = qelAnimManager::Load("anims/x.anim.bak");
    ASSERT_NE(bak, nullptr);
    EXPECT_EQ(bak->anims.Length(), 1u);
    // The file exists, so it is the name that gets it refused. The warning separates this from a
    // missing file, which is passed over silently.
    EXPECT_EQ(qelAnimManager::Load("anims/x.txt"), nullptr);
    animBlock_s* text = qelAnimManager::Load("anims/x.txt");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->anims.Length(), 0u);
    ASSERT_EQ(m_messages.Warnings().size(), 1u) << "warned once";
    EXPECT_EQ(m_messages.Warnings()[0], "qelAnimManager::Load(anims/x.txt) - Unknown file format\n");
}

TEST_F(AnimManagerTest, ADamagedFileIsRefusedWithAWarningNamingIt) {
    std::vector<uint8_t> bytes = Written(TwoNodeBlock());
    // The action starts at byte 180 and its arguments at 198, so 200 cuts through the first
    // argument, after everything else was complete.
    bytes.resize(200);
    Mount({{"anims/cut.anim", AsText(bytes)}});
    EXPECT_EQ(qelAnimManager::Load("anims/cut.anim"), nullptr);
    ASSERT_EQ(m_messages.Warnings().size(), 1u);
    EXPECT_NE(m_messages.Warnings()[0].find("anims/cut.anim"), std::string::npos) << m_messages.Warnings()[0];
    animBlock_s* again = qelAnimManager::Load("anims/cut.anim");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->anims.Length(), 0u);
}

// One animation of that many nodes and frames with no tracks: a few bytes
// that expand to nodes x frames keys.
std::string TracklessFile(int32_t nodes, int32_t frames) {
    AnimBytes f;
    f.I32(1).I32(1).Header(0, frames, nodes, nodes, 0, 0, 0);
    for (int32_t n = 0; n < nodes; n++) f.I16(-1).I16(-1);
    for (int32_t n = 0; n < nodes; n++) f.Floats({0, 0, 0, 0, 0, 0, 1});
    // One yaw value per frame is required even without tracks; leaving them out would make the
    // file count as cut short.
    for (int32_t i = 0; i < frames; i++) f.F(0.0f);
    return AsText(f.bytes);
}

// Each file may expand to its own limit, and all of them together to the
// loaded limit (lowered here to three files' worth of 4096 keys).
TEST_F(AnimManagerTest, FilesThatTogetherExpandBeyondTheLoadedLimitAreRefusedFromThatFileOn) {
    EXPECT_EQ(qelAnimManager::LoadedKeyLimit(), qelAnimManager::MAX_LOADED_KEYS);
    EXPECT_GT(qelAnimManager::MAX_LOADED_KEYS, qelAnimManager::MAX_FILE_KEYS);
    // The limit becomes 12288 keys. Files a and b take 4096 each and leave 4096. File c needs 64 x
    // 65 = 4160 and is refused, d needs exactly 4096 and fits, and then even the 10 keys of small
    // are too many.
    qelAnimManager::SetLoadedKeyLimit(3 * 4096);
    Mount({{"anims/a.anim", TracklessFile(64, 64)},
           {"anims/b.anim", TracklessFile(64, 64)},
           {"anims/c.anim", TracklessFile(64, 65)},
           {"anims/d.anim", TracklessFile(64, 64)},
           {"anims/small.anim", TracklessFile(1, 10)}});
    ASSERT_NE(qelAnimManager::Load("anims/a.anim"), nullptr);
    ASSERT_NE(qelAnimManager::Load("anims/b.anim"), nullptr);
    EXPECT_EQ(qelAnimManager::LoadedKeys(), 2u * 4096u);
    EXPECT_EQ(qelAnimManager::Load("anims/c.anim"), nullptr) << "64 keys too many";
    ASSERT_EQ(m_messages.Warnings().size(), 1u);
    EXPECT_NE(m_messages.Warnings()[0].find("anims/c.anim"), std::string::npos) << m_messages.Warnings()[0];
    EXPECT_NE(m_messages.Warnings()[0].find("4096 keys left of the 12288"), std::string::npos)
        << m_messages.Warnings()[0];
    // Succeeds only because the refused file c was not charged: the budget counts keys of loaded
    // files, not of attempted ones.
    ASSERT_NE(qelAnimManager::Load("anims/d.anim"), nullptr) << "exactly what is left";
    EXPECT_EQ(qelAnimManager::Load("anims/small.anim"), nullptr) << "nothing is left";
    EXPECT_EQ(qelAnimManager::LoadedKeys(), 3u * 4096u);
    qelAnimManager::Shutdown();
    EXPECT_EQ(qelAnimManager::LoadedKeys(), 0u);
    EXPECT_NE(qelAnimManager::Load("anims/small.anim"), nullptr) << "a shut-down manager starts again";
}

TEST_F(AnimManagerTest, InitReadsEveryAnimsEntryAndShutdownFreesTheTag) {
    Mount({{"anims/a.anim", AsText(Written(TwoNodeBlock()))},
           {"anims/sub/b.anim", AsText(Written(TwoNodeBlock()))},
           {"other/c.anim", AsText(Written(TwoNodeBlock()))}});
    // The counts below are absolute, so the test relies on earlier ones having released their
    // blocks in TearDown.
    EXPECT_EQ(qelHeap::BlockCount(g_tagAnimation), 0);
    qelAnimManager::Init();
    // Counted before any Load call, so both blocks come from Init itself, including the one in a
    // subdirectory.
    EXPECT_EQ(qelHeap::BlockCount(g_tagAnimation), 2) << "one entry per file under anims/";
    // Unmounted, the package can no longer answer: the blocks were read at Init.
    m_package.reset();
    for (const char* name : {"anims/a.anim", "anims/sub/b.anim"}) {
        animBlock_s* block = qelAnimManager::Load(name);
        ASSERT_NE(block, nullptr) << name;
        EXPECT_EQ(block->anims.Length(), 1u) << name;
    }
    // Init skipped this file and the package is gone, so the request ends like one for a missing
    // file.
    EXPECT_EQ(qelAnimManager::Load("other/c.anim"), nullptr) << "not under anims/";
    qelAnimManager::Shutdown();
    // By now the manager also remembers the failed name other/c.anim, and Shutdown must leave
    // nothing of that behind either.
    EXPECT_EQ(qelHeap::BlockCount(g_tagAnimation), 0);
}

}  // namespace animManagerTest
