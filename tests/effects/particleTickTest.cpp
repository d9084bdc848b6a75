// Particles ticking on a level built by the map builder: life, delay,
// animation, growth, fading, death and revival, in-betweens and turning;
// motion with gravity and drag, the collision responses on a level floor,
// walls, water, and the decal a hit leaves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/cvar.h"
#include "core/profiler.h"
#include "game/ai/enemyAIComponent.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/player/puppet.h"
#include "renderer/scene/renderScene.h"
#include "renderer/scene/renderSceneCvars.h"
#include "effects/decalScene.h"
#include "support/particleTypes.h"
#include "support/scopedCvar.h"
#include "world/worldComponentSupport.h"

using namespace worldtest;

namespace particleTickTest {

class ParticleTickTest : public TileLevel {
protected:
    void SetUp() override {
        TileLevel::SetUp();
        ForgetParticleTypes();
    }
    void TearDown() override {
        ForgetParticleTypes();
        TileLevel::TearDown();
    }

    // A file of one definition with those keys, and a typeID when given.
    qelStr Write(const std::string& keys, int32 typeID = -1) {
        static int32 s_count = 0;
        const std::string name = "particles/tick" + std::to_string(s_count++) + ".particle";
        m_baseDir.Write(name, "fx [1] = { typeID = " + std::to_string(typeID) +
                                  " { probability = 100 instances = 1 frames = 10 " + keys + " } }\n");
        qelGame::cParticleManager->Load(name.c_str());
        return qelStr(name.c_str());
    }
    qelParticle* Spawn(const qelStr& name, const qelVec3& at, int32 region = Lower(T_FLOOR), qelActor* owner = nullptr,
                       uint16 flags = 0) {
        return qelGame::cParticleManager->SpawnParticles(name, owner, qelVec3(0, 0, 0), at, qelQuat(0, 0, 0, 1),
                                                         region >= 0 ? Region(region) : nullptr, nullptr, -1, flags,
                                                         qelParticleManager::NET_BY_DEFINITION);
    }
    static int32 CountOf(const qelStr& name) {
        int32 count = 0;
        for (const qelParticle* p : LiveParticles()) count += p->m_pFile && p->m_pFile->name == name ? 1 : 0;
        return count;
    }
    // Ticks until the particle is removed: the tick that removed it, or -1.
    static int32 TicksToRemoval(qelParticle* p, int32 limit) {
        for (int32 t = 1; t <= limit; t++) {
            p->Tick();
            if (p->m_bRemove) return t;
        }
        return -1;
    }
};

TEST_F(ParticleTickTest, StraysAreRemovedBeyondTheWorldLimitOrNotANumber) {
    const qelStr name = Write("frames = 100");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        qelVec3 origin;
        qelVec3 velocity;
        bool removed;
    } rows[] = {
        {{20480.0f, 0.0f, 0.0f}, {0, 0, 0}, false},
        {{20480.1f, 0.0f, 0.0f}, {0, 0, 0}, true},
        {{0.0f, -20480.1f, 0.0f}, {0, 0, 0}, true},
        {{nan, 0.0f, 0.0f}, {0, 0, 0}, true},
        {{100.0f, 0.0f, 0.0f}, {0, nan, 0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.origin.x);
        qelParticle* p = Spawn(name, InLower(T_FLOOR, 0.0f), -1);
        ASSERT_NE(p, nullptr);
        p->vOrigin = row.origin;
        p->m_velocity = row.velocity;
        p->Tick();
        EXPECT_EQ(p->m_bRemove, row.removed);
    }
}

TEST_F(ParticleTickTest, DelayLifeAndTheDeathImpact) {
    const qelStr child = Write("frames = 1000");
    // maxDelay -10: ten frames of four ticks before it starts.
    const qelStr delayed = Write("maxDelay = -10 velocity = 60 direction = { 1 0 0 }");
    qelParticle* p = Spawn(delayed, InLower(T_FLOOR, 10.0f), -1);
    ASSERT_NE(p, nullptr);
    const qelVec3 start = p->vOrigin;
    for (int32 t = 0; t < 39; t++) p->Tick();
    EXPECT_EQ(p->vOrigin, start) << "held for 39 ticks";
    EXPECT_EQ(p->m_life, 10.0f) << "and not aged";
    p->Tick();
    EXPECT_NEAR(p->vOrigin.x - start.x, 1.0f, 1e-5f) << "60 units a second: 1 in a tick";
    // Frames 10: life 0 after 40 ticks, below 0 on the 41st; the death impact once.
    const qelStr dying = Write("onImpact { [10] { particle = \"" + std::string(child.c_str()) + "\" } }");
    p = Spawn(dying, InLower(T_FLOOR, 10.0f), -1);
    EXPECT_EQ(TicksToRemoval(p, 100), 41);
    EXPECT_EQ(CountOf(child), 1);
}

TEST_F(ParticleTickTest, AtHalfSpeedLifeLastsTwiceTheTicks) {
    // A looping animation, so that only its life ends it.
    const qelStr name = Write("animtype = 2 animSpeed = 100");
    qelParticle* p = Spawn(name, InLower(T_FLOOR, 10.0f), -1);
    ASSERT_NE(p, nullptr);
    m_game->m_gameSpeed = 0.5f;
    p->m_spriteFrames = 4;
    p->m_bAnimating = true;
    p->m_frameCounter = 100;
    p->Tick();
    EXPECT_EQ(p->m_frameCounter, 93) << "the counter loses 7 a tick";
    EXPECT_EQ(TicksToRemoval(p, 200), 81 - 1);
    m_game->m_gameSpeed = 1.0f;
}

TEST_F(ParticleTickTest, SpriteAnimationByType) {
    struct Row {
        const char* name;
        int32 animtype;
        uint16 flags;
        std::vector<int32> frames;  // the frame after each tick
        int32 removedAt;            // the tick that removed it, 0 for none
    } rows[] = {
        // animSpeed 60: each frame shows for four ticks.
        {"type 0 ends at the last frame", 0, 0, {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, 16},
        {"type 0 permanent loops", 0, FXF_PERMANENT, {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 0, 0}, 0},
        {"type 2 loops", 2, 0, {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 0}, 0},
        {"type 6 stays", 6, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qelStr name = Write("frames = 1000 animSpeed = 60 animtype = " + std::to_string(row.animtype));
        qelParticle* p = Spawn(name, InLower(T_FLOOR, 10.0f), -1, nullptr, row.flags);
        ASSERT_NE(p, nullptr);
        // A four-frame sprite, as a definition naming one gets.
        p->m_spriteFrames = 4;
        p->m_bAnimating = true;
        // The counter starts at animSpeed and loses 15 a tick: the frame
        // changes on the tick it reaches 0.
        std::vector<int32> frames;
        int32 removedAt = 0;
        for (size_t t = 0; t < row.frames.size() + 1 && !removedAt; t++) {
            p->Tick();
            if (p->m_bRemove) {
                removedAt = static_cast<int32>(t) + 1;
                break;
            }
            if (t < row.frames.size()) frames.push_back(p->m_spriteFrame);
        }
        EXPECT_EQ(frames, row.frames);
        EXPECT_EQ(removedAt, row.removedAt);
    }
}

TEST_F(ParticleTickTest, GrowthIsCappedAndFadingFollowsLife) {
    const qelStr lerp = Write("frames = 1000 bScaleLerp = 1 scale = { 1 1 1 } scaleInc = { 1000 0 1000 }");
    qelParticle* p = Spawn(lerp, InLower(T_FLOOR, 10.0f), -1);
    ASSERT_NE(p, nullptr);
    p->Tick();
    EXPECT_FLOAT_EQ(p->vScale.x, 1.0f + 0.25f * 10.24f * 1000.0f);
    EXPECT_FLOAT_EQ(p->vScale.z, 1.0f + 0.25f * 1000.0f);
    p->Tick();
    EXPECT_EQ(p->vScale.x, 4096.0f);
    EXPECT_EQ(p->vScale.y, 1.0f);
    EXPECT_EQ(p->vScale.z, 400.0f);
    const qelStr grow = Write("frames = 1000 scale = { 10 10 10 } scaleInc = { 2 2 2 }");
    p = Spawn(grow, InLower(T_FLOOR, 10.0f), -1);
    p->Tick();
    EXPECT_FLOAT_EQ(p->vScale.x, 10.0f + (20.0f - 10.0f) * 0.25f);

    // fadeOutTime 10: below 10 frames of life alpha is life x 255 / 11.
    const qelStr fading = Write("frames = 20 fadeOutTime = 10");
    p = Spawn(fading, InLower(T_FLOOR, 10.0f), -1);
    for (int32 t = 0; t < 44; t++) p->Tick();
    // Life 9 after 44 ticks; the fade of this tick read life 9.25.
    EXPECT_EQ(p->m_life, 9.0f);
    EXPECT_FLOAT_EQ(p->m_white[3], static_cast<float>(static_cast<int32>(9.25f * 255.0f / 11.0f)) / 255.0f);
    EXPECT_EQ(p->m_white[3], p->m_black[3]);
}

// A mod's particle file with numbers no field can use: each is refused or
// clamped when read, with a warning naming the file and the key, and the
// particles of the file then live their whole lives.
TEST_F(ParticleTickTest, HostileNumbersAreCheckedWhenReadAndNeverReachTheArithmetic) {
    // The lexer reads no exponents: a number past what a float holds is
    // written out (40 digits: past the float's range, within a double's).
    const std::string huge(40, '9');
    struct Row {
        std::string keys;
        const char* key;  // named in the warning
        std::function<void(const particleInfo_s&)> check;
    } rows[] = {
        // Without the check, -1 made the fade-in divide by zero whenever the
        // random extra life put life two frames past frames.
        {"fadeInTime = -1 framesRandom = 20 instances = 16", "fadeInTime",
         [](const particleInfo_s& d) { EXPECT_EQ(d.fadeInTime, 0); }},
        {"fadeInTime = 255 framesRandom = 20 instances = 16", "fadeInTime",
         [](const particleInfo_s& d) { EXPECT_EQ(d.fadeInTime, 127); }},
        {"fadeOutTime = 255", "fadeOutTime", [](const particleInfo_s& d) { EXPECT_EQ(d.fadeOutTime, 127); }},
        {"fadeOutTime = -1", "fadeOutTime", [](const particleInfo_s& d) { EXPECT_EQ(d.fadeOutTime, 0); }},
        {"frames = 2147483647", "frames", [](const particleInfo_s& d) { EXPECT_EQ(d.frames, 1 << 24); }},
        {"frames = -2147483648", "frames", [](const particleInfo_s& d) { EXPECT_EQ(d.frames, -(1 << 24)); }},
        {"whiteColor1 = { 9000000 0.5 -9000000 }", "whiteColor1",
         [](const particleInfo_s& d) { EXPECT_EQ(d.whiteColor1, qelVec3(1.0f, 0.5f, 0.0f)); }},
        {"blackColor1 = { 1000000000000 1000000000000 1000000000000 } hueRandom = 0.5", "blackColor1",
         [](const particleInfo_s& d) { EXPECT_EQ(d.blackColor1, qelVec3(1.0f, 1.0f, 1.0f)); }},
        {"whiteColor2 = { 2 0 0 }", "whiteColor2",
         [](const particleInfo_s& d) { EXPECT_EQ(d.whiteColor2, qelVec3(1.0f, 0.0f, 0.0f)); }},
        {"velocity = 7 velocity = " + huge + " direction = { 1 0 0 }", "velocity",
         [](const particleInfo_s& d) { EXPECT_EQ(d.velocity, 7.0f) << "the earlier value stays"; }},
        {"scale = { " + huge + " 1 1 }", "scale", [](const particleInfo_s& d) { EXPECT_EQ(d.scale, qelVec3(0, 0, 0)); }},
        {"amplitude = { -" + huge + " 0 }", "amplitude",
         [](const particleInfo_s& d) { EXPECT_EQ(d.amplitude, qelVec2(0.0f, 0.0f)); }},
        {"onImpact { params = { " + huge + " 0 0 0 0 0 0 0 } }", "onImpact",
         [](const particleInfo_s& d) { EXPECT_EQ(d.impacts[0].params[0], 0.0f); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys.substr(0, 80));
        m_levelSystem.Forget();
        const qelStr name = Write(row.keys);
        const prtFile_s* file = qelGame::cParticleManager->Load(name.c_str());
        ASSERT_EQ(file->particle.Length(), 1u);
        row.check(file->particle[0]);
        const std::vector<std::string> warnings = m_levelSystem.Warnings();
        EXPECT_EQ(warnings.size(), 1u) << m_levelSystem.All();
        const std::string warning = warnings.empty() ? "" : warnings[0];
        EXPECT_NE(warning.find(name.c_str()), std::string::npos) << warning;
        EXPECT_NE(warning.find(row.key), std::string::npos) << warning;
        // Frames 10 and up to 20 more: 31 frames are 124 ticks.
        ASSERT_NE(Spawn(name, InLower(T_FLOOR, 10.0f), -1), nullptr);
        for (int32 t = 0; t < 130; t++) qelGame::cLocal->TickGameObjects();
        for (const qelParticle* p : LiveParticles()) {
            if (p->m_pFile != file) continue;
            EXPECT_GE(p->m_white[3], 0.0f);
            EXPECT_LE(p->m_white[3], 1.0f);
        }
    }
}

TEST_F(ParticleTickTest, RevivalStuckParticlesAndDamageDeaths) {
    qelActor* owner = Place(InLower(T_FLOOR, 0.0f), Lower(T_FLOOR));
    const qelStr permanent = Write("frames = 2 bPermanent = 1");
    qelParticle* p = Spawn(permanent, InLower(T_FLOOR, 10.0f), -1, owner);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(TicksToRemoval(p, 100), -1) << "revived with an owner";
    EXPECT_GT(p->m_life, 0.0f);
    p = Spawn(permanent, InLower(T_FLOOR, 10.0f), -1);
    EXPECT_EQ(TicksToRemoval(p, 100), 9) << "not without one";

    struct Row {
        int32 deathEvent;
        bool dies;
    } rows[] = {{-1, false}, {1, false}, {3, true}, {15, true}, {17, true}, {19, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.deathEvent);
        const qelStr stuck = Write("frames = 2 onImpact { [10] { eventID = " + std::to_string(row.deathEvent) + " } }");
        p = Spawn(stuck, InLower(T_FLOOR, 10.0f), -1);
        p->m_flags |= FXF_STICK_STATIC;
        EXPECT_EQ(TicksToRemoval(p, 100) > 0, row.dies);
    }
}

TEST_F(ParticleTickTest, InBetweensFillThePathWithCopiesThatMakeNone) {
    const qelStr name = Write("frames = 1000 inBetweens = 3 velocity = 240 direction = { 1 0 0 }", 4000);
    qelParticle* p = Spawn(name, InLower(T_FLOOR, 10.0f), -1);
    ASSERT_NE(p, nullptr);
    const qelVec3 from = p->vOrigin;
    p->Tick();
    const qelVec3 to = p->vOrigin;
    EXPECT_NEAR(to.x - from.x, 4.0f, 1e-4f);
    std::vector<float> xs;
    for (qelParticle* copy : LiveParticles()) {
        if (copy == p) continue;
        EXPECT_EQ(copy->m_flags, 0x538);
        EXPECT_EQ(copy->ParentParticle(), p);
        xs.push_back(copy->vOrigin.x - from.x);
    }
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(xs.size(), 3u);
    for (int32 i = 0; i < 3; i++) EXPECT_NEAR(xs[static_cast<size_t>(i)], (i + 1) * 1.0f, 1e-4f);
    for (qelParticle* copy : LiveParticles()) {
        if (copy != p) copy->Tick();
    }
    EXPECT_EQ(LiveParticles().size(), 4u) << "the copies spawn no copies";
}

TEST_F(ParticleTickTest, AProjectileTurnsTowardItsOwnersTargetAtMostItsLimit) {
    qelActor* owner = Place(InLower(T_FLOOR, 0.0f), Lower(T_FLOOR));
    qelActor* aim = Place(InLower(T_FLOOR, 0.0f) + qelVec3(0.0f, 0.0f, 0.0f), Lower(T_FLOOR));
    owner->SetTarget(aim);
    const qelStr name = Write("frames = 1000 maxAngleChangePerFrame = 10 velocity = 60 direction = { 1 0 0 }");
    qelParticle* p = Spawn(name, InLower(T_FLOOR, 10.0f) + qelVec3(-100.0f, 0.0f, 0.0f), -1, owner);
    ASSERT_NE(p, nullptr);
    // Not a projectile: it goes straight.
    p->Tick();
    EXPECT_EQ(p->m_direction, qelVec3(1.0f, 0.0f, 0.0f));
    const qelStr projectile =
        Write("frames = 1000 bProjectile = 1 maxAngleChangePerFrame = 10 velocity = 60 direction = { 0 1 0 }");
    p = Spawn(projectile, aim->vOrigin + qelVec3(0.0f, -300.0f, 0.0f), -1, owner);
    ASSERT_NE(p, nullptr);
    // Aimed at the owner's target from below it: turned away, sideways, first.
    p->m_direction = qelVec3(1.0f, 0.0f, 0.0f);
    p->m_velocity = p->m_direction * 60.0f;
    const qelVec3 before = p->m_direction;
    p->Tick();
    const float turned = std::acos(std::fmin(1.0f, before.Dot(p->m_direction))) * 180.0f / 3.14159265f;
    EXPECT_GT(turned, 5.0f);
    EXPECT_LE(turned, 10.5f);
    EXPECT_NEAR(std::sqrt(p->m_velocity.UnitSq()), 60.0f, 0.1f) << "the speed stays";
    // At the aim point itself the direction stays.
    const qelVec3 point = aim->vOrigin + qelVec3(0.0f, 0.0f, WorldOf(*aim)->height / 2.0f);
    p->vOrigin = point;
    p->m_velocity = qelVec3(0.0f, 0.0f, 0.0f);
    const qelVec3 kept = p->m_direction;
    p->Tick();
    EXPECT_EQ(p->m_direction, kept);
}

TEST_F(ParticleTickTest, GravityDragAccelerationAndSway) {
    // Gravity g/60 a tick at normal speed.
    const qelStr falling = Write("frames = 1000 gravity = -600");
    qelParticle* p = Spawn(falling, InLower(T_FLOOR, 500.0f), -1);
    p->Tick();
    EXPECT_FLOAT_EQ(p->m_velocity.z, -10.0f);
    // Drag: (1 - f)^0.25 a tick.
    const qelStr dragged = Write("frames = 1000 velocity = 100 direction = { 1 0 0 } airFriction = 0.5");
    p = Spawn(dragged, InLower(T_FLOOR, 500.0f), -1);
    p->Tick();
    EXPECT_NEAR(p->m_velocity.x, 100.0f * std::pow(0.5f, 0.25f), 1e-3f);
    // Acceleration both signs: +a grows by dt x 2 x a; over the limit the
    // velocity becomes the increment times the limit.
    struct Row {
        const char* keys;
        float x;
    } rows[] = {
        {"acceleration = 10 minmaxVelocity = 1000", 100.0f + 0.25f * 2.0f * 10.0f},
        {"acceleration = 10 minmaxVelocity = 50", 0.25f * 2.0f * 10.0f * 50.0f},
        {"acceleration = -10 minmaxVelocity = 0", 100.0f - 5.0f},
        {"acceleration = -10 minmaxVelocity = 200", -5.0f * 200.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        const qelStr name = Write(std::string("frames = 1000 velocity = 100 direction = { 1 0 0 } ") + row.keys);
        p = Spawn(name, InLower(T_FLOOR, 500.0f), -1);
        p->Tick();
        EXPECT_NEAR(p->m_velocity.x, row.x, 1e-3f);
    }
    // Sway: a positive amplitude moves it sideways, a negative one does not.
    for (float amplitude : {20.0f, -20.0f}) {
        const qelStr name = Write("frames = 1000 velocity = 60 direction = { 1 0 0 } frequency = { 1 0 }"
                                  " amplitude = { " + std::to_string(amplitude) + " 0 }");
        p = Spawn(name, InLower(T_FLOOR, 500.0f), -1);
        const float y = p->vOrigin.y;
        for (int32 t = 0; t < 8; t++) p->Tick();
        EXPECT_EQ(p->vOrigin.y != y, amplitude > 0.0f) << amplitude;
    }
}

TEST_F(ParticleTickTest, ResponsesOnALevelFloor) {
    struct Row {
        const char* name;
        std::string keys;
        float start;  // height above the floor
        float vz;
        qelVec3 after;
        bool removed;
    } rows[] = {
        {"1 removes", "onCollideFloor = 1", 0.5f, -60.0f, {0, 0, 0}, true},
        {"2 slides", "onCollideFloor = 2", 0.5f, -60.0f, {0, 0, 97.44f}, false},
        {"3 bounces", "onCollideFloor = 3 bounceEnergy = 0.5", 5.0f, -600.0f, {0, 0, 300.0f}, false},
        {"3 slow slides flat", "onCollideFloor = 3 bounceEnergy = 0.5", 2.0f, -240.0f, {0, 0, 0}, false},
        {"4 keeps its speed", "onCollideFloor = 4", 5.0f, -600.0f, {0, 0, 600.0f}, false},
        {"7 changes nothing", "onCollideFloor = 7", 5.0f, -600.0f, {0, 0, -600.0f}, false},
        {"9 stops", "onCollideFloor = 9", 5.0f, -600.0f, {0, 0, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qelStr name = Write("frames = 1000 " + row.keys);
        qelParticle* p = Spawn(name, InLower(T_FLOOR, row.start));
        ASSERT_NE(p, nullptr);
        p->m_velocity = qelVec3(0.0f, 0.0f, row.vz);
        p->Tick();
        EXPECT_EQ(p->m_bRemove, row.removed);
        if (row.removed) continue;
        EXPECT_NEAR(p->m_velocity.x, row.after.x, 0.01f);
        EXPECT_NEAR(p->m_velocity.z, row.after.z, 0.01f);
        EXPECT_GE(p->vOrigin.z, 0.0f) << "never under the floor";
        EXPECT_EQ(p->m_lastVelocity.z, row.vz) << "kept before the response";
    }
}

TEST_F(ParticleTickTest, WallsTakeAirFrictionFloorsGroundFriction) {
    const qelStr name = Write("frames = 1000 onCollideFloor = 2 onCollideWall = 2 groundFriction = 0.5");
    qelParticle* floor = Spawn(name, InLower(T_FLOOR, 0.5f));
    floor->m_velocity = qelVec3(0.0f, 0.0f, -60.0f);
    floor->Tick();
    EXPECT_NEAR(floor->m_velocity.z, 97.44f * std::pow(0.5f, 0.25f), 0.01f);
    // The lower triangle's east edge at x = 200: a wall without friction.
    qelParticle* wall = Spawn(name, qelVec3(199.5f, 50.0f, 10.0f));
    wall->m_velocity = qelVec3(60.0f, 0.0f, 0.0f);
    wall->Tick();
    // The edge's normal faces -x, as unit as the collision model makes it.
    const qelVec3 n = wall->m_clip.vContactNormal;
    ASSERT_NEAR(n.x, -1.0f, 0.005f);
    EXPECT_NEAR(wall->m_velocity.x, 60.0f - n.x * n.x * 60.0f * 0.25f * 10.496f, 0.01f);
    EXPECT_LE(wall->vOrigin.x, 200.0f);
}

TEST_F(ParticleTickTest, WithoutResponsesItFliesThroughWalls) {
    const qelStr name = Write("frames = 1000 velocity = 600 direction = { 1 0 0 }");
    qelParticle* p = Spawn(name, qelVec3(195.0f, 50.0f, 10.0f));
    ASSERT_NE(p, nullptr);
    p->Tick();
    EXPECT_NEAR(p->vOrigin.x, 205.0f, 1e-3f);
    EXPECT_FALSE(p->m_bRemove);
}

TEST_F(ParticleTickTest, CrossingTheWaterSurfaceRunsItsImpactOnce) {
    const qelStr splash = Write("frames = 1000");
    // Walls only: the floor does not stop it.
    const qelStr name = Write("frames = 1000 onCollideWall = 1 onImpact { [1] { particle = \"" +
                              std::string(splash.c_str()) + "\" } }");
    // The collision model reports the deep tile's floor plane, at -128, as
    // its water surface.
    qelParticle* p = Spawn(name, InLower(T_DEEP, -123.0f), Lower(T_DEEP));
    ASSERT_NE(p, nullptr);
    p->m_velocity = qelVec3(0.0f, 0.0f, -600.0f);
    p->Tick();
    EXPECT_TRUE(p->m_flags & FXF_UNDERWATER);
    EXPECT_NEAR(p->vOrigin.z, -133.0f, 1e-3f) << "moved on through the surface";
    p->Tick();
    EXPECT_EQ(CountOf(splash), 1);
}

TEST_F(ParticleTickTest, AHitOnAWallLeavesItsDecal) {
    DecalScene scene;
    const qelStr name = Write("frames = 1000 bCreateDecal = 1 onCollideWall = 1");
    qelParticle* p = Spawn(name, qelVec3(195.0f, 50.0f, 10.0f));
    ASSERT_NE(p, nullptr);
    p->m_velocity = qelVec3(600.0f, 0.0f, 0.0f);
    p->Tick();
    EXPECT_TRUE(p->m_bRemove);
    ASSERT_EQ(scene.decals.size(), 1u);
    const decal_t& decal = scene.decals[0];
    EXPECT_EQ(decal.texture, "textures/decals/_simpleShadow.png");
    // Two units out from the wall at x = 200, whose normal faces -x.
    EXPECT_NEAR(decal.origin.x, 198.0f, 0.01f);
    EXPECT_NEAR(decal.origin.z, 10.0f, 0.01f);
    // Projecting along +x: yaw atan2(1, 0), level.
    EXPECT_NEAR(decal.yaw, 1.5707964f, 1e-4f);
    EXPECT_NEAR(decal.pitch, 0.0f, 1e-4f);
    EXPECT_EQ(decal.roll, 0.0f);
    EXPECT_EQ(decal.width, decal.height);
    EXPECT_GE(decal.width, 3.0f);
    EXPECT_LT(decal.width, 5.0f);
    EXPECT_EQ(decal.depth, 8.0f);
    EXPECT_TRUE(decal.expireUnseen);
    EXPECT_FALSE(decal.limitOverlap);
    EXPECT_EQ(decal.fadeDelay, 10.0f);
    EXPECT_FALSE(decal.greenBlood);

    ScopedCvar off(r_showDeferredDecals, "0");
    p = Spawn(name, qelVec3(195.0f, 50.0f, 10.0f));
    p->m_velocity = qelVec3(600.0f, 0.0f, 0.0f);
    p->Tick();
    EXPECT_EQ(scene.decals.size(), 1u) << "none with the cvar at 0";
}

TEST_F(ParticleTickTest, ProximityTriggersGoOffInCompany) {
    // extraScale 0.25: R = 64. Three others of type 34 or 87 within 2R set
    // its life to 0; two do not.
    const qelStr trigger = Write("frames = 1000 extraScale = 0.25", 34);
    for (int32 others : {2, 3}) {
        SCOPED_TRACE(others);
        DeleteLiveParticles();
        qelParticle* p = Spawn(trigger, InLower(T_FLOOR, 10.0f), -1);
        for (int32 i = 0; i < others; i++) {
            qelParticle* other = Spawn(trigger, InLower(T_FLOOR, 10.0f) + qelVec3(0.0f, 0.0f, 100.0f + 5.0f * i), -1);
            other->m_delay = 1000.0f;  // they wait
        }
        p->Tick();
        EXPECT_EQ(p->m_bRemove, others == 3) << p->m_life;
    }
    // Type 87 sets the life of the first type 34 within R to 0.
    DeleteLiveParticles();
    const qelStr detonator = Write("frames = 1000 extraScale = 0.25", 87);
    qelParticle* near = Spawn(trigger, InLower(T_FLOOR, 10.0f), -1);
    near->m_delay = 1000.0f;
    qelParticle* far = Spawn(trigger, InLower(T_FLOOR, 100.0f), -1);
    far->m_delay = 1000.0f;
    Spawn(detonator, InLower(T_FLOOR, 20.0f), -1)->Tick();
    EXPECT_EQ(near->m_life, 0.0f);
    EXPECT_EQ(far->m_life, 1000.0f);
}

TEST_F(ParticleTickTest, AProximityTriggerFindsALivingEnemyWithinItsRadius) {
    const qelStr trigger = Write("frames = 1000 extraScale = 0.25", 34);
    qelActor* enemy = Place(InLower(T_FLOOR, 0.0f) + qelVec3(0.0f, 0.0f, 0.0f), Lower(T_FLOOR));
    WorldOf(*enemy)->LinkArea();
    qelParticle* p = Spawn(trigger, enemy->vOrigin + qelVec3(0.0f, 0.0f, 10.0f), -1);
    p->Tick();
    EXPECT_GT(p->m_life, 0.0f) << "an actor without enemy AI is no prey";
    enemy->AddComponent(&qelEnemyAIComponent::s_runtimeClass);
    p->Tick();
    EXPECT_LT(p->m_life, 0.0f);
}

TEST_F(ParticleTickTest, AShotIntoAPuppetDrawsBloodAndTellsIt) {
    qelPuppet* puppet = Place<qelPuppet>(InLower(T_FLOOR, 0.0f), Lower(T_FLOOR));
    WorldOf(*puppet)->LinkArea();
    std::vector<void*> told;
    struct Listener : qelBindable {
        std::vector<void*>* out = nullptr;
        void On(void* particle) { out->push_back(particle); }
    } listener;
    listener.out = &told;
    puppet->m_events.Add(qelMakeDelegate("OnParticleImpact", &listener, &Listener::On));
    const qelStr blood = Write("frames = 1000");
    const qelStr shot = Write("frames = 1000 onCollideActor = 1 onImpact { [4] { particle = \"" +
                              std::string(blood.c_str()) + "\" } }");
    // Half way up its collider.
    qelParticle* p = Spawn(shot, puppet->vOrigin + qelVec3(-60.0f, 0.0f, WorldOf(*puppet)->height / 2.0f));
    ASSERT_NE(p, nullptr);
    p->m_velocity = qelVec3(600.0f, 0.0f, 0.0f);
    for (int32 t = 0; t < 10 && !p->m_bRemove; t++) p->Tick();
    EXPECT_TRUE(p->m_bRemove);
    EXPECT_TRUE(p->m_flags & FXF_DREW_BLOOD);
    EXPECT_EQ(CountOf(blood), 1) << "entry 4 for a puppet of impact type 0";
    EXPECT_EQ(told, std::vector<void*>{p});
}

// The statistics list the particles' time right after the game loop's.
TEST(ParticleTime, FollowsGameLoopTimeInTheCPUItems) {
    const qelProfileItem* item = g_profileCPUItems.m_pFirst;
    while (item && std::string(item->Name()) != "Game Loop Time") item = item->Next();
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->Next(), nullptr);
    EXPECT_STREQ(item->Next()->Name(), "Particle Time");
}

TEST_F(ParticleTickTest, AParticleStuckToAnActorThatHidesGoesWithItsPickup) {
    qelActor* carrier = Place(InLower(T_FLOOR, 0.0f), Lower(T_FLOOR));
    qelActor* pickup = Place(InLower(T_FLOOR, 0.0f), Lower(T_FLOOR));
    const qelStr name = Write("frames = 1000");
    qelParticle* p = Spawn(name, InLower(T_FLOOR, 10.0f), -1);
    ASSERT_NE(p, nullptr);
    p->m_flags |= FXF_STICK_CHAR;
    p->SetTarget(carrier);
    p->m_pickupActor.Assign(pickup);
    p->Tick();
    EXPECT_FALSE(p->m_bRemove) << "stuck to a visible actor";
    EXPECT_EQ(pickup->vOrigin, p->vOrigin) << "the pickup follows";
    carrier->Flags |= AF_HIDDEN;
    p->Tick();
    EXPECT_TRUE(p->m_bRemove);
    EXPECT_TRUE(pickup->IsStale());
    EXPECT_EQ(p->GetTarget(), nullptr);
}

// The emission entries run once a tick at normal speed: 11 above water,
// 13 under it; at half speed the counter grows by a half a tick.
TEST_F(ParticleTickTest, EmissionRunsOnceATickByTheWater) {
    const qelStr dry = Write("frames = 1000");
    const qelStr wet = Write("frames = 1000");
    const qelStr name = Write("frames = 1000 gravity = 0 onImpact { [11] { particle = \"" + std::string(dry.c_str()) +
                              "\" } [13] { particle = \"" + std::string(wet.c_str()) + "\" } }");
    struct Row {
        const char* what;
        float z;  // the deep tile's water stands at 0 over its floor at -128
        float speed;
        int32 dry, wet;
    } rows[] = {
        {"above the water", 10.0f, 1.0f, 4, 0},
        {"under it", -50.0f, 1.0f, 0, 4},
        {"at half speed", 10.0f, 0.5f, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DeleteLiveParticles();
        m_game->m_gameSpeed = row.speed;
        qelParticle* p = Spawn(name, InLower(T_DEEP, row.z), Lower(T_DEEP));
        ASSERT_NE(p, nullptr);
        for (int32 t = 0; t < 4; t++) p->Tick();
        EXPECT_EQ(CountOf(dry), row.dry);
        EXPECT_EQ(CountOf(wet), row.wet);
    }
    m_game->m_gameSpeed = 1.0f;
}

// Response 7 with an event in its impact entry passes through actors: each
// tick its trace meets the actor it runs the actor impact but moves on by
// its whole step; an actor that is not solid is not met at all.
TEST_F(ParticleTickTest, ResponseSevenPassesThroughActors) {
    const qelStr mark = Write("frames = 1000");
    const qelStr name = Write("frames = 1000 gravity = 0 onCollideActor = 7 onImpact { particle = \"" +
                              std::string(mark.c_str()) + "\" eventID = 21 }");
    for (bool nonSolid : {false, true}) {
        SCOPED_TRACE(nonSolid);
        DeleteLiveParticles();
        qelActor* actor = Place(InLower(T_FLOOR, 0.0f), Lower(T_FLOOR));
        WorldOf(*actor)->radius = 10.0f;
        WorldOf(*actor)->height = 64.0f;
        if (nonSolid) WorldOf(*actor)->m_flags |= WCF_NONSOLID;
        WorldOf(*actor)->LinkArea();
        // 40 units short of its axis, 5 units a tick: the traced cylinder
        // (radius 14) is met from x 136 on.
        qelParticle* p = Spawn(name, actor->vOrigin + qelVec3(-40.0f, 0.0f, 20.0f));
        ASSERT_NE(p, nullptr);
        p->m_velocity = qelVec3(300.0f, 0.0f, 0.0f);
        for (int32 t = 0; t < 12; t++) p->Tick();
        EXPECT_EQ(p->vOrigin.x, actor->vOrigin.x + 20.0f) << "never stopped";
        EXPECT_FALSE(p->m_bRemove);
        EXPECT_EQ(CountOf(mark), nonSolid ? 0 : 2);
        actor->vOrigin.z = -1000.0f;
        WorldOf(*actor)->LinkArea();
    }
}

}  // namespace particleTickTest
