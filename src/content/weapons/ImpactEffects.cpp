// ImpactEffects.cpp -- what a shot or a blast leaves to see: surface-specific impacts (sparks on
// metal, dust on concrete, splinters, sand spray, splashes, blood), bullet holes and scorch marks
// that fade (a capped pool per scene), blood marks that ride on the body part hit, explosions
// (flash, fireball, smoke, scorch) and tracers.
#include <algorithm>
#include <cmath>
#include <deque>

#include "content/Content.h"
#include "content/weapons/WeaponContent.h"
#include "engine/core/Context.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleEffects.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Texture.h"

namespace ft {

namespace {

enum class MarkKind : uint8_t { Hole, Soot, Splat };

// A round mark with a ragged soft edge: a hole has a dark core, soot spreads out, a splat stays pale
// so that its tint (blood) shows through.
std::shared_ptr<Texture> MarkTexture(MarkKind kind) {
    constexpr int n = 64;
    auto tex = std::make_shared<Texture>(n, n, TextureFormat::Rgba8);
    auto& px = tex->data();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = (float(x) + 0.5f) / n * 2 - 1, dy = (float(y) + 0.5f) / n * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float angle = std::atan2(dy, dx);
            const float ragged = 0.08f * std::sin(angle * 7) + 0.05f * std::sin(angle * 13 + 1.3f);
            float a, shade;
            if (kind == MarkKind::Soot) {
                a = std::clamp(1.0f - (r + ragged) * 1.05f, 0.0f, 1.0f);
                a = a * a * (3 - 2 * a);
                shade = 0.05f + 0.1f * r;
            } else if (kind == MarkKind::Splat) {
                a = std::clamp((1.0f - (r + ragged * 1.5f)) * 2.5f, 0.0f, 1.0f);
                shade = 1.0f - 0.35f * r;
            } else {
                const float core = r < 0.28f ? 1.0f : 0.0f;
                a = std::max(core, std::clamp(1.0f - (r + ragged) * 1.1f, 0.0f, 1.0f) * 0.75f);
                shade = core > 0 ? 0.02f : 0.25f + 0.3f * r;
            }
            uint8_t* p = &px[(size_t(y) * n + size_t(x)) * 4];
            p[0] = p[1] = p[2] = uint8_t(shade * 255);
            p[3] = uint8_t(a * 255);
        }
    tex->MarkChanged();
    return tex;
}

// The scene's marks: a ring of at most kMaxMarks quads, each fading out after its life.
class DecalPool : public Component {
public:
    static constexpr size_t kMaxMarks = 200;

    static DecalPool& Of(Context& ctx) {
        if (DecalPool* p = ctx.FindObjectOfType<DecalPool>()) return *p;
        return *ctx.CreateObject("Decals")->AddComponent<DecalPool>();
    }

    void Place(const Vector3& point, const Vector3& normal, float size, Color tint, bool soot, float life) {
        static std::shared_ptr<Mesh> quad = Mesh::Quad(1, 1);
        static std::shared_ptr<Texture> hole = MarkTexture(MarkKind::Hole), scorch = MarkTexture(MarkKind::Soot);
        Mark m;
        if (marks_.size() >= kMaxMarks) {
            m = marks_.front();  // the oldest goes first
            marks_.pop_front();
        } else {
            GameObject* g = GameObject::Create("Mark", transform());
            auto mat = Material::Create(tint, soot ? scorch : hole);
            mat->blend = BlendMode::Transparent;
            m.renderer = g->AddComponent<MeshRenderer>(quad, mat);
            m.object = g;
        }
        GameObject* g = m.object.get();
        if (!g) return;
        g->SetActive(true);
        const Vector3 n = normal.magnitude() > 1e-4f ? normal.normalized() : Vector3::up();
        // The quad faces -Z: turned to face along the normal, a little off the surface, a random spin.
        g->transform()->SetPosition(point + n * (soot ? 0.02f : 0.006f + 0.0005f * float(marks_.size() % 8)));
        g->transform()->SetRotation(Quaternion::LookRotation(n * -1.0f, std::fabs(n.y) > 0.9f ? Vector3::forward() : Vector3::up()) *
                                    Quaternion::Euler(0, 0, float((spin_ += 97) % 360)));
        g->transform()->SetLocalScale({size, size, 1});
        m.renderer->material().color = tint;
        m.tint = tint;
        m.bornAt = context().time().timeAsDouble();
        m.life = life;
        marks_.push_back(m);
    }

