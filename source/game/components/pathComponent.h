#pragma once
// An ordered list of actors, named in the level by their TIDs, that together
// form a path for the enemy AI to walk. The TIDs are data; each is resolved
// to the actor carrying it only when first needed, because the path's
// actors may spawn after the path's owner. The editor draws the path as a
// chain of arrows.

#include "framework/array.h"
#include "math/vector.h"
#include "game/components/component.h"

class qelPathComponent : public qelComponent {
    QEL_DECLARE_CLASS(qelPathComponent)
public:
    enum pathType_t : uint8 {
        PATH_TURN_BACK = 0,  // the walker turns back at each end
        PATH_LOOP = 1,
    };
    static constexpr int32 ARROW_SIZE = 16;
    static constexpr qelColor4b FIRST_ARROW_COLOR = {255, 255, 0, 255};
    static constexpr qelColor4b ARROW_COLOR = {0, 160, 255, 255};

    struct arrow_t {
        qelVec3 start;
        qelVec3 end;
        qelColor4b color;
    };

    qelPathComponent();
    ~qelPathComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    void Deserialize(qelBlockArchive& archive) override;
    void OnRemove() override;
    void Release() override;
    void LoadProperties(const qelDict* dict) override;
    void DrawDebug(void* drawContext) override;
    void SaveProperties(qelDict& dict) override;
    void RegisterProperties(qelPropertyList& list) override;
    virtual void ResolvePath();
    // The editor's arrows: from the owner to the first point found, on
    // through the others, and back to the first point.
    void CollectArrows(qelArray<arrow_t>& arrows);

    // The actor of that point, resolved on demand; null past either end or
    // when no actor carries the point's TID.
    qelActor* GetPathPoint(int32 pointID);

    // The walker's next point: forward (direction 1) or backward (-1);
    // turning back flips the direction. A type other than a loop turns back.
    static int32 NextPathPoint(int32 point, int32& direction, int32 count, uint8 type);

    int32 PointCount() const { return static_cast<int32>(m_pathTIDList.Length()); }
    int32 PointTID(int32 point) const { return m_pathTIDList[static_cast<uint32>(point)]; }
    uint8 Type() const { return m_type; }
    // The point's actor as resolved so far (no lookup).
    qelGameObject* ResolvedPoint(int32 point) const { return m_pPathList[static_cast<uint32>(point)].Get(); }

private:
    void ResolveEntry(uint32 index);
    void SizePathList();
    void FreeLists();

    qelArray<int32> m_pathTIDList{64};
    qelArray<qelRef> m_pPathList{64};
    uint8 m_type = PATH_TURN_BACK;
};
