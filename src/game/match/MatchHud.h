// MatchHud.h -- what this client's interface shows of the match, as the layers below it see it.
//
// The hub, the modes, the player and the weapons publish through here; the interface (InGameUI)
// implements it and registers itself, so nothing below the interface names a widget. Without an
// interface (headless clients, menus) instance() is null and there is nothing to show.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/Component.h"

namespace ft {

class GameObject;

// The texts the match writes. Each is one widget of the interface.
enum class HudText : uint8_t {
    ServerName,    // the room's name (server information panel)
    ServerMode,    // the mode's full name (server information panel)
    CurrentMap,    // the map's name (server information panel)
    ModeName,      // the scoreboard's title
    Clock,         // the match clock
    Health,        // the local player's health
    UsePrompt,     // "press to use" line of the interactable in reach; empty hides it
    WeaponName,    // the weapon in hand
    MagazineAmmo,  // rounds in its magazine
    ReserveClips,  // magazines in reserve
    RedTeamScore,  // team matches: the red score in the clock strip
    BlueTeamScore, // team matches: the blue score in the clock strip
    EndReason,     // the end panel's reason line
    Progress,      // the gun game's step over the weapon box ("Weapon 7 / 12"); empty elsewhere
    SpawnProtection,  // the time left of the local player's spawn protection; empty hides it
    Count
};

// The panels the match shows and hides.
enum class HudPanel : uint8_t {
    PlayerHud,   // health and ammunition while alive
    Crosshair,   // hidden while aiming down sights
    TimerScore,  // the clock and score strip
    EndGame,     // shown from the end of a match to the next map
    ServerInfo,  // room, mode and map
    SpawnMenu,   // the spawn menu of modes without teams
    ScoreBoard,  // the scoreboard of modes without teams
    TeamSpawnMenu,   // the spawn menu of team modes: join red, join blue, automatic assignment
    TeamScoreBoard,  // the scoreboard of team modes, a column per team
    TeamScores,      // the team score labels of the clock strip
    Loadout,         // the loadout menu
    Count
};

enum class HudFeed : uint8_t { Kills, Chat };

// The scoreboards rows go to: the one of modes without teams, or a team's column.
enum class HudBoard : uint8_t { Players, Red, Blue };

// One scoreboard row.
struct HudScoreRow {
    std::string name;
    int score = 0;
    int kills = 0;
    int deaths = 0;
    int ping = -1;  // ms, as the service measured it; -1 before its first measurement
};

class MatchHud : public Component {
public:
    // The interface of the running match scene; null outside a match or without an interface.
    static MatchHud* instance();

    bool ShowScoreBoard = false;  // kept by the game modes' scoreboard toggle
    bool Paused = false;
    bool CanPause = false;        // set on spawn by the modes; false while the loadout menu is open

    // Publishing: the value is kept (readable below, by bots and tests) and shown at once, so a
    // text written in a frame is on screen in that frame.
    void SetText(HudText which, const std::string& text);
    void SetTextSize(HudText which, int size) { PresentTextSize(which, size); }
    void Show(HudPanel which, bool shown);
    // What was last published (empty and hidden before anything was).
    const std::string& text(HudText which) const { return texts_[size_t(which)]; }
    bool shown(HudPanel which) const { return shown_[size_t(which)]; }

    // Adds one line to the kill feed or the chat; the line, or null when there is nowhere to show it.
    virtual GameObject* AddFeedLine(HudFeed feed, const std::string& text) = 0;
    // Adds a kill to the kill feed. `line` is its whole text (KillFeedLine); the names are as sent,
    // unescaped, for a HUD that draws the weapon's picture in place of its name.
    virtual GameObject* AddKillFeedLine(const std::string& attacker, const std::string& source,
                                        const std::string& victim, const std::string& line) {
        (void)attacker, (void)source, (void)victim;
        return AddFeedLine(HudFeed::Kills, line);
    }
    // Scoreboard rows; cleared all at once, from every board.
    virtual void AddScoreRow(HudBoard board, const HudScoreRow& row) = 0;
    virtual void ClearScoreRows() = 0;

    // Events: a hit this client dealt, and one it took.
    virtual void DoHitMarker() = 0;
    virtual void DoHitscreen(float TimeToShow) = 0;
    // The cover the level fades in from, lifted at once.
    virtual void LiftLevelCover() = 0;
    // The same cover, faded out over a moment (the start of the modes that fade in); at once where
    // there is no fade.
    virtual void LevelFadeIn() { LiftLevelCover(); }

    virtual void ResumeGame() = 0;
    // The spawn menu as a player uses it (computer players press it so): whether the mode's spawn
    // menu is open, and its own choice (spawn in modes without teams, the automatic team in team
    // modes).
    virtual bool SpawnMenuOpen() const = 0;
    virtual void ChooseSpawn() = 0;
    virtual void EnableChatInputfield(bool Toggle) = 0;
    virtual void SelectPrimaryWeapon(int WeaponID) = 0;
    virtual void SelectSecondaryWeapon(int WeaponID) = 0;

protected:
    // For the implementation's Awake: makes it the instance.
    void RegisterHud();
    // The implementation's widgets.
    virtual void PresentText(HudText which, const std::string& text) = 0;
    virtual void PresentTextSize(HudText which, int size) = 0;
    virtual void PresentShown(HudPanel which, bool shown) = 0;

private:
    std::array<std::string, size_t(HudText::Count)> texts_;
    std::array<bool, size_t(HudPanel::Count)> shown_{};
};

// Whether the local player's controls are taken away (menus, chat, death, seats and match end).
// The hub and the modes take and give them back without knowing the input; PlayerInputManager
// is the one implementation.
class MatchControls : public Component {
public:
    static MatchControls* instance();

    bool FreezePlayerControls = false;

protected:
    void RegisterControls();
};

}  // namespace ft