    void Update() override {
        const double now = context().time().timeAsDouble();
        for (Mark& m : marks_) {
            GameObject* g = m.object.get();
            if (!g || !g->activeSelf()) continue;
            const double age = now - m.bornAt;
            constexpr double kFade = 3.0;
            if (age >= m.life + kFade) {
                g->SetActive(false);
            } else if (age > m.life) {
                Color c = m.tint;
                c.a *= float(1.0 - (age - m.life) / kFade);
                m.renderer->material().color = c;
            }
        }
    }

    size_t liveMarks() const {
        size_t n = 0;
        for (const Mark& m : marks_)
            if (m.object.get() && m.object->activeSelf()) ++n;
        return n;
    }

private:
    struct Mark {
        Ref<GameObject> object;
        MeshRenderer* renderer = nullptr;
        Color tint;
        double bornAt = 0;
        float life = 20;
    };
    std::deque<Mark> marks_;
    int spin_ = 0;
};

// On an effect object: leaves a mark where it starts, facing its forward (the surface normal).
class LeaveMark : public Component {
public:
    float size = 0.09f;
    Color tint{0.3f, 0.3f, 0.3f, 0.95f};
    bool soot = false;
    float life = 25;
    bool onGround = false;  // on the ground under it (a blast's scorch), when there is ground near
    void Start() override {
        Vector3 at = transform()->position(), normal = transform()->forward();
        RaycastHit hit;
        if (onGround && Physics::Raycast(at + Vector3{0, 0.3f, 0}, Vector3::down(), 2.5f, Physics::DefaultRaycastLayers, hit,
                                         QueryTriggerInteraction::Ignore))
            at = hit.point, normal = hit.normal;
        DecalPool::Of(context()).Place(at, normal, size, tint, soot, life);
    }
};

// Blood on bodies. Each mark is a child of the body part that was hit, so it follows the part as it
// moves and goes when the avatar goes; at most kPerAvatar on one avatar and kTotal in the scene, the
// oldest giving way first.
class BodyMarkPool : public Component {
public:
    static constexpr size_t kPerAvatar = 8, kTotal = 64;
    static constexpr double kFadeSeconds = 2.0;

    static BodyMarkPool& Of(Context& ctx) {
        if (BodyMarkPool* p = ctx.FindObjectOfType<BodyMarkPool>()) return *p;
        return *ctx.CreateObject("BodyMarks")->AddComponent<BodyMarkPool>();
    }

