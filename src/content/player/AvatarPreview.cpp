// AvatarPreview.cpp -- "AvatarPreview": the three avatars walking, crouching and jumping in front of
// a camera, for checking the bodies and their animation without a match.
#include "content/Content.h"
#include "engine/anim/Animator.h"
#include "engine/core/Context.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "game/player/PlayerStats.h"
#include "game/player/PlayerThirdPersonController.h"

namespace ft {

namespace {

// Holds an avatar's animator parameters every frame (nobody drives a preview avatar).
class PosePin : public Component {
public:
    // Fed to the "Vertical" blend of the body's Locomotion state, where 0 is the idle pose and 1
    // the walk cycle.
    float vertical = 0;
    bool crouched = false;
    bool jump = false;
    Team team = Team::none;
    void Start() override {
        // The team is read here and not when the component is added, because BuildAvatarPreview
        // fills the fields only after AddComponent has returned.
        if (auto* stats = gameObject()->GetComponent<PlayerStats>()) stats->SyncPlayerTeam(team);
    }
    void Update() override {
        auto* tp = gameObject()->GetComponent<PlayerThirdPersonController>();
        Animator* a = tp ? tp->PlayerThirdPersonAnimator.get() : nullptr;
        // Without a third-person controller or its animator there is nothing to pose, so the frame
        // is skipped.
        if (!a) return;
        a->SetBool("Grounded", !jump);
        a->SetFloat("Vertical", vertical);
        a->SetBool("Crouched", crouched);
        // The body leaves its Jump state as soon as this bool is false, so it has to stay set for
        // the avatar to hang in the pose.
        a->SetBool("Jump", jump);
    }
};

void BuildAvatarPreview(Context& ctx) {
    GameObject* cam = ctx.CreateObject("SceneCamera");
    cam->SetTag("MainCamera");
    cam->transform()->SetPosition({0, 1.6f, -5.5f});
    cam->transform()->LookAt(Vector3{0, 1.0f, 0});
    cam->AddComponent<Camera>()->fieldOfView = 55;
    GameObject* sun = ctx.CreateObject("Sun");
    sun->transform()->SetEulerAngles({50, -35, 0});
    sun->AddComponent<Light>();
    GameObject* floor = ctx.CreateObject("Floor");
    floor->AddComponent<MeshRenderer>(Mesh::Plane(20, 20, 10), Material::Create(Color{0.42f, 0.46f, 0.36f}));
    struct Pose {
        const char* tmpl;
        const char* name;
        Team team;
        float x;
        float vertical;
        bool crouched, jump;
    };
    for (Pose p : {Pose{"RedTeamPlayer", "Walking", Team::red, -1.6f, 1.0f, false, false},
                   Pose{"NoneTeamPlayer", "Crouching", Team::none, 0.0f, 0.0f, true, false},
                   Pose{"BlueTeamPlayer", "Jumping", Team::blue, 1.6f, 0.0f, false, true}}) {
        // The root is the capsule's centre, so y = 0.9 puts the feet on the floor at 0, and 1.4
        // leaves the jumper's feet 0.5 m in the air. The half turn makes the avatars face the
        // camera, which stands at negative z.
        GameObject* avatar = ctx.Instantiate(p.tmpl, {p.x, p.jump ? 1.4f : 0.9f, 0}, Quaternion::Euler(0, 180, 0));
        // A template that cannot be instantiated costs only its own avatar; the others still
        // appear.
        if (!avatar) continue;
        avatar->SetName(p.name);
        auto* pin = avatar->AddComponent<PosePin>();
        pin->vertical = p.vertical;
        pin->crouched = p.crouched;
        pin->jump = p.jump;
        pin->team = p.team;
    }
}

}  // namespace

FT_CONTENT_REGISTRAR(AvatarPreviewScene) { SceneRegistry::Register("AvatarPreview", BuildAvatarPreview); }

}  // namespace ft
