#pragma once
// The camera of one rendered view: eye, orientation, field of view and depth
// range, the matrices derived from them, the six clipping planes, and the
// tests and projections the engine runs against them. Cameras fill origin,
// angles, orientation and fov, then call Setup and BuildFrustum.

#include "core/types.h"
#include "math/matrix.h"

class qelCvar;

extern qelCvar r_fov;
extern qelCvar r_zfarextent;

// A window rectangle in pixels, y down.
struct qelScreenRect {
    float minX, minY, maxX, maxY;

    // Empty: min +1e30, max -1e30, so that the first point sets it.
    void Clear();
    void SetWindow();
    void Zero();
    void AddPoint(float x, float y);
    void AddRect(const qelScreenRect& other);
    void Intersect(const qelScreenRect& other);
    void ClampToWindow();
};

// One group of the view's matrices.
struct qelViewMatrices {
    qelMatrix projection;
    qelMatrix modelView;
    qelMatrix rotation;  // the model-view without its translation
    qelMatrix clip;      // model-view x projection
    qelMatrix yaw;
    qelMatrix axis;
};

enum viewPlane_t : int32 {
    VP_RIGHT = 0,
    VP_LEFT = 1,
    VP_TOP = 2,
    VP_BOTTOM = 3,
    VP_FAR = 4,
    VP_NEAR = 5,
    VP_COUNT = 6,
};

class qelRenderView {
public:
    qelRenderView();

    void SetViewSize();
    void SetFov(float fov);
    void SetupProjection();
    void SetupModelView();
    void Setup();
    void BuildFrustum();
    // Writes the whole "RenderView" block.
    void UploadViewBlock();

    // World point to window pixels (y down) and depth 0..1, clamped to the view.
    qelVec3& ProjectPoint(qelVec3& screen, const qelVec3& world) const;
    qelVec3& UnprojectPoint(qelVec3& world, const qelVec3& screen) const;

    // A point p is behind plane j when n . p + d < 0.
    float PlaneDistance(int32 plane, const qelVec3& point) const;
    // Box: min x, y, z, max x, y, z.
    bool TestBoundingBox(const float* box) const;
    bool TestTriangle(const qelVec3& a, const qelVec3& b, const qelVec3& c) const;
    bool TestQuad(const qelVec3* points) const;
    bool TestHexahedron(const qelVec3* corners) const;
    bool TestSphere(const qelVec3& centre, float radius) const;
    uint8 SphereClipMask(const qelVec3& centre, float radius) const;
    bool PointInFrontOfNear(const qelVec3& point) const;
    bool BoxCentreBeyondNear(const float* box, float distance) const;

    // Fills the eight corners of a view volume whose fov is widened by 0.2
    // radian; a far distance of 0 or less reaches 1e30.
    static void ComputeFrustumCorners(qelRenderView& view, const qelVec3& origin, const qelVec3& forward, float fov,
                                      float aspect, float zNear, float zFar);
    void ComputeViewFrustumCorners(const qelVec3& origin, const qelVec3& forward, float zFar);

    // The window rectangle that a box can cover (empty when it cannot be seen).
    static void BoxScreenRect(qelScreenRect& rect, const qelRenderView& view, const float* box);
    static void HexahedronScreenRect(qelScreenRect& rect, const qelRenderView& view, const qelVec3* corners);

    float m_planes[VP_COUNT][4] = {};
    qelVec3 m_corners[8];
    qelVec3 m_origin;
    float m_tangentX = 0.0f;
    float m_tangentY = 0.0f;
    float m_yaw = 0.0f;
    float m_pitch = 0.0f;
    float m_roll = 0.0f;
    qelViewMatrices m_current;
    qelViewMatrices m_previous;
    qelQuat m_orientation;
    float m_fov = 74.0f;
    // Degrees a scope takes off the field of view; the view weapon narrows
    // its own field of view by it as well.
    float m_zoom = 0.0f;
    float m_tangent = 0.0f;
    float m_zNear = 0.1f;
    float m_zFar = 10000.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_aspect = 0.0f;
    float m_cornerVectors[4][4] = {};

private:
    bool AllBehindOnePlane(const qelVec3* points, int32 count) const;
};