    // `minSize`..`maxSize` metres across, picked at random.
    void Place(Transform* part, const Vector3& point, const Vector3& normal, float minSize, float maxSize, Color tint,
               float lifeSeconds) {
        static std::shared_ptr<Mesh> quad = Mesh::Quad(1, 1);
        static std::shared_ptr<Texture> splat = MarkTexture(MarkKind::Splat);
        if (!part) return;
        Prune();
        GameObject* avatar = part->root()->gameObject();
        const auto sameAvatar = [&](const Mark& m) { return m.avatar.get() == avatar; };
        if (size_t(std::count_if(marks_.begin(), marks_.end(), sameAvatar)) >= kPerAvatar)
            Drop(std::find_if(marks_.begin(), marks_.end(), sameAvatar));
        if (marks_.size() >= kTotal) Drop(marks_.begin());
        GameObject* g = GameObject::Create("BloodMark", part);
        auto mat = Material::Create(tint, splat);
        mat->blend = BlendMode::Transparent;
        MeshRenderer* renderer = g->AddComponent<MeshRenderer>(quad, mat);
        const Vector3 n = normal.magnitude() > 1e-4f ? normal.normalized() : Vector3::up();
        // The quad faces -Z: turned to face along the normal, just off the skin, a random spin.
        g->transform()->SetPosition(point + n * 0.004f);
        g->transform()->SetRotation(Quaternion::LookRotation(n * -1.0f, std::fabs(n.y) > 0.9f ? Vector3::forward() : Vector3::up()) *
                                    Quaternion::Euler(0, 0, rng_.Range(0.0f, 360.0f)));
        const float size = rng_.Range(minSize, maxSize);
        // Sized in metres whatever the part's own scale.
        const Vector3 ps = part->lossyScale();
        const float partScale = std::max(1e-3f, (std::fabs(ps.x) + std::fabs(ps.y) + std::fabs(ps.z)) / 3.0f);
        g->transform()->SetLocalScale(Vector3{size, size, 1} * (1.0f / partScale));
        marks_.push_back({g, avatar, renderer, tint, context().time().timeAsDouble(), lifeSeconds});
    }

    void Update() override {
        Prune();
        const double now = context().time().timeAsDouble();
        for (auto it = marks_.begin(); it != marks_.end();) {
            const double age = now - it->bornAt;
            if (age >= it->life + kFadeSeconds) {
                it = Drop(it);
                continue;
            }
            if (age > it->life) {
                Color c = it->tint;
                c.a *= float(1.0 - (age - it->life) / kFadeSeconds);
                it->renderer->material().color = c;
            }
            ++it;
        }
    }

    size_t liveMarks() const {
        return size_t(std::count_if(marks_.begin(), marks_.end(), [](const Mark& m) { return m.isLive(); }));
    }

private:
    struct Mark {
        Ref<GameObject> object;  // under the part hit; gone when the avatar is
        Ref<GameObject> avatar;  // the part's root, for the per-avatar cap
        MeshRenderer* renderer = nullptr;
        Color tint;
        double bornAt = 0;
        float life = 5;
        bool isLive() const {
            const GameObject* g = object.get();
            return g && g->alive();
        }
    };
    using Iter = std::deque<Mark>::iterator;

    Iter Drop(Iter it) {
        if (GameObject* g = it->object.get()) context().Destroy(g);
        return marks_.erase(it);
    }
    // Marks whose avatar (or part) has been removed are forgotten.
    void Prune() {
        std::erase_if(marks_, [](const Mark& m) { return !m.isLive(); });
    }

