// ShellPropDamage.cpp -- the shell's blast on props.
#include "game/vehicles/ShellPropDamage.h"

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/weapons/DestroyableObject.h"
#include "game/weapons/ProjectileBehaviour.h"
#include "game/weapons/WeaponNet.h"
#include "net/NetView.h"

namespace ft {

// On the shell's first contact, the owning or offline copy gathers the colliders within the blast
// radius, reduces them to distinct root objects and sends one damage call to all peers for each
// root that is destroyable, has a net view and gets more than zero damage.
void ShellPropDamage::OnCollisionEnter(const Collision&) {
    if (done_ || !weaponnet::IsMineOrOffline(NetView::Get(gameObject()))) return;
    done_ = true;
    const Vector3 centre = transform()->position();
    std::vector<GameObject*> seen;
    for (Collider* col : Physics::OverlapSphere(centre, radius)) {
        if (!col) continue;
        GameObject* root = col->transform()->root()->gameObject();
        if (std::find(seen.begin(), seen.end(), root) != seen.end()) continue;
        // Recorded before the checks below, so a root with several colliders is judged once even
        // when it is skipped.
        seen.push_back(root);
        if (!root->GetComponent<DestroyableObject>()) continue;
        NetView* view = root->GetComponent<NetView>();
        const int damage = ExplosionDamageAt(maxDamage, radius, Vector3::Distance(centre, root->transform()->position()));
        if (!view || damage <= 0) continue;
        view->RPC("ApplyDamage", RpcTarget::All, int32_t(damage));
        ++propsHit_;
    }
}

}  // namespace ft
