// EconomyMenu.cpp -- the economy's menu screens and sound controls, their templates, and the hook
// that adds them to the "MainMenu" scene.
#include <fmt/format.h>

#include "content/Content.h"
#include "content/economy/EconomyContent.h"
#include "content/economy/EconomyIcons.h"
#include "content/ui/UiStyle.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/physics/BoxCollider.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UiBuilder.h"
#include "game/audio/AudioManager.h"
#include "game/audio/MenuAudioInitializer.h"
#include "game/economy/EconomyCatalogue.h"
#include "game/economy/Inventory.h"
#include "game/economy/ItemVisualize.h"
#include "game/economy/OpenCase.h"
#include "game/economy/Shop.h"
#include "game/economy/TransformDrivenRect.h"
#include "game/economy/VisualizeMoney.h"
#include "game/economy/VizualizeInventory.h"

namespace ft {

namespace {

const Color& kPanel = style::kShopPanel;
const Color& kItem = style::kShopItem;
const Color& kGold = style::kShopGold;

RectTransform* Place(Component* c, float x, float y) { return style::Place(c, Vector2{x, y}); }

Text* Label(Transform* parent, const std::string& name, const std::string& text, float x, float y, int size,
            Vector2 box, Color color = Color::white(), TextAnchor align = TextAnchor::MiddleCenter) {
    Text* t = ui::CreateText(parent, name, text, size, color, box);
    t->alignment = align;
    t->raycastTarget = false;
    Place(t, x, y);
    return t;
}

Button* MenuButton(Transform* parent, const std::string& name, const std::string& label, float x, float y,
                   Vector2 size, std::function<void()> onClick) {
    Button* b = ui::CreateButton(parent, name, label, size, 20);
    Place(b, x, y);
    if (onClick) b->onClick.AddListener(std::move(onClick));
    return b;
}

RectTransform* RootRect(GameObject& root, Vector2 size) {
    auto* rt = root.GetComponent<RectTransform>();
    if (!rt) rt = root.AddComponent<RectTransform>();
    rt->SetSizeDelta(size);
    return rt;
}

// An item: background (the image a chosen skin tints), icon, name and price; the button on the root.
ItemVisualize* BuildItemParts(GameObject& root, Vector2 size, float iconSize, int nameSize) {
    RootRect(root, size);
    root.AddComponent<Image>()->color = kItem;
    auto* v = root.AddComponent<ItemVisualize>();
    Image* icon = ui::CreateImage(root.transform(), "Icon", {iconSize, iconSize});
    icon->raycastTarget = false;
    icon->preserveAspect = true;
    Place(icon, 0, size.y * 0.5f - iconSize * 0.5f - 10);
    v->sprite = icon;
    const float textTop = size.y * 0.5f - iconSize - 14;
    Text* name = Label(root.transform(), "Name", "", 0, textTop - 18, nameSize, {size.x - 8, 40});
    name->wrap = true;
    v->nameItem = name;
    v->priceText = Label(root.transform(), "Price", "", 0, -size.y * 0.5f + 18, 20, {size.x - 8, 26}, kGold);
    return v;
}

void BuildShopCaseItem(GameObject& root) {
    BuildItemParts(root, {190, 230}, 120, 20);
    root.AddComponent<Button>();
}

void BuildInventoryItem(GameObject& root) {
    BuildItemParts(root, {124, 164}, 90, 15);
    root.AddComponent<Button>();
}

void BuildRouletteCell(GameObject& root) {
    BuildItemParts(root, {120, 200}, 100, 15);
    root.AddComponent<BoxCollider>(Vector3(120, 200, 1));
    root.AddComponent<TransformDrivenRect>();
}

Image* Panel(Transform* parent, const std::string& name, Vector2 size) {
    Image* p = ui::CreateImage(parent, name, size, kPanel);
    p->gameObject()->SetActive(false);
    return p;
}

Text* MoneyLabel(Transform* parent, float x, float y) {
    Text* money = Label(parent, "Money", "0 $", x, y, 26, {220, 36}, kGold, TextAnchor::MiddleRight);
    money->gameObject()->AddComponent<VisualizeMoney>();
    return money;
}

void BuildShopPanel(Transform* canvas, Image* panel) {
    Transform* p = panel->transform();
    Label(p, "Title", "Shop", -330, 240, 34, {260, 44}, Color::white(), TextAnchor::MiddleLeft);
    MoneyLabel(p, 200, 240);
    GameObject* go = panel->gameObject();
    MenuButton(p, "Close", "Close", 390, 240, {130, 42}, [go] { go->SetActive(false); });
    RectTransform* list = ui::CreateRect(p, "ShopList", {900, 440});
    list->SetAnchoredPosition({0, -25});
    auto* grid = list->gameObject()->AddComponent<GridLayoutGroup>();
    grid->cellSize = {190, 230};
    grid->spacing = {28, 24};
    grid->constraint = GridConstraint::FixedColumnCount;
    grid->constraintCount = 4;
    grid->childAlignment = TextAnchor::UpperCenter;
    auto* shop = list->gameObject()->AddComponent<Shop>();
    shop->templateCaseShop = Template(kShopCaseItemTemplate);
    Label(p, "Hint", "Click a case to buy it", 0, -262, 18, {600, 28}, Color{0.7f, 0.72f, 0.76f, 1});
    (void)canvas;
}

void BuildInventoryPanel(Image* panel) {
    Transform* p = panel->transform();
    Label(p, "Title", "Inventory", -330, 240, 34, {260, 44}, Color::white(), TextAnchor::MiddleLeft);
    MoneyLabel(p, 200, 240);
    GameObject* go = panel->gameObject();
    MenuButton(p, "Close", "Close", 390, 240, {130, 42}, [go] { go->SetActive(false); });
    // A scrolling viewport: the wheel or a drag moves the items when they outgrow it.
    RectTransform* viewport = ui::CreateRect(p, "InventoryViewport", {920, 450});
    viewport->SetAnchoredPosition({0, -25});
    viewport->gameObject()->AddComponent<RectMask2D>();
    viewport->gameObject()->AddComponent<Image>()->color = Color{0, 0, 0, 0};
    RectTransform* list = ui::CreateRect(viewport->transform(), "InventoryList", {0, 450});
    list->SetAnchors({0, 1}, {1, 1});
    list->SetPivot({0.5f, 1});
    list->SetAnchoredPosition({0, 0});
    list->gameObject()->AddComponent<ContentSizeFitter>();
    auto* scroll = viewport->gameObject()->AddComponent<ScrollRect>();
    scroll->content = list;
    scroll->scrollSensitivity = 60;
    auto* grid = list->gameObject()->AddComponent<GridLayoutGroup>();
    grid->cellSize = {124, 164};
    grid->spacing = {8, 10};
    grid->constraint = GridConstraint::FixedColumnCount;
    grid->constraintCount = 7;
    grid->childAlignment = TextAnchor::UpperCenter;
    auto* view = go->AddComponent<VizualizeInventory>();
    view->parentForItems = list->transform();
    view->templateItem = Template(kInventoryItemTemplate);
    view->selectColor = Color{0.30f, 0.62f, 0.28f, 1};
    Label(p, "Hint", "Click a case to open it, a skin to put it on its weapon", 0, -262, 18, {700, 28},
          Color{0.7f, 0.72f, 0.76f, 1});
}

// The strip starts 34 cells right of the cursor; cells are 130 apart; the roulette's Transform
// space sits far above any scene so the grant ray meets only cells.
GameObject* BuildCaseOpeningPanel(Context& ctx, Transform* canvas) {
    GameObject* panel = ctx.CreateObject("CaseOpeningPanel", canvas);
    RootRect(*panel, {1280, 720});
    panel->AddComponent<Image>()->color = Color{0, 0, 0, 0.78f};
    Transform* p = panel->transform();
    Label(p, "Title", "Opening case", 0, 170, 32, {600, 44}, kGold);
    ui::CreateImage(p, "Frame", {1224, 236}, Color{0.12f, 0.14f, 0.18f, 1})->raycastTarget = false;
    RectTransform* area = ui::CreateRect(p, "Roulette", {1200, 220});
    area->gameObject()->AddComponent<RectMask2D>();
    area->transform()->SetLocalPosition({0, 10000, 0});
    RectTransform* strip = ui::CreateRect(area->transform(), "Strip", {120, 200});
    strip->gameObject()->AddComponent<TransformDrivenRect>();
    strip->transform()->SetLocalPosition({OpenCase::kDefaultStartCell * OpenCase::kDefaultCellSpacing, 0, 0});
    Image* mark = ui::CreateImage(area->transform(), "Cursor", {6, 228}, kGold);
    mark->raycastTarget = false;
    mark->gameObject()->AddComponent<TransformDrivenRect>();

    auto* oc = panel->AddComponent<OpenCase>();
    oc->rulteka = strip->transform();
    oc->cursor = mark->transform();
    oc->countCells = float(OpenCase::kDefaultCells);
    oc->templateCell = Template(kRouletteCellTemplate);
    oc->speedOnDistance = OpenCase::DefaultSpeedCurve();
    oc->firstCellX = -OpenCase::kDefaultStartCell * OpenCase::kDefaultCellSpacing;
    oc->cellSpacing = OpenCase::kDefaultCellSpacing;
    oc->SetActiveMenu(false);
    return panel;
}

// Music and effects sliders with mute buttons that show a loudspeaker, on the menu's left column.
void BuildSoundControls(Context& ctx, Transform* parent) {
    Label(parent, "SoundTitle", "Sound", -470, -240, 20, {220, 30});
    struct Row {
        const char* name;
        const char* label;
        float y;
    };
    const Row rows[2] = {{"Music", "Music", -272}, {"SFX", "Effects", -306}};
    Slider* sliders[2];
    Button* mutes[2];
    for (int i = 0; i < 2; ++i) {
        Label(parent, std::string(rows[i].name) + "Label", rows[i].label, -548, rows[i].y, 18, {80, 28},
              Color::white(), TextAnchor::MiddleLeft);
        sliders[i] = ui::CreateSlider(parent, std::string(rows[i].name) + "Slider", {120, 22});
        Place(sliders[i], -445, rows[i].y);
        mutes[i] = ui::CreateButton(parent, std::string(rows[i].name) + "MuteButton", "", {34, 30}, 14);
        Place(mutes[i], -363, rows[i].y);
        Image* speaker = ui::CreateImage(mutes[i]->transform(), "Speaker", {26, 26},
                                         Color{0.1f, 0.1f, 0.12f, 1}, SpeakerSprite(false));
        speaker->raycastTarget = false;
        // The picture follows the volume, whoever changes it.
        sliders[i]->onValueChanged.AddListener(
            speaker, [speaker](float v) { speaker->sprite = SpeakerSprite(v <= 0); });
    }
    // On a reloaded menu this copy removes itself and the initializer binds the new sliders.
    CreateAudioManagerObject(ctx, sliders[0], sliders[1]);
    auto* init = ctx.CreateObject("MenuAudioInitializer", parent)->AddComponent<MenuAudioInitializer>();
    init->musicSlider = sliders[0];
    init->sfxSlider = sliders[1];
    init->musicMuteButton = mutes[0];
    init->sfxMuteButton = mutes[1];
}

// Menu music and the hub's ambience play through the music group, so the music slider moves them.
void RouteMenuMusic(Context& ctx) {
    auto* audio = ctx.TryGet<AudioSystem>();
    if (!audio) return;
    AudioMixerGroupPtr music = audio->mixer()->FindGroup("Music");
    for (const char* owner : {"MenuMusic", "GameManager"})
        for (GameObject* g : ctx.RootObjects())
            if (g->name() == owner)
                for (AudioSource* s : g->GetComponents<AudioSource>())
                    if (!s->outputAudioMixerGroup) s->outputAudioMixerGroup = music;
}

}  // namespace

GameObject* CreateInventoryObject(Context& ctx) {
    GameObject* go = ctx.CreateObject("Inventory");
    go->SetActive(false);
    auto* inv = go->AddComponent<Inventory>();
    const EconomyCatalogue& cat = EconomyCatalogue::Shared();
    inv->skins = cat.skins;
    inv->cases = cat.cases;
    go->SetActive(true);
    return go;
}

GameObject* CreateAudioManagerObject(Context& ctx, Slider* musicSlider, Slider* sfxSlider) {
    GameObject* go = ctx.CreateObject("AudioManager");
    go->SetActive(false);
    auto* m = go->AddComponent<AudioManager>();
    if (auto* audio = ctx.TryGet<AudioSystem>()) m->audioMixer = audio->mixer();
    m->musicSlider = musicSlider;
    m->sfxSlider = sfxSlider;
    go->SetActive(true);
    return go;
}

void BuildEconomyMenu(Context& ctx, Transform* canvasRoot, Transform* mainPanel) {
    if (!canvasRoot || canvasRoot->Find("EconomyBar")) return;
    if (!Inventory::instance()) CreateInventoryObject(ctx);

    // The economy is local: its controls work whether or not the lobby has been reached.
    RectTransform* barRect = ui::CreateRect(canvasRoot, "EconomyBar", {1240, 660});
    Transform* bar = barRect->transform();
    Image* shop = Panel(canvasRoot, "EconomyShopPanel", {960, 580});
    BuildShopPanel(canvasRoot, shop);
    Image* inventory = Panel(canvasRoot, "EconomyInventoryPanel", {960, 580});
    BuildInventoryPanel(inventory);
    GameObject* opening = BuildCaseOpeningPanel(ctx, canvasRoot);

    MoneyLabel(bar, 480, 300);
    GameObject* shopObject = shop->gameObject();
    GameObject* inventoryObject = inventory->gameObject();
    MenuButton(bar, "ShopButton", "Shop", 250, 252, {120, 40}, [shopObject, inventoryObject] {
        inventoryObject->SetActive(false);
        shopObject->SetActive(true);
    });
    MenuButton(bar, "InventoryButton", "Inventory", 380, 252, {120, 40}, [shopObject, inventoryObject] {
        shopObject->SetActive(false);
        inventoryObject->SetActive(true);
    });
    MenuButton(bar, "WorkshopButton", "Workshop", 510, 252, {120, 40},
               [] { Context::current().LoadScene(kWorkshopScene); });
    BuildSoundControls(ctx, bar);
    RouteMenuMusic(ctx);

    // Just above the menu's main panel, below its create-room, loading and error panels.
    if (mainPanel && mainPanel->parent() == canvasRoot) {
        int at = mainPanel->GetSiblingIndex() + 1;
        for (GameObject* g : {barRect->gameObject(), shopObject, inventoryObject, opening})
            g->transform()->SetSiblingIndex(at++);
    }
}

FT_CONTENT_REGISTRAR(EconomyTemplates) {
    TemplateRegistry::Register(kShopCaseItemTemplate, BuildShopCaseItem);
    TemplateRegistry::Register(kInventoryItemTemplate, BuildInventoryItem);
    TemplateRegistry::Register(kRouletteCellTemplate, BuildRouletteCell);
    SceneRegistry::Register(kWorkshopScene, BuildWorkshopScene);
}

// Runs after the menu's own registrar (registrars run in name order): wraps its builder so the
// economy screens join every build of the menu.
FT_CONTENT_REGISTRAR(ZzEconomyMainMenuHook) {
    const SceneBuilder* menu = SceneRegistry::Find("MainMenu");
    if (!menu) return;
    SceneBuilder original = *menu;
    SceneRegistry::Register("MainMenu", [original](Context& ctx) {
        original(ctx);
        GameObject* canvas = nullptr;
        for (GameObject* g : ctx.RootObjects())
            if (g->name() == "MenuCanvas") canvas = g;
        if (!canvas) {
            Log::Warning("economy: the menu has no \"MenuCanvas\"; shop and inventory are not shown");
            return;
        }
        BuildEconomyMenu(ctx, canvas->transform(), canvas->transform()->Find("MainMenuPanel"));
    });
}

}  // namespace ft
