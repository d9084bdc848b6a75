/*
 * Checks the 4x4 matrix against a plainly written product, against known images of points and
 * against its own inverses. Points are row vectors: the translation sits in row 3, and a * b
 * applies a first. PlainProduct is the reference for multiplication, RandomMatrix supplies inputs
 * with no special structure, and AffineMatrix supplies one rotation, scale and translation shared
 * by several tests. The generators have fixed seeds, so a failure repeats on the next run.
 */
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "math/matrix.h"
#include "mathExpect.h"

namespace matrixTest {

constexpr float PI = qelMath::PI;

// The textbook product with plain loops, summed in the same order.
qelMatrix PlainProduct(const qelMatrix& a, const qelMatrix& b) {
    qelMatrix r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            float sum = 0.0f;
            // The sum starts from the first term because 0.0f + -0.0f would lose the sign of a
            // negative zero. Float addition is not associative, so the exact comparisons also rely
            // on the order of n.
            for (int n = 0; n < 4; n++) sum = (n == 0) ? a[i][n] * b[n][j] : sum + a[i][n] * b[n][j];
            r[i][j] = sum;
        }
    }
    return r;
}

// The generator is taken by reference and moves on sixteen draws per call, so successive calls
// give different matrices.
qelMatrix RandomMatrix(std::mt19937& rng) {
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    qelMatrix M;
    for (float& element : M.m) element = value(rng);
    return M;
}

// A rotation, a scale and a translation.
qelMatrix AffineMatrix() {
    // The axis is already of unit length: 0.2304 + 0.36 + 0.4096 = 1.
    qelMatrix M(0.7f, qelVec3(0.48f, 0.6f, 0.64f));
    // Scaling whole rows stretches the point before it is rotated, and leaves row lengths of 2, 1
    // and 0.5 for GetScale to find.
    for (int j = 0; j < 3; j++) {
        M[0][j] *= 2.0f;
        M[2][j] *= 0.5f;
    }
    M.SetTranslation(qelVec3(10, -20, 5));
    return M;
}

TEST(Mat4, DefaultIsIdentityAndPointsAreRowVectors) {
    qelMatrix M;
    // Index 3 names no axis, so this constructor yields the identity as well.
    EXPECT_EQ(M, qelMatrix(0.0f, 3));
    M.SetTranslation(qelVec3(1, 2, 3));
    M[0][1] = 1.0f;  // x also moves along y
    // x = 2 + 1, y = 2 * 1 + 2 and z = 0 + 3. TransformVector below leaves out the translation and
    // so gives (2, 2, 0).
    EXPECT_EQ(M.TransformPoint(qelVec3(2, 0, 0)), qelVec3(3, 4, 3));
    EXPECT_EQ(qelVec3(2, 0, 0) * M, qelVec3(3, 4, 3));
    EXPECT_EQ(M.TransformVector(qelVec3(2, 0, 0)), qelVec3(2, 2, 0));
}

TEST(Mat4, ProductConstructorEqualsOperatorInAllSixteenElements) {
    const qelMatrix rx(0.6f, 0);
    const qelMatrix rz(-1.1f, 2);
    const qelMatrix byConstructor(rx, rz);
    EXPECT_EQ(byConstructor, rx * rz);
    // The in-place form has to keep the old row values until the whole row is computed, or later
    // columns would read overwritten elements.
    qelMatrix inPlace = rx;
    inPlace *= rz;
    EXPECT_EQ(inPlace, byConstructor);
    EXPECT_EQ(byConstructor, PlainProduct(rx, rz));

    std::mt19937 rng(3);
    for (int i = 0; i < 20; i++) {
        const qelMatrix a = RandomMatrix(rng), b = RandomMatrix(rng);
        EXPECT_EQ(a * b, PlainProduct(a, b));
    }
}

