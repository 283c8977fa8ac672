// ModesFixture.h -- clients in a match of any mode, with real avatars, and kills as the victim's
// client reports them.
#pragma once

#include <functional>

#include "engine/physics/PhysicsWorld.h"
#include "game/match/DamageRules.h"
#include "game/match/EventManager.h"
#include "game/match/MatchCatalogue.h"
#include "game/match/MatchFixture.h"
#include "game/modes/GG.h"
#include "game/modes/TDM.h"
#include "game/player/PlayerInputManager.h"
#include "game/player/PlayerStats.h"
#include "game/ui/InGameUI.h"
#include "game/weapons/PlayerWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/NetView.h"

namespace ft::test {

// Slots of the menu's catalogue.
enum ModeSlot : int { kTeamDeathmatch = 0, kDeathmatch = 1, kTestMode = 2, kGunGame = 3 };

// Test helpers that drive several game clients in one process. A test adds players first, then one
// creates a room and the others join it, and only then do they spawn, kill and respawn. Most steps
// act on one client through In and then poll with RunUntil until that client shows the result, so
// a helper that returns without a failure leaves its client in the state the next one needs.
class ModesFixture : public MatchFixture {
protected:
    Context& Player(const std::string& name, const std::string& nick) {
        Context& c = AddPlayer(name, nick);
        c.AddSubsystem<PhysicsWorld>();
        return c;
    }

    // Null both for a slot past the end of the list and for a listed mode that has no component,
    // so callers must check before using it.
    Component* Mode(Context& c, int slot) {
        GameManager& hub = Hub(c);
        return size_t(slot) < hub.GameTypeList.size() ? hub.GameTypeList[size_t(slot)].GameTypeBehaviour.get() : nullptr;
    }
    bool Running(Context& c, int slot) {
        Component* m = Mode(c, slot);
        return Net(c).inRoom() && m && m->enabled() && Hub(c).MatchActive;
    }

    // Chooses the mode in the menu, sets the limits and creates `room`.
    void Create(Context& c, const std::string& room, int slot, float minutes, int scoreLimit = 0) {
        In(c, [&] {
            // The menu is stepped forward, not set, so the count is right only while slot 0 is
            // selected: kGunGame takes three steps from there.
            for (int i = 0; i < slot; ++i) Menu(c)->NextGameType();
            Hub(c).GameTimeLimit = minutes;
            Hub(c).GameScoreLimit = float(scoreLimit);
            Menu(c)->GameNameInputField->SetTextWithoutNotify(room);
            Menu(c)->CreateServer();
            return 0;
        });
    }
    void CreateAndStart(Context& c, const std::string& room, int slot, float minutes, int scoreLimit = 0) {
        Create(c, room, slot, minutes, scoreLimit);
        // A fatal assertion in a helper returns from the helper only; the calling test runs on
        // unless it checks for the failure itself.
        ASSERT_TRUE(h.RunUntil([&] { return Running(c, slot); })) << "the creator's match never started";
    }
    // `slot` does not choose the mode, it only tells the wait which mode component must be
    // running; the room is found by name alone.
    void Join(Context& c, const std::string& room, int slot) {
        In(c, [&] {
            matchnet::RoomListEntry entry;
            entry.name = room;
            Menu(c)->JoinServer(entry);
            return 0;
        });
        ASSERT_TRUE(h.RunUntil([&] { return Running(c, slot); })) << "the joiner's match never started";
    }

    int32_t Actor(Context& c) { return Net(c).localPlayer()->actorNumber(); }
    // `owner`'s living avatar as `on` sees it.
    PlayerStats* AvatarOf(Context& on, Context& owner) {
        // Each client holds its own copies of the avatars, so the actor number is what links the
        // owner to the copy on `on`. Dead avatars are skipped, which makes null the normal answer
        // between a death and the next spawn.
        const int32_t actor = Actor(owner);
        for (PlayerStats* s : on.FindObjectsOfType<PlayerStats>())
            if (NetView* v = s->PlayerVarnetView.get(); v && v->ownerActor() == actor && s->isAlive) return s;
        return nullptr;
    }
    bool Spawned(Context& c) { return Hub(c).IsAlive && AvatarOf(c, c); }
    void Spawn(Context& c, const std::string& team) {
        In(c, [&] { Hub(c).SpawnPlayer(team); return 0; });
        ASSERT_TRUE(h.RunUntil([&] { return Spawned(c); })) << c.name() << " never spawned";
    }
    // The weapon id in the local player's hands (-1: none).
    int InHand(Context& c) {
        PlayerStats* me = AvatarOf(c, c);
        auto* manager = me ? me->gameObject()->GetComponent<PlayerWeaponManager>() : nullptr;
        GameObject* w = manager ? manager->CurrentWeaponObject() : nullptr;
        PlayerWeapon* weapon = w && w->activeSelf() ? w->GetComponent<PlayerWeapon>() : nullptr;
        return weapon ? weapon->WeaponID : -1;
    }

    // `victim`'s client takes lethal damage from `killer` (the victim himself for a fall or his own
    // grenade), the way a hit reports it.
    void Kill(Context& victim, Context* killer, bool selfInflicted = false) {
        // The avatar is dereferenced below, so the victim must have spawned before the damage is
        // applied.
        ASSERT_TRUE(h.RunUntil([&] { return Spawned(victim); }, 60 * 8)) << victim.name() << " is not alive to die";
        ASSERT_TRUE(WaitOutSpawnProtection());
        In(victim, [&] {
            // The attacker is looked up in the victim's own player list, since a NetPlayer taken
            // from the killer's client would belong to another session.
            NetPlayer* attacker = killer ? Net(victim).FindPlayer(Actor(*killer)) : nullptr;
            AvatarOf(victim, victim)->ApplyPlayerDamage(kLethalHazardDamage, hazard::Mine, attacker, 1.0f, selfInflicted);
            return 0;
        });
        // Only the victim's client is waited for; other clients may learn of the death later, so
        // tests poll for its effects there.
        ASSERT_TRUE(h.RunUntil([&] { return !Hub(victim).IsAlive; }, 60)) << victim.name() << " did not die";
    }

    // After a death the mode's spawn menu comes back; `press` is the button the player presses there.
    void RespawnThroughTheMenu(Context& c, const std::function<void(InGameUI&)>& press) {
        InGameUI& ui = *c.Instance<InGameUI>();
        ASSERT_TRUE(h.RunUntil([&] {
            GameObject* menu = Hub(c).Teambased ? ui.TDMSpawnMenu.get() : ui.DMSpawnMenu.get();
            return menu && menu->activeSelf();
        }, 120)) << c.name() << ": no spawn menu after the death";
        In(c, [&] { press(ui); return 0; });
        ASSERT_TRUE(h.RunUntil([&] { return Spawned(c); }, 120)) << c.name() << " never spawned again";
    }

    template <class F>
    bool Everywhere(std::initializer_list<Context*> clients, F&& pred, int frames = 300) {
        // All clients must satisfy the predicate in the same poll; one that passed earlier is
        // asked again.
        return h.RunUntil([&] {
            for (Context* c : clients)
                if (!In(*c, [&] { return pred(*c); })) return false;
            return true;
        }, frames);
    }
};

}  // namespace ft::test
