// Where the cinema's camera stands and looks at a cinema time, its field of
// view and fade colour, and the render view they make.

#include <cmath>

#include "game/actors/actor.h"
#include "game/cinema/cinemaPlayerLocal.h"
#include "game/gameLoop.h"
#include "math/angle.h"
#include "math/quaternion.h"
#include "renderer/renderView.h"
#include "system/system.h"

namespace {

// The Hermite timing of step u in segment i: the distance reached, starting
// and ending at rest, at each inner point moving at the slower neighbour's pace.
float DistanceAt(const qelArray<cinemaPathPoint_s>& p, uint32 i, float u) {
    const uint32 n = p.Length();
    // The missing neighbour before the first segment and after the last counts as length 0, which
    // makes the slope there 0 and brings the camera to rest. The caller must pass i + 1 < n.
    const float a = i > 0 ? p[i].distance - p[i - 1].distance : 0.0f;
    const float delta = p[i + 1].distance - p[i].distance;
    const float c = i + 2 < n ? p[i + 2].distance - p[i + 1].distance : 0.0f;
    const float m0 = std::min(a, delta);
    const float m1 = std::min(delta, c);
    const float u2 = u * u;
    const float u3 = u2 * u;
    // With distances 0, 10 and 14, segment 0 has the slopes 0 and min(10, 4) = 4, so u = 0.5 gives
    // 5 - 1.25 + 0.75 = 4.5.
    return (1.0f - u) * p[i].distance + u * p[i + 1].distance + (u - 2.0f * u2 + u3) * (m0 - delta) +
           (u3 - u2) * (m1 - delta);
}

qelVec3 SplineAt(const cinemaPathPoint_s& from, const cinemaPathPoint_s& to, float s) {
    const float length = to.distance - from.distance;
    const float v = length != 0.0f ? (s - from.distance) / length : 0.0f;
    const float w = 1.0f - v;
    const float bendFrom = (w * w * w - w) * length * length / 6.0f;
    const float bendTo = (v * v * v - v) * length * length / 6.0f;
    qelVec3 result;
    for (int32 axis = 0; axis < 3; axis++) {
        result[axis] = w * from.position[axis] + v * to.position[axis] + bendFrom * from.secondDerivative[axis] +
                       bendTo * to.secondDerivative[axis];
    }
    return result;
}

float Duration(const qelArray<cinemaPathPoint_s>& points) {
    return points.Length() > 0 ? points[points.Length() - 1].time : 0.0f;
}

// The path playing at t and its start time, by camera or target durations.
template <typename ListOf>
qelVec3 PathPosition(const qelArray<cinemaPath_s>& paths, float t, ListOf list) {
    if (paths.Length() == 0) return qelVec3();
    float start = 0.0f;
    uint32 chosen = paths.Length() - 1;
    float chosenStart = 0.0f;
    for (uint32 i = 0; i < paths.Length(); i++) {
        const float end = start + Duration(list(paths[i]).points);
        chosenStart = start;
        chosen = i;
        // A time on a border belongs to the earlier path: with durations 4 and 3, t = 4 is the end
        // of path 0 and t = 5 is second 1 of path 1. Past the total the last path stays chosen,
        // and Cinema_EvalPath stops at its last point.
        if ((start <= t && t <= end) || t <= 0.0f) break;
        start = end;
    }
    const auto& entry = list(paths[chosen]);
    return Cinema_EvalPath(entry.points, entry.hold ? 0.0f : t - chosenStart);
}

struct pointList_s {
    const qelArray<cinemaPathPoint_s>& points;
    bool hold;
};

// The negated test sends NaN to 0 as well, which keeps the cast in ToByte within range.
float Clamp01(float value) {
    if (!(value >= 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

uint8 ToByte(float value) { return static_cast<uint8>(Clamp01(value) * 255.0f); }

// Hamilton product a·b.
qelQuat Hamilton(const qelQuat& a, const qelQuat& b) { return b * a; }

qelQuat AxisRotation(const qelVec3& axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    return qelQuat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

}  // namespace

// Two curves in a row: time gives a distance through DistanceAt, and that distance gives a place
// through SplineAt. Times outside the list stop at its first or last point.
qelVec3 Cinema_EvalPath(const qelArray<cinemaPathPoint_s>& p, float x) {
    const uint32 n = p.Length();
    if (n == 0) return qelVec3();
    if (n == 1 || x <= p[0].time) return p[0].position;
    if (x >= p[n - 1].time) return p[n - 1].position;
    uint32 i = 0;
    while (i + 1 < n && !(p[i].time <= x && x < p[i + 1].time)) i++;
    if (i + 1 >= n) return p[n - 1].position;
    const float span = p[i + 1].time - p[i].time;
    const float u = span != 0.0f ? (x - p[i].time) / span : 0.0f;
    const float s = DistanceAt(p, i, u);
    // The segment is looked up again by distance. One of zero length can't match, and a distance
    // equal to the total falls through to the last point.
    for (uint32 j = 0; j + 1 < n; j++) {
        if (p[j].distance <= s && s < p[j + 1].distance) return SplineAt(p[j], p[j + 1], s);
    }
    return p[n - 1].position;
}

qelVec3 qelCinemaPlayerLocal::CameraPosition(float t) const {
    return PathPosition(m_desc.paths, t, [](const cinemaPath_s& path) {
        return pointList_s{path.cameraPoints, path.holdCamera};
    });
}

qelVec3 qelCinemaPlayerLocal::TargetPosition(float t) const {
    return PathPosition(m_desc.paths, t, [](const cinemaPath_s& path) {
        return pointList_s{path.targetPoints, path.holdTarget};
    });
}

// Not const, since NaN keys are replaced in the description itself before the comparisons below,
// which a NaN would fail.
float qelCinemaPlayerLocal::FovAt(float t) {
    for (cinemaFovKey_s& key : m_desc.fovKeys) {
        if (std::isnan(key.time)) key.time = 0.0f;
        if (std::isnan(key.fov)) key.fov = DEFAULT_FOV;
    }
    const qelArray<cinemaFovKey_s>& keys = m_desc.fovKeys;
    const uint32 n = keys.Length();
    if (n == 0) return DEFAULT_FOV;
    if (t <= keys[0].time) return keys[0].fov;
    if (t >= keys[n - 1].time) return keys[n - 1].fov;
    uint32 m = 1;
    while (m < n - 1 && keys[m].time < t) m++;
    // The early returns and the loop leave keys[m - 1].time < t <= keys[m].time, so the divisor is
    // above zero.
    const float s = (t - keys[m - 1].time) / (keys[m].time - keys[m - 1].time);
    // Eases out of one key and into the next: from 90 to 60 degrees, a quarter of the way through,
    // w is 0.15625 and the result 85.3125.
    const float w = 3.0f * s * s - 2.0f * s * s * s;
    return (1.0f - w) * keys[m - 1].fov + w * keys[m].fov;
}

qelColor4b qelCinemaPlayerLocal::FadeColorAt(float t) const {
    const qelArray<cinemaFade_s>& keys = m_desc.fades;
    const uint32 n = keys.Length();
    if (n == 0) return {0, 0, 0, 255};
    const auto bytes = [](const cinemaFade_s& k) { return qelColor4b{ToByte(k.r), ToByte(k.g), ToByte(k.b), ToByte(k.a)}; };
    if (t <= keys[0].time) return bytes(keys[0]);
    if (t >= keys[n - 1].time) return bytes(keys[n - 1]);
    uint32 m = 1;
    while (m < n - 1 && keys[m].time < t) m++;
    const float s = (t - keys[m - 1].time) / (keys[m].time - keys[m - 1].time);
    const auto mix = [s](float a, float b) { return ToByte((1.0f - s) * Clamp01(a) + s * Clamp01(b)); };
    const cinemaFade_s& a = keys[m - 1];
    const cinemaFade_s& b = keys[m];
    // Between keys the alpha is fixed at 255; DrawPicture puts the value of FadeAlphaAt in its
    // place.
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 255};
}

float qelCinemaPlayerLocal::FadeAlphaAt(float t) const {
    const qelArray<cinemaFade_s>& keys = m_desc.fades;
    const uint32 n = keys.Length();
    // No keys means no fade: this 0 hides the opaque black that FadeColorAt gives for an empty
    // list.
    if (n == 0) return 0.0f;
    if (t <= keys[0].time) return Clamp01(keys[0].a);
    if (t >= keys[n - 1].time) return Clamp01(keys[n - 1].a);
    uint32 m = 1;
    while (m < n - 1 && keys[m].time < t) m++;
    const float s = (t - keys[m - 1].time) / (keys[m].time - keys[m - 1].time);
    return Clamp01((1.0f - s) * Clamp01(keys[m - 1].a) + s * Clamp01(keys[m].a));
}

bool qelCinemaPlayerLocal::CameraActive() const {
    if (m_bPlaying && !m_bPathEnded && InPathTrack()) return true;
    return m_stayInCinemaModeTime > 0.0f || IsSaveHub();
}

void qelCinemaPlayerLocal::UpdateCamera(qelRenderView& view) {
    if (qelGame::cLocal->GameMode() != GM_SINGLEPLAYER || !CameraActive()) return;
    const qelVec3 camera = CameraPosition(m_currentTime);
    const qelVec3 target = TargetPosition(m_currentTime);
    const qelVec3 toTarget = target - camera;
    float yaw = view.m_yaw;
    float pitch = view.m_pitch;
    // When this test fails the view keeps its own origin, yaw and pitch, but the roll, size and
    // projection are still set below.
    if (toTarget.Unit() >= 1.0f) {
        view.m_origin = camera;
        yaw = qelAngle::Wrap(toTarget.ToYaw());
        // Looking up is negative: a target 10 ahead and 10 higher gives -45 degrees, held in
        // radians.
        pitch = qelAngle::Wrap(-std::atan2(toTarget.z, std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y)));
        ApplyPlayerCentring(view, target, yaw);
    }
    view.m_yaw = yaw;
    view.m_pitch = pitch;
    view.m_roll = 0.0f;
    // Hamilton swaps its operands for operator*, so the order written here matters. The middle
    // turn, about y, has angle 0 and changes nothing, in keeping with the roll of 0.
    const qelQuat rotation = Hamilton(Hamilton(AxisRotation(qelVec3(1, 0, 0), qelAngle::Wrap(-pitch)),
                                               AxisRotation(qelVec3(0, 1, 0), 0.0f)),
                                      AxisRotation(qelVec3(0, 0, 1), qelAngle::Wrap(yaw + qelMath::PI)));
    view.m_orientation = rotation;
    view.m_orientation.Normalize();
    int32 width = 0;
    int32 height = 0;
    g_pSystem->GetWindowSize(width, height);
    view.m_width = static_cast<float>(width);
    view.m_height = static_cast<float>(height);
    view.m_aspect = height > 0 ? view.m_width / view.m_height : 1.0f;
    // Windows wider than 1.6 get a smaller vertical angle: at 16:9 the factor is 0.9, so 90
    // degrees becomes 81. Narrower windows keep the value of the keys.
    view.m_fov = FovAt(m_currentTime) * std::min(1.0f, 1.6f / view.m_aspect);
    view.m_tangent = std::tan(view.m_fov * qelMath::PI / 180.0f * 0.5f);
    view.m_tangentY = view.m_tangent;
    view.m_tangentX = view.m_tangent * view.m_aspect;
    view.SetupProjection();
    view.SetupModelView();
    view.BuildFrustum();
}

// Turns the shot about the target with local player 0: the camera keeps
// its place relative to the way the player faces. Without a puppet (none
// yet, dead, the title) there is nothing to turn with.
void qelCinemaPlayerLocal::ApplyPlayerCentring(qelRenderView& view, const qelVec3& target, float& yaw) const {
    if (!m_desc.bPlayerCentered) return;
    const qelActor* puppet = qelGame::cLocal->GetLocalPuppet(0);
    if (!puppet) return;
    const float theta = qelAngle::Wrap(puppet->yaw + qelMath::PI);
    const qelVec3 q = view.m_origin - target;
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    // Turns only x and y, so the height over the target stays: an offset of (10, 0, 5) and a theta
    // of 90 degrees give (0, -10, 5).
    const qelVec3 turned(q.x * c + q.y * s, q.y * c - q.x * s, q.z);
    // The target counts as an offset from the puppet: with the puppet at (100, 200, 0), a target
    // of (0, 0, 40) and a turned offset of (0, -10, 5), the camera stands at (100, 190, 45).
    view.m_origin = puppet->vOrigin + target + turned;
    yaw = qelAngle::Wrap(yaw + theta);
}
