#pragma once
// The delta frames of 16 player puppets on the demo level as the build
// packed it: each puppet bound to a NETID on a host with one client (node
// 1), players 0 to 15 with three ammunition types and four weapons each,
// moved every tic by scripted commands (walk, strafe, turn, jump in turn).
// Beside the host's frame sets: a client's mirror for each puppet (the same
// slots and types into plain storage), and the plain full snapshot the
// deltas are measured against (every registered value every tic, the same
// wire form, every mask bit set). Whoever loads a scene has mounted the
// package, loaded the actor definitions, put the game in its level state
// and the session in the host role, under a GL context (the meshes load).

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "core/cvar.h"
#include "core/jobTask.h"
#include "game/actors/actorFactory.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/sorvanGame.h"
#include "game/world/world.h"
#include "network/deltaFrame.h"
#include "network/network.h"
#include "support/demoPuppets.h"
#include "support/scopedCvar.h"

namespace deltademo {

inline constexpr const char* DEMO = "levels/demo.map";
inline constexpr int32 PUPPETS = 16;
inline constexpr int32 TICS = 600;
// The client acknowledges each tic this many tics late.
inline constexpr int32 ACK_DELAY = 6;
inline constexpr int32 CLIENT = 1;
inline constexpr int32 AMMO_TYPES = 3;
inline constexpr int32 WEAPONS = 4;

// A registered variable's bits, by the width of its type.
inline uint64 Bits(int32 type, const void* variable) {
    switch (type) {
        case DELTA_BYTE: return *static_cast<const uint8*>(variable);
        case DELTA_INT16:
        case DELTA_UINT16: return *static_cast<const uint16*>(variable);
        case DELTA_INT64: return *static_cast<const uint64*>(variable);
        default: return *static_cast<const uint32*>(variable);
    }
}

inline void SetBits(int32 type, void* variable, uint64 bits) {
    switch (type) {
        case DELTA_BYTE: *static_cast<uint8*>(variable) = static_cast<uint8>(bits); break;
        case DELTA_INT16:
        case DELTA_UINT16: *static_cast<uint16*>(variable) = static_cast<uint16>(bits); break;
        case DELTA_INT64: *static_cast<uint64*>(variable) = bits; break;
        default: *static_cast<uint32*>(variable) = static_cast<uint32>(bits); break;
    }
}

// Equal as the values they hold: floats by value.
inline bool SameValue(int32 type, uint64 a, uint64 b) {
    if (type != DELTA_FLOAT) return a == b;
    float fa, fb;
    const uint32 la = static_cast<uint32>(a), lb = static_cast<uint32>(b);
    std::memcpy(&fa, &la, sizeof(fa));
    std::memcpy(&fb, &lb, sizeof(fb));
    return fa == fb;
}

// The plain full snapshot of a frame set: the id, a mask with every
// registered slot, then every value in its wire form.
inline void WriteSnapshot(const qelDeltaFrame& frame, qelPacketBuffer& out, uint32 id) {
    const int32 count = frame.RegisteredCount();
    out.WriteVarInt(id);
    out.WriteVarInt(count >= 64 ? ~uint64(0) : (uint64(1) << count) - 1);
    for (int32 i = 0; i < count; i++) {
        const deltaRegistration_t& reg = frame.Registration(i);
        const uint64 bits = Bits(reg.type, reg.variable);
        switch (reg.type) {
            case DELTA_BYTE: out.WriteByte(static_cast<uint8>(bits)); break;
            case DELTA_INT16:
            case DELTA_UINT16: out.WriteUInt16(static_cast<uint16>(bits)); break;
            case DELTA_INT64: out.WriteInt64(static_cast<int64>(bits)); break;
            case DELTA_VARINT: out.WriteVarInt(static_cast<uint32>(bits)); break;
            default: out.WriteUInt32(static_cast<uint32>(bits)); break;
        }
    }
}

// A client's frame set with the host frame set's slots and types, into
// plain storage: what a client would hold of the puppet.
struct Mirror {
    // Sized on a client's rings: the session's role is a client's meanwhile.
    void Build(const qelDeltaFrame& host) {
        const int32 role = g_pNetwork->role;
        g_pNetwork->role = NETROLE_CLIENT;
        frame.ResetNodeFrames();
        for (int32 i = 0; i < host.RegisteredCount(); i++) {
            void* at = &storage[i];
            switch (host.Registration(i).type) {
                case DELTA_BYTE: frame.AddByte(static_cast<uint8*>(at), false); break;
                case DELTA_INT16: frame.AddInt16(static_cast<int16*>(at), false); break;
                case DELTA_UINT16: frame.AddUInt16(static_cast<uint16*>(at), false); break;
                case DELTA_INT32: frame.AddInt32(static_cast<int32*>(at)); break;
                case DELTA_UINT32: frame.AddUInt32(static_cast<uint32*>(at), false); break;
                case DELTA_INT64: frame.AddInt64(static_cast<uint64*>(at)); break;
                case DELTA_VARINT: frame.AddVarInt(static_cast<int32*>(at)); break;
                case DELTA_FLOAT: frame.AddFloat(static_cast<float*>(at), false); break;
            }
        }
        g_pNetwork->role = role;
    }
    // Slots whose value differs from the host's.
    int32 Mismatches(const qelDeltaFrame& host) const {
        int32 differing = 0;
        for (int32 i = 0; i < host.RegisteredCount(); i++) {
            const deltaRegistration_t& reg = host.Registration(i);
            differing += SameValue(reg.type, Bits(reg.type, reg.variable), Bits(reg.type, &storage[i])) ? 0 : 1;
        }
        return differing;
    }