TEST(Mat4, ProductAppliesTheLeftMatrixFirst) {
    const qelMatrix rotate(PI / 2, 2);  // x -> y
    qelMatrix move;
    move.SetTranslation(qelVec3(5, 0, 0));
    // (1, 0, 0) turns to (0, 1, 0) and then moves to (5, 1, 0). In the other order it moves to (6,
    // 0, 0) first and turns to (0, 6, 0).
    EXPECT_VEC3_NEAR((rotate * move).TransformPoint(qelVec3(1, 0, 0)), qelVec3(5, 1, 0), 1e-6f);
    EXPECT_VEC3_NEAR((move * rotate).TransformPoint(qelVec3(1, 0, 0)), qelVec3(0, 6, 0), 1e-5f);
}

TEST(Mat4, AxisRotationsByIndex) {
    struct Case {
        int axis;
        qelVec3 in, out;
    };
    // A quarter turn about z takes x to y (the opposite sense of the quaternion
    // of the same angle, which takes x to -y).
    const Case cases[] = {{0, {0, 1, 0}, {0, 0, 1}}, {1, {0, 0, 1}, {1, 0, 0}}, {2, {1, 0, 0}, {0, 1, 0}},
                          {7, {1, 2, 3}, {1, 2, 3}}};
    // Axis 7 is out of range and must leave the point alone.
    for (const Case& c : cases) {
        EXPECT_VEC3_NEAR(qelMatrix(PI / 2, c.axis).TransformPoint(c.in), c.out, 1e-6f) << c.axis;
    }
    // The arbitrary-axis form agrees with the indexed one on the unit axes.
    EXPECT_MATRIX_NEAR(qelMatrix(0.8f, qelVec3(1, 0, 0)), qelMatrix(0.8f, 0), 1e-6f);
    EXPECT_MATRIX_NEAR(qelMatrix(0.8f, qelVec3(0, 1, 0)), qelMatrix(0.8f, 1), 1e-6f);
    EXPECT_MATRIX_NEAR(qelMatrix(0.8f, qelVec3(0, 0, 1)), qelMatrix(0.8f, 2), 1e-6f);
}

TEST(Mat4, InPlaceRotationsPostMultiply) {
    const qelMatrix M = AffineMatrix();
    qelMatrix x = M, y = M, z = M;
    x.RotateX(0.3f);
    y.RotateY(-1.2f);
    z.RotateZ(2.0f);
    // Multiplying on the right applies the turn after M, so the translation row is rotated too,
    // not just the upper three rows.
    EXPECT_MATRIX_NEAR(x, M * qelMatrix(0.3f, 0), 1e-5f);
    EXPECT_MATRIX_NEAR(y, M * qelMatrix(-1.2f, 1), 1e-5f);
    EXPECT_MATRIX_NEAR(z, M * qelMatrix(2.0f, 2), 1e-5f);
}

TEST(Mat4, InverseOfAnAffineMatrix) {
    const qelMatrix M = AffineMatrix();
    const qelMatrix inverse = M.Inverse();
    // Both orders are checked, since a wrong translation row or a transposed block could slip past
    // a single one.
    EXPECT_MATRIX_NEAR(M * inverse, qelMatrix(), 1e-5f);
    EXPECT_MATRIX_NEAR(inverse * M, qelMatrix(), 1e-5f);
    const qelVec3 p(3, -4, 7);
    EXPECT_VEC3_NEAR(inverse.TransformPoint(M.TransformPoint(p)), p, 1e-4f);
}

TEST(Mat4, InverseOfASingularMatrixIsAnUnchangedCopy) {
    qelMatrix flat = AffineMatrix();
    // A zero row makes the determinant 0. The caller gets the matrix itself back, translation
    // included, with no other sign of failure.
    flat.SetRow(2, qelVec3(0, 0, 0));
    EXPECT_EQ(flat.Inverse(), flat);

    qelMatrix twoEqualRows;
    twoEqualRows.SetRow(1, twoEqualRows.GetRow(0));
    twoEqualRows.SetTranslation(qelVec3(1, 2, 3));
    EXPECT_EQ(twoEqualRows.Inverse(), twoEqualRows);
}

