// A game object's facing and rotation, and its debug dump.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <ostream>
#include <string>

#include "game/gameTestSupport.h"

namespace gameObjectGeometryTest {

// Checks a game object's geometry against values worked out by hand or by a second route: its
// facing and the angle to a point from a table of cases, its rotation against a quaternion built
// from the same angles, and points taken from local to world space. Each test makes its own
// object, writes angles straight into its fields and reads the results back, so the methods must
// work from the current field values. Angles are in radians. The last test compares the whole text
// of the debug dump, line order included.
constexpr float PI = std::numbers::pi_v<float>;

struct FacingCase {
    const char* name;
    // At yaw 0 and pitch 0 the object faces +y; a positive yaw turns it towards +x and a positive
    // pitch tips it down towards -z.
    float yaw, pitch;
    qelVec3 point;     // for GetDeltaFromPoint, origin at (0, 0, 0)
    qelVec3 forward;   // expected forward vector
    // Measured from the facing in the horizontal plane, positive towards +x when yaw is 0. For yaw
    // PI and the point (1, -5, 0) the bearing is PI - atan(1/5), so the delta is -atan(1/5), about
    // -0.197.
    float delta;       // expected angle to the point
};

// googletest finds this overload through the namespace of FacingCase and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const FacingCase& c, std::ostream* os) { *os << c.name; }

const FacingCase FACING_CASES[] = {
    {"own origin", 0.0f, 0.0f, {0.0f, 0.0f, 5.0f}, {0.0f, 1.0f, 0.0f}, 0.0f},
    {"straight ahead", 0.0f, 0.0f, {0.0f, 10.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.0f},
    {"to the side at x > 0", 0.0f, 0.0f, {10.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, PI / 2},
    {"to the side at x < 0", 0.0f, 0.0f, {-10.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, -PI / 2},
    {"ahead and right", 0.0f, 0.0f, {3.0f, 3.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, PI / 4},
    {"yaw quarter turn faces +x", PI / 2, 0.0f, {0.0f, 10.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, -PI / 2},
    {"pitched down a quarter", 0.0f, PI / 2, {0.0f, 4.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 0.0f},
    {"turned round, pitched", PI, PI / 4, {1.0f, -5.0f, 0.0f}, {0.0f, -0.70710678f, -0.70710678f},
     -std::atan2(1.0f, 5.0f)},
};

class FacingTest : public GameObjectListTest, public testing::WithParamInterface<FacingCase> {};

TEST_P(FacingTest, ForwardVectorAndDeltaFromPoint) {
    const FacingCase& c = GetParam();
    // vOrigin is not set, so the expected angles rely on a new object standing at (0, 0, 0).
    auto* object = new TestGameObject;
    object->yaw = c.yaw;
    object->pitch = c.pitch;
    const qelVec3 forward = object->GetForwardVector();
    // The fast inverse square root is good to about 0.2%; the acos table to 0.1 degree.
    EXPECT_NEAR(forward.x, c.forward.x, 2e-3f);
    EXPECT_NEAR(forward.y, c.forward.y, 2e-3f);
    EXPECT_NEAR(forward.z, c.forward.z, 2e-3f);
    EXPECT_NEAR(object->GetDeltaFromPoint(c.point), c.delta, 3e-3f);
}

// Test names may not hold spaces or signs such as '>', so the row's index is used instead of its
// name. A row inserted in the middle renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(Cases, FacingTest, testing::ValuesIn(FACING_CASES),
                         [](const testing::TestParamInfo<FacingCase>& info) { return std::to_string(info.index); });

TEST_F(GameObjectListTest, RotationIsPitchRollYawQuaternion) {
    auto* object = new TestGameObject;
    const qelQuat identity = object->GetRotation();
    EXPECT_EQ(identity, qelQuat(0.0f, 0.0f, 0.0f, 1.0f));

    const float angles[][3] = {{0.3f, -1.2f, 2.5f}, {1.5f, 0.0f, 0.0f}, {0.0f, 0.7f, 0.0f}, {-2.9f, 0.4f, -0.8f}};
    for (const auto& a : angles) {
        object->yaw = a[0];
        object->pitch = a[1];
        object->roll = a[2];
        const qelQuat q = object->GetRotation();
        // The constructor takes pitch, roll, yaw, while a row of angles holds yaw, pitch, roll:
        // the first row goes in as (-1.2, 2.5, 0.3).
        const qelQuat expected(object->pitch, object->roll, object->yaw);
        // q and -q are the same rotation.
        const float sign = q.Dot(expected) < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(q.x, sign * expected.x, 1e-5f);
        EXPECT_NEAR(q.y, sign * expected.y, 1e-5f);
        EXPECT_NEAR(q.z, sign * expected.z, 1e-5f);
        EXPECT_NEAR(q.w, sign * expected.w, 1e-5f);
    }
}

TEST_F(GameObjectListTest, LocalVectorsScaleTurnAndMove) {
    auto* object = new TestGameObject;
    object->vOrigin = qelVec3(10.0f, 20.0f, 30.0f);
    object->vScale = qelVec3(2.0f, 3.0f, 4.0f);
    qelVec3 world = object->LocalVectorToWorldSpace(qelVec3(1.0f, 2.0f, 3.0f));
    // The scale is applied before the move: 1 * 2 + 10 = 12, 2 * 3 + 20 = 26, 3 * 4 + 30 = 42.
    EXPECT_NEAR(world.x, 12.0f, 1e-5f);
    EXPECT_NEAR(world.y, 26.0f, 1e-5f);
    EXPECT_NEAR(world.z, 42.0f, 1e-5f);

    // Half turns, whose result does not depend on the sense of rotation.
    object->vScale = qelVec3(1.0f, 1.0f, 1.0f);
    object->vOrigin = qelVec3(0.0f, 0.0f, 0.0f);
    object->yaw = PI;
    world = object->LocalVectorToWorldSpace(qelVec3(1.0f, 2.0f, 5.0f));
    EXPECT_NEAR(world.x, -1.0f, 1e-5f);
    EXPECT_NEAR(world.y, -2.0f, 1e-5f);
    EXPECT_NEAR(world.z, 5.0f, 1e-5f);
    // Yaw goes back to 0 so that only the pitch acts: a half turn about x keeps x and negates y
    // and z.
    object->yaw = 0.0f;
    object->pitch = PI;
    world = object->LocalVectorToWorldSpace(qelVec3(1.0f, 2.0f, 5.0f));
    EXPECT_NEAR(world.x, 1.0f, 1e-5f);
    EXPECT_NEAR(world.y, -2.0f, 1e-5f);
    EXPECT_NEAR(world.z, -5.0f, 1e-5f);
}

TEST_F(GameObjectListTest, PrintInfoWritesItsLines) {
    auto* object = new TestGameObject;
    object->vOrigin = qelVec3(1.0f, -2.5f, 3.0f);
    object->yaw = 0.5f;
    object->roll = -1.0f;
    object->timeStamp = 12;
    object->bStale = true;
    // The one counted reference, which the dump must show as refCount = 1.
    qelRef held(object);
    char target[64];
    // The text %p gives for a null pointer differs between C libraries, so the expected line is
    // formatted here by the same library.
    std::snprintf(target, sizeof(target), "target = 0x%p\n", static_cast<void*>(nullptr));
    const std::string expected = std::string("classname = TestGameObject\n") +
                                 "vOrigin = 1.000000 -2.500000 3.000000\n"
                                 "vScale = 1.000000 1.000000 1.000000\n"
                                 "yaw = 0.500000\n"
                                 "pitch = 0.000000\n"
                                 "roll = -1.000000\n" +
                                 target + "timeStamp = 12\n"
                                 "refCount = 1\n"
                                 "objID = " + std::to_string(object->objID) + "\n"
                                 "bStale = 1\n";
    EXPECT_EQ(PrintInfoText(*object), expected);
}

}  // namespace gameObjectGeometryTest
