// NetClientObjects.cpp -- scenes, views, instantiated objects, calls and streams.
#include "net/NetClient.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "net/OutgoingChecks.h"

namespace ft {

using namespace ft::wire;

// --- scenes and objects ---------------------------------------------------------------------------------------

void NetClient::LoadLevel(const std::string& scene) {
    // The name is checked before anything is sent, stored or loaded, so a name that does not fit
    // leaves both the room and the current scene as they were.
    if (!FitsName(scene)) {
        Log::Warning("varnet: LoadLevel: '{}' is not a scene name (1..{} bytes)", scene, kMaxName);
        return;
    }
    // A master whose leave request is still unanswered also sends the scene on, since inRoom()
    // alone would not cover the Leaving state. Each branch here falls through to the local load at
    // the end.
    if ((inRoom() || state_ == ClientState::Leaving) && isMasterClient()) {
        room_.scene_ = scene;
        Send(wire::LoadScene{scene});
    } else if (joinPending_) {
        // The join is still unanswered, so it is not yet known whether this client will be the
        // master; the scene is kept for later and also loaded here now.
        pendingLevel_ = scene;
    } else if (inRoom()) {
        Log::Warning("varnet: LoadLevel '{}' by a client that is not the master loads it here only", scene);
    }
    ctx().LoadScene(scene);
}

// Each actor draws from its own block, so clients can number views without asking each other. With
// N = kViewIdsPerActor, actor 2 uses 2N+1 to 3N-1; the multiple 2N itself is never given out.
int32_t NetClient::NextViewId() {
    int32_t base = local_->actorNumber() * kViewIdsPerActor;
    for (int tries = 0; tries < kViewIdsPerActor - 1; ++tries) {
        int32_t id = base + nextViewSuffix_;
        // Steps the suffix through 1..N-1 and wraps: from N-1 the remainder is 0, so the next is
        // 1. Going on from the last suffix delays the reuse of an id just freed.
        nextViewSuffix_ = nextViewSuffix_ % (kViewIdsPerActor - 1) + 1;
        auto it = views_.find(id);
        // An id is free only with no living view and no owners_ entry; an entry alone keeps it
        // taken.
        if ((it == views_.end() || !it->second.get()) && !owners_.count(id)) return id;
    }
    Log::Error("varnet: actor {} has {} living views; no view id is free", local_->actorNumber(), kViewIdsPerActor - 1);
    return 0;
}

// Has two modes, set by SpawnLocal. When allocating, new ids are appended to spawn_.ids, which
// Instantiate then sends; otherwise the sent ids are handed out in order. Views must therefore
// claim in the same order on every client for an id to mean the same view.
int32_t NetClient::ClaimSpawnId(NetView* view) {
    int32_t id = 0;
    if (spawn_.allocate) {
        id = NextViewId();
        spawn_.ids.push_back(id);
    } else if (spawn_.next < spawn_.ids.size()) {
        id = spawn_.ids[spawn_.next++];
    } else {
        Log::Warning("varnet: the object has more views than its creator sent ids for; view '{}' stays local",
                     view->name());
    }
    view->creatorActor_ = spawn_.creator;
    view->group_ = spawn_.group;
    return id;
}

// Takes the first id in 1..N-1 without a living view, so the number a scene view gets depends on
// which views registered before it. Returns 0 when the block is full.
int32_t NetClient::LowestFreeSceneViewId() const {
    for (int32_t id = 1; id < kViewIdsPerActor; ++id) {
        auto it = views_.find(id);
        if (it == views_.end() || !it->second.get()) return id;
    }
    return 0;
}

// Settles the id first, then enters the view in views_. A view that already has an id keeps it,
// even during a spawn; an id outside the scene range only causes a warning.
void NetClient::RegisterView(NetView* view) {
    if (spawn_.active && view->viewId == 0) {
        view->viewId = ClaimSpawnId(view);
    } else if (view->viewId == 0) {
        view->viewId = LowestFreeSceneViewId();
    } else if (!spawn_.active && (view->viewId < 0 || view->viewId >= kViewIdsPerActor)) {
        Log::Warning("varnet: scene view '{}' has id {}; scene views use 1..{} (higher ids belong to players)",
                     view->name(), view->viewId, kViewIdsPerActor - 1);
    }
    // Set before the check for id 0, so a view without an id still knows its client although it is
    // not in views_ and not marked registered.
    view->client_ = this;
    if (view->viewId == 0) return;
    auto it = views_.find(view->viewId);
    // Only a living holder keeps the entry; one whose view is gone is replaced. The second of two
    // living views is still marked registered but cannot be found by id.
    if (it != views_.end() && it->second.get() && it->second.get() != view)
        Log::Warning("varnet: view id {} is used by '{}' and '{}'; calls reach the first", view->viewId,
                     it->second->name(), view->name());
    else
        views_[view->viewId] = Ref<NetView>(view);
    view->registered_ = true;
}

void NetClient::UnregisterView(NetView* view) {
    auto it = views_.find(view->viewId);
    // The entry may belong to another view with the same id, so it is erased only if it is this
    // view's or its view is gone.
    if (it != views_.end() && (!it->second.get() || it->second.get() == view)) views_.erase(it);
    view->registered_ = false;
}

// Null covers both an unknown id and an entry whose view has been destroyed.
NetView* NetClient::FindView(int32_t viewId) const {
    auto it = views_.find(viewId);
    return it == views_.end() ? nullptr : it->second.get();
}

// Without an explicit entry the owner follows from the id: 2N+3 divided by N gives actor 2, and a
// scene id such as 5 gives 0, meaning no player.
int32_t NetClient::OwnerOf(int32_t viewId) const {
    auto it = owners_.find(viewId);
    return it != owners_.end() ? it->second : viewId / kViewIdsPerActor;
}

// Creates the object here and gives its views their ids, for both local and received spawns.
// spawn_ must be filled before ctx().Instantiate, because views that wake inside that call claim
// their ids from it.
GameObject* NetClient::SpawnLocal(const InstantiateData& data, int32_t owner, int32_t creator) {
    spawn_ = Spawn{};
    spawn_.active = true;
    // Ids are made up here only for a new object of this client. If ids come with the data, they
    // are used even when this client was the creator.
    spawn_.allocate = creator == local_->actorNumber() && data.viewIds.empty();
    spawn_.ids = data.viewIds;
    spawn_.creator = creator;
    spawn_.group = data.group;
    for (int32_t id : data.viewIds) owners_[id] = owner;
    GameObject* root = ctx().Instantiate(data.templateName, data.position, data.rotation);
    if (root) {
        // Views that did not wake (an inactive part of the template) still take their ids now.
        for (NetView* v : root->GetComponentsInChildren<NetView>(true))
            if (!v->registered_) {
                if (v->viewId == 0) v->viewId = ClaimSpawnId(v);
                RegisterView(v);
            }
    }
    // Catches a template with fewer views than ids: 3 ids sent and 2 views here leaves next at 2.
    // The opposite case is reported by ClaimSpawnId.
    if (!spawn_.allocate && spawn_.next != spawn_.ids.size())
        Log::Warning("varnet: '{}' from actor {} has {} views here but {} ids were sent; its template differs",
                     data.templateName, creator, spawn_.next, spawn_.ids.size());
    // Only the flag is reset; spawn_.ids stays filled because the callers read it after this
    // returns.
    spawn_.active = false;
    return root;
}

GameObject* NetClient::Instantiate(const std::string& templateName, const Vector3& position, const Quaternion& rotation,
                                   uint8_t group) {
    if (!RequireRoom("Instantiate")) return nullptr;
    if (!TemplateRegistry::Has(templateName) || templateName.size() > kMaxName) {
        Log::Warning("varnet: Instantiate: no object template named '{}'", templateName);
        return nullptr;
    }
    // The empty id list is what makes SpawnLocal allocate new ids.
    InstantiateData data{templateName, position, rotation, group, false, {}};
    GameObject* root = SpawnLocal(data, local_->actorNumber(), local_->actorNumber());
    // The ids exist only once the local views have claimed them, so the message has to be built
    // after the spawn.
    data.viewIds = spawn_.ids;
    for (int32_t id : data.viewIds) owners_[id] = local_->actorNumber();
    if (data.viewIds.empty())
        Log::Warning("varnet: template '{}' has no NetView; other clients get it but cannot address it", templateName);
    Send(InstantiateCall{data});
    return root;
}

GameObject* NetClient::InstantiateRoomObject(const std::string& templateName, const Vector3& position,
                                             const Quaternion& rotation, uint8_t group) {
    if (!RequireRoom("InstantiateRoomObject")) return nullptr;
    if (!isMasterClient()) {
        Log::Warning("varnet: InstantiateRoomObject '{}' is for the master client only", templateName);
        return nullptr;
    }
    if (!TemplateRegistry::Has(templateName) || templateName.size() > kMaxName) {
        Log::Warning("varnet: InstantiateRoomObject: no object template named '{}'", templateName);
        return nullptr;
    }
    InstantiateData data{templateName, position, rotation, group, true, {}};
    // The creator is the master, so the ids come from its block, while the owner is 0.
    GameObject* root = SpawnLocal(data, 0, local_->actorNumber());
    data.viewIds = spawn_.ids;
    // Owner 0 has to be stored explicitly. Without the entry OwnerOf would divide the id and name
    // the master as owner.
    for (int32_t id : data.viewIds) owners_[id] = 0;
    Send(InstantiateCall{data});
    return root;
}

bool NetClient::Destroy(GameObject* object) {
    if (!object) return false;
    NetView* view = object->GetComponent<NetView>();
    // The object's own view is preferred; otherwise the first one found below it serves, inactive
    // children included.
    if (!view) view = object->GetComponentInChildren<NetView>(true);
    if (!view) {
        Log::Warning("varnet: Destroy: '{}' has no NetView", object->name());
        return false;
    }
    return Destroy(view);
}

bool NetClient::Destroy(NetView* view) {
    if (!view || !RequireRoom("Destroy")) return false;
    if (!view->isMine() && !isMasterClient()) {
        Log::Warning("varnet: Destroy of view {} ('{}') by actor {}, who neither controls it nor is master", view->viewId,
                     view->name(), local_->actorNumber());
        return false;
    }
    // The whole hierarchy goes, from the topmost parent down, even when the view sits on a child.
    GameObject* root = view->gameObject()->transform()->root()->gameObject();
    int32_t id = view->viewId;
    // Dropping the owner entries lets NextViewId use these ids again once their views are gone.
    for (NetView* v : root->GetComponentsInChildren<NetView>(true)) owners_.erase(v->viewId);
    Send(DestroyCall{id});
    ctx().Destroy(root);
    return true;
}

bool NetClient::ClearBufferedRpcs(NetView* view) {
    if (!view || !RequireRoom("ClearBufferedRpcs")) return false;
    if (!view->isMine() && !isMasterClient()) {
        Log::Warning("varnet: ClearBufferedRpcs of view {} needs its controller or the master client", view->viewId);
        return false;
    }
    Send(ClearRpcs{view->viewId});
    return true;
}

bool NetClient::TransferOwnership(NetView* view, NetPlayer* newOwner) {
    if (!view || !RequireRoom("TransferOwnership")) return false;
    // FindPlayer also returns participants who have left, hence hasLeft(); comparing the pointers
    // rejects a player object this client does not hold under that number.
    if (newOwner && (newOwner->hasLeft() || FindPlayer(newOwner->actorNumber()) != newOwner)) {
        Log::Warning("varnet: TransferOwnership of view {} to a player who is not in the room", view->viewId);
        return false;
    }
    // Read before owners_ is overwritten, as the callback needs the old owner. For an unowned view
    // this is 0, and FindPlayer turns that into null.
    int32_t previous = OwnerOf(view->viewId);
    int32_t owner = newOwner ? newOwner->actorNumber() : 0;
    owners_[view->viewId] = owner;
    Send(wire::TransferOwnership{view->viewId, owner});
    NetPlayer* prev = FindPlayer(previous);
    Notify([&](NetCallbacks& c) { c.OnOwnershipTransferred(view, prev); });
    return true;
}

bool NetClient::SendRpc(NetView* view, std::string_view method, RpcTarget target, std::vector<Value> args) {
    if (!RequireRoom("RPC")) return false;
    if (view->viewId == 0) {
        Log::Warning("RPC '{}' on '{}': the view has no id", method, view->name());
        return false;
    }
    // The first living component that exposes the method decides which signature the arguments are
    // checked against.
    const NamedMethod* found = nullptr;
    for (auto& c : view->gameObject()->components())
        if (c->alive())
            if ((found = c->FindMethod(method))) break;
    if (!found) {
        Log::Warning("RPC '{}' on '{}': no component there exposes it; nothing sent", method, view->name());
        return false;
    }
    // Count and types must match exactly; nothing is converted.
    bool match = found->params.size() == args.size();
    for (size_t i = 0; match && i < args.size(); ++i) match = found->params[i] == args[i].type();
    if (!match) {
        std::string want, got;
        for (auto t : found->params) want += std::string(want.empty() ? "" : ", ") + ValueTypeName(t);
        for (auto& a : args) got += std::string(got.empty() ? "" : ", ") + ValueTypeName(a.type());
        Log::Warning("RPC '{}' on '{}' takes ({}) but was given ({}); nothing sent", method, view->name(), want, got);
        return false;
    }
    std::string why;
    // The call must also fit in the form in which it is relayed to the others, so that form is
    // measured as well.
    if (!FitsName(std::string(method)) || !FitsWire(args, &why) ||
        !FitsRelayed(RpcEvent{0, 0, view->viewId, std::string(method), args}, &why)) {
        Log::Warning("RPC '{}' on '{}': {}; nothing sent", method, view->name(), why.empty() ? "name too long" : why);
        return false;
    }
    // Sent before it runs here: whatever the call sends in turn (a destroy, another call) must
    // reach the others after it, not ahead of it.
    const bool runHere = target == RpcTarget::All || target == RpcTarget::AllBuffered;
    // The arguments are moved into the message, so a local run needs its own copy taken
    // beforehand.
    std::vector<Value> local;
    if (runHere) local = args;
    Send(RpcCall{view->viewId, WireTarget(uint8_t(target)), std::string(method), std::move(args)});
    if (runHere) {
        RpcInfo info{local_.get(), local_->actorNumber(), ServerTimestamp()};
        view->DispatchCall(method, local, info);
    }
    return true;
}

void NetClient::SendStreams() {
    if (serializationRate <= 0) return;
    double interval = 1.0 / serializationRate;
    streamAccumulator_ += ctx().time().delta();
    if (streamAccumulator_ < interval) return;
    // At 10 per second the interval is 0.1 s; a frame of 0.35 s leaves min(0.25, 0.1) = 0.1, so
    // the next call sends too and the rest is dropped.
    streamAccumulator_ = std::min(streamAccumulator_ - interval, interval);  // a long frame sends once, not in a burst
    // Only the low 16 bits of the timestamp travel: 70000 becomes 4464.
    StreamData msg{uint16_t(uint32_t(ServerTimestamp())), {}};
    size_t bytes = 0;
    for (auto& [id, ref] : views_) {
        NetView* v = ref.get();
        if (!v || !v->isMine()) continue;
        NetStream stream;
        RpcInfo info{local_.get(), local_->actorNumber(), ServerTimestamp()};
        if (!v->WriteStream(stream, info)) continue;
        if (stream.bytes().size() > kMaxBlob) {
            Log::Warning("varnet: view {} wrote {} stream bytes (limit {}); not sent", id, stream.bytes().size(), kMaxBlob);
            continue;
        }
        // The batch is sent before an entry that would overfill it, by count or by size. Later
        // batches of the same pass keep the same timestamp.
        if (msg.entries.size() == kMaxStreamEntries || bytes + stream.bytes().size() > kBatchTarget - 64) {
            Send(msg, Channel::Unreliable);
            msg.entries.clear();
            bytes = 0;
        }
        bytes += stream.bytes().size() + 8;
        msg.entries.push_back({id, stream.bytes()});
    }
    if (!msg.entries.empty()) Send(msg, Channel::Unreliable);
}

}  // namespace ft
