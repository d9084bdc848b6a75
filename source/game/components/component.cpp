/*
 * Keeps the state common to components: the owner, the active flag, the definition block and a
 * list of typed properties bound to members. ApplyProperties parses dictionaries into those
 * properties, CopyFrom copies them between components of one class, Serialize and Deserialize save
 * and restore them, and CollectMapProperties turns them into text. Copying and saving pair
 * properties by position, so both sides must have registered them in the same order. A new
 * property type has to be added to each switch over the type codes, since a code without a case
 * ends in an assert.
 */
#include "game/components/component.h"

#include <cstring>

#include "core/assert.h"
#include "core/blockArchive.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/liveObjects.h"
#include "game/saves/saveManager.h"

QEL_DEFINE_ABSTRACT_CLASS(qelComponent, qelObject);

qelComponent::qelComponent() : m_bActive(true), m_pDefinition(nullptr), m_pProperties(64) {
    qelLiveObjects::Add(this);
}

qelComponent::~qelComponent() {
    qelLiveObjects::Remove(this);
    m_pProperties.Empty();
}

qelActor* qelComponent::GetOwner() const { return static_cast<qelActor*>(m_pOwner.RefType()); }

// The hooks run only on a real change and already see the new flag. CopyFrom and Deserialize set
// m_bActive directly and so call neither hook.
void qelComponent::Toggle(bool active) {
    if (m_bActive == active) return;
    m_bActive = active;
    if (active) {
        OnActivate();
    } else {
        OnDeactivate();
    }
}

void qelComponent::ApplyProperties(const qelDict* dict) {
    if (!dict) return;
    // The own block is recognised by its address, not its contents, so m_pDefinition has to be set
    // before that block is applied.
    const bool ownBlock = dict == m_pDefinition;
    for (const qelSharedPtr<qelComponentPropertyBase>& property : m_pProperties) {
        const uint32 flags = property->m_flags;
        // PF_PARSED is set below after any Parse call, so for a PF_PARSE_ONCE property the first
        // dictionary that gets through the filters is the last one read.
        if ((flags & PF_PARSED) && (flags & PF_PARSE_ONCE)) continue;
        if ((flags & PF_NOT_OWN_BLOCK) && ownBlock) continue;
        if ((flags & PF_OWN_BLOCK_ONLY) && !ownBlock) continue;
        property->Parse(*dict);
        property->m_flags |= PF_PARSED;
    }
}

