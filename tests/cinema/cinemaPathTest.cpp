// Camera path set-up: distances by the fast inverse square root and the
// natural spline's second derivatives, computed here from the formulas.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "game/cinema/cinemaPlayerLocal.h"

namespace cinemaPathTest {

// The engine's square root: x times 1/sqrt(x) from 0x5F375A86 and one Newton step.
float FastLength(float x, float y, float z) {
    const float squared = x * x + y * y + z * z;
    uint32_t bits;
    std::memcpy(&bits, &squared, 4);
    bits = 0x5F375A86u - bits / 2;
    float inverse;
    std::memcpy(&inverse, &bits, 4);
    inverse = inverse * (1.5f - 0.5f * squared * inverse * inverse);
    return squared * inverse;
}

qelArray<cinemaPathPoint_s> Points(std::initializer_list<qelVec3> positions) {
    qelArray<cinemaPathPoint_s> points;
    float time = 5.0f;
    for (const qelVec3& p : positions) {
        cinemaPathPoint_s* point = points.PushNew();
        *point = cinemaPathPoint_s();
        point->position = p;
        point->time = time++;
        point->secondDerivative = qelVec3(9, 9, 9);
    }
    return points;
}

TEST(CinemaPath, OnePointHasTimeDistanceAndSecondDerivativesZero) {
    qelArray<cinemaPathPoint_s> points = Points({{3, 4, 5}});
    qelCinemaPlayerLocal::SetupPath(points);
    EXPECT_EQ(points[0].time, 0.0f);
    EXPECT_EQ(points[0].distance, 0.0f);
    for (int axis = 0; axis < 3; axis++) EXPECT_EQ(points[0].secondDerivative[axis], 0.0f);
}

TEST(CinemaPath, ThreePointsGiveTheNaturalSplinesMiddleSecondDerivative) {
    const qelVec3 p[3] = {{0, 0, 0}, {3, 4, 0}, {5, 4, 7}};
    qelArray<cinemaPathPoint_s> points = Points({p[0], p[1], p[2]});
    qelCinemaPlayerLocal::SetupPath(points);
    const float d1 = FastLength(3, 4, 0);
    const float d2 = d1 + FastLength(2, 0, 7);
    EXPECT_EQ(points[0].distance, 0.0f);
    EXPECT_FLOAT_EQ(points[1].distance, d1);
    EXPECT_FLOAT_EQ(points[2].distance, d2);
    EXPECT_NE(points[1].distance, 5.0f) << "the fast root is not the exact one";
    EXPECT_EQ(points[1].time, 6.0f) << "times stay as read";
    for (int axis = 0; axis < 3; axis++) {
        SCOPED_TRACE(axis);
        // n = 3: y''(1) = 6((y2 - y1)/h1 - (y1 - y0)/h0) / (2(x2 - x0)), the ends 0.
        const float h0 = d1, h1 = d2 - d1;
        const float expected = 6.0f * ((p[2][axis] - p[1][axis]) / h1 - (p[1][axis] - p[0][axis]) / h0) / (2.0f * d2);
        EXPECT_FLOAT_EQ(points[1].secondDerivative[axis], expected);
        EXPECT_EQ(points[0].secondDerivative[axis], 0.0f);
        EXPECT_EQ(points[2].secondDerivative[axis], 0.0f);
    }
}

TEST(CinemaPath, FourPointsSolveTheTridiagonalSystem) {
    // Knots 0, 1, 3, 4 with values 0, 1, 0, 2: the two inner equations
    //   2(x2 - x0) y1'' + h1 y2'' = r1  and  h1 y1'' + 2(x3 - x1) y2'' = r2
    // solved here by Cramer's rule.
    const float x[4] = {0, 1, 3, 4}, y[4] = {0, 1, 0, 2};
    float out[4];
    Cinema_SolveSpline(4, y, x, out);
    const float r1 = 6.0f * ((0.0f - 1.0f) / 2.0f - 1.0f), r2 = 6.0f * (2.0f - (0.0f - 1.0f) / 2.0f);
    const float a = 6.0f, b = 2.0f, d = 6.0f;  // 2(3 - 0), h1 = 2, 2(4 - 1)
    const float det = a * d - b * b;
    EXPECT_FLOAT_EQ(out[1], (r1 * d - b * r2) / det);
    EXPECT_FLOAT_EQ(out[2], (a * r2 - b * r1) / det);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[3], 0.0f);
}

TEST(CinemaPath, ARepeatedPointKeepsEverySecondDerivativeZero) {
    qelArray<cinemaPathPoint_s> points = Points({{1, 1, 1}, {1, 1, 1}, {4, 0, 9}, {0, 6, 2}});
    qelCinemaPlayerLocal::SetupPath(points);
    EXPECT_EQ(points[1].distance, 0.0f);
    for (uint32 i = 0; i < 4; i++) {
        for (int axis = 0; axis < 3; axis++) EXPECT_EQ(points[i].secondDerivative[axis], 0.0f) << i << " " << axis;
    }
}

}  // namespace cinemaPathTest