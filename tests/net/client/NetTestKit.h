// NetTestKit.h -- probes and templates shared by the client tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Context.h"
#include "net/NetCallbacks.h"
#include "net/NetClient.h"
#include "net/NetTransformView.h"
#include "net/NetView.h"
#include "support/NetHarness.h"
#include "support/NetRawClient.h"

namespace ft::test {

// Records every notification as a short line, with the scene it arrived in when asked.
class NetProbe : public Component, public NetCallbacks {
public:
    // Lines stay in order of arrival, so tests can compare sequences as well as look for single
    // entries.
    std::vector<std::string> journal;
    bool withScene = false;

    void Note(std::string s) {
        // The scene is read when the notification arrives, giving lines such as "JoinedRoom@MapA".
        // Has compares whole lines, so a search in such a journal must include the suffix.
        if (withScene) s += "@" + context().activeSceneName();
        journal.push_back(std::move(s));
    }
    bool Has(const std::string& line) const { return std::find(journal.begin(), journal.end(), line) != journal.end(); }
    // rfind with position 0 can match only at the start of a line, so this counts prefixes:
    // "PlayerConnected:" counts the arrivals of any player, whereas Has needs the full text.
    int CountOf(const std::string& prefix) const {
        int n = 0;
        for (auto& l : journal) n += l.rfind(prefix, 0) == 0;
        return n;
    }

    void OnConnectedToMaster() override { Note("Connected"); }
    void OnDisconnected(const std::string& reason) override { Note("Disconnected:" + reason); }
    void OnJoinedLobby() override { Note("JoinedLobby"); }
    void OnCreatedRoom() override { Note("CreatedRoom"); }
    void OnCreateRoomFailed() override { Note("CreateFailed"); }
    void OnJoinRoomFailed() override { Note("JoinFailed"); }
    void OnVarnetRandomJoinFailed() override { Note("RandomJoinFailed"); }
    void OnJoinedRoom() override { Note("JoinedRoom"); }
    void OnLeftRoom() override { Note("LeftRoom"); }
    void OnVarnetPlayerConnected(NetPlayer* p) override { Note("PlayerConnected:" + p->nickName()); }
    void OnVarnetPlayerDisconnected(NetPlayer* p) override { Note("PlayerDisconnected:" + p->nickName()); }
    void OnVarnetCustomRoomPropertiesChanged(const PropertyTable& t) override { Note("RoomProps:" + t.ToString()); }
    void OnVarnetPlayerPropertiesChanged(NetPlayer* p, const PropertyTable& t) override {
        Note("PlayerProps:" + std::to_string(p->actorNumber()) + t.ToString());
    }
    // A null player is written as actor 0, giving "Master:0".
    void OnMasterClientSwitched(NetPlayer* p) override { Note("Master:" + std::to_string(p ? p->actorNumber() : 0)); }
};

// Receives calls by name and writes them into a shared journal with sender and arguments.
class CallSink : public Component {
public:
    // Not owned, and optional: when null, calls are recorded only in local. When several sinks
    // share one journal, it shows the order of calls across objects.
    std::vector<std::string>* journal = nullptr;
    // Calls arrive by name, so these strings must match the ones the tests pass to RPC; renaming a
    // method alone changes nothing for callers.
    CallSink() {
        Expose("Mark", &CallSink::Mark);
        Expose("Hit", &CallSink::Hit);
        Expose("EndGame", &CallSink::EndGame);
    }
    void Mark(std::string tag) { Write("Mark(" + tag + ")"); }
    void Hit(int32_t damage, std::string part, NetPlayer* by) {
        Write("Hit(" + std::to_string(damage) + "," + part + "," + (by ? by->nickName() : "null") + ")");
    }
    void EndGame(std::string reason) { Write("EndGame(" + reason + ")"); }
    std::vector<std::string> local;

private:
    // The sender comes from the call being dispatched at that moment, so this belongs inside an
    // exposed handler. A finished line reads "Hit(10,Chest,b) from 1".
    void Write(std::string s) {
        const RpcInfo& info = NetView::currentRpcInfo();
        s += " from " + std::to_string(info.senderActor);
        // This has to be the copy and the shared journal the move; in the other order local would
        // receive a moved-from string.
        local.push_back(s);
        if (journal) journal->push_back(std::move(s));
    }
};

// Moves its object along +X at a fixed speed while its view is the local one.
class Mover : public Component {
public:
    // The stream tests work out expected positions with a literal 3.0f, so a new default here must
    // be carried over there.
    float speed = 3.0f;
    // On an observer the view is not its own, so nothing happens here and the copy is moved solely
    // by NetTransformView. The owner covers 0.048 units in a 16 ms step.
    void Update() override {
        auto* v = gameObject()->GetComponent<NetView>();
        if (v && v->isMine()) transform()->Translate(Vector3{speed * Time::deltaTime(), 0, 0}, true);
    }
};

// Process-wide test content: a scene with a hub-like view, two maps, an avatar template.
inline void RegisterNetTestContent() {
    // Each fixture calls this again, while the registries last for the whole process; only the
    // first call does any work.
    static bool done = false;
    if (done) return;
    done = true;
    auto hubScene = [](Context& ctx) {
        GameObject* hub = ctx.CreateObject("Hub");
        auto* v = hub->AddComponent<NetView>();
        // A fixed id gives the hub the same view on every client that builds the scene, without
        // any instantiate message. It stays clear of the ids given to actors, which start at 1001
        // for actor 1.
        v->viewId = 1;
        hub->AddComponent<CallSink>();
        hub->AddComponent<NetProbe>()->withScene = true;
    };
    // The three scenes share one builder, so a hub with view 1 exists in whichever is loaded, and
    // only the scene suffix in its probe's journal tells them apart.
    SceneRegistry::Register("Menu", hubScene);
    SceneRegistry::Register("MapA", hubScene);
    SceneRegistry::Register("MapB", hubScene);
    // The weapon is a child with a view of its own, so an Avatar takes two view ids where a Runner
    // or Crate takes one. Having a sink on both shows which view a call reached.
    TemplateRegistry::Register("Avatar", [](GameObject& root) {
        root.AddComponent<NetView>();
        root.AddComponent<CallSink>();
        root.AddComponent<NetTransformView>();
        GameObject* weapon = GameObject::Create("Weapon", root.transform());
        weapon->AddComponent<NetView>();
        weapon->AddComponent<CallSink>();
    });
    TemplateRegistry::Register("Runner", [](GameObject& root) {
        root.AddComponent<NetView>();
        root.AddComponent<NetTransformView>();
        root.AddComponent<Mover>();
    });
    TemplateRegistry::Register("Crate", [](GameObject& root) {
        root.AddComponent<NetView>();
        root.AddComponent<CallSink>();
    });
}

// A harness whose clients each carry a persistent probe and share one call journal.
class NetClientFixture : public ::testing::Test {
protected:
    // A derived fixture can pass its own service settings. The content is registered here so that
    // scenes and templates exist before a test adds its first client.
    explicit NetClientFixture(service::ServiceConfig config = {}) : h(config) { RegisterNetTestContent(); }