void qelComponent::PrintInfo(FILE* file) {
    std::fprintf(file, "\n**** %s ****\n", GetClassName());
    std::fprintf(file, "active = %i\n", m_bActive ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Copying

void qelComponent::CopyFrom(const qelComponent& other) {
    m_pDefinition = other.m_pDefinition;
    m_bActive = other.m_bActive;
    // The definition and the active flag are taken from a component of any class. The properties
    // need the same class, because they are matched by index and not by name.
    if (!GetClass()->IsSameClass(*other.GetClass())) return;
    const uint32 count = m_pProperties.Length() < other.m_pProperties.Length() ? m_pProperties.Length()
                                                                               : other.m_pProperties.Length();
    for (uint32 i = 0; i < count; i++) {
        qelComponentPropertyBase& to = *m_pProperties[i];
        const qelComponentPropertyBase& from = *other.m_pProperties[i];
        switch (to.TypeCode()) {
            case PROP_INT64: case PROP_UINT64: std::memcpy(to.GetValue(), from.GetValue(), 8); break;
            case PROP_SHORT: case PROP_USHORT: std::memcpy(to.GetValue(), from.GetValue(), 2); break;
            case PROP_CHAR: case PROP_UCHAR: std::memcpy(to.GetValue(), from.GetValue(), 1); break;
            case PROP_INT: case PROP_UINT: case PROP_FLOAT: std::memcpy(to.GetValue(), from.GetValue(), 4); break;
            case PROP_VECTOR: std::memcpy(to.GetValue(), from.GetValue(), sizeof(qelVec3)); break;
            case PROP_STRING:
                *static_cast<qelStr*>(to.GetValue()) = *static_cast<const qelStr*>(from.GetValue());
                break;
            default: qelAssert(0); break;
        }
    }
}

// ---------------------------------------------------------------------------
// Saving

static void WriteProperty(qelBlockArchive& archive, const qelComponentPropertyBase& property) {
    const void* value = property.GetValue();
    switch (property.TypeCode()) {
        case PROP_INT64: case PROP_UINT64: archive.AddBlock(value, 8); break;
        case PROP_INT: case PROP_UINT: case PROP_FLOAT: archive.AddBlock(value, 4); break;
        case PROP_SHORT: case PROP_USHORT: archive.AddBlock(value, 2); break;
        // Widened to four bytes, while ReadProperties takes back only the first. On a
        // little-endian machine that is the low byte: -3 is stored as FD FF FF FF and read as FD.
        case PROP_CHAR: archive.Write(static_cast<int32>(*static_cast<const int8*>(value))); break;
        case PROP_UCHAR: archive.AddBlock(value, 1); break;
        case PROP_VECTOR: archive.AddBlock(value, 12); break;
        case PROP_STRING: archive.WriteString(*static_cast<const qelStr*>(value)); break;
        default: qelAssert(0); break;
    }
}

// The property count goes in ahead of the values so that Deserialize can refuse a save whose list
// differs from the registered one.
void qelComponent::Serialize(qelBlockArchive& archive) {
    archive.Write(qelGameObject::LinkID(m_pOwner.Get()));
    archive.Write(static_cast<int32>(m_bActive ? 1 : 0));
    archive.Write(static_cast<int32>(m_pProperties.Length()));
    for (const qelSharedPtr<qelComponentPropertyBase>& property : m_pProperties) WriteProperty(archive, *property);
}

// Reads one value of the block's required width into the member; the
// archive fails on a block too short for it.
template <int32 WIDTH>
static void ReadFixed(qelBlockArchive& archive, void* member) {
    // The bytes land in a buffer first, so the member keeps its value when the read fails.
    struct raw_t {
        uint8 bytes[WIDTH];
    } raw;
    if (archive.ReadNext(raw)) std::memcpy(member, raw.bytes, WIDTH);
}

// Looks at the block after the cursor and copies its first size bytes; a longer block is accepted.
// On failure out is left untouched and the archive is marked as failed, with what naming the block
// in the message.
bool qelComponent::ReadSavedBytes(qelBlockArchive& archive, void* out, int32 size, const char* what) const {
    if (archive.HasFailed()) return false;
    const int32 next = archive.GetCursor() + 1;
    int32 stored = 0;
    if (next >= archive.GetBlockCount() || archive.GetBlockOffset(next, &stored) < 0 || stored < size) {
        archive.FailLoad(qelStr::Format("%s: the %s block is missing or short", GetClassName(), what));
        return false;
    }
    std::memcpy(out, archive.GetBlock(next), static_cast<size_t>(size));
    return true;
}

// Must read in the order and widths that WriteProperty used. It stops at the first failure, and
// the properties before that one already hold their restored values.
bool qelComponent::ReadProperties(qelBlockArchive& archive) {
    for (const qelSharedPtr<qelComponentPropertyBase>& property : m_pProperties) {
        void* member = property->GetValue();
        switch (property->TypeCode()) {
            case PROP_INT64: case PROP_UINT64: ReadFixed<8>(archive, member); break;
            case PROP_INT: case PROP_UINT: case PROP_FLOAT: ReadFixed<4>(archive, member); break;
            case PROP_SHORT: case PROP_USHORT: ReadFixed<2>(archive, member); break;
            case PROP_CHAR: case PROP_UCHAR: ReadFixed<1>(archive, member); break;
            case PROP_VECTOR: ReadFixed<12>(archive, member); break;
            case PROP_STRING: archive.ReadNextString(*static_cast<qelStr*>(member)); break;
            default: qelAssert(0); break;
        }
        if (archive.HasFailed()) return false;
    }
    return true;
}

void qelComponent::Deserialize(qelBlockArchive& archive) {
    uint64 ownerID = 0;
    int32 active = 0;
    int32 propertyCount = 0;
    archive.ReadNext(ownerID);
    archive.ReadNext(active);
    archive.ReadNext(propertyCount);
    if (archive.HasFailed()) return;
    m_bActive = active == 1;
    // The owner is found by id among the objects already read, so it has to come before its
    // components in the save.
    qelGameObject* owner = g_pSaveManager->FindObject(ownerID);
    if (!owner) {
        archive.FailLoad(qelStr::Format("%s: its owner %llu is no object read before it", GetClassName(),
                                        static_cast<unsigned long long>(ownerID)));
        return;
    }
    if (!owner->IsKindOf(qelActor::s_runtimeClass)) {
        archive.FailLoad(qelStr::Format("%s: owner %llu is a %s, not an actor", GetClassName(),
                                        static_cast<unsigned long long>(ownerID), owner->GetClassName()));
        return;
    }
    // Attached before the definition is restored, because RestoreOwnDefinition uses GetOwner
    // without a null test.
    static_cast<qelActor*>(owner)->AttachComponent(this);
    // A negative stored count turns into a huge unsigned one, -1 into 4294967295, and is refused
    // here as well.
    if (static_cast<uint32>(propertyCount) != m_pProperties.Length()) {
        archive.FailLoad(qelStr::Format("%s: %i properties stored, %u registered", GetClassName(), propertyCount,
                                        m_pProperties.Length()));
        return;
    }
    RestoreOwnDefinition();
    ReadProperties(archive);
}

// The first block of the owner's definition that names this component's
// class exactly.
void qelComponent::RestoreOwnDefinition() {
    // The definition pointer is not saved, so it is found again through the owner's type.
    // ApplyProperties needs it to tell the own block from other dictionaries.
    const qelActor* owner = GetOwner();
    const qelSharedPtr<qelActorDefinition> definition = g_pActorFactory->FindDefinition(owner->Type);
    if (!definition.IsValid()) return;
    for (const qelStr& name : definition->componentNames) {
        const qelDict* block = definition->ComponentBlock(name.c_str());
        const qelRuntimeClass* record = qelRuntimeClass::Find(name.c_str());
        // Compares the class records themselves, so a block that names a base or derived class is
        // passed over. Without a match m_pDefinition keeps its value.
        if (block && record == GetClass()) {
            m_pDefinition = block;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Map properties

static bool PropertyText(const qelComponentPropertyBase& property, qelStr& text) {
    const void* value = property.GetValue();
    const uint32 code = property.TypeCode();
    // A bitmask property keeps its mask in the default value, and its text says whether any masked
    // bit is set: member 6 with mask 4 gives 1, with mask 8 it gives 0.
    if (property.m_flags & PF_BITMASK) {
        if (code < PROP_INT64 || code > PROP_UCHAR) return false;
        uint64 member = 0, mask = 0;
        const int32 width = code == PROP_INT64 || code == PROP_UINT64 ? 8
                            : code == PROP_SHORT || code == PROP_USHORT ? 2
                            : code == PROP_CHAR || code == PROP_UCHAR   ? 1
                                                                        : 4;
        // Both values are copied into zeroed 64-bit variables at the same width, so their bytes
        // line up and the unused ones stay 0.
        std::memcpy(&member, value, static_cast<size_t>(width));
        std::memcpy(&mask, property.GetDefault(), static_cast<size_t>(width));
        text = qelStr::Format("%i", (member & mask) != 0 ? 1 : 0);
        return true;
    }
    switch (code) {
        case PROP_INT: case PROP_UINT: text = qelStr::Format("%i", *static_cast<const int32*>(value)); return true;
        case PROP_SHORT: text = qelStr::Format("%i", *static_cast<const int16*>(value)); return true;
        case PROP_CHAR: text = qelStr::Format("%i", *static_cast<const int8*>(value)); return true;
        case PROP_USHORT: text = qelStr::Format("%i", *static_cast<const uint16*>(value)); return true;
        case PROP_UCHAR: text = qelStr::Format("%i", *static_cast<const uint8*>(value)); return true;
        case PROP_FLOAT: text = qelStr::Format("%f", *static_cast<const float*>(value)); return true;
        case PROP_VECTOR: {
            const qelVec3& v = *static_cast<const qelVec3*>(value);
            text = qelStr::Format("%f %f %f", v.x, v.y, v.z);
            return true;
        }
        case PROP_STRING: text = *static_cast<const qelStr*>(value); return true;
        case PROP_INT64: case PROP_UINT64: text = qelStr::Format("%i", *static_cast<const int32*>(value)); return true;
        default: qelAssert(0); return false;
    }
}

void qelComponent::CollectMapProperties(qelDict& dict) {
    for (const qelSharedPtr<qelComponentPropertyBase>& property : m_pProperties) {
        // ApplyProperties ignores these properties in any dictionary but the own block, so writing
        // them to the map would have no effect.
        if (property->m_flags & PF_OWN_BLOCK_ONLY) continue;
        qelStr text;
        if (PropertyText(*property, text)) dict.Add(property->GetName(), text.c_str());
    }
    // Comes last, so a class adding its own entries finds the registered ones already in the
    // dictionary.
    SaveProperties(dict);
}

void qelComponent::WriteMapProperties(qelBlockArchive& archive) {
    qelDict dict;
    CollectMapProperties(dict);
    // The class name comes first in the nested archive, then the dictionary, and the pair goes
    // into the outer archive as a single entry.
    qelBlockArchive nested(qelBlockArchive::NEW);
    nested.WriteTextChunk(GetClassName());
    nested.WriteDict(dict);
    archive.AddArchive(nested);
}
