#pragma once
// The network session as the engine loop and the game objects see it: a
// per-frame service run before the frame's ticks, a statistics overlay, the
// session's role and the removal of networked objects.

#include "core/types.h"
#include "network/mpGameSettings.h"

class qelActor;
class qelGameObject;
struct qelDamageInfo;

enum netRole_t : int32 {
    NETROLE_LOCAL = 0,  // offline game
    NETROLE_LOBBY = 1,
    NETROLE_CONNECTING = 2,
    NETROLE_HOST = 3,
    NETROLE_CLIENT = 4,
};

class qelNetwork {
public:
    virtual ~qelNetwork() = default;
    virtual void RunFrame() = 0;
    virtual void DrawStats() = 0;
    virtual netRole_t GetRole() const = 0;
    // Whether the object may leave the game: an object without a network id
    // always may; a host or a local game tells the peers, releases the id and
    // answers yes; a client waits for the host's word.
    virtual bool NetObjRemove(qelGameObject* object) = 0;
    // The damage and death messages a host sends its peers; a local game
    // has none to tell.
    virtual void SendSimOnDamage(qelActor* target, const qelDamageInfo& info) {}
    virtual void SendSimOnDeath(qelActor* actor, const qelDamageInfo& info) {}

    // The game object's per-tick steps: the commands received for this tick,
    // the local input sent to the host, the received deltas and this tick's
    // data. A local game has nothing to run or send.
    virtual void ExecuteCommands() {}
    virtual void SendInput() {}
    virtual void ApplyDeltas() {}
    virtual void SendTic() {}
    // False only on a client that has heard nothing from its host for 180 ticks.
    virtual bool IsHostResponsive() { return true; }
    // Leaves the network game; nothing in a local game.
    virtual void Shutdown() {}
    // Asks the platform to invite a friend into the game; the platform says
    // itself when that is not possible. Nothing until sessions go online.
    virtual void InvitePlayer() {}
    // Forgets the session's player bookkeeping when the local players are
    // set up again; a local game keeps none.
    virtual void ResetSession() {}
    // Queues a message for every connected node; nothing to send locally.
    virtual void PushCommand(const qelNetCommand& command) {}
    // Sends the line as local player 0's chat message. Until the session
    // carries chat the line is only kept (the last one and a count).
    virtual void SendChat(const qelStr& text) {
        m_lastChat = text;
        m_chatCount++;
    }
    // A node's round trip in milliseconds; a local game has no nodes (0).
    virtual int32 NodeLatency(int32 node) const { return 0; }
    qelStr m_lastChat;
    int32 m_chatCount = 0;

    // Forgets what the other nodes had of the last match.
    virtual void ResetNodesForNewGame() {}
    // The start-up at the game's start: true when it began a connection named
    // on the command line. A local game starts none.
    virtual bool Init() { return false; }
    // Gives the object a network id and answers it; a local game gives none (-1).
    virtual int32 NetObjAssignID(qelGameObject* object) { return -1; }
    // Empties the pool of networked objects; a local game keeps none.
    virtual void NetObjClearPool() {}
    // Applies the newest received delta frame to the object once more (a
    // client's prediction starts its replay from it); a local game has none.
    virtual void NetObjApplyLatestDelta(qelGameObject* object) {}

    // The match being played; storing copies every field and the map name.
    const qelMPGameSettings& CurrentSettings() const { return m_currentSettings; }
    void SetCurrentSettings(const qelMPGameSettings& settings) { m_currentSettings = settings; }

    // Hosting, or a client connected to a host.
    bool IsNetworkGame() const { return GetRole() == NETROLE_HOST || GetRole() == NETROLE_CLIENT; }

    // Whether clients move their own puppets and report their positions with
    // their commands: set by a host that spawns a server and passed to its
    // clients when they connect; clear at start-up.
    bool ClientMovement() const { return m_bClientMovement; }
    void SetClientMovement(bool allowed) { m_bClientMovement = allowed; }

private:
    bool m_bClientMovement = false;
    qelMPGameSettings m_currentSettings;
};

extern qelNetwork* g_pNetwork;
