// Camera path set-up: distances along a point list and, per axis, the
// natural cubic spline of the coordinate over that distance.

#include "core/assert.h"
#include "core/memHeap.h"
#include "game/cinema/cinemaPlayerLocal.h"

void Cinema_SolveSpline(int32 nPoints, const float* values, const float* knots, float* out) {
    qelAssert(nPoints > 0);
    if (nPoints <= 0) return;
    const int32 n = nPoints;
    out[0] = 0.0f;
    if (n == 1) return;
    // Per-frame scratch: the session frees it after the frame.
    const uint64 bytes = static_cast<uint64>(n) * sizeof(float);
    float* diag = static_cast<float*>(qelHeap::Calloc(bytes, __FILE__, __LINE__));
    float* h = static_cast<float*>(qelHeap::Calloc(bytes, __FILE__, __LINE__));
    float* r = static_cast<float*>(qelHeap::Calloc(bytes, __FILE__, __LINE__));
    bool degenerate = false;
    for (int32 i = 1; i < n - 1; i++) {
        diag[i] = 2.0f * (knots[i + 1] - knots[i - 1]);
        if (diag[i] == 0.0f) {
            diag[i] = 1.0f;
            degenerate = true;
        }
    }
    for (int32 i = 0; i < n - 1; i++) {
        h[i] = knots[i + 1] - knots[i];
        if (h[i] == 0.0f) {
            h[i] = 1.0f;
            degenerate = true;
        }
    }
    for (int32 i = 1; i < n - 1; i++) {
        r[i] = 6.0f * ((values[i + 1] - values[i]) / h[i] - (values[i] - values[i - 1]) / h[i - 1]);
    }
    for (int32 i = 2; i < n - 1; i++) {
        r[i] -= r[i - 1] * h[i - 1] / diag[i - 1];
        diag[i] -= h[i - 1] * h[i - 1] / diag[i - 1];
    }
    for (int32 i = 0; i < n; i++) out[i] = 0.0f;
    // Points at one place would divide by nothing: the path stays straight.
    if (degenerate) return;
    for (int32 i = n - 2; i >= 1; i--) out[i] = (r[i] - h[i] * out[i + 1]) / diag[i];
}

void qelCinemaPlayerLocal::SetupPath(qelArray<cinemaPathPoint_s>& points) {
    const uint32 n = points.Length();
    if (n == 0) return;
    if (n == 1) {
        // One point holds the camera there, and its path lasts no time.
        points[0].secondDerivative = qelVec3();
        points[0].distance = 0.0f;
        points[0].time = 0.0f;
        return;
    }
    qelArray<float> distances, values, out;
    for (uint32 i = 0; i < n; i++) {
        distances.PushNew();
        values.PushNew();
        out.PushNew();
    }
    points[0].distance = 0.0f;
    for (uint32 i = 1; i < n; i++) {
        points[i].distance = points[i - 1].distance + points[i].position.Distance(points[i - 1].position);
    }
    for (uint32 i = 0; i < n; i++) distances[i] = points[i].distance;
    for (int32 axis = 0; axis < 3; axis++) {
        for (uint32 i = 0; i < n; i++) values[i] = points[i].position[axis];
        Cinema_SolveSpline(static_cast<int32>(n), values.begin(), distances.begin(), out.begin());
        for (uint32 i = 0; i < n; i++) points[i].secondDerivative[axis] = out[i];
    }
}
