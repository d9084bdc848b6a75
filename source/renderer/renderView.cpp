/*
 * Turns the camera's origin, angles and field of view into matrices, clip planes and shader data,
 * and tests points and shapes against the view volume. Setup builds the projection and model-view,
 * BuildFrustum multiplies them and reads the planes off the product, and UploadViewBlock sends the
 * results to the uniform block. Vectors are rows, so a product applies its left factor first and
 * translation sits in elements 12 to 14. The plane tests and ProjectPoint read what BuildFrustum
 * stored, so it has to run again after each camera change before they are used.
 */
#include "renderer/renderView.h"

#include <algorithm>
#include <cmath>

#include "core/cvar.h"
#include "math/angle.h"
#include "renderer/draw2D.h"
#include "renderer/uniformBlocks.h"
#include "system/system.h"

qelCvar r_fov("r_fov", "74.0", "Field of view", CVF_FLOAT | CVF_SAVED, 45.0f, 179.0f);
qelCvar r_zfarextent("r_zfarextent", "0", "Extends z-far clipping in render view", CVF_FLOAT, 0.0f, 1.0f);

namespace {

constexpr float EMPTY = qelMath::INFINITE_BOUND;
constexpr float DEFAULT_FOV = 74.0f;
constexpr float DEG_TO_RAD = qelMath::PI / 180.0f;
// The shadow volume's view is a little wider than the eye's.
constexpr float CORNER_FOV_WIDENING = 0.2f;

// Transposes the upper 3x3 block and copies the rest unchanged. For a pure rotation the transpose
// is also the inverse.
qelMatrix TransposedRotation(const qelMatrix& m) {
    qelMatrix t = m;
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) t.m[row * 4 + column] = m.m[column * 4 + row];
    }
    return t;
}

// Rows (cos a, sin a), (-sin a, cos a) in the x-y block.
qelMatrix RollMatrix(float a) {
    qelMatrix r;
    r.m[0] = std::cos(a);
    r.m[1] = std::sin(a);
    r.m[4] = -std::sin(a);
    r.m[5] = std::cos(a);
    return r;
}

