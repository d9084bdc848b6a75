#pragma once
// The component base. A component belongs to one actor, which drives it:
// attach (its properties register), spawn, callbacks, tick while active,
// removal, release. Its tunable members are described by properties, from
// which it fills itself from dictionaries, saves, loads and copies itself.

#include <cstdio>
#include <type_traits>

#include "core/object.h"
#include "framework/array.h"
#include "framework/delegate.h"
#include "framework/sharedPtr.h"
#include "game/components/componentProperty.h"
#include "game/gameObject.h"

class qelActor;
class qelDict;

using qelPropertyList = qelArray<qelSharedPtr<qelComponentPropertyBase>>;

class qelComponent : public qelObject, public qelBindable {
    QEL_DECLARE_CLASS(qelComponent)
public:
    qelComponent();
    ~qelComponent() override;

    void Serialize(qelBlockArchive& archive) override;
    // Fails the archive (with its reason) on a damaged record.
    void Deserialize(qelBlockArchive& archive) override;
    virtual void Tick() {}
    virtual void OnAttach() { RegisterProperties(m_pProperties); }
    virtual void Spawn() {}
    virtual void OnRemove() {}
    virtual void Release() {}
    virtual void OnActivate() {}
    virtual void OnDeactivate() {}
    virtual void LoadProperties(const qelDict* dict) {}
    virtual void SetupCallbacks() {}
    virtual void PrintInfo(FILE* file);
    virtual void DrawDebug(void* drawContext) {}
    virtual void SaveProperties(qelDict& dict) {}
    virtual void CopyFrom(const qelComponent& other);
    virtual void RegisterProperties(qelPropertyList& list) {}

    // Stores the flag; OnActivate or OnDeactivate when it changed.
    void Toggle(bool active);
    void ApplyProperties(const qelDict* dict);
    // The current values as text (defaults included) for the editor's map
    // files: one block holding the class name and the dictionary.
    void WriteMapProperties(qelBlockArchive& archive);
    // The same values as a dictionary.
    void CollectMapProperties(qelDict& dict);

    qelActor* GetOwner() const;

    // Reads the next save block into the value; a missing or short block
    // fails the archive with the class's and the block's names.
    template <typename T>
    bool ReadSavedBlock(qelBlockArchive& archive, T& out, const char* what) const {
        static_assert(std::is_trivially_copyable_v<T>, "saved blocks hold plain values");
        return ReadSavedBytes(archive, &out, static_cast<int32>(sizeof(T)), what);
    }

    // Registration helper for RegisterProperties.
    template <typename T>
    static void AddProperty(qelPropertyList& list, T* member, const char* name, const T& def, uint32 flags = 0) {
        list.Push(qelSharedPtr<qelComponentPropertyBase>(new qelComponentProperty<T>(member, name, def, flags)));
    }

    qelRef m_pOwner;
    bool m_bActive;
    const qelDict* m_pDefinition;  // this component's block of its actor's definition; not owned
    qelDelegateMap m_delegates;
    qelPropertyList m_pProperties;

private:
    bool ReadSavedBytes(qelBlockArchive& archive, void* out, int32 size, const char* what) const;
    bool ReadProperties(qelBlockArchive& archive);
    void RestoreOwnDefinition();
};
