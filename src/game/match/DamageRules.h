// DamageRules.h -- what a hit on a player may be: its known sources and the largest amount.
//
// Every client judges each hit it receives against these (PlayerStats::ApplyDamage): a source
// that is no weapon, projectile or hazard of this game, or an amount beyond the largest damage of
// the catalogue times the head factor, is refused. The hub holds the rules of the running game;
// the weapon catalogue and the components that deal damage of their own (projectiles, vehicles)
// admit their names and amounts.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace ft {

// The hazards: damage that no weapon deals. Their ids travel as the hit's source.
namespace hazard {
inline constexpr const char* Falling = "Falling";
inline constexpr const char* Zone = "HurtTrigger";
inline constexpr const char* Mine = "Mine";
inline constexpr const char* World = "World";  // the suicide key
}  // namespace hazard

// Damage that kills whatever the health: mines, deadly zones, the suicide key; falls are capped here.
inline constexpr int32_t kLethalHazardDamage = 999;
// The largest body-part factor (the head's hit box).
inline constexpr float kHeadDamageFactor = 2.5f;

class DamageRules {
public:
    DamageRules();

    // A weapon, projectile or vehicle shell may deal up to `largestAmount` under this name.
    void AdmitSource(const std::string& name, int32_t largestAmount);
    // True for the hazards and every admitted name.
    bool Knows(const std::string& source) const { return sources_.count(source) > 0; }
    // Something was admitted: before that (a hub without a catalogue) names cannot be judged.
    bool admitted() const { return admitted_; }
    // The largest amount times the head factor; a hit (amount times its factor) above it is refused.
    double Limit() const { return double(largest_) * double(kHeadDamageFactor); }
    int32_t largestAmount() const { return largest_; }

private:
    std::set<std::string> sources_;
    bool admitted_ = false;
    int32_t largest_ = kLethalHazardDamage;
};

}  // namespace ft