// The standard Hamilton product a b.
qelQuat Hamilton(const qelQuat& a, const qelQuat& b) {
    return qelQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                   a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// The axis must have unit length, or the result is no unit quaternion. A quarter turn about z
// gives roughly (0, 0, 0.707, 0.707).
qelQuat AxisQuat(float angle, float x, float y, float z) {
    const float s = std::sin(angle * 0.5f);
    return qelQuat(x * s, y * s, z * s, std::cos(angle * 0.5f));
}

// The row vector (v, w) times the whole matrix.
void Transform4(const float v[4], const qelMatrix& m, float out[4]) {
    // out must not be the same array as v, because all of v is read again for each column.
    for (int column = 0; column < 4; column++) {
        out[column] = v[0] * m.m[column] + v[1] * m.m[4 + column] + v[2] * m.m[8 + column] + v[3] * m.m[12 + column];
    }
}

void Copy3(float* out, const qelVec3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

}  // namespace

// Leaves the bounds inside out, so that the first AddPoint sets all four of them.
void qelScreenRect::Clear() {
    minX = minY = EMPTY;
    maxX = maxY = -EMPTY;
}

void qelScreenRect::SetWindow() {
    minX = minY = 0.0f;
    Draw_WindowSize(maxX, maxY);
}

// Unlike Clear, this leaves a real point at the origin, and points added later stretch the
// rectangle from there.
void qelScreenRect::Zero() { minX = minY = maxX = maxY = 0.0f; }

void qelScreenRect::AddPoint(float x, float y) {
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    maxX = std::max(maxX, x);
    maxY = std::max(maxY, y);
}

// Both corners are added as points, so the other rectangle must have its minimum no greater than
// its maximum.
void qelScreenRect::AddRect(const qelScreenRect& other) {
    AddPoint(other.minX, other.minY);
    AddPoint(other.maxX, other.maxY);
}

// Rectangles that do not meet leave the minimum above the maximum: x from 0 to 10 against 20 to 30
// gives a minimum of 20 and a maximum of 10.
void qelScreenRect::Intersect(const qelScreenRect& other) {
    minX = std::max(minX, other.minX);
    minY = std::max(minY, other.minY);
    maxX = std::min(maxX, other.maxX);
    maxY = std::min(maxY, other.maxY);
}

void qelScreenRect::ClampToWindow() {
    float width = 0.0f;
    float height = 0.0f;
    Draw_WindowSize(width, height);
    minX = std::max(minX, 0.0f);
    minY = std::max(minY, 0.0f);
    maxX = std::min(maxX, width);
    maxY = std::min(maxY, height);
}

qelRenderView::qelRenderView() {
    // The size has to come first because m_tangentX below needs the aspect. At 74 degrees the
    // half-angle tangent is about 0.754, and with a 16:9 window m_tangentX is about 1.34.
    SetViewSize();
    m_tangent = std::tan(DEFAULT_FOV * 0.5f * DEG_TO_RAD);
    m_tangentY = m_tangent;
    m_tangentX = m_tangentY * m_aspect;
}

// Changes the aspect but not m_tangentX, so SetFov has to follow a change of size. The window
// height must not be zero.
void qelRenderView::SetViewSize() {
    Draw_WindowSize(m_width, m_height);
    m_aspect = m_width / m_height;
}

// Takes the vertical angle in degrees; the horizontal tangent follows from the aspect.
void qelRenderView::SetFov(float fov) {
    m_fov = fov;
    const float t = std::tan(fov * qelMath::PI / 180.0f * 0.5f);
    m_tangent = t;
    m_tangentY = t;
    m_tangentX = t * m_aspect;
}

void qelRenderView::SetupProjection() {
    qelMatrix& p = m_current.projection;
    p.Identity();
    const float t = std::tan(m_fov * qelMath::PI / 360.0f);
    for (float& element : p.m) element = 0.0f;
    p.m[0] = 1.0f / (t * m_aspect);
    p.m[5] = 1.0f / t;
    // Maps the near plane to depth -1 and the far plane to 1. With near 1 and far 3, element 10 is
    // -2 and element 14 is -3: a point at z = -1 gives (2 - 3) / 1 = -1, and one at z = -3 gives
    // (6 - 3) / 3 = 1. Near and far must differ.
    p.m[10] = -(m_zFar + m_zNear) / (m_zFar - m_zNear);
    // Makes w the distance in front of the eye, as the eye looks along negative z.
    p.m[11] = -1.0f;
    p.m[14] = -2.0f * m_zFar * m_zNear / (m_zFar - m_zNear);
}

void qelRenderView::SetupModelView() {
    qelMatrix& mv = m_current.modelView;
    // The orientation turns the camera into the world; its transpose goes the other way, from
    // world to eye.
    mv = TransposedRotation(qelMatrix(m_orientation));
    // From the engine's frame (z up, +y forward) to the GL eye frame.
    mv.RotateX(qelMath::HALF_PI);
    mv.RotateZ(qelMath::PI);
    mv *= RollMatrix(qelAngle::Wrap(-m_roll));
    // Saved before the translation is added, so that it stays a pure rotation.
    m_current.rotation = mv;

    // The negated origin is rotated before it is added, so the whole matrix maps a point p to the
    // rotation of p minus the origin, and the eye itself lands on zero.
    const qelVec3 translation = mv.TransformVector(-m_origin);
    mv.m[12] += translation.x;
    mv.m[13] += translation.y;
    mv.m[14] += translation.z;

    // This is half a turn minus the yaw: a yaw of a quarter turn gives a quarter turn.
    const float b = qelAngle::Wrap(qelAngle::Wrap(-m_yaw) + qelMath::PI);
    m_current.yaw = TransposedRotation(qelMatrix(AxisQuat(b, 0.0f, 0.0f, 1.0f)));
    m_current.axis = TransposedRotation(qelMatrix(AxisQuat(m_pitch, 1.0f, 0.0f, 0.0f))) * m_current.yaw;
}

void qelRenderView::Setup() {
    SetupProjection();
    SetupModelView();
}

void qelRenderView::BuildFrustum() {
    // A point is inside when its clip x, y and z each lie between -w and w. Each plane is
    // therefore w plus or minus one clip column, and its value is positive on the inner side.
    // Index i runs over the world x, y, z and constant terms.
    m_current.clip = m_current.modelView * m_current.projection;
    const float* c = m_current.clip.m;
    for (int i = 0; i < 4; i++) {
        const float w = c[4 * i + 3];
        m_planes[VP_RIGHT][i] = w - c[4 * i];
        m_planes[VP_LEFT][i] = w + c[4 * i];
        m_planes[VP_TOP][i] = w - c[4 * i + 1];
        m_planes[VP_BOTTOM][i] = w + c[4 * i + 1];
        m_planes[VP_FAR][i] = w - c[4 * i + 2];
        m_planes[VP_NEAR][i] = w + c[4 * i + 2];
    }
}

void qelRenderView::UploadViewBlock() {
    // Offsets from the view axis at distance one, in the order top left, top right, bottom left,
    // bottom right. They rest on the tangents set by SetFov, not on the projection matrix.
    const float corners[4][2] = {{-m_tangentX, m_tangentY}, {m_tangentX, m_tangentY}, {-m_tangentX, -m_tangentY},
                                 {m_tangentX, -m_tangentY}};

    const float alpha = qelAngle::Wrap(qelAngle::Wrap(-m_pitch) + qelMath::HALF_PI);
    qelQuat q = Hamilton(AxisQuat(alpha, 1.0f, 0.0f, 0.0f), AxisQuat(m_yaw, 0.0f, 0.0f, 1.0f));
    // A zero quaternion has no length to divide by and is left as it is.
    if (q.UnitSq() != 0.0f) q.NormalizeExact();
    const qelMatrix m2 = qelMatrix(q).MultiplyAffine(qelMatrix(-qelMath::PI, 0));
    const qelMatrix m3 = RollMatrix(m_roll).MultiplyAffine(m2);
    for (int i = 0; i < 4; i++) {
        const qelVec3 rotated = m3.TransformPoint(qelVec3(corners[i][0], corners[i][1], 1.0f));
        m_cornerVectors[i][0] = rotated.x;
        m_cornerVectors[i][1] = -rotated.y;
        m_cornerVectors[i][2] = rotated.z;
        m_cornerVectors[i][3] = 1.0f;
    }

    renderViewParams_t block{};
    block.projection = m_current.projection;
    block.modelView = m_current.modelView;
    block.inverseProjection = m_current.projection.Inverse();
    block.prevProjection = m_previous.projection;
    block.inverseModelView = m_current.modelView.Inverse();
    block.prevModelView = m_previous.modelView;
    block.rotation = m_current.rotation;
    block.inverseRotation = m_current.rotation.Inverse();
    block.transposedRotation = TransposedRotation(m_current.rotation);
    block.clip = m_current.clip;
    block.inverseClip = m_current.clip.Inverse();
    block.prevClip = m_previous.clip;
    block.normal = TransposedRotation(m_current.modelView).Inverse() * block.transposedRotation;
    Copy3(block.viewOrigin, m_origin);
    block.viewWidth = m_width;
    block.viewHeight = m_height;
    block.zNear = m_zNear;
    block.zFar = m_zFar;
    block.invFocalCoords[0] = m_tangentX;
    block.invFocalCoords[1] = m_tangentY;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) block.frustumCorners[i][j] = m_cornerVectors[i][j];
    }
    g_renderViewBlock->Update(&block, 0, 0);
}