// Random matrices (far from affine) and a perspective projection: the
// product with the inverse is the identity, whichever side it stands on.
TEST(Mat4, GeneralInverseUndoesAnyInvertibleMatrix) {
    std::mt19937 rng(7);
    qelMatrix perspective;
    perspective.SetPerspective(4.0f / 3.0f, 74.0f, 0.1f, 10000.0f);
    // The product mixes a translation with a projection, so its fourth column is not the 0, 0, 0,
    // 1 of an affine matrix.
    std::vector<qelMatrix> matrices = {perspective, AffineMatrix() * perspective};
    for (int i = 0; i < 4; i++) matrices.push_back(RandomMatrix(rng));
    for (const qelMatrix& M : matrices) {
        const qelMatrix inverse = M.GeneralInverse();
        EXPECT_MATRIX_NEAR(M * inverse, qelMatrix(), 1e-4f);
        EXPECT_MATRIX_NEAR(inverse * M, qelMatrix(), 1e-4f);
    }
    qelMatrix twoEqualColumns = RandomMatrix(rng);
    // Copying column 1 into column 3 makes the matrix singular though all its elements are still
    // random.
    for (int row = 0; row < 4; row++) twoEqualColumns[row][3] = twoEqualColumns[row][1];
    EXPECT_EQ(twoEqualColumns.GeneralInverse(), twoEqualColumns);
}

TEST(Mat4, MultiplyAffineMatchesTheFullProductOfAffineMatrices) {
    const qelMatrix a = AffineMatrix();
    qelMatrix b(-0.4f, 1);
    b.SetTranslation(qelVec3(-3, 8, 1));
    const qelMatrix affine = a.MultiplyAffine(b);
    EXPECT_MATRIX_NEAR(affine, a * b, 1e-5f);
    // The fourth column is compared exactly: it has to be 0 and 1 to the bit, with no rounding
    // left over from a product.
    EXPECT_EQ(affine[0][3], 0.0f);
    EXPECT_EQ(affine[3][3], 1.0f);
}

TEST(Mat4, ThreeAngleMatrixAndToAnglesInvertEachOther) {
    // The middle angles stay inside -pi/2..pi/2. Beyond that another triple describes the same
    // rotation, and the angles would not come back as given.
    const float cases[][3] = {{0.3f, -0.7f, 1.9f}, {-2.5f, 0.4f, -0.1f}, {0, 0, 0}, {1.0f, 1.5f, -3.0f}};
    for (const auto& c : cases) {
        float az, ax, ay;
        // The constructor takes the angles as x, y, z, but ToAngles writes z first, then x and y.
        qelMatrix(c[0], c[1], c[2]).ToAngles(&az, &ax, &ay);
        EXPECT_NEAR(ax, c[0], 1e-4f);
        EXPECT_NEAR(ay, c[1], 1e-4f);
        EXPECT_NEAR(az, c[2], 1e-4f);
    }
    float onlyZ = 0.0f;
    // An angle the caller does not want may be passed as a null pointer, as x and y are here.
    qelMatrix(0.0f, 0.0f, 0.5f).ToAngles(&onlyZ, nullptr, nullptr);
    EXPECT_NEAR(onlyZ, 0.5f, 1e-6f);
}

