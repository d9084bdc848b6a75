/*
 * Grows, ages and retires trails, each a list of edges ordered from oldest to newest. Tick runs
 * down the remaining time, then either removes the trail or lets Emit add an edge at the owner's
 * matrix. AddEdge draws edges from the trail manager and extends the lengths and texture
 * coordinates, while UpdateEdges moves edges that follow a target and rebuilds the lengths. A
 * finished trail goes back to the manager through CanDelete.
 */
#include "game/trail/trail.h"

#include <algorithm>

#include "core/assert.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/trail/trailEdge.h"
#include "game/trail/trailManager.h"
#include "renderer/renderView.h"

QEL_DEFINE_CLASS(qelTrail, qelGameObject);

namespace {

// The head node closes the list at both ends, so a walk in either direction ends with null.
qelTrailEdge* EdgeAt(const qelGameObjectNode* node, const qelGameObjectNode& head) {
    return node != &head ? static_cast<qelTrailEdge*>(node->owner) : nullptr;
}

// Without a local player's view (a level without players) the owner is
// placed as seen from a default view.
const qelRenderView& LocalView() {
    static const qelRenderView s_defaultView;
    const qelPlayer* player = qelGame::cLocal ? qelGame::cLocal->GetLocalPlayer(0) : nullptr;
    return player && player->m_pView ? *player->m_pView : s_defaultView;
}

}  // namespace

qelTrail::qelTrail() : m_ownerNode(this), m_liveNode(this) {}

// A trail destroyed while still listed leaves every list it is in, so no
// list is left holding a freed node.
qelTrail::~qelTrail() {
    m_ownerNode.Unlink();
    m_liveNode.Unlink();
    while (m_edges.IsLinked()) m_edges.next->Unlink();
    m_pOwner.Release();
}

float qelTrail::GameSpeed() { return qelGame::cLocal ? qelGame::cLocal->GetGameSpeedScale() : 1.0f; }

void qelTrail::SetOwner(qelParticle* owner) { m_pOwner.Assign(owner); }

qelTrailEdge* qelTrail::FirstEdge() const { return EdgeAt(m_edges.next, m_edges); }

qelTrailEdge* qelTrail::LastEdge() const { return EdgeAt(m_edges.prev, m_edges); }

qelTrailEdge* qelTrail::NextEdge(const qelTrailEdge* edge) const { return EdgeAt(edge->m_trailNode.next, m_edges); }

qelTrailEdge* qelTrail::PrevEdge(const qelTrailEdge* edge) const { return EdgeAt(edge->m_trailNode.prev, m_edges); }

int32 qelTrail::EdgeCount() const {
    int32 count = 0;
    for (const qelTrailEdge* edge = FirstEdge(); edge; edge = NextEdge(edge)) count++;
    return count;
}

qelMatrix qelTrail::OwnerMatrix(qelParticle& particle) {
    qelMatrix m;
    particle.GetOrientationMatrix(m, LocalView());
    // Only the upper 3x3 part is scaled, which leaves the owner's position as it was.
    for (int32 row = 0; row < 3; row++) {
        for (int32 column = 0; column < 3; column++) m[row][column] *= OWNER_AXIS_SCALE;
    }
    return m;
}

qelMatrix qelTrail::GetOwnerMatrix() const {
    qelAssert(m_pOwner.RefType());
    return OwnerMatrix(*Owner());
}

// Returns null when the trail is full or the manager has no edge to give, leaving the trail
// unchanged.
qelTrailEdge* qelTrail::AddEdge(const qelMatrix& frame) {
    if (EdgeCount() >= MAX_EDGES) return nullptr;
    qelTrailEdge* edge = qelGame::cTrailManager->PopEdge();
    if (!edge) return nullptr;
    m_age = 0.0f;
    edge->m_life = m_pInfo->edgeTime;
    edge->vOrigin = frame.GetTranslation();
    if (m_flags & TRAIL_SCREENALIGN) edge->vScale = frame.GetScale();
    else edge->m_matrix = frame;
    edge->m_textureCoord = edge->m_segmentLength = 0.0f;
    edge->m_trailNode.LinkBefore(m_edges);
    edge->Spawn();
    qelTrailEdge* previous = PrevEdge(edge);
    if (previous) {
        // A segment's length is kept on its older edge, so the newest edge holds 0 until another
        // follows it.
        previous->m_segmentLength = (edge->vOrigin - previous->vOrigin).Unit();
        m_totalLength += previous->m_segmentLength;
    }
    if (!trailInfo_s::IsStretched(m_pInfo->textureType)) {
        if (previous) m_textureAccumulator += previous->m_segmentLength / trailInfo_s::REPEAT_LENGTH;
        edge->m_textureCoord = m_textureAccumulator;
    } else if (m_totalLength > 0.0f) {
        ComputeStretchCoordinates();
    }
    return edge;
}

