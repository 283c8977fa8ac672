// WorkshopScene.cpp -- the "Icon_Workshop" scene: three weapon models wearing their chosen skins, one
// shown at a time (keys 1 to 3), each with a look-at clip played by its Look component.
#include "content/Content.h"
#include "content/economy/EconomyContent.h"
#include "content/ui/UiStyle.h"
#include "content/weapons/WeaponContent.h"
#include "engine/anim/Animation.h"
#include "engine/core/Context.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/UiBuilder.h"
#include "game/economy/Inventory.h"
#include "game/economy/ItemWorkShop.h"
#include "game/economy/Look.h"
#include "game/economy/SkinApply.h"
#include "game/match/TextTable.h"
#include "game/weapons/WeaponCatalogue.h"
#include "engine/core/Time.h"

namespace ft {

namespace {

// Puts each model's chosen skin on at Start, after the inventory (created earlier) has read its file.
class WorkshopSkinDresser : public Component {
public:
    // Pairs a model with the catalogue weapon whose chosen skin it should wear. The object is held
    // through a Ref and tested in Start, so an entry whose object no longer exists is passed over.
    struct Model {
        Ref<GameObject> object;
        int weaponId;
    };
    std::vector<Model> models;
    void Start() override {
        for (auto& m : models)
            if (GameObject* g = m.object.get()) ApplyChosenSkin(*g, m.weaponId);
    }
};

// Any catalogue weapon wearing any owned skin: built on demand, turning slowly. Showing it hides
// the three fixed models; choosing one of those (keys 1 to 3) hides it again.
class WorkshopPreview : public Component {
public:
    // Index i here and in fixedWeaponIds mean the same model, so the two lists have to be filled
    // in the same order. Update reports the active model by this index and LabelFixed looks its
    // weapon up with it.
    std::vector<Ref<GameObject>> fixedModels;
    std::vector<int> fixedWeaponIds;  // the catalogue weapon each fixed model shows
    Ref<Text> weaponText;
    Ref<Text> skinText;
    // Index into the catalogue's entries. LabelFixed moves it to the fixed model on show, so the
    // arrows step on from what the player is looking at.
    int weapon = 0;
    int skin = -1;  // index into the owned skins; -1 the weapon's own finish

