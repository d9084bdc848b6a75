/*
 * Keeps game objects in a circular list around a sentinel, counts the references between them, and
 * supplies their transform maths, saving and debug print. Construction numbers an object and links
 * it, so a game must already exist; destruction takes it out again. Dropping a reference only
 * lowers a count and Remove only sets a flag, so neither frees memory: deletion is left to whoever
 * walks the list.
 */
#include "game/gameObject.h"

#include <cmath>

#include "core/blockArchive.h"
#include "core/session.h"
#include "game/gameLoop.h"
#include "game/liveObjects.h"
#include "game/saves/saveManager.h"
#include "math/matrix.h"
#include "network/network.h"

QEL_DEFINE_ABSTRACT_CLASS(qelGameObject, qelObject);

namespace {
// Pre-incremented for each new object, so the first objID is 1 and 0 stays free for LinkID's none.
int32 s_serialCounter = 0;
}

// ---------------------------------------------------------------------------
// qelGameObjectNode

void qelGameObjectNode::LinkBefore(qelGameObjectNode& at) {
    // A node that is already linked is moved: its old neighbours are joined first. The old at.prev
    // must be used before the last step overwrites it.
    Unlink();
    next = &at;
    prev = at.prev;
    at.prev->next = this;
    at.prev = this;
}

void qelGameObjectNode::Unlink() {
    prev->next = next;
    next->prev = prev;
    next = this;
    prev = this;
}

// ---------------------------------------------------------------------------
// qelRef

void qelRef::Assign(qelGameObject* object) {
    if (object == m_pObject) return;
    if (object) object->AddRef();
    qelGameObject* previous = m_pObject;
    m_pObject = object;
    if (previous) previous->ReleaseRef();
}

// ---------------------------------------------------------------------------
// qelGameObject

qelGameObject::qelGameObject()
    : m_node(this),
      vOrigin(0.0f, 0.0f, 0.0f),
      vScale(1.0f, 1.0f, 1.0f),
      yaw(0.0f),
      pitch(0.0f),
      roll(0.0f),
      timeStamp(g_pSession ? g_pSession->m_tics : 0),
      NetID(-1),
      refCount(0),
      objID(++s_serialCounter),
      bStale(false) {
    m_node.LinkBefore(List());
    qelLiveObjects::Add(this);
}

qelGameObject::~qelGameObject() {
    qelLiveObjects::Remove(this);
    m_node.Unlink();
    target.Release();
}

qelGameObjectNode& qelGameObject::List() { return qelGame::cLocal->m_gameObjects; }

// The sentinel's owner is null, so an empty list gives null.
qelGameObject* qelGameObject::First() { return List().next->owner; }

// An unlinked node points to itself, so without the test a loop over Next would get this same
// object for ever.
qelGameObject* qelGameObject::Next() const { return m_node.IsLinked() ? m_node.next->owner : nullptr; }

int32 qelGameObject::GetSerialCounter() { return s_serialCounter; }

void qelGameObject::SetSerialCounter(int32 value) { s_serialCounter = value; }

void qelGameObject::Unlink() {
    m_node.Unlink();
    target.Release();
}

void qelGameObject::Remove() {
    if (g_pNetwork->NetObjRemove(this)) bStale = true;
}

// Angles are in radians and positive pitch looks down: yaw 0 with pitch pi/6 gives (0, 0.866,
// -0.5).
qelVec3 qelGameObject::GetForwardVector() const {
    const float cosPitch = std::cos(pitch);
    qelVec3 forward(std::sin(yaw) * cosPitch, std::cos(yaw) * cosPitch, -std::sin(pitch));
    forward.Normalize();
    return forward;
}

// With yaw pi/2 alone, sy = cy = 0.707, so z0 = w0 = 0.707 and the result is (0, 0, 0.707, 0.707).
qelQuat qelGameObject::RotationFromAngles(float yaw, float pitch, float roll) {
    const float y2 = yaw * 0.5f;
    const float p2 = pitch * 0.5f;
    const float r2 = roll * 0.5f;
    const float sy = std::sin(y2), cy = std::cos(y2);
    const float sp = std::sin(p2), cp = std::cos(p2);
    const float sr = std::sin(r2), cr = std::cos(r2);
    // Roll about y and yaw about z first, then pitch about x.
    const float x0 = sy * sr;
    const float y0 = cy * sr;
    const float z0 = cr * sy;
    const float w0 = cy * cr;
    qelQuat q(x0 * cp + w0 * sp, y0 * cp - z0 * sp, y0 * sp + z0 * cp, w0 * cp - x0 * sp);
    q.NormalizeExact();
    return q;
}