// Spreads coordinates from 0 to 1 over the whole trail, so each added edge shifts the earlier
// ones. Segment lengths 2, 6 and 0 with a total of 8 give 0, 0.25 and 1. The total must not be
// zero.
void qelTrail::ComputeStretchCoordinates() {
    float sum = 0.0f;
    for (qelTrailEdge* edge = FirstEdge(); edge; edge = NextEdge(edge)) {
        edge->m_textureCoord = sum / m_totalLength;
        sum += edge->m_segmentLength;
    }
}

// Once time is up every shown edge is cut to the lingering life; true while
// an edge still lingers above it.
bool qelTrail::CutEdges() {
    bool alive = false;
    for (qelTrailEdge* edge = FirstEdge(); edge; edge = NextEdge(edge)) {
        if (m_remaining <= 0.0f && edge->m_life > 0.0f) edge->m_life = EDGE_DEAD_LIFE;
        if (edge->m_life > EDGE_DEAD_LIFE) alive = true;
    }
    return alive;
}

void qelTrail::Tick() {
    if (bStale) return;
    const float speed = GameSpeed();
    if (m_flags & TRAIL_FORWARDPROP) {
        m_age += speed;
        if (m_age > JOIN_AGE) m_remaining = std::max(m_remaining, m_pInfo->timeToFadeOut);
    }
    m_remaining -= speed;
    const qelParticle* owner = Owner();
    // Losing the owner does not end the trail by itself: while time remains, edges above
    // EDGE_DEAD_LIFE keep it going.
    if (!CutEdges() && (m_remaining <= 0.0f || !owner || owner->IsStale())) {
        Remove();
        return;
    }
    Emit(speed);
}

// One edge per whole tick of game time; the excess over a tick is dropped.
void qelTrail::Emit(float speed) {
    if ((m_flags & (TRAIL_FORWARDPROP | TRAIL_OWNERGONE)) || m_remaining <= 0.0f || !Owner()) return;
    // At speed 0.4 the sum reaches 1.2 on the third tick, which adds an edge and restarts from 0.
    // At speed 2.5 each tick still adds just one.
    m_emission += speed;
    if (m_emission < 1.0f) return;
    m_emission = 0.0f;
    AddEdge(GetOwnerMatrix());
    // Checked after AddEdge, so an owner that has just gone stale still gets one last edge at its
    // final position.
    if (Owner()->IsStale()) m_flags |= TRAIL_OWNERGONE;
}

void qelTrail::UpdateEdges() {
    m_totalLength = 0.0f;
    bool followed = false;
    for (qelTrailEdge* edge = FirstEdge(); edge; edge = NextEdge(edge)) {
        if (edge->GetTarget()) {
            edge->UpdateFromTarget(*this);
            followed = true;
        }
        // The walk runs from the oldest edge, so the previous one has already moved and both ends
        // of the segment are current.
        if (qelTrailEdge* previous = PrevEdge(edge)) {
            previous->m_segmentLength = (edge->vOrigin - previous->vOrigin).Unit();
            m_totalLength += previous->m_segmentLength;
        }
    }
    if (followed) m_remaining = m_pInfo->totalTime;
}

void qelTrail::Remove() {
    // NextEdge reads the node after the edge's Remove, so that call must leave the node linked.
    // The nodes are unlinked only once the walk is over.
    for (qelTrailEdge* edge = FirstEdge(); edge; edge = NextEdge(edge)) edge->Remove();
    while (m_edges.IsLinked()) m_edges.next->Unlink();
    m_pOwner.Release();
    qelGameObject::Remove();
}

void qelTrail::Unlink() {
    m_ownerNode.Unlink();
    m_liveNode.Unlink();
    qelGameObject::Unlink();
}

// Asking has a side effect: each call hands the trail to the manager. The false result keeps the
// trail from being deleted while the manager holds it.
bool qelTrail::CanDelete() {
    qelGame::cTrailManager->PushTrail(this);
    return false;
}

void qelParticle::RemoveTrails() {
    qelGameObjectNode& list = TrailList();
    while (list.IsLinked()) {
        qelGameObjectNode* node = list.next;
        // Unlinking first shortens the list on every pass, so the loop ends whatever Remove does
        // to the node.
        node->Unlink();
        static_cast<qelTrail*>(node->owner)->Remove();
    }
}