    // Wraps in both directions. The remainder of a negative number is negative in C++, so n is
    // added before the second remainder: with 11 entries, weapon 0 and step -1 give -1, then 10,
    // the last entry. An empty or absent catalogue leaves everything as it was, which also avoids
    // a division by zero.
    void NextWeapon(int step) {
        const WeaponCatalogue* c = SharedWeaponCatalogue();
        if (!c || c->entries.empty()) return;
        const int n = int(c->entries.size());
        weapon = ((weapon + step) % n + n) % n;
        Rebuild();
    }
    // Cycles through n + 1 choices, the extra one being the weapon's own finish at -1. The value
    // is shifted up by one for the remainder and back down afterwards: with two owned skins, skin
    // 1 and step 1 give 3 % 3 = 0, then -1; one more step back from -1 gives 1 again. With no
    // inventory or no skins it stays at -1.
    void NextSkin(int step) {
        Inventory* inv = Inventory::instance();
        const int n = inv ? int(inv->skinsInInventory.size()) : 0;
        skin = n == 0 ? -1 : ((skin + 1 + step) % (n + 1) + (n + 1)) % (n + 1) - 1;  // -1 .. n-1
        Rebuild();
    }
    // Replaces the preview model with one for the current weapon and skin, hiding the fixed models
    // first. Both arrow handlers end here, so the indices are already settled; they are still
    // range-checked before use.
    void Rebuild() {
        // Forgets which fixed model was labelled. Without this, returning to the same model by its
        // key would leave the preview's names on screen, because Update relabels only when the
        // index differs.
        labelledFixed_ = -1;
        if (GameObject* old = model_.get()) Destroy(old);
        for (auto& m : fixedModels)
            if (GameObject* g = m.get()) g->SetActive(false);
        const WeaponCatalogue* c = SharedWeaponCatalogue();
        if (!c || weapon < 0 || weapon >= int(c->entries.size())) return;
        const WeaponCatalogueEntry& e = c->entries[size_t(weapon)];
        GameObject* m = weaponcontent::BuildModel(transform(), e.tuning.model, 0.8f);
        model_ = m;
        // Tells Update that the preview is on show. The fixed models were deactivated above, so
        // the next Update sees one active only if something else has switched it on since.
        shown_ = true;
        std::string skinName = Tr("workshop.noSkin");
        if (Inventory* inv = Inventory::instance(); inv && m && skin >= 0 && skin < int(inv->skinsInInventory.size())) {
            // The skins are keyed by id while skin is a position, so the loop counts entries until
            // it reaches that position. The name is replaced only on a match; otherwise the text
            // for no skin stays.
            int i = 0;
            for (auto& [id, owned] : inv->skinsInInventory) {
                if (i++ != skin) continue;
                ApplySkinTexture(*m, owned.skinTexture);
                skinName = owned.name;
            }
        }
        if (Text* t = weaponText.get()) t->text = e.weapon.WeaponName;
        if (Text* t = skinText.get()) t->text = skinName;
    }
    // Decides each frame who owns the display. If a fixed model has become active while the
    // preview is shown, the preview model is destroyed and control falls through to the
    // relabelling below. While the preview stays, this object turns 25 degrees a second, a full
    // turn in 14.4 seconds, and carries the model built under it.
    void Update() override {
        int active = -1;
        for (size_t i = 0; i < fixedModels.size(); ++i)
            if (GameObject* g = fixedModels[i].get(); g && g->activeSelf()) active = int(i);
        if (shown_ && active >= 0) {  // keys 1 to 3 took over
            if (GameObject* old = model_.get()) Destroy(old);
            shown_ = false;
        }
        if (shown_) {
            transform()->Rotate({0, 25.0f * Time::deltaTime(), 0});
            return;
        }
        if (active >= 0 && active != labelledFixed_) LabelFixed(active);
    }

private:
    // The labels name what is on show: a fixed model's weapon and the skin it wears.
    void LabelFixed(int index) {
        // Recorded before the checks below, so an index without a usable catalogue entry is tried
        // once and not again on every frame.
        labelledFixed_ = index;
        const WeaponCatalogue* c = SharedWeaponCatalogue();
        const int id = size_t(index) < fixedWeaponIds.size() ? fixedWeaponIds[size_t(index)] : -1;
        if (!c || id < 0 || id >= int(c->entries.size())) return;
        weapon = id;
        // Starts the skin arrows from the weapon's own finish, although the label may name a
        // chosen skin: that skin comes from GetSkin by weapon id, not from a position in the owned
        // list.
        skin = -1;
        std::string skinName = Tr("workshop.noSkin");
        if (Inventory* inv = Inventory::instance()) {
            bool have = false;
            const Skin& s = inv->GetSkin(id, have);
            if (have) skinName = s.name;
        }
        if (Text* t = weaponText.get()) t->text = c->entries[size_t(id)].weapon.WeaponName;
        if (Text* t = skinText.get()) t->text = skinName;
    }