// Scales, rotates, then adds vOrigin, so v is treated as a point: zero maps to vOrigin itself.
qelVec3 qelGameObject::LocalVectorToWorldSpace(const qelVec3& v) const {
    const qelVec3 scaled(v.x * vScale.x, v.y * vScale.y, v.z * vScale.z);
    const qelMatrix m(GetRotation());
    const float* e = m.m;
    return qelVec3(scaled.x * e[0] + scaled.y * e[4] + scaled.z * e[8] + vOrigin.x,
                   scaled.x * e[1] + scaled.y * e[5] + scaled.z * e[9] + vOrigin.y,
                   scaled.x * e[2] + scaled.y * e[6] + scaled.z * e[10] + vOrigin.z);
}

// Height is ignored. At yaw 0, a point 1 right and 1 ahead gives cosine 0.707 and a positive side,
// so +pi/4.
float qelGameObject::GetDeltaFromPoint(const qelVec3& point) const {
    const float px = point.x - vOrigin.x;
    const float py = point.y - vOrigin.y;
    const float lengthSq = px * px + py * py;
    // A point directly above or below has no horizontal direction, and its zero length would be
    // divided by.
    if (lengthSq == 0.0f) return 0.0f;
    const float sinYaw = std::sin(yaw);
    const float cosYaw = std::cos(yaw);
    // The exact length: acos is so steep near 1 that the fast inverse square
    // root's 0.2% would turn a point straight ahead into one 3 degrees off.
    float cosine = (sinYaw * px + cosYaw * py) / std::sqrt(lengthSq);
    // Rounding can push the quotient just past 1, where the arccosine is undefined.
    if (cosine > 1.0f) cosine = 1.0f;
    if (cosine < -1.0f) cosine = -1.0f;
    const float angle = qelMath::ACos(cosine);
    // The arccosine loses the side, so the offset's component along the right-hand direction (cos
    // yaw, -sin yaw) supplies the sign.
    return px * cosYaw - py * sinYaw > 0.0f ? angle : -angle;
}

// ---------------------------------------------------------------------------
// Saving

void qelGameObject::Serialize(qelBlockArchive& archive) {
    // Eleven writes, matching SAVE_BLOCK_COUNT; a new field must change that constant and
    // Deserialize's reading order too.
    archive.Write(vOrigin);
    archive.Write(vScale);
    archive.Write(yaw);
    archive.Write(pitch);
    archive.Write(roll);
    archive.Write(timeStamp);
    archive.Write(NetID);
    archive.Write(refCount);
    archive.Write(objID);
    archive.Write(static_cast<int32>(bStale ? 1 : 0));
    qelSaveManager::WriteObjectLink(archive, target.Get());
}

void qelGameObject::Deserialize(qelBlockArchive& archive) {
    archive.ReadNext(vOrigin);
    archive.ReadNext(vScale);
    archive.ReadNext(yaw);
    archive.ReadNext(pitch);
    archive.ReadNext(roll);
    archive.ReadNext(timeStamp);
    archive.ReadNext(NetID);
    // The count is rebuilt as the links to the object are resolved.
    int32 savedRefCount = 0;
    archive.ReadNext(savedRefCount);
    archive.ReadNext(objID);
    int32 stale = 0;
    archive.ReadNext(stale);
    bStale = stale == 1;
    g_pSaveManager->ReadObjectLink(archive, LINK_GAMEOBJECT, target);
    // Must follow the reading of objID, which replaces the number the constructor gave.
    g_pSaveManager->RegisterObject(this);
}

// ---------------------------------------------------------------------------
// Debugging

void qelGameObject::PrintInfo(FILE* file) {
    char origin[128];
    char scale[128];
    vOrigin.ToString(origin, sizeof(origin));
    vScale.ToString(scale, sizeof(scale));
    std::fprintf(file, "classname = %s\n", GetClassName());
    std::fprintf(file, "vOrigin = %s\n", origin);
    std::fprintf(file, "vScale = %s\n", scale);
    std::fprintf(file, "yaw = %f\n", yaw);
    std::fprintf(file, "pitch = %f\n", pitch);
    std::fprintf(file, "roll = %f\n", roll);
    std::fprintf(file, "target = 0x%p\n", static_cast<void*>(target.Get()));
    std::fprintf(file, "timeStamp = %i\n", timeStamp);
    std::fprintf(file, "refCount = %i\n", refCount);
    std::fprintf(file, "objID = %i\n", objID);
    std::fprintf(file, "bStale = %i\n", bStale ? 1 : 0);
}
