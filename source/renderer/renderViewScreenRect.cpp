// The window rectangle a box can cover, used for the scissor rectangles of
// lights and decals: each face of the box is projected, and faces that cross
// the near plane or reach past a side plane are clipped against it first.

#include <algorithm>
#include <cmath>

#include "renderer/renderView.h"

namespace {

constexpr float CORNER_RADIUS = 0.05f;
// Faces crossing the near plane are clipped against these planes in turn.
constexpr int32 NEAR_CLIP_ORDER[] = {VP_NEAR, VP_TOP, VP_RIGHT, VP_LEFT, VP_BOTTOM};
// Box corner i takes the maximum on x for bit 0, y for bit 1, z for bit 2;
// each face lists its corners around its edge.
constexpr int32 BOX_FACES[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};

qelScreenRect Window() {
    qelScreenRect window;
    window.SetWindow();
    return window;
}

// Shrinks the rectangle to the projection of the part of the face in front
// of the plane; a face with less than a triangle there leaves it unchanged.
void ClipFace(const qelRenderView& view, const qelVec3* corners, int32 plane, qelScreenRect& rect) {
    qelVec3 points[8];
    int32 count = 0;
    float distances[4];
    for (int32 i = 0; i < 4; i++) {
        distances[i] = view.PlaneDistance(plane, corners[i]);
        if (distances[i] > 0.0f) points[count++] = corners[i];
    }
    for (int32 i = 0; i < 4; i++) {
        const int32 j = (i + 1) % 4;
        if ((distances[i] > 0.0f) == (distances[j] > 0.0f)) continue;
        const float t = distances[i] / (distances[i] - distances[j]);
        points[count++] = corners[i] + (corners[j] - corners[i]) * t;
    }
    if (count < 3) return;

    qelScreenRect bounds;
    bounds.Clear();
    for (int32 i = 0; i < count; i++) {
        qelVec3 screen;
        view.ProjectPoint(screen, points[i]);
        if (screen.z <= 0.0f) {
            bounds = Window();
            break;
        }
        bounds.AddPoint(screen.x, screen.y);
    }
    bounds.ClampToWindow();
    rect.Intersect(bounds);
}

// The side plane that a corner outside the view lies beyond, judged in the
// view's axis frame.
int32 SidePlane(const qelRenderView& view, const qelVec3& corner) {
    const qelMatrix& axis = view.m_current.axis;
    const qelVec3 d = corner - view.m_origin;
    const float x = d.Dot(axis.GetRow(0)) + axis.m[12];
    const float z = d.Dot(axis.GetRow(2)) + axis.m[14];
    if (std::fabs(x) >= std::fabs(z)) return x >= 0.0f ? VP_LEFT : VP_RIGHT;
    return z >= 0.0f ? VP_TOP : VP_BOTTOM;
}

qelScreenRect FaceRect(const qelRenderView& view, const qelVec3* corners) {
    bool crossesNear = false;
    for (int32 i = 0; i < 4; i++) crossesNear |= view.PlaneDistance(VP_NEAR, corners[i]) < 0.0f;

    qelScreenRect rect = Window();
    if (crossesNear) {
        for (int32 plane : NEAR_CLIP_ORDER) ClipFace(view, corners, plane, rect);
    } else {
        qelScreenRect bounds;
        bounds.Clear();
        for (int32 i = 0; i < 4; i++) {
            if (!view.TestSphere(corners[i], CORNER_RADIUS)) {
                ClipFace(view, corners, SidePlane(view, corners[i]), rect);
                bounds = rect;
                continue;
            }
            qelVec3 screen;
            view.ProjectPoint(screen, corners[i]);
            if (screen.z <= 0.0f) {
                bounds = Window();
                break;
            }
            bounds.AddPoint(screen.x, screen.y);
        }
        bounds.Intersect(rect);
        rect = bounds;
    }
    rect.ClampToWindow();
    return rect;
}

}  // namespace

void qelRenderView::BoxScreenRect(qelScreenRect& rect, const qelRenderView& view, const float* box) {
    rect.Clear();
    qelVec3 corners[8];
    for (int32 i = 0; i < 8; i++) {
        corners[i] = qelVec3(box[(i & 1) ? 3 : 0], box[(i & 2) ? 4 : 1], box[(i & 4) ? 5 : 2]);
    }
    for (const auto& face : BOX_FACES) {
        const qelVec3 quad[4] = {corners[face[0]], corners[face[1]], corners[face[2]], corners[face[3]]};
        const qelScreenRect faceRect = FaceRect(view, quad);
        if (view.TestQuad(quad)) rect.AddRect(faceRect);
    }
}

void qelRenderView::HexahedronScreenRect(qelScreenRect& rect, const qelRenderView& view, const qelVec3* corners) {
    float box[6] = {qelMath::INFINITE_BOUND, qelMath::INFINITE_BOUND, qelMath::INFINITE_BOUND,
                    -qelMath::INFINITE_BOUND, -qelMath::INFINITE_BOUND, -qelMath::INFINITE_BOUND};
    for (int32 i = 0; i < 8; i++) {
        for (int32 axis = 0; axis < 3; axis++) {
            box[axis] = std::min(box[axis], corners[i][axis]);
            box[3 + axis] = std::max(box[3 + axis], corners[i][axis]);
        }
    }
    BoxScreenRect(rect, view, box);
}
