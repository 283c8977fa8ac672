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
#include "game/economy/Rarity.h"
#include "game/economy/EconomySprites.h"
#include "game/economy/Shop.h"
#include "game/economy/TransformDrivenRect.h"
#include "game/economy/VisualizeMoney.h"
#include "game/economy/VizualizeInventory.h"
#include "game/match/TextTable.h"
#include "game/ui/MainMenuUI.h"
#include "game/ui/LocalizedText.h"
#include "game/weapons/WeaponCatalogue.h"

namespace ft {

namespace {

// Builds the shop, inventory, case-opening and reveal windows and the sound controls, and hooks
// them into the main menu. One registrar records the item templates and the workshop scene; the
// other wraps the "MainMenu" builder, so BuildEconomyMenu runs on the finished canvas. The windows
// are wired together by callbacks that capture raw pointers to objects of the same canvas, while
// the purchase and reveal callbacks look up the Inventory instance when they run and do nothing
// without one.
const Color& kPanel = style::kMenuWindow;
const Color kItem = style::kPanelRaised;
const Color kGold{1.0f, 0.80f, 0.25f, 1};
const Color kHint = style::kDimText;

// Positive y is up: 250 in a 600 high window lies near its top edge, 300 above the centre.
RectTransform* Place(Component* c, float x, float y) {
    RectTransform* rt = ui::RectOf(c);
    rt->SetAnchoredPosition({x, y});
    return rt;
}

Text* Label(Transform* parent, const std::string& name, const std::string& text, float x, float y, int size,
            Vector2 box, Color color = Color::white(), TextAnchor align = TextAnchor::MiddleCenter) {
    Text* t = ui::CreateText(parent, name, text, size, color, box);
    t->alignment = align;
    // Text would otherwise take the pointer from the button it lies on, as the name and price of a
    // shop item do.
    t->raycastTarget = false;
    Place(t, x, y);
    return t;
}

// A label showing the text table's `key` in the player's language.
Text* Caption(Transform* parent, const std::string& name, const std::string& key, float x, float y, int size,
              Vector2 box, Color color = Color::white(), TextAnchor align = TextAnchor::MiddleCenter) {
    // Created empty because Localize supplies the text from the key.
    Text* t = Label(parent, name, "", x, y, size, box, color, align);
    t->wrap = false;
    return Localize(t, key);
}

Button* MenuButton(Transform* parent, const std::string& name, const std::string& key, float x, float y,
                   Vector2 size, std::function<void()> onClick, bool primary = false) {
    Button* b = ui::CreateButton(parent, name, "", size, 20);
    Place(b, x, y);
    style::StyleButton(b, primary);
    // The button is created with an empty caption, and its child Text is then bound to the key;
    // true lets the search include inactive children.
    if (Text* t = b->gameObject()->GetComponentInChildren<Text>(true)) Localize(t, key);
    // An empty std::function throws when it is called, so it is not added as a listener.
    if (onClick) b->onClick.AddListener(std::move(onClick));
    return b;
}

// Falls back to the number when there is no catalogue or the id lies outside it, so -1 gives "#-1"
// and the reveal still has something to print.
std::string WeaponNameOf(int weaponId) {
    const WeaponCatalogue* weapons = SharedWeaponCatalogue();
    if (weapons && weaponId >= 0 && weaponId < int(weapons->entries.size()))
        return weapons->entries[size_t(weaponId)].weapon.WeaponName;
    return "#" + std::to_string(weaponId);
}

// Reuses the root's RectTransform if it has one, so it works for plain objects and for those
// already made for the interface.
RectTransform* RootRect(GameObject& root, Vector2 size) {
    auto* rt = root.GetComponent<RectTransform>();
    if (!rt) rt = root.AddComponent<RectTransform>();
    rt->SetSizeDelta(size);
    return rt;
}

// An item: background (the image a chosen skin tints), icon, name and price; the button on the root.
ItemVisualize* BuildItemParts(GameObject& root, Vector2 size, float iconSize, int nameSize) {
    // Shared by the three templates; they differ in the sizes passed here and in what they add to
    // the root afterwards.
    RootRect(root, size);
    root.AddComponent<Image>()->color = kItem;
    auto* v = root.AddComponent<ItemVisualize>();
    Image* icon = ui::CreateImage(root.transform(), "Icon", {iconSize, iconSize});
    icon->raycastTarget = false;
    icon->preserveAspect = true;
    // Leaves 10 units above the icon. For the 190 by 200 shop item with a 100 icon, y is 100 - 50
    // - 10 = 40, so the icon reaches from 90 down to -10.
    Place(icon, 0, size.y * 0.5f - iconSize * 0.5f - 10);
    v->sprite = icon;
    // Just below the icon: 100 - 100 - 14 = -14 for the shop item. The 40 high name box is centred
    // 18 lower at -32, and the price sits 18 above the bottom edge at -82.
    const float textTop = size.y * 0.5f - iconSize - 14;
    Text* name = Label(root.transform(), "Name", "", 0, textTop - 18, nameSize, {size.x - 8, 40});
    // Skin and case names may be longer than the item is wide, so they break into lines here,
    // unlike the captions.
    name->wrap = true;
    v->nameItem = name;
    v->priceText = Label(root.transform(), "Price", "", 0, -size.y * 0.5f + 18, 20, {size.x - 8, 26}, kGold);
    return v;
}

void BuildShopCaseItem(GameObject& root) {
    BuildItemParts(root, {190, 200}, 100, 20);
    root.AddComponent<Button>();
}

void BuildInventoryItem(GameObject& root) {
    BuildItemParts(root, {124, 164}, 90, 15);
    root.AddComponent<Button>();
}

// Has no button, since cells are not clicked. It has a collider instead, because the ray that
// picks the drop finds cells through physics; the box matches the 120 by 200 cell, so changing one
// size means changing the other.
void BuildRouletteCell(GameObject& root) {
    BuildItemParts(root, {120, 200}, 100, 15);
    // Coloured by the drop's rarity when the cell is filled.
    Image* stripe = ui::CreateImage(root.transform(), "Rarity", {120, 6}, style::kDimText);
    stripe->raycastTarget = false;
    // The cell's bottom edge is at -100, and a 6 high stripe centred at -97 ends exactly there.
    Place(stripe, 0, -97);
    root.AddComponent<BoxCollider>(Vector3(120, 200, 1));
    root.AddComponent<TransformDrivenRect>();
}

// A modal window: its scrim (returned, shown and hidden) takes the pointer from the menu behind.
GameObject* Panel(Transform* parent, const std::string& name, Vector2 size, Transform** window) {
    // Passes the window's transform back through `window` for the caller to fill; the returned
    // scrim is what callers switch on and off.
    GameObject* scrim = style::ModalWindow(parent, name, size, window);
    scrim->SetActive(false);
    return scrim;
}

Text* MoneyLabel(Transform* parent, float x, float y) {
    // The amount is only a placeholder; each money label carries its own VisualizeMoney.
    Text* money = Label(parent, "Money", "0 $", x, y, 26, {220, 36}, kGold, TextAnchor::MiddleRight);
    money->gameObject()->AddComponent<VisualizeMoney>();
    return money;
}

void BuildShopPanel(GameObject* scrim, Transform* p) {
    Caption(p, "Title", "shop.title", -330, 250, 34, {260, 44}, Color::white(), TextAnchor::MiddleLeft);
    MoneyLabel(p, 200, 250);
    MenuButton(p, "Close", "common.close", 390, 250, {130, 42}, [scrim] { scrim->SetActive(false); });
    RectTransform* list = ui::CreateRect(p, "ShopList", {900, 440});
    list->SetAnchoredPosition({0, -15});
    auto* grid = list->gameObject()->AddComponent<GridLayoutGroup>();
    grid->cellSize = {190, 200};
    grid->spacing = {28, 20};
    grid->constraint = GridConstraint::FixedColumnCount;
    // Four columns take 4 * 190 + 3 * 28 = 844 of the 900 width, and two rows take 420 of the 440
    // height. This list has no scroll view, so larger cells or gaps must still fit.
    grid->constraintCount = 4;
    grid->childAlignment = TextAnchor::UpperCenter;
    auto* shop = list->gameObject()->AddComponent<Shop>();
    shop->templateCaseShop = Template(kShopCaseItemTemplate);
    Text* hint = Caption(p, "Hint", "shop.hint", 0, -262, 19, {820, 30}, kHint);
    // The purchase line replaces the hint: bought (green) or why not (red).
    shop->onPurchase = [hint](const PurchaseResult& r) {
        Inventory* inv = Inventory::instance();
        // Ids index the case list directly, so they are checked before use; a purchase without a
        // valid case leaves the line as it was.
        if (!inv || r.caseId < 0 || r.caseId >= int(inv->cases.size())) return;
        // Switched off before the text is set, so the localised hint cannot be written back over
        // the purchase result.
        if (auto* l = hint->gameObject()->GetComponent<LocalizedText>()) l->SetEnabled(false);
        const std::string name = inv->cases[size_t(r.caseId)].name;
        hint->color = r.bought ? style::kGood : style::kBad;
        hint->text = r.bought ? TrFormat("shop.bought", {name})
                              : TrFormat("shop.noMoney", {name, VisualizeMoney::Dollar(r.price),
                                                          VisualizeMoney::Dollar(r.moneyBefore)});
    };
}

void BuildInventoryPanel(GameObject* scrim, Transform* p) {
    Caption(p, "Title", "inventory.title", -330, 250, 34, {260, 44}, Color::white(), TextAnchor::MiddleLeft);
    MoneyLabel(p, 200, 250);
    MenuButton(p, "Close", "common.close", 390, 250, {130, 42}, [scrim] { scrim->SetActive(false); });
    // A scrolling viewport: the wheel or a drag moves the items when they outgrow it.
    RectTransform* viewport = ui::CreateRect(p, "InventoryViewport", {920, 450});
    viewport->SetAnchoredPosition({0, -15});
    viewport->gameObject()->AddComponent<RectMask2D>();
    // Fully transparent but still a raycast target, so the pointer also lands on the viewport in
    // the gaps between items.
    viewport->gameObject()->AddComponent<Image>()->color = Color{0, 0, 0, 0};
    RectTransform* list = ui::CreateRect(viewport->transform(), "InventoryList", {0, 450});
    // Anchored along the viewport's top edge, so a width of 0 means exactly as wide as the
    // viewport. With the pivot at the top as well, the list grows downwards when the fitter
    // changes its height, and the first row stays in place.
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
    // Seven columns take 7 * 124 + 6 * 8 = 916 of the viewport's 920; an eighth would not fit.
    grid->constraintCount = 7;
    grid->childAlignment = TextAnchor::UpperCenter;
    // On the window, not the scrim: the screen rebuilds whenever it is shown.
    auto* view = p->gameObject()->AddComponent<VizualizeInventory>();
    view->parentForItems = list->transform();
    view->templateItem = Template(kInventoryItemTemplate);
    view->selectColor = Color{0.30f, 0.62f, 0.28f, 1};
    Caption(p, "Hint", "inventory.hint", 0, -262, 18, {820, 28}, kHint);
}

// The reveal after an opening: the skin won, for which weapon, and its rarity in its colour.
GameObject* BuildRevealPanel(Transform* canvas, OpenCase* oc) {
    // Filled in by ModalWindow; everything below is placed relative to this window, not to the
    // scrim.
    Transform* w = nullptr;
    GameObject* scrim = style::ModalWindow(canvas, "CaseRevealPanel", {560, 480}, &w);
    Caption(w, "RevealTitle", "reveal.title", 0, 206, 24, {500, 34}, style::kDimText);
    Image* icon = ui::CreateImage(w, "RevealIcon", {200, 200});
    icon->preserveAspect = true;
    icon->raycastTarget = false;
    Place(icon, 0, 74);
    Image* glow = ui::CreateImage(w, "RevealRarityBar", {320, 6}, style::kDimText);
    glow->raycastTarget = false;
    Place(glow, 0, -44);
    Text* name = Label(w, "RevealName", "", 0, -80, 30, {520, 40});
    name->wrap = false;
    Text* detail = Label(w, "RevealDetail", "", 0, -120, 20, {520, 30}, style::kDimText);
    detail->wrap = false;
    Text* rarity = Label(w, "RevealRarity", "", 0, -156, 22, {520, 30});
    rarity->wrap = false;
    MenuButton(w, "RevealOk", "common.ok", 0, -194 + 0, {160, 40}, [scrim] { scrim->SetActive(false); }, true);
    // The OK button sits on the bottom edge; move it into the window.
    ui::RectOf(w->Find("RevealOk")->gameObject())->SetAnchoredPosition({0, -206});
    scrim->SetActive(false);
    // OpenCase calls this with the result. The captured pointers all belong to the same canvas as
    // the OpenCase, so they are built and dropped together with the menu.
    oc->onReveal = [scrim, icon, glow, name, detail, rarity](const CaseReveal& r) {
        Inventory* inv = Inventory::instance();
        if (!inv) return;
        scrim->SetActive(true);
        // An index outside the skin list means there is no skin to show: the window then only says
        // that the case was returned or the skin is already owned.
        if (r.skinID < 0 || r.skinID >= int(inv->skins.size())) {
            icon->sprite = {};
            // An Image with no sprite draws as a plain rectangle, as the rarity bar does, so the
            // icon has to be made clear as well.
            icon->color = Color::clear();
            glow->color = style::kDimText;
            name->text = "";
            detail->text = Tr(r.caseReturned ? "reveal.returned" : "reveal.owned");
            rarity->text = "";
            return;
        }
        const Skin& skin = inv->skins[size_t(r.skinID)];
        // Rarity is looked up for the skin within its case; if the case id is not valid, the
        // reveal falls back to Common instead of indexing the list.
        const Rarity tier = r.caseId >= 0 && r.caseId < int(inv->cases.size())
                                ? SkinRarity(inv->cases[size_t(r.caseId)], r.skinID)
                                : Rarity::Common;
        icon->sprite = SpriteOf(skin.icon);
        // Undoes the clear colour that an earlier reveal without a skin may have left.
        icon->color = Color::white();
        glow->color = RarityColor(tier);
        name->text = skin.name;
        // A skin the player already had is still pictured with its name and rarity; only this line
        // changes.
        detail->text = r.alreadyOwned ? Tr("reveal.owned") : TrFormat("reveal.for", {WeaponNameOf(skin.weapoID)});
        rarity->text = Tr(RarityKey(tier));
        rarity->color = RarityColor(tier);
    };
    return scrim;
}

// The strip starts 34 cells right of the cursor; cells are 130 apart; the roulette's Transform
// space sits far above any scene so the grant ray meets only cells.
GameObject* BuildCaseOpeningPanel(Context& ctx, Transform* canvas) {
    GameObject* panel = ctx.CreateObject("CaseOpeningPanel", canvas);
    RootRect(*panel, {1280, 720});
    panel->AddComponent<Image>()->color = Color{0, 0, 0, 0.78f};
    Transform* p = panel->transform();
    Caption(p, "Title", "case.opening", 0, 170, 32, {600, 44}, kGold);
    ui::CreateImage(p, "Frame", {1224, 236}, Color{0.12f, 0.14f, 0.18f, 1})->raycastTarget = false;
    RectTransform* area = ui::CreateRect(p, "Roulette", {1200, 220});
    // Clips the strip, which is far longer than the 1200 wide area, to what should be seen of it.
    area->gameObject()->AddComponent<RectMask2D>();
    area->transform()->SetLocalPosition({0, 10000, 0});
    RectTransform* strip = ui::CreateRect(area->transform(), "Strip", {120, 200});
    strip->gameObject()->AddComponent<TransformDrivenRect>();
    // 34 * 130 = 4420 to the right of the cursor, which stays at the area's origin.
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
    // The negative of the strip's start, -4420, so the two cancel out. Change the start cell or
    // the spacing through the OpenCase constants, so that both lines and cellSpacing keep
    // agreeing.
    oc->firstCellX = -OpenCase::kDefaultStartCell * OpenCase::kDefaultCellSpacing;
    oc->cellSpacing = OpenCase::kDefaultCellSpacing;
    oc->SetActiveMenu(false);
    return panel;
}

// Music and effects sliders with mute buttons that show a loudspeaker, on the menu's left column.
void BuildSoundControls(Context& ctx, Transform* parent) {
    Caption(parent, "SoundTitle", "menu.sound", -470, -240, 19, {260, 28}, style::kDimText, TextAnchor::MiddleLeft);
    // `name` is the prefix of the object names, such as "MusicSlider" and "MusicMuteButton";
    // `label` is a text table key.
    struct Row {
        const char* name;
        const char* label;
        float y;
    };
    // Row 0 is music and row 1 effects. The code after the loop relies on this order when it hands
    // out sliders and mute buttons by index, so swapping the rows would cross the two volumes.
    const Row rows[2] = {{"Music", "menu.music", -272}, {"SFX", "menu.effects", -306}};
    Slider* sliders[2];
    Button* mutes[2];
    for (int i = 0; i < 2; ++i) {
        Caption(parent, std::string(rows[i].name) + "Label", rows[i].label, -552, rows[i].y, 17, {96, 28},
                Color::white(), TextAnchor::MiddleLeft);
        sliders[i] = ui::CreateSlider(parent, std::string(rows[i].name) + "Slider", {116, 22});
        style::StyleSlider(sliders[i]);
        Place(sliders[i], -440, rows[i].y);
        mutes[i] = ui::CreateButton(parent, std::string(rows[i].name) + "MuteButton", "", {34, 30}, 14);
        style::StyleButton(mutes[i]);
        Place(mutes[i], -361, rows[i].y);
        // Starts with the sound-on picture; the listener below swaps it on a value change, with 0
        // or less showing the cross.
        Image* speaker = ui::CreateImage(mutes[i]->transform(), "Speaker", {26, 26}, style::kText,
                                         SpeakerSprite(false));
        // Lets clicks on the picture reach the mute button beneath it.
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
    // With no audio subsystem there is nothing to route, and the menu is built all the same.
    if (!audio) return;
    AudioMixerGroupPtr music = audio->mixer()->FindGroup("Music");
    // Looks only at root objects with these names and at the sources on those objects themselves.
    // A source that already has a group keeps it. The menu's own builder must have run before, or
    // there is nothing to find.
    for (const char* owner : {"MenuMusic", "GameManager"})
        for (GameObject* g : ctx.RootObjects())
            if (g->name() == owner)
                for (AudioSource* s : g->GetComponents<AudioSource>())
                    if (!s->outputAudioMixerGroup) s->outputAudioMixerGroup = music;
}

}  // namespace

GameObject* CreateInventoryObject(Context& ctx) {
    GameObject* go = ctx.CreateObject("Inventory");
    // Inactive while it is being filled, so the component does not start with empty catalogues;
    // activating it at the end starts it with skins and cases in place.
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
    // Inactive for the same reason as the inventory: the mixer and sliders must be set before the
    // manager starts. Without an audio subsystem the mixer is left unset.
    go->SetActive(false);
    auto* m = go->AddComponent<AudioManager>();
    if (auto* audio = ctx.TryGet<AudioSystem>()) m->audioMixer = audio->mixer();
    m->musicSlider = musicSlider;
    m->sfxSlider = sfxSlider;
    go->SetActive(true);
    return go;
}

void BuildEconomyMenu(Context& ctx, Transform* canvasRoot, Transform* mainPanel) {
    // The bar doubles as the mark that this canvas is done: a second call finds it and adds
    // nothing.
    if (!canvasRoot || canvasRoot->Find("EconomyBar")) return;
    // The inventory outlives the menu scene, so a reloaded menu normally finds one and keeps its
    // contents in use.
    if (!Inventory::instance()) CreateInventoryObject(ctx);

    // The economy is local: its controls work whether or not the lobby has been reached.
    RectTransform* barRect = ui::CreateRect(canvasRoot, "EconomyBar", {1240, 660});
    Transform* bar = barRect->transform();
    Transform* shopWindow = nullptr;
    GameObject* shopObject = Panel(canvasRoot, "EconomyShopPanel", {960, 600}, &shopWindow);
    BuildShopPanel(shopObject, shopWindow);
    Transform* inventoryWindow = nullptr;
    GameObject* inventoryObject = Panel(canvasRoot, "EconomyInventoryPanel", {960, 600}, &inventoryWindow);
    BuildInventoryPanel(inventoryObject, inventoryWindow);
    GameObject* opening = BuildCaseOpeningPanel(ctx, canvasRoot);
    // Built after the opening panel because it attaches itself to that panel's OpenCase.
    GameObject* reveal = BuildRevealPanel(canvasRoot, opening->GetComponent<OpenCase>());

    MoneyLabel(bar, 480, 300);
    // This button and the next each hide the other's window first, so the shop and the inventory
    // do not lie on top of each other.
    MenuButton(bar, "ShopButton", "menu.shop", 250, 252, {124, 40}, [shopObject, inventoryObject] {
        inventoryObject->SetActive(false);
        shopObject->SetActive(true);
    });
    MenuButton(bar, "InventoryButton", "menu.inventory", 380, 252, {124, 40}, [shopObject, inventoryObject] {
        shopObject->SetActive(false);
        inventoryObject->SetActive(true);
    });
    MenuButton(bar, "WorkshopButton", "menu.workshop", 510, 252, {124, 40},
               [] { Context::current().LoadScene(kWorkshopScene); });
    BuildSoundControls(ctx, bar);
    RouteMenuMusic(ctx);

    // Escape closes these windows before it quits the menu; they lie under the create-room and
    // settings windows, so they go first in the list. The opening itself cannot be closed.
    for (QuitOnEscapeOrBack* q : ctx.FindObjectsOfType<QuitOnEscapeOrBack>(true))
        q->modalPanels.insert(q->modalPanels.begin(), {shopObject, inventoryObject, reveal});

    // Just above the menu's main panel, below its create-room, loading and error panels.
    if (mainPanel && mainPanel->parent() == canvasRoot) {
        // The five new objects were appended last and are now moved, in drawing order, to the
        // places after the main panel. With that panel at index 2 they take 3 to 7, and whatever
        // was at 3 follows at 8. Later siblings draw on top, so the reveal covers the opening it
        // reports on.
        int at = mainPanel->GetSiblingIndex() + 1;
        for (GameObject* g : {barRect->gameObject(), shopObject, inventoryObject, opening, reveal})
            g->transform()->SetSiblingIndex(at++);
    }
}

FT_CONTENT_REGISTRAR(EconomyTemplates) {
    // Only records the builders under their names; the panels above ask for them by the same
    // constants through Template().
    TemplateRegistry::Register(kShopCaseItemTemplate, BuildShopCaseItem);
    TemplateRegistry::Register(kInventoryItemTemplate, BuildInventoryItem);
    TemplateRegistry::Register(kRouletteCellTemplate, BuildRouletteCell);
    SceneRegistry::Register(kWorkshopScene, BuildWorkshopScene);
}

// Runs after the menu's own registrar (registrars run in name order): wraps its builder so the
// economy screens join every build of the menu.
FT_CONTENT_REGISTRAR(ZzEconomyMainMenuHook) {
    // The Zz prefix is what sorts this behind the menu's registrar. Run earlier, ExtendScene would
    // find no "MainMenu", return false and add nothing.
    ExtendScene("MainMenu", [](Context& ctx) {
        GameObject* canvas = nullptr;
        for (GameObject* g : ctx.RootObjects())
            if (g->name() == "MenuCanvas") canvas = g;
        // A menu without this canvas still loads, just without the economy screens.
        if (!canvas) {
            Log::Warning("economy: the menu has no \"MenuCanvas\"; shop and inventory are not shown");
            return;
        }
        // If the main panel is not found, null is passed on and the new objects simply stay last
        // on the canvas.
        BuildEconomyMenu(ctx, canvas->transform(), canvas->transform()->Find("MainMenuPanel"));
    });
}

}  // namespace ft
