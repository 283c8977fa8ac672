// NetView.cpp -- a view's identity, its calls and its stream, on top of the context's client.
#include "net/NetView.h"

#include "engine/core/Log.h"
#include "net/NetClient.h"

namespace ft {

namespace {
// Ties a scene object to the context's client: it registers on Awake, answers who controls the
// object, and passes calls and stream data between client and components. Outgoing calls go to the
// client, while DispatchCall runs a call on the components that expose the method. The call's info
// sits in a thread-local record for the duration, where currentRpcInfo reads it.
thread_local RpcInfo t_currentInfo;
}

NetView::~NetView() {
    if (registered_ && client_) client_->UnregisterView(this);
}

NetClient* NetView::client() const { return client_; }

void NetView::Awake() {
    client_ = context().TryGet<NetClient>();
    if (!client_) {
        Log::Warning("NetView on '{}': this context has no NetClient; add it with AddSubsystem<NetClient>()", name());
        return;
    }
    client_->RegisterView(this);
}

void NetView::OnDestroy() {
    if (registered_ && client_) client_->UnregisterView(this);
    // Cleared so that the destructor does not unregister the view a second time.
    registered_ = false;
}

int32_t NetView::ownerActor() const { return client_ ? client_->OwnerOf(viewId) : 0; }

NetPlayer* NetView::owner() const {
    int32_t actor = ownerActor();
    return actor && client_ ? client_->FindPlayer(actor) : nullptr;
}

bool NetView::isMine() const {
    if (!client_ || !client_->inRoom()) return false;
    int32_t actor = ownerActor();
    // Actor 0 stands for the room, whose views the master client controls.
    if (actor == 0) return client_->isMasterClient();
    return actor == client_->localPlayer()->actorNumber();
}

bool NetView::RpcValues(std::string_view method, RpcTarget target, std::vector<Value> args) {
    if (!client_) {
        Log::Warning("RPC '{}' on '{}': the view has no client", method, name());
        return false;
    }
    return client_->SendRpc(this, method, target, std::move(args));
}

bool NetView::TransferOwnership(NetPlayer* newOwner) { return client_ && client_->TransferOwnership(this, newOwner); }

bool NetView::RequestOwnership() { return client_ && client_->TransferOwnership(this, client_->localPlayer()); }

const RpcInfo& NetView::currentRpcInfo() { return t_currentInfo; }

NetView* NetView::Get(GameObject* object) { return object ? object->GetComponentInParent<NetView>() : nullptr; }

void NetView::DispatchCall(std::string_view method, std::span<const Value> args, const RpcInfo& info) {
    // A called method may itself send a call that runs here at once; restoring the outer info
    // afterwards keeps currentRpcInfo right for the rest of that method.
    RpcInfo previous = t_currentInfo;
    t_currentInfo = info;
    int reached = 0;
    // Copy: a called method may add or remove components.
    std::vector<Ref<Component>> targets;
    for (auto& c : gameObject()->components())
        if (c->alive() && c->FindMethod(method)) targets.emplace_back(c.get());
    // A target destroyed by an earlier one in this loop yields null and is skipped.
    for (auto& ref : targets)
        if (Component* c = ref.get()) {
            c->CallMethod(method, args);
            ++reached;
        }
    t_currentInfo = previous;
    if (reached == 0)
        Log::Warning("call '{}' arrived for '{}' (view {}), but no component there exposes it", method, name(), viewId);
}

std::vector<NetObservable*> NetView::Observed() const {
    std::vector<NetObservable*> out;
    // A non-empty list replaces the search entirely, even if none of its entries is observable.
    if (!observedComponents.empty()) {
        for (auto& ref : observedComponents)
            if (auto* o = dynamic_cast<NetObservable*>(ref.get())) out.push_back(o);
        return out;
    }
    for (auto& c : gameObject()->components())
        if (c->alive())
            if (auto* o = dynamic_cast<NetObservable*>(c.get())) out.push_back(o);
    return out;
}

bool NetView::WriteStream(NetStream& stream, RpcInfo& info) {
    auto observed = Observed();
    for (auto* o : observed) o->OnVarnetSerializeView(stream, info);
    return !stream.empty();
}

void NetView::ReadStream(NetStream& stream, RpcInfo& info) {
    // Nothing here marks where one component's data ends, so reader and writer must observe the
    // same components in the same order.
    for (auto* o : Observed()) o->OnVarnetSerializeView(stream, info);
    if (stream.overrun())
        Log::Warning("stream of view {} ('{}') was shorter than its components read; the writer and reader disagree",
                     viewId, name());
}

}  // namespace ft
