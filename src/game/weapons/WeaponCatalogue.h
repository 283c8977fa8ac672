// WeaponCatalogue.h -- the weapon catalogue read from assets/weapons.json: the hub's entries and the
// tuning the first-person templates are built from.
//
// Format: {"notAllowed": [ids], "weapons": [entry, ...]}, entry = {"id" (its index), "key" (unique;
// names the templates FP_<key>, TP_<key> and the icon), "name", "class" (a WeaponClass name),
// "desc", "tuning": {...}}. Tuning keys (all optional, defaults below): model, damage, clipSize,
// clips, fireRate, secondFireRate, range, impactForce, firstMode, firstFiring, secondMode,
// secondFiring, recoilRotation [x,y,z], recoilKickback [x,y,z], aimFov, aimSpeed, pellets,
// shotsPerBurst, burstTime, movement, reloadSeconds, drawSeconds, switchSeconds, fireSeconds,
// projectile, soundWeight.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/match/Weapon.h"

namespace ft {

class GameManager;

// What one first-person weapon template is built with (seconds, metres, degrees).
struct WeaponTuning {
    std::string model = "rifle";  // the procedural model kind: rifle, sniper, lmg, shotgun, launcher, smg, pistol, knife
    int Damage = 35;
    int ClipSize = 30;
    int Clips = 4;
    float FirstModeFireRate = 0.1f;
    float SecondModeFireRate = 0.1f;
    float WeaponRange = 300.0f;
    float WeaponImpactForce = 20.0f;
    std::string FirstMode = "bullet";        // none, bullet, burst, shotgun, launcher, knife
    std::string FirstModeFiringType = "auto";  // semi, auto
    std::string SecondMode = "none";
    std::string SecondModeFiringType = "semi";
    Vector3 RecoilRotation{-1.5f, 0.6f, 0};
    Vector3 RecoilKickback{0.004f, 0.004f, -0.03f};
    int AimFov = 40;
    float AimSpeedModifier = 1.0f;
    int pelletsPerShot = 10;
    int shotsPerBurst = 3;
    float BurstTime = 0.07f;
    std::string movement = "Rifle";  // Rifle or Pistol
    float reloadSeconds = 2.0f;      // the reload clip's length
    float drawSeconds = 0.6f;        // the draw clip's length
    float switchSeconds = 0.5f;      // the fire-mode change clip's length
    float fireSeconds = 0.12f;       // the shot clip's length
    std::string projectile;          // launcher: the projectile template
    float soundWeight = 0.5f;        // how heavy the generated shot sounds
};

struct WeaponCatalogueEntry {
    std::string key;  // short name; the templates are "FP_<key>" and "TP_<key>"
    Weapon weapon;
    WeaponTuning tuning;
};

struct WeaponCatalogue {
    std::vector<WeaponCatalogueEntry> entries;  // weapon id = index
    std::vector<int> notAllowed;                // ids that may not be given (the hub's NotAllowedWeapons)
};

// Checks ids are dense from 0, names, classes, modes and numbers; false with `error` naming the entry.
bool ParseWeaponCatalogue(const std::string& json, WeaponCatalogue& out, std::string& error);
// Reads assets/weapons.json.
bool LoadWeaponCatalogue(WeaponCatalogue& out, std::string& error);
// The catalogue of this run, read once (null after logging why, when it is missing or malformed).
const WeaponCatalogue* SharedWeaponCatalogue();

// Fills the hub's AllGameWeapons and NotAllowedWeapons when they are still empty (a scene may have
// set them already).
void ApplyWeaponCatalogue(const WeaponCatalogue& catalogue, GameManager& hub);

std::string FirstPersonTemplateName(const std::string& key);
std::string ThirdPersonTemplateName(const std::string& key);
std::string WeaponIconName(const std::string& key);

}  // namespace ft
