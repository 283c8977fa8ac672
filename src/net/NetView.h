// NetView.h -- the network identity of a scene object: view id, owner, remote calls and the
// per-tick stream of its observed components.
//
// View ids: a scene view takes `viewId` as the scene sets it (1..999), or the lowest free id at
// Awake when left 0 (the same on every client, since scenes build in the same order; a view
// that must keep its id across scene loads should set it). Objects made by networked instantiate
// get theirs from the client, in wake order. Ownership: an instantiated object belongs to its
// creator, a room object (and every scene view) to the room, which the master client controls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "net/NetPlayer.h"
#include "net/NetStream.h"
#include "net/NetTypes.h"
#include "net/RpcInfo.h"

namespace ft {

class NetClient;

// A component whose state a view streams at the serialization rate. The owner's copy writes
// (stream.isWriting()), every other client's reads; `info` carries the owner and its time.
class NetObservable {
public:
    virtual ~NetObservable() = default;
    virtual void OnVarnetSerializeView(NetStream& stream, RpcInfo& info) = 0;
};

class NetView : public Component {
public:
    NetView() = default;
    ~NetView() override;

    int32_t viewId = 0;  // set by the scene for a scene view; assigned otherwise (see above)
    // The components that stream; when empty, every NetObservable component on this object.
    std::vector<Ref<Component>> observedComponents;

    int32_t ownerActor() const;       // 0: the room (the master client acts for it)
    NetPlayer* owner() const;         // null for the room or an unknown actor
    int32_t creatorActor() const { return creatorActor_; }
    uint8_t group() const { return group_; }
    // The local client controls it: it owns it, or it is the room's and this is the master.
    bool isMine() const;
    bool isSceneView() const { return viewId > 0 && viewId < 1000; }
    bool isRoomObject() const { return ownerActor() == 0; }
    NetClient* client() const;

    // Sends a call by method name to the components of this object that expose it. The
    // arguments are checked against the method this object's components expose: no such
    // method, or another count or type, logs a warning and sends nothing (returns false).
    // False too when not in a room or when the view has no id yet. `All` and `AllBuffered` run
    // here before this returns; the `RpcInfo` of a call is readable through currentRpcInfo().
    template <class... A>
    bool RPC(std::string_view method, RpcTarget target, A&&... args) {
        std::vector<Value> values{ValueTraits<ValueParam<A>>::To(args)...};
        return RpcValues(method, target, std::move(values));
    }
    bool RpcValues(std::string_view method, RpcTarget target, std::vector<Value> args);

    // Gives the view to `newOwner` (null: the room) for every client. Any participant may; the
    // local client applies it at once. False outside a room.
    bool TransferOwnership(NetPlayer* newOwner);
    bool RequestOwnership();

    // Sender and server time of the call being dispatched right now (valid inside the called
    // method; a default RpcInfo otherwise).
    static const RpcInfo& currentRpcInfo();

    // The NetView of `object` or of its nearest ancestor; null when none.
    static NetView* Get(GameObject* object);

    void Awake() override;
    void OnDestroy() override;

    // Used by the client ---------------------------------------------------------------------------
    // Runs an arrived (or local) call on this object's components; warns when none exposes it.
    void DispatchCall(std::string_view method, std::span<const Value> args, const RpcInfo& info);
    // Writes the observed components' state; false when none wrote anything.
    bool WriteStream(NetStream& stream, RpcInfo& info);
    void ReadStream(NetStream& stream, RpcInfo& info);

private:
    friend class NetClient;
    std::vector<NetObservable*> Observed() const;
    NetClient* client_ = nullptr;
    bool registered_ = false;
    int32_t creatorActor_ = 0;
    uint8_t group_ = 0;
    // Newest stream time applied here: an update that arrives after a newer one is dropped.
    int32_t lastStreamTime_ = 0;
    bool hasStreamTime_ = false;
};

}  // namespace ft