    std::deque<Mark> marks_;
    // Its own generator: a cosmetic draw must not shift the game's random sequence (bots, spread).
    Random rng_{0xb100d};
};

// On a flesh impact (a child of the part hit): leaves a blood mark on that part, facing its forward.
class LeaveBodyMark : public Component {
public:
    Color tint{0.32f, 0.02f, 0.02f, 0.92f};
    float minSize = 0.05f, maxSize = 0.09f;  // metres across
    float lifeSeconds = 5;                   // before it starts to fade
    void Start() override {
        Transform* part = transform()->parent();
        if (!part) return;  // shown in the open air: nothing to mark
        BodyMarkPool::Of(context()).Place(part, transform()->position(), transform()->forward(), minSize, maxSize, tint,
                                          lifeSeconds);
    }
};

// Moves the tracer's streak from the muzzle to where the shot ended, then removes it.
class TracerStreak : public Component {
public:
    float length = 10, speed = 400, streak = 3;
    // The shooter gives the shot's length as the scale along the path.
    void Start() override { TakeLength(); }
    void TakeLength() {
        if (lengthTaken_) return;
        lengthTaken_ = true;
        length = std::max(0.5f, transform()->localScale().z);
        transform()->SetLocalScale(Vector3::one());
    }
    void Update() override {
        travelled_ += speed * context().time().delta();
        const float back = std::max(0.0f, travelled_ - streak), front = std::min(travelled_, length);
        if (back >= length) {
            context().Destroy(gameObject());
            return;
        }
        if (Transform* s = transform()->childCount() ? transform()->GetChild(0) : nullptr) {
            s->SetLocalPosition({0, 0, (back + front) * 0.5f});
            s->SetLocalScale({1, 1, std::max(0.01f, front - back)});
        }
    }

private:
    float travelled_ = 0;
    bool lengthTaken_ = false;
};

ParticleSystem* Burst(GameObject& root, const char* name) {
    GameObject* g = GameObject::Create(name, root.transform());
    auto* ps = g->AddComponent<ParticleSystem>();
    ps->playOnAwake = true;
    return ps;
}

void Sparks(ParticleSystem& ps, int count, float speed) {
    ps.duration = 0.1f;
    ps.bursts = {{0.0f, count}};
    ps.shape = ParticleShape::Cone;
    ps.shapeAngle = 50;
    ps.startLifetime = {0.15f, 0.45f};
    ps.startSpeed = {speed * 0.5f, speed};
    ps.startSize = {0.02f, 0.05f};
    ps.gravityModifier = 1.2f;
    ps.startColor = {1.0f, 0.82f, 0.45f, 1};
    ps.colorAtDeath = {1.0f, 0.4f, 0.1f, 0};
    ps.blend = BlendMode::Additive;
}

void Puff(ParticleSystem& ps, Color colour, int count, float size, float lifetime) {
    ps.duration = 0.1f;
    ps.bursts = {{0.0f, count}};
    ps.shape = ParticleShape::Cone;
    ps.shapeAngle = 30;
    ps.startLifetime = {lifetime * 0.6f, lifetime};
    ps.startSpeed = {0.6f, 1.8f};
    ps.startSize = {size * 0.6f, size};
    ps.sizeAtDeath = 2.5f;
    ps.drag = 2.5f;
    ps.gravityModifier = -0.02f;
    ps.startColor = colour;
    ps.colorAtDeath = {1, 1, 1, 0};
    ps.blend = BlendMode::Transparent;
}

}  // namespace