    Context& Add(const std::string& name, const wire::LinkConditions& link = {}) {
        Context& ctx = h.AddClient(name, link);
        ContextScope scope(ctx);
        GameObject* g = ctx.CreateObject("Probe-" + name);
        // The probe must survive scene changes: it keeps one journal for the whole test, and the
        // map below holds a raw pointer to it.
        ctx.DontDestroyOnLoad(g);
        probes[&ctx] = g->AddComponent<NetProbe>();
        return ctx;
    }
    // at() throws for a context that was not created through Add.
    NetProbe& probe(Context& ctx) { return *probes.at(&ctx); }
    NetClient& nc(Context& ctx) { return h.client(ctx); }

    // Connects, creates (or joins) the room and waits until inside.
    void Host(Context& ctx, const std::string& room, RoomOptions options = {}, const std::string& version = "1.0") {
        // The context's name doubles as the nickname. A failed ASSERT here leaves just this
        // helper; the test is marked as failed but its body goes on.
        ASSERT_TRUE(h.ConnectToLobby(ctx, version, ctx.name()));
        ContextScope scope(ctx);
        ASSERT_TRUE(nc(ctx).CreateRoom(room, options));
        ASSERT_TRUE(h.RunUntil([&] { return nc(ctx).inRoom(); }));
    }
    void Join(Context& ctx, const std::string& room, const std::string& version = "1.0") {
        ASSERT_TRUE(h.ConnectToLobby(ctx, version, ctx.name()));
        ContextScope scope(ctx);
        ASSERT_TRUE(nc(ctx).JoinRoom(room));
        // Being in the room is not enough: a scene may still be loading and messages may still be
        // held back. Waiting for both to clear means the test starts from a settled client.
        ASSERT_TRUE(h.RunUntil([&] { return nc(ctx).inRoom() && !ctx.isLoadingScene() && nc(ctx).heldMessages() == 0; }));
    }

    NetHarness h;
    std::map<Context*, NetProbe*> probes;
};

}  // namespace ft::test
