#pragma once
// The game object: the common base of everything that lives in the game's
// object list (actors, particles, trails, screen shakes). It gives each object
// a place in the one global list, a transform, a counted link to a target, a
// serial number that names it in save games, a network id and a stale flag.
//
// Lifecycle: the constructor links the object at the list's tail; every game
// tick the list walk (qelSorvanGame::TickGameObjects) calls Release and Tick;
// Remove only marks the object stale, and the walk unlinks and deletes it at
// the first visit that finds no counted reference left on it.

#include <cstdio>

#include "core/object.h"
#include "core/types.h"
#include "framework/delegate.h"
#include "math/quaternion.h"
#include "math/vector.h"

class qelGameObject;

// A node of the circular game-object list. An unlinked node points to
// itself, so unlinking twice is harmless.
class qelGameObjectNode {
public:
    qelGameObjectNode() : next(this), prev(this), owner(nullptr) {}
    explicit qelGameObjectNode(qelGameObject* object) : next(this), prev(this), owner(object) {}
    qelGameObjectNode(const qelGameObjectNode&) = delete;
    qelGameObjectNode& operator=(const qelGameObjectNode&) = delete;

    bool IsLinked() const { return next != this; }
    // Links this node in front of the given one (at the tail when it is the sentinel).
    void LinkBefore(qelGameObjectNode& at);
    void Unlink();

    qelGameObjectNode* next;
    qelGameObjectNode* prev;
    qelGameObject* owner;  // null for the sentinel
};

// A counted reference to a game object: holding it adds one to the target's
// reference count, and the list walk frees no object that is still counted.
class qelRef {
public:
    qelRef() = default;
    explicit qelRef(qelGameObject* object) { Assign(object); }
    qelRef(const qelRef& other) { Assign(other.m_pObject); }
    qelRef& operator=(const qelRef& other) {
        Assign(other.m_pObject);
        return *this;
    }
    qelRef& operator=(qelGameObject* object) {
        Assign(object);
        return *this;
    }
    ~qelRef() { Release(); }

    // Same object: nothing; otherwise the old target's count -1 (never below
    // 0) and the new one's +1.
    void Assign(qelGameObject* object);
    void Release() { Assign(nullptr); }

    qelGameObject* RefType() const { return m_pObject; }
    qelGameObject* Get() const { return m_pObject; }
    qelGameObject* operator->() const { return m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }

private:
    qelGameObject* m_pObject = nullptr;
};

class qelGameObject : public qelObject, public qelBindable {
    QEL_DECLARE_CLASS(qelGameObject)
public:
    // How many blocks Serialize adds.
    static constexpr int32 SAVE_BLOCK_COUNT = 11;

    ~qelGameObject() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    virtual void Tick() = 0;
    // Runs before Tick for every listed object; the place where a class lets
    // go of the references it holds on itself.
    virtual void Release() {}
    // Out of the global list; drops the target link.
    virtual void Unlink();
    // Marks the object stale once the network layer lets it go.
    virtual void Remove();
    // Whether the list walk may free the unlinked object. Pooled classes hand
    // the object back to their pool here and answer false.
    virtual bool CanDelete() { return true; }
    virtual void PrintInfo(FILE* file);
    virtual void Spawn() { bStale = false; }

    void SetTarget(qelGameObject* object) { target.Assign(object); }
    qelGameObject* GetTarget() const { return target.Get(); }

    // Yaw 0 faces +y; z is up.
    qelVec3 GetForwardVector() const;
    // Pitch about x times roll about y times yaw about z.
    qelQuat GetRotation() const { return RotationFromAngles(yaw, pitch, roll); }
    // The rotation of a yaw, pitch and roll composed as an object's.
    static qelQuat RotationFromAngles(float yaw, float pitch, float roll);
    qelVec3 LocalVectorToWorldSpace(const qelVec3& v) const;
    // Signed horizontal angle from the facing direction to the point:
    // positive to the right (+x at yaw 0).
    float GetDeltaFromPoint(const qelVec3& point) const;

    void AddRef() { refCount++; }
    // Never below 0.
    void ReleaseRef() {
        if (refCount > 0) refCount--;
    }
    bool IsStale() const { return bStale; }
    bool IsLinked() const { return m_node.IsLinked(); }

    // The id that saves write for a link to the object: 0 for none or stale.
    static int32 LinkID(const qelGameObject* object) { return object && !object->bStale ? object->objID : 0; }

    // The serial counter: the last objID handed out. Saves keep it.
    static int32 GetSerialCounter();
    static void SetSerialCounter(int32 value);

    // The global list's sentinel (a member of the game object).
    static qelGameObjectNode& List();
    static qelGameObject* First();
    // The object after this one, or null at the tail.
    qelGameObject* Next() const;

    qelGameObjectNode m_node;
    qelVec3 vOrigin;
    qelVec3 vScale;
    float yaw;
    float pitch;
    float roll;
    qelRef target;
    int32 timeStamp;
    int16 NetID;
    int32 refCount;
    int32 objID;
    bool bStale;

protected:
    qelGameObject();
};