    qelDeltaFrame frame;
    uint64 storage[DELTASIZE] = {};
};

class Scene {
public:
    // The level loaded, its own objects gone, the puppets placed, given
    // their tables and bound; false when something did not load.
    bool Load(qelSorvanGame& game) {
        m_game = &game;
        // Poses at once: no job threads run here.
        m_useTasks.emplace(jobs_useTasks, "0");
        JobTask_WaitAndFree();
        // The postures give the puppets their speeds.
        game.ParseDefinitionFiles();
        if (!g_pWorld->LoadMap(DEMO)) return false;
        g_pNetwork->NetObjClearPool();
        game.RemoveAllGameObjects();
        for (int32 i = 0; i < PUPPETS; i++) {
            qelPuppet* puppet = demopuppets::Spawn(i);
            if (!puppet) return false;
            qelPlayer& player = *game.GetPlayer(i);
            GiveTables(player, i);
            player.AttachPuppet(puppet, i);
            puppets.push_back(puppet);
        }
        for (qelPuppet* puppet : puppets) {
            if (g_pNetwork->NetObjAssignID(puppet) < 0) return false;
        }
        mirrors = std::vector<Mirror>(puppets.size());
        for (size_t i = 0; i < puppets.size(); i++) mirrors[i].Build(Host(i));
        return true;
    }

    // Lets go of the pool, the level and its objects.
    void Unload() {
        g_pNetwork->NetObjClearPool();
        if (m_game) {
            for (int32 i = 0; i < PUPPETS; i++) ReleaseTables(*m_game->GetPlayer(i));
            m_game->RemoveAllGameObjects();
        }
        g_pWorld->Unload();
        puppets.clear();
        mirrors.clear();
        m_useTasks.reset();
    }

    // One tick of the game's objects; in a network game the puppets are
    // ticked apart, each with its player's command (here scripted).
    void Move(int32 tic) {
        m_game->m_tick = tic;
        m_game->TickGameObjects();
        for (int32 i = 0; i < PUPPETS; i++) {
            demopuppets::Script(m_game->GetPlayer(i)->m_cmd, i, tic);
            puppets[static_cast<size_t>(i)]->Tick();
        }
    }

    qelDeltaFrame& Host(size_t i) { return *g_pNetwork->NetObjPool[static_cast<uint32>(puppets[i]->NetID)].delta; }

    std::vector<qelPuppet*> puppets;
    std::vector<Mirror> mirrors;

private:
    // Ammunition of three kinds and four weapons, the first two owned: the
    // frame set registers the table's counts and the owned weapons.
    static void GiveTables(qelPlayer& player, int32 id) {
        player.m_ammo.Clear();
        for (int32 a = 0; a < AMMO_TYPES; a++) *player.m_ammo.PushNew() = playerAmmo_t{10 * (a + 1) + id, 0.0f, nullptr};
        player.m_weapons.Clear();
        for (int32 w = 0; w < WEAPONS; w++) {
            playerWeaponEntry_t* entry = player.m_weapons.PushNew();
            *entry = playerWeaponEntry_t();
            entry->owned = w < 2;
        }
        player.m_currentWeapon = 1;
    }
    static void ReleaseTables(qelPlayer& player) {
        player.m_ammo.Clear();
        player.m_weapons.Clear();
        player.m_currentWeapon = 0;
    }

    qelSorvanGame* m_game = nullptr;
    std::optional<ScopedCvar> m_useTasks;
};

}  // namespace deltademo
