// PlayerDamage.cpp -- judging and sending one hit on a player.
#include "game/player/PlayerDamage.h"

#include "game/match/DamageRules.h"
#include "game/player/HitTimes.h"

#include <cmath>

#include "engine/core/Math.h"
#include "net/NetPlayer.h"
#include "net/NetView.h"

namespace ft {

// Judges a hit on a player, works out the health it takes and sends it as a remote call.
// CheckPlayerDamage and DamageTaken only return a result and change no state; SendPlayerDamage
// does no judging of its own.
const char* DamageFaultName(DamageFault fault) {
    switch (fault) {
        case DamageFault::None: return "none";
        case DamageFault::NotFinite: return "not a finite factor";
        case DamageFault::Negative: return "negative";
        case DamageFault::TooLarge: return "too large";
        case DamageFault::UnknownAttacker: return "unknown attacker";
        case DamageFault::UnknownSource: return "unknown weapon or hazard";
        case DamageFault::SpawnProtected: return "spawn protection";
    }
    return "?";
}

DamageFault CheckPlayerDamage(const PlayerDamage& hit, const DamageJudge& judge) {
    // Must come first: every comparison with NaN is false, so a NaN factor would slip past the
    // sign and limit checks below.
    if (!std::isfinite(hit.bodyPartFactor)) return DamageFault::NotFinite;
    if (hit.amount < 0 || hit.bodyPartFactor < 0.0f) return DamageFault::Negative;
    // Multiplied as doubles, so a large amount cannot overflow int32. A product exactly at the
    // limit passes.
    if (double(hit.amount) * double(hit.bodyPartFactor) > judge.limit) return DamageFault::TooLarge;
    if (judge.inRoom && (!hit.attacker || (judge.sender && judge.sender != hit.attacker)))
        return DamageFault::UnknownAttacker;
    if (!judge.sourceKnown) return DamageFault::UnknownSource;
    if (judge.spawnProtected && !(hit.selfInflicted && hit.source == hazard::World)) return DamageFault::SpawnProtected;
    return DamageFault::None;
}

int32_t DamageTaken(const PlayerDamage& hit) {
    // 25 at factor 0.5 is 12.5 and takes 12; 27 at 0.5 is 13.5 and takes 14.
    return Mathf::RoundToEven(double(hit.amount) * double(hit.bodyPartFactor));
}

void SendPlayerDamage(NetView* view, const PlayerDamage& hit) {
    if (!view) return;
    // Stamped before the call goes out, so the measured delay includes the sending.
    if (hit.attacker && !hit.selfInflicted) HitTimes::Sent(hit.attacker->actorNumber(), view->viewId);
    view->RPC("ApplyPlayerDamage", RpcTarget::All, hit.amount, hit.source, hit.attacker, hit.bodyPartFactor,
              hit.selfInflicted);
}

}  // namespace ft
