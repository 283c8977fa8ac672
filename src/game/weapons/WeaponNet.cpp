// WeaponNet.cpp -- network steps of the weapons over the current context's client.
#include "game/weapons/WeaponNet.h"

#include "engine/core/Context.h"
#include "net/NetClient.h"
#include "net/NetView.h"

namespace ft::weaponnet {
namespace {

// Decides by one test, whether the current client is in a room, how weapon objects are spawned and
// destroyed and who counts as owner or master: in a room the client is asked, outside one the
// current context does the work and both ownership tests pass.
NetClient* RoomClient() {
    NetClient* c = NetClient::Current();
    return c && c->inRoom() ? c : nullptr;
}

}  // namespace

NetView* AvatarView(GameObject* any) {
    if (!any) return nullptr;
    GameObject* root = any->transform()->root()->gameObject();
    // A view on the root wins even when the object passed in has another nearer to it; the lookup
    // from the object itself is only the fallback.
    if (NetView* v = root->GetComponent<NetView>()) return v;
    return NetView::Get(any);
}

NetPlayer* LocalPlayer() {
    NetClient* c = NetClient::Current();
    return c ? c->localPlayer() : nullptr;
}

bool IsMineOrOffline(NetView* view) {
    if (!RoomClient()) return true;
    // Reached only in a room, where a null view counts as not ours.
    return view && view->isMine();
}

bool IsMasterOrOffline() {
    NetClient* c = RoomClient();
    return !c || c->isMasterClient();
}

GameObject* Instantiate(const std::string& name, const Vector3& position, const Quaternion& rotation) {
    if (NetClient* c = RoomClient()) return c->Instantiate(name, position, rotation, 0);
    return Context::current().Instantiate(Template(name), position, rotation);
}

GameObject* InstantiateRoomObject(const std::string& name, const Vector3& position, const Quaternion& rotation) {
    if (NetClient* c = RoomClient()) return c->InstantiateRoomObject(name, position, rotation, 0);
    return Context::current().Instantiate(Template(name), position, rotation);
}

void Destroy(GameObject* object) {
    if (!object) return;
    NetClient* c = RoomClient();
    NetView* view = object->GetComponent<NetView>();
    // Even in a room, an object without a view, or whose view id is still 0, goes to the context's
    // local destroy below.
    if (c && view && view->viewId != 0) {
        c->Destroy(object);
        return;
    }
    Context::current().Destroy(object);
}

}  // namespace ft::weaponnet
