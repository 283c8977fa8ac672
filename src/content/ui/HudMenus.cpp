// HudMenus.cpp -- the HUD's menus: spawn menus, scoreboards, loadout, pause and the end panel.
#include <string>

#include "content/ui/HudWidgets.h"
#include "content/ui/InGameHud.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "game/player/ButtonChange.h"
#include "game/player/ChangeMouseSensivety.h"
#include "game/player/FixedButton.h"
#include "game/player/InputMobile.h"
#include "game/ui/InGameUI.h"
#include "game/match/TextTable.h"
#include "game/ui/ScrollIndicator.h"

namespace ft::hud {
namespace {

// Anchors and pivots are fractions of a rect with y pointing up, so {0.5, 1} is the middle of the
// top edge. Offsets from kTop that go down into a window are therefore negative.
constexpr Vector2 kCenter{0.5f, 0.5f};
constexpr Vector2 kTop{0.5f, 1};
constexpr Vector2 kButton{360, 48};

// A button in a window's column: `row` counts from the top below the title.
// `name` is the object's (tests and scene wiring find it); the label is the table's text for `key`.
Button* WindowButton(GameObject* window, const std::string& name, const char* key, int row, Component* owner,
                     std::function<void()> onClick, float extraDown = 0) {
    // Rows are 58 apart and buttons 48 tall, which leaves a gap of 10. Row 0 sits at -76 and row 3
    // at -76 - 174 = -250; with an extraDown of 18, row 3 moves to -268.
    return MenuButton(window->transform(), name, Tr(key), kTop, kTop, {0, -76.0f - 58.0f * float(row) - extraDown},
                      kButton, owner, std::move(onClick));
}

// A column of rows; rows beyond its height are clipped rather than drawn over what lies below.
VerticalLayoutGroup* RowList(GameObject* g, float spacing) {
    g->AddComponent<RectMask2D>();
    auto* layout = g->AddComponent<VerticalLayoutGroup>();
    layout->spacing = spacing;
    layout->childAlignment = TextAnchor::UpperCenter;
    return layout;
}

// A scrolling column: a clipped viewport placed in `parent`, and the content that holds the rows.
Transform* ScrollList(Transform* parent, const std::string& name, Vector2 topLeft, Vector2 size, float spacing) {
    GameObject* viewport = Group(parent, name, {0, 1}, {0, 1}, topLeft, size);
    viewport->AddComponent<Image>()->color = Color::clear();  // catches the wheel and drags
    viewport->AddComponent<RectMask2D>();
    auto* scroll = viewport->AddComponent<ScrollRect>();
    // The content is a child of the viewport, so the mask clips it as it moves. Its anchors
    // stretch along the viewport's top edge and its pivot is at the top, so added rows extend it
    // downward and the first row stays in place.
    RectTransform* content = ui::CreateRect(viewport->transform(), "Content", {size.x, 0});
    content->SetAnchors({0, 1}, {1, 1});
    content->SetPivot({0.5f, 1});
    content->SetAnchoredPosition({0, 0});
    // With stretched anchors the width here is added to the viewport's width. It has to go back to
    // 0, since keeping the 236 of a loadout list would make the content 472 wide.
    content->SetSizeDelta({0, 0});
    auto* layout = content->gameObject()->AddComponent<VerticalLayoutGroup>();
    layout->spacing = spacing;
    layout->childAlignment = TextAnchor::UpperLeft;
    // The content's height starts at 0 and is not set here, so it is left to the layout and this
    // fitter to follow the rows.
    content->gameObject()->AddComponent<ContentSizeFitter>();
    scroll->content = content;
    // A bar just right of the list says there is more below; the wheel or a drag moves it.
    GameObject* track = Group(parent, name + "Scrollbar", {0, 1}, {0, 1}, {topLeft.x + size.x + 4, topLeft.y},
                              {6, size.y});
    // The track is a sibling of the viewport, because as a child it would lie outside the mask and
    // be clipped. For a list at x 20 that is 236 wide it covers 260 to 266, just short of the
    // preview at 270.
    track->AddComponent<Image>()->color = {1, 1, 1, 0.10f};
    Image* thumb = ui::CreateImage(track->transform(), "Thumb", {6, 40}, kAccent);
    // The thumb ignores the pointer, so it does not block what lies under it.
    thumb->raycastTarget = false;
    auto* indicator = viewport->AddComponent<ScrollIndicator>();
    indicator->scroll = scroll;
    indicator->track = ui::RectOf(track);
    indicator->thumb = ui::RectOf(thumb);
    // Callers get the content, not the viewport: rows must be parented to it to be laid out and
    // scrolled.
    return content->transform();
}

// The loadout buttons of the three menus all open the panel through here, and `menu` ("DM", "TDM"
// or "Pause") is the only thing that differs between them. The panel's Back button calls
// CloseLoadoutMenu without such a name.
void OpenLoadoutFrom(InGameUI* ui, const char* menu) {
    ui->OpenLoadoutMenu(menu);
    ui->OnLoadoutMenu();
    ui->SetLoadOutSelectionButton(true);
}

// Column captions over rows `width` wide that start `x` units into `parent`.
void ScoreHeader(Transform* parent, float x, float width, float y) {
    const float* cols = kScoreColumns;
    const char* names[] = {"Player", "Score", "Kills", "Deaths", "Ping"};
    // Runs parallel to `names`: one gives the object's name, the other the text table key. A new
    // column needs an entry in both, one in kScoreColumns and a higher loop count.
    const char* keys[] = {"score.player", "score.score", "score.kills", "score.deaths", "score.ping"};
    // Columns are fractions of the width left after an inset of 20 on each side. A fraction of 0.5
    // lands at 20 + 20 + 350 = 390 on the 740 wide board, and at 0 + 20 + 225 = 245 in a 490 wide
    // team column. The first column gets a wider label.
    for (int i = 0; i < 5; ++i)
        Label(parent, names[i], Tr(keys[i]), 15, {0, 1}, {0, 1}, {x + 20 + cols[i] * (width - 40), y},
              {i == 0 ? 110.0f : 66.0f, 26},
              TextAnchor::MiddleLeft, kDimText);
}

}  // namespace

// Builds both spawn menus, stores them in `ui` and leaves them hidden. The click handlers outlive
// this call, so they capture the pointer `u` by value; the InGameUI is also passed as each
// button's owner.
void BuildSpawnMenus(InGameUI& ui, Transform* root) {
    InGameUI* u = &ui;
    GameObject* dm = MenuWindow(root, "DMSpawnMenu", Tr("hud.deathmatch"), {440, 270});
    WindowButton(dm, "Spawn", "hud.spawn", 0, u, [u] { u->SpawnButton(); });
    // LoadoutButtons gathers one button from each menu that can open the loadout: this one, the
    // team menu's and the pause menu's.
    ui.LoadoutButtons.push_back(WindowButton(dm, "Loadout", "hud.loadout", 1, u, [u] { OpenLoadoutFrom(u, "DM"); })->gameObject());
    WindowButton(dm, "Leave match", "hud.leave", 2, u, [u] { u->LeaveGame(); });
    ui.DMSpawnMenu = dm;
    // MenuWindow returns only the window, so its title is looked up by object name, inactive
    // children included. If no object is called "Title", DMSpawnMenuTitle stays unset.
    for (Text* t : dm->GetComponentsInChildren<Text>(true))
        if (t->gameObject()->name() == "Title") ui.DMSpawnMenuTitle = t;
    dm->SetActive(false);

    GameObject* tdm = MenuWindow(root, "TDMSpawnMenu", Tr("hud.chooseTeam"), {560, 350});
    // The two pivots face each other across the centre line: red has its right edge at -8 and
    // spans -238 to -8, blue spans 8 to 238. That leaves a gap of 16 between them.
    struct TeamButton {
        const char* name;
        const char* label;
        Vector2 pivot, pos;
        Color color;
        std::function<void()> join;
    } teams[] = {{"JoinRed", "hud.joinRed", {1, 1}, {-8, -76}, kRed, [u] { u->JoinRedTeam(); }},
                 {"JoinBlue", "hud.joinBlue", {0, 1}, {8, -76}, kBlue, [u] { u->JoinBlueTeam(); }}};
    for (const TeamButton& t : teams) {
        Button* b = MenuButton(tdm->transform(), t.name, Tr(t.label), kTop, t.pivot, t.pos, {230, 64}, u, t.join, 24);
        // MenuButton takes no colour here, so the team's colour and the white label are put on
        // after the button exists.
        b->gameObject()->GetComponent<Image>()->color = t.color;
        b->gameObject()->GetComponentInChildren<Text>(true)->color = Color::white();
        (std::string(t.name) == "JoinRed" ? ui.JoinRedButton : ui.JoinBlueButton) = b;
    }
    // The team buttons take the place of row 0, so the rows start at 1. They reach down to -76 -
    // 64 = -140 while row 1 would start at -134; the later shift of 24 puts it at -158.
    WindowButton(tdm, "Auto assign", "hud.autoAssign", 1, u, [u] { u->AutoAssign(); });
    ui.LoadoutButtons.push_back(WindowButton(tdm, "Loadout", "hud.loadout", 2, u, [u] { OpenLoadoutFrom(u, "TDM"); })->gameObject());
    // The loop below finds these rows by object name, so a renamed button must be renamed there
    // too or it stays at its unshifted place.
    WindowButton(tdm, "Leave match", "hud.leave", 3, u, [u] { u->LeaveGame(); });
    // The team buttons are taller than a row: move the rows below them down a little.
    for (const char* name : {"Auto assign", "Loadout", "Leave match"})
        for (auto* rt : tdm->GetComponentsInChildren<RectTransform>(true))
            if (rt->gameObject()->name() == name) rt->SetAnchoredPosition(rt->anchoredPosition() + Vector2{0, -24});
    ui.TDMSpawnMenu = tdm;
    tdm->SetActive(false);
}

// Builds the board for each mode and hands `ui` the anchors that hold the rows and the templates
// for them. No rows are made here, and both boards start hidden.
void BuildScoreboards(InGameUI& ui, Transform* root) {
    const Vector2 dmSize{780, 530};
    GameObject* dm = ui::CreateImage(root, "DeathMatchScoreBoardPanel", dmSize, kPanelColor)->gameObject();
    Place(dm, kCenter, kCenter, {0, 22}, dmSize);  // between the timer and the HUD boxes
    // The background lets the pointer through, so an open scoreboard does not take clicks meant
    // for what is behind it.
    dm->GetComponent<Image>()->raycastTarget = false;
    ui.GameTypeNameText = Label(dm->transform(), "GameTypeNameText", Tr("hud.deathmatch"), 30, kTop, kTop, {0, -14},
                                {700, 42}, TextAnchor::MiddleCenter, kAccent);
    // The 740 wide row area is centred on a 780 wide panel, so its left edge is at 20. The header
    // gets the same x and width to keep the captions over their columns.
    ScoreHeader(dm->transform(), 20, 740, -62);
    GameObject* rows = Group(dm->transform(), "DeatMatchScoreBoardEntryAnchor", kTop, kTop, {0, -94}, {740, 426});
    RowList(rows, 2);
    ui.DeatMatchScoreBoardEntryAnchor = rows->transform();
    ui.DeathMatchScoreBoardEntry = Template("DeathMatchScoreBoardEntry");
    ui.DeathMatchScoreBoardPanel = dm;
    dm->SetActive(false);

    const Vector2 tdmSize{1040, 530};
    GameObject* tdm = ui::CreateImage(root, "TeamScoreBoardPanel", tdmSize, kPanelColor)->gameObject();
    Place(tdm, kCenter, kCenter, {0, 22}, tdmSize);
    tdm->GetComponent<Image>()->raycastTarget = false;
    Label(tdm->transform(), "Title", Tr("hud.teamDeathmatch"), 30, kTop, kTop, {0, -14}, {700, 42}, TextAnchor::MiddleCenter,
          kAccent);
    // Holds what differs between the teams, with pointers to the `ui` fields the loop fills in.
    // The 490 wide columns cover 20 to 510 and 530 to 1020, which leaves a margin of 20 on both
    // sides of the 1040 panel.
    struct Side {
        const char* name;
        const char* anchor;
        float x;
        Color color;
        Ref<Transform>* field;
        Template* row;
        const char* rowTemplate;
        const char* teamKey;
    } sides[] = {
        {"Red", "RedTeamScoreBoardPanel", 20, kRed, &ui.RedTeamScoreBoardPanel, &ui.RedTeamScoreBoardEntry,
         "RedTeamScoreBoardEntry", "hud.redTeam"},
        {"Blue", "BlueTeamScoreBoardPanel", 530, kBlue, &ui.BlueTeamScoreBoardPanel, &ui.BlueTeamScoreBoardEntry,
         "BlueTeamScoreBoardEntry", "hud.blueTeam"},
    };
    for (const Side& s : sides) {
        GameObject* column = Group(tdm->transform(), std::string(s.name) + "Column", {0, 1}, {0, 1}, {s.x, -62},
                                   {490, 450});
        Label(column->transform(), "Team", Tr(s.teamKey), 24, {0, 1}, {0, 1}, {0, 0}, {490, 30},
              TextAnchor::MiddleLeft, s.color);
        // x is 0 because the column group is already placed at the side's x.
        ScoreHeader(column->transform(), 0, 490, -32);
        GameObject* rows = Group(column->transform(), s.anchor, {0, 1}, {0, 1}, {0, -62}, {490, 386});
        RowList(rows, 2);
        *s.field = rows->transform();
        *s.row = Template(s.rowTemplate);
    }
    ui.TeamScoreBoardPanel = tdm;
    tdm->SetActive(false);
}

// Builds the weapon panel: two equal columns with a list and details, a strip with the current
// choice, and Back. Names, descriptions and lists start empty, and `ui` keeps references to them
// so they can be filled later.
void BuildLoadoutMenu(InGameUI& ui, Transform* root) {
    InGameUI* u = &ui;
    const Vector2 size{1080, 600};
    GameObject* panel = MenuWindow(root, "WeaponLoadoutPanel", Tr("loadout.title"), size);
    Transform* p = panel->transform();

    // Each column is 510 wide: the list takes 236, and the preview starts at 250 and is 260 wide.
    // From x 20 that ends at 530, and from 550 at 1060, inside the 1080 panel.
    struct Column {
        const char* title;
        const char* key;
        float x;
        Ref<Transform>* list;
        Ref<Image>* preview;
        Ref<Text>* name;
        Ref<Text>* desc;
    } columns[] = {
        {"Primary", "loadout.primary", 20, &ui.PrimaryListAnchor, &ui.PrimarySelectPreview, &ui.PrimarySelectNameText,
         &ui.PrimarySelectDescText},
        {"Secondary", "loadout.secondary", 550, &ui.SecondaryListAnchor, &ui.SecondarySelectPreview, &ui.SecondarySelectNameText,
         &ui.SecondarySelectDescText},
    };
    for (const Column& c : columns) {
        // Heights are stacked from the panel's top: the title covers -70 to -100 and the list -104
        // to -444. The strip below is measured from the bottom edge, and its top is at 86 + 60 =
        // 146, or -454 from the top of the 600 high panel.
        Label(p, std::string(c.title) + "Title", Tr(c.key), 24, {0, 1}, {0, 1}, {c.x, -70}, {230, 30},
              TextAnchor::MiddleLeft, kDimText);
        *c.list = ScrollList(p, std::string(c.title) + "List", {c.x, -104}, {236, 340}, 6);
        Image* preview = Box(p, std::string(c.title) + "SelectPreview", {0, 1}, {0, 1}, {c.x + 250, -104}, {260, 120});
        // Weapon pictures keep their proportions inside the 260 by 120 box instead of being
        // stretched to fill it.
        preview->preserveAspect = true;
        *c.preview = preview;
        *c.name = Label(p, std::string(c.title) + "SelectNameText", "", 24, {0, 1}, {0, 1}, {c.x + 250, -234},
                        {260, 32});
        Text* desc = Label(p, std::string(c.title) + "SelectDescText", "", 17, {0, 1}, {0, 1}, {c.x + 250, -270},
                           {260, 190}, TextAnchor::UpperLeft, kDimText);
        desc->wrap = true;
        *c.desc = desc;
    }

    // The current choice, as the next spawn will use it.
    Image* chosen = Box(p, "Chosen", {0.5f, 0}, {0.5f, 0}, {0, 86}, {1040, 60}, kBoxColor);
    Label(chosen->transform(), "Caption", Tr("loadout.nextSpawn"), 20, {0, 0.5f}, {0, 0.5f}, {14, 0}, {140, 30},
          TextAnchor::MiddleLeft, kDimText);
    ui.WeaponPrimaryPreview = Box(chosen->transform(), "WeaponPrimaryPreview", {0, 0.5f}, {0, 0.5f}, {160, 0},
                                  {90, 44});
    ui.WeaponPrimaryName = Label(chosen->transform(), "WeaponPrimaryName", "", 22, {0, 0.5f}, {0, 0.5f}, {260, 0},
                                 {250, 30});
    ui.WeaponSecondaryPreview = Box(chosen->transform(), "WeaponSecondaryPreview", {0, 0.5f}, {0, 0.5f}, {540, 0},
                                    {90, 44});
    ui.WeaponSecondaryName = Label(chosen->transform(), "WeaponSecondaryName", "", 22, {0, 0.5f}, {0, 0.5f},
                                   {640, 0}, {250, 30});
    MenuButton(p, "Back", Tr("common.back"), {0.5f, 0}, {0.5f, 0}, {0, 16}, {240, 52}, u, [u] { u->CloseLoadoutMenu(); });
    ui.LoadoutWeaponButtonTemplate = Template("LoadoutWeaponButton");
    ui.WeaponLoadoutPanel = panel;
    panel->SetActive(false);
}

// Builds the pause menu and leaves it hidden. `controls` may be null: the touch layout button is
// still made, but its ButtonChange then gets no buttons or places.
void BuildPauseMenu(InGameUI& ui, Transform* root, InputMobile* controls) {
    InGameUI* u = &ui;
    GameObject* pause = MenuWindow(root, "PauseMenuPanel", Tr("hud.paused"), {460, 480});
    WindowButton(pause, "Resume", "hud.resume", 0, u, [u] { u->ResumeGame(); });
    ui.LoadoutButtons.push_back(WindowButton(pause, "Loadout", "hud.loadout", 1, u, [u] { OpenLoadoutFrom(u, "Pause"); })->gameObject());

    // The sensitivity block stands in for row 2. Row 1 ends at -182, the caption covers -190 to
    // -218 and the slider -220 to -250, which is why rows 3 to 5 are pushed down by 18 and start
    // at -268.
    Label(pause->transform(), "SensitivityCaption", Tr("hud.lookSensitivity"), 20, kTop, kTop, {0, -190}, {360, 28},
          TextAnchor::MiddleLeft, kDimText);
    Slider* slider = ui::CreateSlider(pause->transform(), "SensitivitySlider", {300, 30}, -1.0f, 1.0f, 0.0f);
    // Moved 30 left of centre, the slider spans -180 to 120 and leaves room for the value text,
    // which starts at 125.
    Place(slider, kTop, kTop, {-30, -220}, {300, 30});
    Text* sensitivityValue = Label(pause->transform(), "SensitivityValue", "1.00", 20, kTop, kTop, {160, -220}, {70, 30},
                                   TextAnchor::MiddleRight);
    // On the always-active HUD root, not on the hidden menu: it starts with the scene, so the
    // stored sensitivity applies from the first frame rather than from the first pause.
    auto* sensitivity = ui.gameObject()->AddComponent<ChangeMouseSensivety>();
    // The component sits on the HUD root while its slider and text are in the menu, so it has to
    // be given both by reference.
    sensitivity->slider = slider;
    sensitivity->valueText = sensitivityValue;

    // Reads the setting anew on each call, so the same lambda gives the first label and the label
    // after every click. It captures nothing, which lets the click handler keep its own copy.
    auto captureLabel = [] {
        return TrFormat("hud.captureMouse", {Tr(InGameUI::CaptureMouseWhilePlaying() ? "common.on" : "common.off")});
    };
    // The callback is empty because the real handler needs the button's label, which exists only
    // once the button does; it is added below. The text set from the key is the bare format, so it
    // is replaced with the filled-in one.
    Button* capture = WindowButton(pause, "CaptureMouse", "hud.captureMouse", 3, u, {}, 18);
    Text* captureText = capture->gameObject()->GetComponentInChildren<Text>(true);
    captureText->fontSize = 19;
    captureText->text = captureLabel();
    capture->onClick.AddListener(u, [captureText, captureLabel] {
        InGameUI::SetCaptureMouseWhilePlaying(!InGameUI::CaptureMouseWhilePlaying());
        captureText->text = captureLabel();
    });

    // Again made without a callback, since its handler needs the ButtonChange that is added to
    // this same button.
    Button* layout = WindowButton(pause, "TouchLayout", "hud.touchLayout", 4, u, {}, 18);
    layout->gameObject()->GetComponentInChildren<Text>(true)->text = Tr("hud.touchLayout");
    ButtonChange* change = layout->gameObject()->AddComponent<ButtonChange>();
    if (controls) {
        // The alternative places: fire lower and further in, jump and crouch swapped sides.
        Transform* alt = Group(controls->transform(), "AlternativeLayout", {0, 0}, {0, 0}, {0, 0}, {0, 0})->transform();
        // A place is an empty 10 by 10 rect that draws nothing, because ButtonChange takes
        // RectTransforms rather than coordinates. The pivot is central, so `pos` gives the middle
        // of the place.
        auto anchorAt = [alt](const char* name, Vector2 anchor, Vector2 pos) {
            return Ref<RectTransform>(ui::RectOf(Group(alt, name, anchor, {0.5f, 0.5f}, pos, {10, 10})));
        };
        change->FireChange = anchorAt("FireChange", {1, 0}, {-300, 170});
        change->ReloadChange = anchorAt("ReloadChange", {1, 0}, {-130, 380});
        change->UpChange = anchorAt("UpChange", {1, 0}, {-120, 230});
        change->DownChange = anchorAt("DownChange", {1, 0}, {-260, 330});
        change->WeaponChange = anchorAt("WeaponChange", {1, 0}, {-420, 150});
        auto rectOf = [](const Ref<FixedButton>& b) { return Ref<RectTransform>(ui::RectOf(b.get())); };
        // Each button must go with the place of the same prefix: Firef with FireChange, Upf (jump)
        // with UpChange, Downf with DownChange. A mixed pair would give a button another one's
        // place.
        change->Firef = rectOf(controls->fire);
        change->Reloadf = rectOf(controls->reload);
        change->Upf = rectOf(controls->jump);
        change->Downf = rectOf(controls->down);
        change->Weaponf = rectOf(controls->changeWeapon);
    }
    // The listener's owner is `change`, the object it calls, and not the InGameUI as for the other
    // buttons.
    layout->onClick.AddListener(change, [change] { change->Fingers3(); });

    // The last row starts at -76 - 290 - 18 = -384 and ends at -432, inside the 480 high window.
    // Another row would not fit without a taller one.
    WindowButton(pause, "Leave match", "hud.leave", 5, u, [u] { u->LeaveGame(); }, 18);
    ui.PauseMenuPanel = pause;
    pause->SetActive(false);
}

}  // namespace ft::hud