qelVec3& qelRenderView::ProjectPoint(qelVec3& screen, const qelVec3& world) const {
    const float in[4] = {world.x, world.y, world.z, 1.0f};
    float clip[4];
    Transform4(in, m_current.clip, clip);
    // A point behind the eye would flip over; it is pushed to the edge instead.
    const float w = std::max(clip[3], 0.1f);
    const float x = clip[0] / w;
    const float y = clip[1] / w;
    const float z = clip[2] / w;
    // Clip x from -1 to 1 becomes 0 to the width, and y is flipped because the window's y grows
    // downwards. In a 1920x1080 window, 0.5 on both axes gives x = 0.75 * 1920 = 1440 and y = 0.25
    // * 1080 = 270. Points outside the view stick to the border.
    screen.x = std::clamp((x * 0.5f + 0.5f) * m_width, 0.0f, m_width);
    screen.y = std::clamp((0.5f - y * 0.5f) * m_height, 0.0f, m_height);
    screen.z = std::clamp((z + 1.0f) * 0.5f, 0.0f, 1.0f);
    return screen;
}

qelVec3& qelRenderView::UnprojectPoint(qelVec3& world, const qelVec3& screen) const {
    // Undoes the window mapping of ProjectPoint: pixel (1440, 270) of 1920x1080 becomes 0.5 on
    // both axes. The product is formed afresh below, so this needs Setup but not BuildFrustum.
    const float n[4] = {screen.x / m_width * 2.0f - 1.0f, (m_height - screen.y) / m_height * 2.0f - 1.0f,
                        screen.z * 2.0f - 1.0f, 1.0f};
    float r[4];
    // The projection is no affine map: only its full inverse takes depth back.
    Transform4(n, (m_current.modelView * m_current.projection).GeneralInverse(), r);
    // Dividing by the fourth component undoes the perspective; without it the point would be off
    // by that factor.
    world = qelVec3(r[0], r[1], r[2]) / r[3];
    return world;
}

float qelRenderView::PlaneDistance(int32 plane, const qelVec3& p) const {
    const float* n = m_planes[plane];
    return n[0] * p.x + n[1] * p.y + n[2] * p.z + n[3];
}

// True only if a single plane has all the points behind it. A shape outside the volume near a
// corner may have points behind different planes and still count as visible, so the tests built on
// this can accept too much. With a count of zero the answer is true.
bool qelRenderView::AllBehindOnePlane(const qelVec3* points, int32 count) const {
    for (int32 plane = 0; plane < VP_COUNT; plane++) {
        int32 i = 0;
        while (i < count && PlaneDistance(plane, points[i]) < 0.0f) i++;
        if (i == count) return true;
    }
    return false;
}

