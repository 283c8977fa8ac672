// WeaponShapes.cpp -- the weapon kinds' parts as shapes: each part of the layout (WeaponContent.h's
// side view) takes the shape its name calls for, so a receiver steps down to its dust cover, a
// rifle's magazine curves forward, a scope swells at both bells, a pump is ribbed wood, a blade
// drops to its point.
#include "content/weapons/WeaponShapes.h"

#include <cmath>
#include <cstring>
#include <map>

#include "content/weapons/WeaponContent.h"
#include "engine/render/Mesh.h"

namespace ft::weaponcontent {
namespace {

using namespace modelkit;

// Side view (x forward, y up, z across) to model space (+Z forward, +X right): a mirror.
Shape ToModelSpace(Shape s) {
    for (Vector3& p : s.positions) p = {p.z, p.y, p.x};
    for (size_t i = 0; i < s.positions.size(); i += 3) {
        std::swap(s.positions[i + 1], s.positions[i + 2]);
        std::swap(s.wear[i + 1], s.wear[i + 2]);
    }
    return s;
}

// Turns the side view's (x, y) by `deg` (positive lifts the front), then moves it to `at`.
Shape InSide(Shape s, const Vector3& at, float deg = 0) {
    const float c = std::cos(deg * Mathf::Deg2Rad), sn = std::sin(deg * Mathf::Deg2Rad);
    for (Vector3& p : s.positions) p = Vector3{p.x * c - p.y * sn, p.x * sn + p.y * c, p.z} + at;
    return s;
}

// A lathe laid along the side view's x (its profile's y runs forward).
Shape AlongBarrel(const std::vector<Vector2>& profile, int segments) {
    Shape s = Lathe(profile, segments);
    for (Vector3& p : s.positions) p = {p.y, p.x, p.z};
    for (size_t i = 0; i < s.positions.size(); i += 3) std::swap(s.positions[i + 1], s.positions[i + 2]);
    return s;
}

Shape Block(const Vector3& size, float bevel) { return RoundedBox(size, 0, 0, bevel); }

// The copy others see at a distance: rounds in half the steps, and the small parts (sights, vents,
// rail teeth, turrets, triggers) left out.
bool gDistant = false;
int Seg(int n) { return gDistant ? std::max(5, n / 2) : n; }

Color Tone(int c) {
    static const Color colours[] = {{0.16f, 0.17f, 0.19f, 1}, {0.36f, 0.38f, 0.34f, 1}, {0.30f, 0.36f, 0.24f, 1}, {0.11f, 0.10f, 0.09f, 1}};
    return colours[c & 3];
}
const Color kWood{0.46f, 0.28f, 0.15f, 1};
const Color kSteel{0.28f, 0.29f, 0.31f, 1};

struct Kit {
    ModelBuilder body, skin;
    std::map<std::string, ModelBuilder> moving;
    std::map<std::string, Vector3> movingAt;  // side view
    ModelBuilder& For(const ModelPart& p) { return p.skin ? skin : body; }
};

bool Is(const ModelPart& p, const char* n) { return std::strcmp(p.name, n) == 0; }

// A curved box magazine: its front and back edges bend forward towards the bottom.
std::vector<Vector2> CurvedMagazine(float w, float h, float curve) {
    std::vector<Vector2> back, front;
    constexpr int steps = 6;
    for (int i = 0; i <= steps; ++i) {
        const float t = float(i) / steps;
        const float y = h * 0.5f - t * h, x = curve * t * t * h;
        back.push_back({x - w * 0.5f, y});
        front.push_back({x + w * 0.5f + 0.004f * t, y});
    }
    std::vector<Vector2> out(back.begin(), back.end());
    out.insert(out.end(), front.rbegin(), front.rend());
    return out;
}

// A rail's teeth along its top.
std::vector<Vector2> RailProfile(float len, float h) {
    std::vector<Vector2> out{{len * 0.5f, -h * 0.5f}};
    const int teeth = std::max(2, int(len / 0.012f));
    const float step = len / float(teeth);
    for (int i = teeth - 1; i >= 0; --i) {
        const float x0 = -len * 0.5f + step * float(i);
        out.push_back({x0 + step, h * 0.5f});
        out.push_back({x0 + step * 0.45f, h * 0.5f});
        out.push_back({x0 + step * 0.45f, h * 0.05f});
        out.push_back({x0, h * 0.05f});
    }
    out.back().y = h * 0.5f;
    out.push_back({-len * 0.5f, -h * 0.5f});
    return out;
}

void Shape1(Kit& kit, const std::string& kind, const ModelPart& p) {
    // Drawn as part of another: the scope's bells are its lathe's, the knife's tip its blade's.
    if (Is(p, "ScopeBell") || Is(p, "ScopeEyepiece") || Is(p, "Tip")) return;
    const float L = p.size.x, H = p.size.y, W = p.size.z;
    const float bevel = std::min({W, H, L}) * 0.12f;
    Finish fin = p.colour == 0 ? Finish::Metal : p.colour == 3 ? Finish::Rubber : Finish::Polymer;
    Color col = Tone(p.colour);
    ModelBuilder* into = &kit.For(p);
    Vector3 at = p.at;
    if (Is(p, "Magazine") || Is(p, "Box") || Is(p, "Pump") || Is(p, "Bolt")) {
        // A machine gun's box comes off in a reload as a magazine does.
        const std::string name = Is(p, "Box") ? "Magazine" : p.name;
        into = &kit.moving[name];
        kit.movingAt[name] = p.at;
        at = {};
    }
    const bool woodStock = kind == "shotgun" || kind == "sniper";
    if (Is(p, "Receiver")) {
        // Upper and lower halves: the top steps down at the front (the dust cover and the barrel's
        // trunnion), the rear tapers to the stock.
        const std::vector<Vector2> o{{-L * 0.5f, -H * 0.5f}, {L * 0.42f, -H * 0.5f}, {L * 0.5f, -H * 0.2f}, {L * 0.5f, H * 0.2f},
                                     {L * 0.38f, H * 0.5f}, {-L * 0.38f, H * 0.5f}, {-L * 0.5f, H * 0.28f}};
        into->Add(InSide(Extrude(o, W, bevel), at), kind == "launcher" ? Finish::Polymer : Finish::Metal,
                  kind == "pistol" ? Tone(0) : Color{0.2f, 0.21f, 0.22f, 1});
        // A magazine well flared below, a lower receiver in the body colour.
        if (kind != "knife" && kind != "launcher")
            into->Add(InSide(Extrude(RoundedRect(L * 0.6f, H * 0.45f, H * 0.1f, 2), W * 1.06f, bevel * 0.6f), at + Vector3{-L * 0.05f, -H * 0.34f, 0}),
                      Finish::Polymer, col);
        // An ejection port cover on the right side.
        if (!gDistant) into->Add(InSide(Block({L * 0.22f, H * 0.28f, 0.006f}, 0.0015f), at + Vector3{0.0f, H * 0.1f, W * 0.5f + 0.002f}), Finish::Metal,
                  {0.3f, 0.31f, 0.3f, 1});
        return;
    }
    if (Is(p, "Slide")) {
        // The slide: a chamfered top, serrations at the rear, the muzzle end rounded off.
        std::vector<Vector2> o{{-L * 0.5f, -H * 0.5f}, {L * 0.5f, -H * 0.5f}, {L * 0.5f, H * 0.25f}, {L * 0.44f, H * 0.5f}};
        for (int i = 0; i < 5; ++i) {
            const float x = -L * 0.3f - float(i) * L * 0.035f;
            o.push_back({x, H * 0.5f});
            o.push_back({x - L * 0.012f, H * 0.42f});
        }
        o.push_back({-L * 0.5f, H * 0.42f});
        into->Add(InSide(Extrude(o, W, bevel * 1.2f), at), Finish::Metal, {0.2f, 0.21f, 0.23f, 1});
        return;
    }
    if (Is(p, "Frame")) {
        into->Add(InSide(Extrude(RoundedRect(L, H, H * 0.3f, 2), W, bevel), at), Finish::Polymer, Tone(3));
        return;
    }
    if (Is(p, "Handguard")) {
        // Octagonal in section: a rounded box with vent slots along its side.
        into->Add(InSide(RoundedBox({L, H, W}, H * 0.3f, 2, bevel), at), Finish::Polymer, col);
        for (int i = 0; i < (gDistant ? 0 : 4); ++i)
            into->Add(InSide(Block({L * 0.12f, H * 0.22f, W + 0.006f}, 0.002f), at + Vector3{-L * 0.3f + float(i) * L * 0.2f, 0, 0}),
                      Finish::Polymer, Tone(3));
        return;
    }
    if (Is(p, "Barrel") || Is(p, "MuzzleBrake") || (Is(p, "Muzzle") && kind == "pistol")) {
        const float r = H * 0.5f;
        std::vector<Vector2> prof{{0, -L * 0.5f}, {r, -L * 0.5f}, {r, L * 0.5f - r * 0.4f}, {r * 0.7f, L * 0.5f}, {r * 0.35f, L * 0.5f},
                                  {r * 0.35f, L * 0.5f - 0.01f}, {0, L * 0.5f - 0.01f}};
        into->Add(InSide(AlongBarrel(prof, Seg(10)), at), Finish::Metal, kSteel);
        if (Is(p, "Barrel") && kind == "rifle") {
            // A flash hider: slotted prongs read as a muzzle from across a room.
            std::vector<Vector2> fh{{0, 0}, {r * 1.5f, 0}, {r * 1.5f, 0.045f}, {r * 1.2f, 0.05f}, {r * 0.6f, 0.05f}, {r * 0.6f, 0.04f}, {0, 0.04f}};
            into->Add(InSide(AlongBarrel(fh, Seg(8)), at + Vector3{L * 0.5f - 0.005f, 0, 0}), Finish::Metal, kSteel);
            // The gas block and front sight base.
            into->Add(InSide(Block({0.03f, 0.035f, 0.03f}, 0.004f), at + Vector3{-L * 0.28f, 0.004f, 0}), Finish::Metal, Tone(0));
        }
        if (Is(p, "MuzzleBrake"))
            for (int i = 0; i < 3; ++i)
                into->Add(InSide(Block({0.008f, H * 1.2f, H * 1.25f}, 0.001f), at + Vector3{-L * 0.3f + float(i) * L * 0.3f, 0, 0}),
                          Finish::Metal, kSteel);
        return;
    }
    if (Is(p, "HeatShield")) {
        // A cooling jacket: ribs along the barrel.
        std::vector<Vector2> prof{{0, -L * 0.5f}};
        const int ribs = gDistant ? 4 : 8;
        for (int i = 0; i < ribs; ++i) {
            const float y0 = -L * 0.5f + L * float(i) / ribs, y1 = y0 + L / ribs;
            prof.push_back({H * 0.5f, y0});
            prof.push_back({H * 0.5f, y0 + (y1 - y0) * 0.6f});
            prof.push_back({H * 0.38f, y0 + (y1 - y0) * 0.6f});
            prof.push_back({H * 0.38f, y1});
        }
        prof.push_back({H * 0.5f, L * 0.5f});
        prof.push_back({0, L * 0.5f});
        into->Add(InSide(AlongBarrel(prof, Seg(10)), at), Finish::Metal, Tone(0), 20);
        return;
    }
    if (Is(p, "Stock")) {
        const Finish f = woodStock ? Finish::Wood : Finish::Polymer;
        const Color c = woodStock ? kWood : col;
        if (kind == "smg") {
            // A folding wire stock: two struts and a butt plate.
            for (float z : {-0.012f, 0.012f})
                into->Add(Sweep({at + Vector3{L * 0.5f, 0.01f, z}, at + Vector3{-L * 0.45f, -0.01f, z}}, 0.005f, Seg(6)), Finish::Metal, Tone(0));
            into->Add(InSide(RoundedBox({0.02f, 0.09f, 0.04f}, 0.008f, 2, 0.003f), at + Vector3{-L * 0.5f, -0.02f, 0}), Finish::Rubber, Tone(3));
            return;
        }
        // Comb straight, the toe dropping to the butt; a thumbhole cut for the sniper.
        std::vector<Vector2> o{{L * 0.5f, H * 0.32f}, {L * 0.5f, -H * 0.22f}, {-L * 0.46f, -H * 0.62f}, {-L * 0.5f, -H * 0.58f},
                               {-L * 0.5f, H * 0.5f}, {-L * 0.1f, H * 0.5f}};
        into->Add(InSide(Extrude(o, W, bevel * 1.4f), at), f, c);
        // A rubber butt pad.
        into->Add(InSide(RoundedBox({0.018f, H * 1.06f, W * 1.04f}, 0.006f, 2, 0.003f), at + Vector3{-L * 0.5f - 0.006f, -H * 0.04f, 0}),
                  Finish::Rubber, Tone(3));
        return;
    }
    if (Is(p, "Magazine")) {
        if (kind == "rifle") into->Add(InSide(Extrude(CurvedMagazine(L, H, 0.28f), W, bevel), at, 0), Finish::Metal, {0.24f, 0.22f, 0.2f, 1});
        // A pistol's rides up inside its grip, at the grip's rake.
        else into->Add(InSide(RoundedBox({L, H, W}, L * 0.2f, 2, bevel), at, kind == "pistol" ? -p.pitchDegrees : -p.pitchDegrees * 0.5f),
                       Finish::Metal, Tone(0));
        // A floor plate.
        const float foot = kind == "rifle" ? 0.28f * H : kind == "pistol" ? -H * 0.5f * std::sin(p.pitchDegrees * Mathf::Deg2Rad) : 0;
        into->Add(InSide(RoundedBox({L * 1.15f, 0.012f, W * 1.15f}, 0.004f, 2, 0.002f), at + Vector3{foot, -H * 0.5f - 0.004f, 0},
                         kind == "pistol" ? -p.pitchDegrees : 0),
                  Finish::Polymer, Tone(3));
        return;
    }
    if (Is(p, "Box")) {
        // An ammunition box with a lid and a belt running up into the feed tray.
        into->Add(RoundedBox({L, H, W}, 0.01f, 2, 0.004f), Finish::Polymer, Tone(2));
        into->Add(InSide(Block({L * 1.04f, 0.015f, W * 1.04f}, 0.003f), {0, H * 0.5f, 0}), Finish::Polymer, Tone(3));
        std::vector<Vector3> belt;
        for (int i = 0; i <= 5; ++i) {
            const float t = float(i) / 5;
            belt.push_back({L * 0.3f - t * 0.06f, H * 0.5f + t * 0.09f, W * 0.5f * (1 - t) + 0.02f});
        }
        into->Add(Sweep(belt, 0.012f, Seg(6)), Finish::Metal, {0.55f, 0.45f, 0.22f, 1});
        return;
    }
    if (Is(p, "Grip") || Is(p, "FrontGrip")) {
        // Raked back with finger grooves down its front.
        std::vector<Vector2> o{{-L * 0.5f, H * 0.5f}, {-L * 0.55f, -H * 0.38f}, {-L * 0.35f, -H * 0.5f}, {L * 0.42f, -H * 0.5f}};
        for (int i = 0; i < 3; ++i) {
            const float y = -H * 0.35f + float(i) * H * 0.25f;
            o.push_back({L * 0.5f, y});
            o.push_back({L * 0.38f, y + H * 0.1f});
        }
        o.push_back({L * 0.5f, H * 0.5f});
        into->Add(InSide(Extrude(o, W, bevel * 1.5f), at, -std::fabs(p.pitchDegrees)), Finish::Rubber, Tone(3), 40);
        return;
    }
    if (Is(p, "Rail")) {
        if (gDistant) into->Add(InSide(Block({L, H * 1.6f, W}, 0), at), Finish::Metal, Tone(0));
        else into->Add(InSide(Extrude(RailProfile(L, H * 1.6f), W, 0.0015f), at), Finish::Metal, Tone(0));
        return;
    }
    if (Is(p, "Scope")) {
        // Eyepiece, tube, turrets and an objective bell that swells forward.
        const float r = H * 0.5f;
        std::vector<Vector2> prof{{0, -L * 0.5f - 0.05f}, {r * 1.1f, -L * 0.5f - 0.05f}, {r * 1.25f, -L * 0.5f - 0.035f}, {r * 1.2f, -L * 0.5f + 0.02f},
                                  {r * 0.72f, -L * 0.5f + 0.05f}, {r * 0.72f, L * 0.5f - 0.12f}, {r * 1.5f, L * 0.5f - 0.04f},
                                  {r * 1.5f, L * 0.5f},          {r * 1.3f, L * 0.5f + 0.01f},     {0, L * 0.5f + 0.01f}};
        into->Add(InSide(AlongBarrel(prof, Seg(14)), at), Finish::Metal, {0.12f, 0.13f, 0.14f, 1});
        const std::vector<Vector2> turret{{0, 0}, {0.014f, 0}, {0.014f, 0.018f}, {0.011f, 0.022f}, {0, 0.022f}};
        Shape up = Lathe(turret, Seg(10));
        for (Vector3& q : up.positions) q = q + at + Vector3{0.0f, r * 0.6f, 0};
        into->Add(up, Finish::Metal, {0.14f, 0.14f, 0.15f, 1});
        Shape side = Lathe(turret, Seg(10));
        for (Vector3& q : side.positions) q = Vector3{q.x, -q.z, q.y} + at + Vector3{0.0f, 0, r * 0.6f};
        into->Add(side, Finish::Metal, {0.14f, 0.14f, 0.15f, 1});
        return;
    }
    if (Is(p, "ScopeMount")) {
        for (float dx : {-0.07f, 0.07f}) {
            into->Add(InSide(Block({0.02f, H, W}, 0.003f), at + Vector3{dx, 0, 0}), Finish::Metal, Tone(0));
            std::vector<Vector2> ring{{0.0f, -0.01f}, {0.028f, -0.01f}, {0.028f, 0.01f}, {0.0f, 0.01f}};
            into->Add(InSide(AlongBarrel(ring, Seg(12)), at + Vector3{dx, H * 0.5f + 0.018f, 0}), Finish::Metal, Tone(0));
        }
        return;
    }
    if (Is(p, "Bolt")) {
        // The bolt's body along the receiver, its handle out to the right and down to a knob.
        std::vector<Vector2> body{{0, -L * 0.5f}, {H * 0.5f, -L * 0.5f}, {H * 0.5f, L * 0.5f}, {0, L * 0.5f}};
        into->Add(AlongBarrel(body, Seg(8)), Finish::Metal, kSteel);
        into->Add(Sweep({{-L * 0.3f, 0, 0}, {-L * 0.35f, -0.01f, 0.035f}, {-L * 0.45f, -0.03f, 0.05f}}, 0.005f, Seg(6)), Finish::Metal, kSteel);
        std::vector<Vector2> knob{{0, -0.011f}, {0.007f, -0.009f}, {0.011f, 0.0f}, {0.007f, 0.009f}, {0, 0.011f}};
        Shape k = Lathe(knob, Seg(8));
        for (Vector3& q : k.positions) q = q + Vector3{-L * 0.45f, -0.035f, 0.055f};
        into->Add(k, Finish::Metal, kSteel, 60);
        return;
    }
    if (Is(p, "BipodLeft") || Is(p, "BipodRight")) {
        // Deployed legs splayed out and down to rubber feet.
        const float side = p.at.z < 0 ? -1.0f : 1.0f;
        const Vector3 top = p.at + Vector3{0, H * 0.45f, 0}, foot = p.at + Vector3{0.05f, -H * 0.55f, side * 0.07f};
        into->Add(Sweep({top, (top + foot) * 0.5f, foot}, 0.007f, Seg(6)), Finish::Metal, Tone(0));
        into->Add(InSide(RoundedBox({0.03f, 0.014f, 0.02f}, 0.005f, 2, 0.002f), foot), Finish::Rubber, Tone(3));
        return;
    }
    if (Is(p, "Handle")) {
        if (kind == "knife") {
            // A rubber grip with rings, a pommel at the end.
            std::vector<Vector2> prof{{0, -L * 0.5f}, {H * 0.45f, -L * 0.5f}, {H * 0.55f, -L * 0.42f}};
            for (int i = 0; i < 4; ++i) {
                const float y = -L * 0.35f + float(i) * L * 0.2f;
                prof.push_back({H * 0.5f, y});
                prof.push_back({H * 0.44f, y + L * 0.08f});
            }
            prof.push_back({H * 0.5f, L * 0.5f});
            prof.push_back({0, L * 0.5f});
            Shape s = AlongBarrel(prof, Seg(10));
            for (Vector3& q : s.positions) q.z *= W / H;
            into->Add(InSide(s, at), Finish::Rubber, Tone(3), 40);
            return;
        }
        // A carry handle: an arch over the receiver.
        std::vector<Vector3> path;
        for (int i = 0; i <= 6; ++i) {
            const float t = float(i) / 6, a = t * Mathf::PI;
            path.push_back(at + Vector3{-L * 0.5f + t * L, -0.02f + std::sin(a) * 0.035f, 0});
        }
        into->Add(Sweep(path, 0.009f, Seg(6)), Finish::Metal, Tone(0));
        return;
    }
    if (Is(p, "Tube")) {
        const float r = H * 0.5f;
        if (kind == "launcher") {
            // A launch tube with a flared venturi behind and ribs where the sling and sight sit.
            std::vector<Vector2> prof{{r * 0.8f, -L * 0.5f}, {r * 1.05f, -L * 0.5f}, {r * 0.92f, -L * 0.4f}, {r, -L * 0.3f}, {r, L * 0.5f},
                                      {r * 0.86f, L * 0.5f}, {r * 0.86f, L * 0.45f}, {r * 0.86f, -L * 0.35f}, {r * 0.8f, -L * 0.45f}};
            prof.push_back(prof.front());
            into->Add(InSide(AlongBarrel(prof, Seg(16)), at), Finish::Polymer, Tone(2), 30);
            return;
        }
        std::vector<Vector2> prof{{0, -L * 0.5f}, {r, -L * 0.5f}, {r, L * 0.5f - r * 0.5f}, {r * 0.6f, L * 0.5f}, {0, L * 0.5f}};
        into->Add(InSide(AlongBarrel(prof, Seg(10)), at), Finish::Metal, kSteel);
        return;
    }
    if (Is(p, "Pump")) {
        // A ribbed wooden fore-end round the magazine tube.
        const float r = H * 0.5f;
        std::vector<Vector2> prof{{0, -L * 0.5f}, {r * 0.85f, -L * 0.5f}, {r, -L * 0.42f}};
        for (int i = 0; i < 5; ++i) {
            const float y = -L * 0.3f + float(i) * L * 0.15f;
            prof.push_back({r, y});
            prof.push_back({r * 0.88f, y + L * 0.05f});
            prof.push_back({r, y + L * 0.1f});
        }
        prof.push_back({r * 0.85f, L * 0.5f});
        prof.push_back({0, L * 0.5f});
        Shape s = AlongBarrel(prof, Seg(12));
        for (Vector3& q : s.positions) q.z *= W / H;
        into->Add(s, Finish::Wood, kWood, 30);
        return;
    }
    if (Is(p, "Muzzle") || Is(p, "Rear")) {
        // A launcher's bands: a thick ring at the muzzle, the venturi's bell at the rear.
        const float r = H * 0.5f;
        std::vector<Vector2> prof{{r * 0.8f, -L * 0.5f}, {r * 0.95f, -L * 0.5f}, {r, -L * 0.35f}, {r, L * 0.35f}, {r * 0.95f, L * 0.5f},
                                  {r * 0.8f, L * 0.5f}};
        prof.push_back(prof.front());
        into->Add(InSide(AlongBarrel(prof, Seg(16)), at), Finish::Metal, Tone(0), 30);
        return;
    }
    if (Is(p, "SightMount")) {
        // A folding sight: a frame with a ranging post.
        into->Add(InSide(Block({L, H * 0.5f, W}, 0.003f), at + Vector3{0, -H * 0.25f, 0}), Finish::Metal, Tone(0));
        into->Add(InSide(Block({0.006f, H * 0.9f, W * 0.9f}, 0.001f), at + Vector3{L * 0.4f, H * 0.2f, 0}), Finish::Metal, Tone(0));
        return;
    }
    if (Is(p, "TriggerGuard") || Is(p, "Guard")) {
        std::vector<Vector3> path;
        for (int i = 0; i <= 6; ++i) {
            const float a = Mathf::PI * float(i) / 6;
            path.push_back(at + Vector3{std::cos(a) * L * 0.5f, -std::sin(a) * 0.022f + 0.008f, 0});
        }
        if (kind == "knife") {
            // A knife's cross-guard: a flat plate across the blade.
            into->Add(InSide(RoundedBox({L, H, W}, L * 0.4f, 2, 0.002f), at), Finish::Metal, kSteel);
            return;
        }
        into->Add(Sweep(path, 0.004f, Seg(6)), Finish::Polymer, Tone(3));
        // The trigger inside it.
        into->Add(Sweep({at + Vector3{0.005f, 0.006f, 0}, at + Vector3{0.008f, -0.006f, 0}, at + Vector3{0.003f, -0.014f, 0}}, 0.0025f, Seg(5)),
                  Finish::Metal, Tone(0));
        return;
    }
    if (Is(p, "Blade")) {
        // A drop point: the spine runs straight then falls to the tip; the edge sweeps up to meet it.
        const float tipX = L * 0.5f + 0.06f;
        std::vector<Vector2> o{{-L * 0.5f, H * 0.5f}, {L * 0.25f, H * 0.5f}, {tipX - 0.03f, H * 0.3f}, {tipX, H * 0.05f},
                               {tipX - 0.04f, -H * 0.25f}, {L * 0.2f, -H * 0.5f}, {-L * 0.5f, -H * 0.5f}};
        into->Add(InSide(Extrude(o, std::max(W, 0.004f), 0.0018f), at), Finish::Metal, {0.6f, 0.62f, 0.64f, 1}, 20);
        return;
    }
    if (Is(p, "Hammer")) {
        into->Add(InSide(RoundedBox({L, H, W}, L * 0.3f, 2, 0.001f), at, p.pitchDegrees), Finish::Metal, Tone(0));
        return;
    }
    if (Is(p, "Trigger")) {
        into->Add(Sweep({at + Vector3{0, H * 0.5f, 0}, at + Vector3{0.004f, 0, 0}, at + Vector3{-0.002f, -H * 0.5f, 0}}, 0.0025f, Seg(5)), Finish::Metal,
                  Tone(0));
        return;
    }
    if (Is(p, "Bead")) {
        std::vector<Vector2> bead{{0, -0.004f}, {0.004f, -0.002f}, {0.004f, 0.002f}, {0, 0.004f}};
        Shape s = Lathe(bead, Seg(6));
        for (Vector3& q : s.positions) q = q + at;
        into->Add(s, Finish::Metal, {0.7f, 0.62f, 0.4f, 1});
        return;
    }
    // Anything else: a chamfered block of the part's size.
    if (p.cylinder) {
        const float r = H * 0.5f;
        into->Add(InSide(AlongBarrel({{0, -L * 0.5f}, {r, -L * 0.5f}, {r, L * 0.5f}, {0, L * 0.5f}}, Seg(10)), at), fin, col);
    } else {
        into->Add(InSide(Block({L, H, W}, bevel), at, p.pitchDegrees), fin, col);
    }
}

// Iron sights on the sight line: a front post whose tip touches it, a rear aperture (a ring round
// it) or notch, so aiming shows the target through them rather than behind a block.
void Sights(Kit& kit, const std::string& kind) {
    const SightLine& s = SightOf(kind);
    if (s.height <= 0 || kind == "sniper" || gDistant) return;
    auto block = [&](Vector3 size, Vector3 side) { kit.body.Add(InSide(Block(size, 0), side), Finish::Metal, Tone(0)); };
    const float postH = s.height - s.postBase;
    block({0.008f, postH, 0.004f}, {s.front, s.postBase + postH * 0.5f, s.across});
    // Wings either side of the post, open at the top.
    for (float z : {-0.009f, 0.009f}) block({0.012f, postH * 0.9f, 0.003f}, {s.front, s.postBase + postH * 0.45f, s.across + z});
    block({0.02f, 0.012f, 0.022f}, {s.front, s.postBase + 0.006f, s.across});
    if (s.rearKind == SightLine::Rear::Aperture) {
        constexpr float hole = 0.0075f, bar = 0.006f;
        block({0.008f, 2 * (hole + bar), bar}, {s.rear, s.height, s.across - hole - bar * 0.5f});
        block({0.008f, 2 * (hole + bar), bar}, {s.rear, s.height, s.across + hole + bar * 0.5f});
        block({0.008f, bar, 2 * hole}, {s.rear, s.height + hole + bar * 0.5f, s.across});
        const float under = s.height - hole - s.postBase;
        block({0.008f, under, 2 * hole}, {s.rear, s.postBase + under * 0.5f, s.across});
    } else if (s.rearKind == SightLine::Rear::Notch) {
        constexpr float gap = 0.004f, blade = 0.008f;
        const float h = s.height + 0.002f - s.postBase;
        block({0.01f, h, blade}, {s.rear, s.postBase + h * 0.5f, s.across - gap - blade * 0.5f});
        block({0.01f, h, blade}, {s.rear, s.postBase + h * 0.5f, s.across + gap + blade * 0.5f});
    }
}

// Every part is built in the side view, then turned into model space and merged per finish.
std::vector<ModelBuilder::Piece> Finish1(const ModelBuilder& side, const std::string& name) {
    return side.Mapped(ToModelSpace).Build(name);
}

}  // namespace

const ShapedWeapon& ShapeOf(const std::string& kind, bool distant) {
    static std::map<std::pair<std::string, bool>, ShapedWeapon> cache;
    auto it = cache.find({kind, distant});
    if (it != cache.end()) return it->second;
    gDistant = distant;
    Kit kit;
    for (const ModelPart& p : PartsOf(kind)) Shape1(kit, kind, p);
    Sights(kit, kind);
    ShapedWeapon out;
    auto count = [&](const std::vector<ModelBuilder::Piece>& pieces) {
        for (const auto& pc : pieces) out.triangles += pc.mesh->triangleCount();
    };
    out.body = Finish1(kit.body, kind);
    out.skinned = Finish1(kit.skin, kind + "_Skin");
    count(out.body);
    count(out.skinned);
    for (auto& [name, builder] : kit.moving) {
        const Vector3 side = kit.movingAt[name];
        out.moving.push_back({name, Vector3{side.z, side.y, side.x}, Finish1(builder, kind + "_" + name)});
        count(out.moving.back().pieces);
    }
    gDistant = false;
    return cache.emplace(std::pair{kind, distant}, std::move(out)).first->second;
}

}  // namespace ft::weaponcontent