namespace weaponcontent {

void AddImpactLook(GameObject& root, const std::string& surface) {
    auto mark = [&](Color tint, float size) {
        auto* m = root.AddComponent<LeaveMark>();
        m->tint = tint;
        m->size = size;
    };
    if (surface == "Metal") {
        Sparks(*Burst(root, "Sparks"), 18, 7.0f);
        Puff(*Burst(root, "Smoke"), {0.35f, 0.35f, 0.35f, 0.35f}, 3, 0.12f, 0.5f);
        mark({0.18f, 0.18f, 0.2f, 0.95f}, 0.06f);
    } else if (surface == "Concrete") {
        Puff(*Burst(root, "Dust"), {0.72f, 0.7f, 0.64f, 0.6f}, 8, 0.25f, 0.9f);
        Sparks(*Burst(root, "Chips"), 4, 3.0f);
        mark({0.28f, 0.27f, 0.25f, 0.95f}, 0.09f);
    } else if (surface == "Wood") {
        Puff(*Burst(root, "Dust"), {0.55f, 0.42f, 0.28f, 0.5f}, 5, 0.18f, 0.7f);
        mark({0.22f, 0.15f, 0.08f, 0.95f}, 0.08f);
    } else if (surface == "Sand") {
        ParticleSystem* spray = Burst(root, "Spray");
        Puff(*spray, {0.8f, 0.7f, 0.5f, 0.7f}, 10, 0.22f, 0.8f);
        spray->gravityModifier = 0.4f;
        spray->startSpeed = {1.5f, 3.5f};
        mark({0.35f, 0.3f, 0.22f, 0.7f}, 0.12f);
    } else if (surface == "Water") {
        ParticleSystem* splash = Burst(root, "Splash");
        Puff(*splash, {0.85f, 0.92f, 1.0f, 0.8f}, 16, 0.12f, 0.7f);
        splash->shapeAngle = 12;
        splash->startSpeed = {2.5f, 5.0f};
        splash->gravityModifier = 1.0f;
        splash->drag = 0.5f;
        splash->sizeAtDeath = 1.2f;
        Puff(*Burst(root, "Ring"), {0.9f, 0.95f, 1.0f, 0.5f}, 6, 0.3f, 0.5f);
    } else if (surface == "Flesh") {
        ParticleSystem* blood = Burst(root, "Blood");
        Puff(*blood, {0.55f, 0.02f, 0.02f, 0.9f}, 14, 0.1f, 0.5f);
        blood->startSpeed = {1.0f, 3.0f};
        blood->gravityModifier = 0.8f;
        blood->sizeAtDeath = 1.5f;
        root.AddComponent<LeaveBodyMark>();
    }
}

void AddExplosionLook(GameObject& root, float scale) {
    ParticleSystem* flash = Burst(root, "Flash");
    flash->duration = 0.05f;
    flash->bursts = {{0.0f, 3}};
    flash->shape = ParticleShape::Point;
    flash->startLifetime = {0.1f, 0.16f};
    flash->startSpeed = 0.0f;
    flash->startSize = {3.5f * scale, 4.5f * scale};
    flash->startColor = {1.0f, 0.95f, 0.8f, 1};
    flash->blend = BlendMode::Additive;
    ParticleSystem* fire = Burst(root, "Fireball");
    effects::Explosion(*fire, {1.0f, 0.55f, 0.15f, 1});
    fire->startSize = {0.8f * scale, 1.6f * scale};
    ParticleSystem* smoke = Burst(root, "Smoke");
    Puff(*smoke, {0.25f, 0.24f, 0.23f, 0.55f}, 22, 1.4f * scale, 3.0f);
    smoke->duration = 0.3f;
    smoke->bursts = {{0.15f, 22}};  // the fireball first, then its smoke
    smoke->shape = ParticleShape::Sphere;
    smoke->shapeRadius = 0.8f * scale;
    smoke->startSpeed = {0.5f, 2.0f};
    smoke->gravityModifier = -0.06f;
    smoke->sizeAtDeath = 3.0f;
    smoke->maxParticles = 60;
    Sparks(*Burst(root, "Debris"), 30, 12.0f);
    // The scorch lies on the ground under the blast, whatever way the effect faces.
    GameObject* scorch = GameObject::Create("Scorch", root.transform());
    scorch->transform()->SetRotation(Quaternion::LookRotation(Vector3::up(), Vector3::forward()));
    auto* m = scorch->AddComponent<LeaveMark>();
    m->soot = true;
    m->onGround = true;
    m->size = 3.2f * scale;
    m->tint = {0.08f, 0.07f, 0.06f, 0.85f};
    m->life = 40;
}

size_t LiveMarks(Context& ctx) {
    DecalPool* p = ctx.FindObjectOfType<DecalPool>();
    return p ? p->liveMarks() : 0;
}

float TracerLength(GameObject& tracer) {
    auto* t = tracer.GetComponent<TracerStreak>();
    if (!t) return 0;
    t->TakeLength();
    return t->length;
}

size_t LiveBodyMarks(Context& ctx) {
    BodyMarkPool* p = ctx.FindObjectOfType<BodyMarkPool>();
    return p ? p->liveMarks() : 0;
}

}  // namespace weaponcontent

FT_CONTENT_REGISTRAR(WeaponEffects) {
    // A streak of light along the bullet's path: placed at the muzzle facing the hit, scaled to it.
    TemplateRegistry::Register("BulletTracer", [](GameObject& root) {
        root.AddComponent<TracerStreak>();
        GameObject* s = GameObject::Create("Streak", root.transform());
        auto mat = Material::Create({1.0f, 0.85f, 0.5f, 0.9f});
        mat->blend = BlendMode::Additive;
        mat->unlit = true;
        s->AddComponent<MeshRenderer>(Mesh::Box({0.025f, 0.025f, 1.0f}), mat);
    });
}

}  // namespace ft