    int labelledFixed_ = -1;
    Ref<GameObject> model_;
    bool shown_ = false;
};

// Turns the model to show both sides and comes back: the same shape for every look-at clip.
AnimationClipPtr LookClip(const std::string& name, float tilt) {
    // The six keys lie 0.48 seconds apart, so the last falls at 5 * 0.48 = 2.4, exactly the clip's
    // length. The yaw ends on 360 and not on 0, which makes the final stretch go on round instead
    // of unwinding, and the model finishes in its starting pose.
    auto clip = MakeClip(name, 2.4f);
    const Vector3 keys[] = {{0, 0, 0},        {-12, -35, tilt}, {0, 90, 0},
                            {10, 180, -tilt}, {0, 270, 0},      {0, 360, 0}};
    for (int i = 0; i < 6; ++i) clip->AddEulerKey("", 0.48f * float(i), keys[i]);
    return clip;
}

// The game's own model of `kind` (the one in hand and in the match), turned side-on to the camera
// with the muzzle to the right, `length` metres long and centred on its stand so the look-at clip
// turns it about its middle.
void AddWeaponModel(GameObject* stand, const std::string& kind, float length) {
    // The quarter turn sits on an object of its own because the look-at clip animates the stand's
    // angles; written on the stand it would be overwritten by the first key.
    GameObject* turn = GameObject::Create("SideOn", stand->transform());
    turn->transform()->SetLocalEulerAngles({0, 90, 0});
    GameObject* model = weaponcontent::BuildModel(turn->transform(), kind, 1.0f);
    Bounds box{};
    // Lets the box begin at the first corner found. Growing it from a default box would draw the
    // origin in and shift the centre.
    bool first = true;
    for (MeshRenderer* r : model->GetComponentsInChildren<MeshRenderer>(true)) {
        if (!r->mesh) continue;
        const Bounds& b = r->mesh->bounds();
        // Brings each mesh's bounds into the model's own space, so the side-on turn and wherever
        // the stand is placed drop out of the measurement.
        const Matrix4x4 toModel = model->transform()->worldToLocalMatrix() * r->transform()->localToWorldMatrix();
        // The three low bits of i pick the sign on each axis, which visits all eight corners: i =
        // 5 is binary 101, so +x, -y, +z. All corners are needed because a rotated part's extremes
        // can come from any of them.
        for (int i = 0; i < 8; ++i) {
            const Vector3 corner = b.center + Vector3{i & 1 ? b.extents.x : -b.extents.x, i & 2 ? b.extents.y : -b.extents.y,
                                                      i & 4 ? b.extents.z : -b.extents.z};
            const Vector3 p = toModel.MultiplyPoint(corner);
            if (first) box = {p, {}}, first = false;
            else box.Encapsulate(p);
        }
    }
    // Length is measured along the model's z axis. A model 0.65 long that should be 1.3 gets scale
    // 2; the lower bound keeps the division finite when no mesh was found.
    const float along = std::max(box.size().z, 1e-3f), scale = length / along;
    model->transform()->SetLocalScale({scale, scale, scale});
    // Scaling happens about the model's origin, so the centre moves by the same factor and the
    // offset must too: a centre at z 0.1 with scale 2 needs -0.2.
    model->transform()->SetLocalPosition(-box.center * scale);
}

template <class LookT>
GameObject* MakeModel(Context& ctx, const char* name, const std::string& clipName, float tilt, const std::string& kind, float length) {
    GameObject* model = ctx.CreateObject(name);
    auto* anim = model->AddComponent<Animation>();
    // The clip must wait for a request: the model should stand still until its Look component is
    // asked to play.
    anim->playAutomatically = false;
    anim->AddClip(LookClip(clipName, tilt));
    model->AddComponent<LookT>();
    AddWeaponModel(model, kind, length);
    return model;
}

// The component type and the clip name are chosen together here, one pair per weapon. The last two
// arguments are the model kind and its displayed length in metres.
GameObject* BuildRifle(Context& ctx) { return MakeModel<LookM4>(ctx, "Weapon1_Rifle", "lookat_14", 18, "rifle", 1.3f); }
GameObject* BuildPistol(Context& ctx) { return MakeModel<LookGlock>(ctx, "Weapon2_Pistol", "lookat_6", 14, "pistol", 0.45f); }
GameObject* BuildKnife(Context& ctx) { return MakeModel<LookButterfly>(ctx, "Weapon3_Knife", "lookat", 25, "knife", 0.7f); }

}  // namespace

void BuildWorkshopScene(Context& ctx) {
    // An inventory that already exists is kept. Otherwise it is created ahead of the dresser
    // below, whose Start depends on it.
    if (!Inventory::instance()) CreateInventoryObject(ctx);

    GameObject* cam = ctx.CreateObject("WorkshopCamera");
    cam->transform()->SetLocalPosition({0, 0.05f, -1.9f});
    auto* camera = cam->AddComponent<Camera>();
    camera->fieldOfView = 42;
    camera->clearFlags = CameraClearFlags::SolidColor;
    camera->backgroundColor = Color{0.13f, 0.15f, 0.19f, 1};
    GameObject* sun = ctx.CreateObject("Sun");
    sun->transform()->SetLocalEulerAngles({35, 25, 0});
    sun->AddComponent<Light>()->intensity = 1.1f;
    GameObject* back = ctx.CreateObject("Backdrop");
    back->transform()->SetLocalPosition({0, 0, 1.2f});
    // The sun's shadow map spreads over metres; on a backdrop this close its texels show as blocks.
    back->AddComponent<MeshRenderer>(Mesh::Quad(8, 5), Material::Create(Color{0.20f, 0.22f, 0.27f, 1}))->receiveShadows = false;

    GameObject* rifle = BuildRifle(ctx);
    GameObject* pistol = BuildPistol(ctx);
    GameObject* knife = BuildKnife(ctx);
    // Only the rifle starts active, so the preview's first Update finds index 0 and fills in the
    // weapon and skin names, which are created empty.
    pistol->SetActive(false);
    knife->SetActive(false);

    GameObject* workshop = ctx.CreateObject("ItemWorkShop");
    auto* shop = workshop->AddComponent<ItemWorkShop>();
    shop->Weapon1 = rifle;
    shop->Weapon2 = pistol;
    shop->Weapon3 = knife;
    auto* dresser = workshop->AddComponent<WorkshopSkinDresser>();
    // Weapon ids of the catalogue: a rifle, the pistol (4) and the knife (10).
    dresser->models = {{rifle, 0}, {pistol, 4}, {knife, 10}};

    Canvas* canvas = ui::CreateCanvas("WorkshopCanvas");
    canvas->scaleMode = CanvasScaleMode::Expand;
    Transform* root = canvas->transform();
    Text* title = ui::CreateText(root, "Title", Tr("workshop.title"), 36, style::kAccent, {400, 50});
    title->alignment = TextAnchor::MiddleCenter;
    ui::RectOf(title)->SetAnchoredPosition({0, 310});
    Text* hint = ui::CreateText(root, "Hint", Tr("workshop.hint"), 18, style::kDimText, {900, 30});
    hint->alignment = TextAnchor::MiddleCenter;
    ui::RectOf(hint)->SetAnchoredPosition({0, -320});
    auto button = [root](const std::string& name, const std::string& label, Vector2 at, Vector2 size) {
        Button* b = ui::CreateButton(root, name, label, size, 20);
        ui::RectOf(b)->SetAnchoredPosition(at);
        style::StyleButton(b);
        return b;
    };
    const char* names[3] = {"workshop.chooseRifle", "workshop.choosePistol", "workshop.chooseKnife"};
    for (int i = 0; i < 3; ++i) {
        // The index gives name, height and slot: i = 2 makes "Choose3" at y = 0 and calls Show(3).
        // Slots count from 1, like the keys.
        Button* b = button(std::string("Choose") + char('1' + i), Tr(names[i]), {-540.0f, 120.0f - 60.0f * float(i)}, {150, 42});
        b->onClick.AddListener(shop, [shop, i] { shop->Show(i + 1); });
    }
    Button* inspect = button("Inspect", Tr("workshop.inspect"), {-540, -80}, {150, 42});
    // The message goes to whichever fixed model is active. While the catalogue preview is on show
    // none is, so the button then does nothing.
    inspect->onClick.AddListener(shop, [shop] {
        for (GameObject* g : {shop->Weapon1.get(), shop->Weapon2.get(), shop->Weapon3.get()})
            if (g && g->activeSelf()) g->SendMessageOptional("LookAnim");
    });
    Button* back2 = button("Back", Tr("common.back"), {-540, -140}, {150, 42});
    back2->onClick.AddListener(shop, [] { Context::current().LoadScene("MainMenu"); });

    // The catalogue preview: every weapon, every owned skin.
    GameObject* stand = ctx.CreateObject("CataloguePreview");
    auto* preview = stand->AddComponent<WorkshopPreview>();
    preview->fixedModels = {rifle, pistol, knife};
    // Has to follow the order of fixedModels and carry the same ids as the dresser's list, or the
    // labels would name another weapon than the one being dressed.
    preview->fixedWeaponIds = {0, 4, 10};
    struct Row {
        const char* name;
        const char* key;
        float y;
        int which;
    } rows[] = {{"PreviewWeapon", "workshop.weapon", 120, 0}, {"PreviewSkin", "workshop.skin", 20, 1}};
    for (const Row& r : rows) {
        Text* caption = ui::CreateText(root, std::string(r.name) + "Caption", Tr(r.key), 18, style::kDimText, {300, 28});
        caption->alignment = TextAnchor::MiddleCenter;
        ui::RectOf(caption)->SetAnchoredPosition({470, r.y + 36});
        Text* value = ui::CreateText(root, std::string(r.name) + "Value", "", 20, style::kText, {220, 36});
        value->alignment = TextAnchor::MiddleCenter;
        value->wrap = false;
        ui::RectOf(value)->SetAnchoredPosition({470, r.y});
        (r.which == 0 ? preview->weaponText : preview->skinText) = value;
        // Copied out of the row because the handlers run long after this function has returned,
        // when rows no longer exists.
        const int which = r.which;
        Button* prev = button(std::string(r.name) + "Prev", "<", {335, r.y}, {40, 36});
        Button* next = button(std::string(r.name) + "Next", ">", {605, r.y}, {40, 36});
        prev->onClick.AddListener(preview, [preview, which] { which == 0 ? preview->NextWeapon(-1) : preview->NextSkin(-1); });
        next->onClick.AddListener(preview, [preview, which] { which == 0 ? preview->NextWeapon(1) : preview->NextSkin(1); });
    }
}

}  // namespace ft