TEST(Mat4, OrientationAlongADirection) {
    // Forward is +y, and the length 3 must not matter.
    EXPECT_MATRIX_NEAR(qelMatrix(qelVec3(0, 3, 0)), qelMatrix(), 1e-6f);
    const qelVec3 d(1, -2, 0.5f);
    const qelMatrix M(d);
    qelVec3 n = d;
    // The exact normalisation is needed because the 1e-6 tolerance is far tighter than the fast
    // one can meet.
    n.NormalizeExact();
    EXPECT_VEC3_NEAR(M.GetRow(1), n, 1e-6f);
    // The triple product is +1 for a right-handed set of unit rows. A mirrored side axis would
    // give -1.
    EXPECT_NEAR(M.GetRow(0).Cross(M.GetRow(1)).Dot(M.GetRow(2)), 1.0f, 1e-5f);
    EXPECT_NEAR(M.GetRow(0).z, 0.0f, 1e-6f);  // the side axis stays level
    EXPECT_GT(M.GetRow(2).z, 0.0f);           // and the up axis points up
}

TEST(Mat4, GetScaleOfARotatedScaledMatrix) {
    const qelVec3 scale = AffineMatrix().GetScale();
    EXPECT_NEAR(scale.x, 2.0f, 2.0f * 0.002f);
    EXPECT_NEAR(scale.y, 1.0f, 0.002f);
    EXPECT_NEAR(scale.z, 0.5f, 0.5f * 0.002f);
}

TEST(Mat4, PerspectiveMapsNearAndFarToTheDepthRange) {
    qelMatrix P;
    P.SetPerspective(16.0f / 9.0f, 90.0f, 4.0f, 4096.0f);
    // Applies the matrix to a row vector by hand and divides by w. The flat index is row * 4 +
    // column, so each result reads every fourth element.
    auto project = [&](const qelVec3& p) {
        const float x = p.x * P.m[0] + p.y * P.m[4] + p.z * P.m[8] + P.m[12];
        const float y = p.x * P.m[1] + p.y * P.m[5] + p.z * P.m[9] + P.m[13];
        const float z = p.x * P.m[2] + p.y * P.m[6] + p.z * P.m[10] + P.m[14];
        const float w = p.x * P.m[3] + p.y * P.m[7] + p.z * P.m[11] + P.m[15];
        return qelVec3(x / w, y / w, z / w);
    };
    EXPECT_VEC3_NEAR(project(qelVec3(0, 0, -4)), qelVec3(0, 0, -1), 1e-5f);
    EXPECT_VEC3_NEAR(project(qelVec3(0, 0, -4096)), qelVec3(0, 0, 1), 1e-4f);
    // 90 degrees vertically: the top edge at the near plane is 4 up.
    EXPECT_VEC3_NEAR(project(qelVec3(4.0f * 16.0f / 9.0f, 4, -4)), qelVec3(1, 1, -1), 1e-5f);
    // The angle is the full vertical one in degrees. Dividing by 360 halves it and converts it to
    // radians together, here to 45 degrees and a factor of 1.
    EXPECT_NEAR(P.m[5], 1.0f / std::tan(90.0f * PI / 360.0f), 1e-6f);
}

TEST(Mat4, OrthoMapsTheBoxToTheUnitCube) {
    qelMatrix O;
    // Bottom is 480 and top is 0, so y runs down the screen and the origin lands at the upper
    // left, (-1, 1). Depth is negated: z = 1 maps to -1.
    O.SetOrtho(0, 640, 480, 0, -1, 1);
    EXPECT_VEC3_NEAR(O.TransformPoint(qelVec3(0, 0, 0)), qelVec3(-1, 1, 0), 1e-6f);
    EXPECT_VEC3_NEAR(O.TransformPoint(qelVec3(640, 480, 1)), qelVec3(1, -1, -1), 1e-6f);
}

TEST(Mat4, IsFiniteLooksAtEveryEntry) {
    EXPECT_TRUE(qelMatrix().IsFinite());
    for (int i = 0; i < 16; i++) {
        qelMatrix m;
        // One bad entry at a time, NaN at odd and minus infinity at even places, shows that no
        // element is skipped.
        m.m[i] = (i % 2) ? NAN : -INFINITY;
        EXPECT_FALSE(m.IsFinite()) << i;
    }
}

}  // namespace matrixTest