bool qelRenderView::TestBoundingBox(const float* box) const {
    qelVec3 corners[8];
    for (int i = 0; i < 8; i++) {
        // The box holds its minimum in elements 0 to 2 and its maximum in 3 to 5, and each bit of
        // i picks one of the two for an axis. Corner 5 takes the maximum x, the minimum y and the
        // maximum z.
        corners[i] = qelVec3(box[(i & 1) ? 3 : 0], box[(i & 2) ? 4 : 1], box[(i & 4) ? 5 : 2]);
    }
    return !AllBehindOnePlane(corners, 8);
}

bool qelRenderView::TestTriangle(const qelVec3& a, const qelVec3& b, const qelVec3& c) const {
    const qelVec3 points[3] = {a, b, c};
    return !AllBehindOnePlane(points, 3);
}

bool qelRenderView::TestQuad(const qelVec3* points) const { return !AllBehindOnePlane(points, 4); }

bool qelRenderView::TestHexahedron(const qelVec3* corners) const {
    // Each row names one face by its corner indices. The order within a row does not matter, as
    // the plane test looks at the points one by one.
    static constexpr int FACES[6][4] = {{6, 5, 2, 1}, {3, 0, 7, 4}, {2, 1, 3, 0},
                                        {5, 6, 4, 7}, {1, 5, 0, 4}, {6, 2, 7, 3}};
    for (const auto& face : FACES) {
        const qelVec3 quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
        if (TestQuad(quad)) return true;
    }
    return false;
}

bool qelRenderView::TestSphere(const qelVec3& centre, float radius) const {
    for (int32 plane = 0; plane < VP_COUNT; plane++) {
        if (PlaneDistance(plane, centre) <= -radius) return false;
    }
    return true;
}

uint8 qelRenderView::SphereClipMask(const qelVec3& centre, float radius) const {
    // Bit n stands for plane n and is cleared when the sphere fails that plane by the same
    // comparison as in TestSphere. A result of 0x3F therefore goes with TestSphere returning true.
    uint8 mask = 0x3F;
    for (int32 plane = 0; plane < VP_COUNT; plane++) {
        if (PlaneDistance(plane, centre) <= -radius) mask = static_cast<uint8>(mask & ~(1u << plane));
    }
    return mask;
}

bool qelRenderView::PointInFrontOfNear(const qelVec3& point) const { return PlaneDistance(VP_NEAR, point) >= 0.0f; }

bool qelRenderView::BoxCentreBeyondNear(const float* box, float distance) const {
    // Only the centre counts here; the extent of the box plays no part.
    const qelVec3 centre((box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f);
    return PlaneDistance(VP_NEAR, centre) > distance;
}

void qelRenderView::ComputeFrustumCorners(qelRenderView& view, const qelVec3& origin, const qelVec3& forward,
                                          float fov, float aspect, float zNear, float zFar) {
    const qelVec3 up(0.0f, 0.0f, 1.0f);
    // The direction must not be vertical: its cross product with the z axis would be zero and give
    // no sideways vector.
    qelVec3 right = forward.Cross(up);
    right.Normalize();
    qelVec3 upward = right.Cross(forward);
    upward.Normalize();
    // Zero or a negative far distance stands for no limit.
    if (zFar <= 0.0f) zFar = qelMath::INFINITE_BOUND;
    // The widening is in radians and is added to the full angle before halving. A field of view of
    // 74 degrees thus gives a tangent of about 0.924 instead of 0.754.
    const float t = std::tan((fov * DEG_TO_RAD + CORNER_FOV_WIDENING) * 0.5f);
    const float distances[2] = {zNear, zFar};
    for (int plane = 0; plane < 2; plane++) {
        const qelVec3 centre = origin + forward * distances[plane];
        const float h = t * distances[plane];
        const float w = h * aspect;
        // Corners 0 to 3 are on the near plane and 4 to 7 on the far one, each set running bottom
        // left, top left, top right, bottom right.
        qelVec3* corners = &view.m_corners[plane * 4];
        corners[0] = centre - upward * h - right * w;
        corners[1] = centre + upward * h - right * w;
        corners[2] = centre + upward * h + right * w;
        corners[3] = centre - upward * h + right * w;
    }
}

// Uses the view's own angle, aspect and near distance but the caller's far distance, so the volume
// can be shorter than the view itself.
void qelRenderView::ComputeViewFrustumCorners(const qelVec3& origin, const qelVec3& forward, float zFar) {
    ComputeFrustumCorners(*this, origin, forward, m_fov, m_aspect, m_zNear, zFar);
}
