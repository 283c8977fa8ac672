// VehicleStats.cpp -- the seat table, the enter, seat change and exit requests and their receivers.
#include "game/vehicles/VehicleStats.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/CharacterController.h"
#include "game/match/GameManager.h"
#include "game/match/MatchHud.h"
#include "game/match/PlayerProperties.h"
#include "game/match/PlayerSettings.h"
#include "game/match/TextTable.h"
#include "game/player/PlayerInputManager.h"
#include "game/player/PlayerStats.h"
#include "game/vehicles/VehicleManager.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/NetClient.h"
#include "net/NetTransformView.h"
#include "net/NetView.h"

namespace ft {

namespace {

NetPlayer* LocalPlayer() {
    NetClient* net = NetClient::Current();
    return net ? net->localPlayer() : nullptr;
}

// True while the player is still a member of the current room. The lookup by actor number must
// give back this same object, so a pointer kept from someone who has gone does not pass; null
// gives false.
bool InRoom(const NetPlayer* p) {
    NetClient* net = NetClient::Current();
    return p && !p->hasLeft() && net && net->FindPlayer(p->actorNumber()) == p;
}

// The player's living avatar: the object named by his nick name, preferring one his view owns.
GameObject* AvatarOf(const NetPlayer* player) {
    // Tries three sources in order: a living PlayerStats whose view the player owns, then the
    // object tagged on the player, then an object with his nick name. The last two are not checked
    // for life, so callers that care ask AvatarAlive as well.
    if (!player) return nullptr;
    Context& ctx = Context::current();
    for (PlayerStats* s : ctx.FindObjectsOfType<PlayerStats>())
        if (NetView* v = s->PlayerVarnetView.get(); v && v->ownerActor() == player->actorNumber() && s->isAlive)
            return s->gameObject();
    if (GameObject* tagged = player->tagObject()) return tagged;
    return ctx.FindObject(player->nickName());
}

// False for a null avatar and for one without PlayerStats, so a missing avatar counts as dead.
bool AvatarAlive(GameObject* avatar) {
    PlayerStats* s = avatar ? avatar->GetComponent<PlayerStats>() : nullptr;
    return s && s->isAlive;
}

void SetHudPanel(bool shown) {
    if (MatchHud* hud = MatchHud::instance()) hud->Show(HudPanel::PlayerHud, shown);
}

// The tag pointer serves only to name the component type; callers pass a typed nullptr and it is
// not dereferenced. A null object or an absent component is skipped, so callers need not test the
// avatar first.
void SetEnabledOn(GameObject* g, bool enabled, auto* typeTag) {
    using T = std::remove_pointer_t<decltype(typeTag)>;
    if (!g) return;
    if (T* c = g->GetComponent<T>()) c->SetEnabled(enabled);
}

}  // namespace

// The names of the three receivers (enter, seat change, exit) must match the strings given to
// view->RPC below, or the calls do not find their methods.
VehicleStats::VehicleStats() {
    Expose("OnPlayerVehicleEnterRequest", &VehicleStats::OnPlayerVehicleEnterRequest);
    Expose("OnPlayerEnter", &VehicleStats::OnPlayerEnter);
    Expose("OnPlayerSeatChange", &VehicleStats::OnPlayerSeatChange);
    Expose("OnPlayerExit", &VehicleStats::OnPlayerExit);
}

// Recounts the owned seats into the shared member count, which IsVehicleEmptyCheck overwrites too.
// With two seats and one taken, count is 1 and both checks are false; with no seats at all both
// are true.
bool VehicleStats::IsVehicleFullCheck() {
    count = 0;
    for (const VehicleSeat& s : VehicleStatistics.Seats) count += s.SeatOwner != nullptr;
    return count == int(VehicleStatistics.Seats.size());
}

bool VehicleStats::IsVehicleEmptyCheck() {
    count = 0;
    for (const VehicleSeat& s : VehicleStatistics.Seats) count += s.SeatOwner != nullptr;
    return count == 0;
}

int VehicleStats::SeatOf(const NetPlayer* player) const {
    // Without this test a null player would match the first free seat, because a free seat's owner
    // is null.
    if (!player) return -1;
    const auto& seats = VehicleStatistics.Seats;
    for (size_t i = 0; i < seats.size(); ++i)
        if (seats[i].SeatOwner == player) return int(i);
    return -1;
}

// Gives -1 when the local player holds no seat here or there is no connection.
int VehicleStats::GetPlayerCurrentSeatIndex() const { return SeatOf(LocalPlayer()); }

std::string VehicleStats::VehicleEnterHint() const {
    VehicleManager* manager = VehicleManager::instance();
    // No manager means no hint. A prompt set by the map wins over the text table's, which names
    // the key bound to Use.
    if (!manager) return std::string();
    if (!manager->VehicleEnterHinstring.empty()) return manager->VehicleEnterHinstring;
    return TrFormat("vehicle.enter", {BoundKeyName(InputAction::Use)});
}

// Every seat call is sent by the client of the player it names; a peer speaking for another is refused.
bool VehicleStats::FromThePlayer(const NetPlayer* player, const char* call) const {
    const int32_t sender = NetView::currentRpcInfo().senderActor;
    // A null player has no actor number to compare, so it passes here. The enter and seat change
    // receivers then drop it through InRoom, while OnPlayerExit uses it to clear up after someone
    // who has gone.
    if (!player || sender == player->actorNumber()) return true;
    Log::Warning("Vehicle '{}': actor {} sent \"{}\" for {}; refused", name(), sender, call, player->nickName());
    return false;
}

bool VehicleStats::ValidSeat(int32_t index, const char* call) const {
    // The sign is tested before the cast: -1 as size_t would be a huge number. Receivers call this
    // before they index Seats, since the index comes from another client.
    if (index >= 0 && size_t(index) < VehicleStatistics.Seats.size()) return true;
    Log::Warning("Vehicle '{}': \"{}\" names seat {}, which it does not have; ignored", name(), call, index);
    return false;
}

// Requests (local client) ---------------------------------------------------------------------------

void VehicleStats::OnPlayerVehicleEnterRequest() {
    NetPlayer* me = LocalPlayer();
    NetView* view = VehicleVarnetView.get();
    // Quits without sending if the player already sits in this vehicle or the one second pause
    // after the last enter or exit is still running.
    if (!me || !view || !CanEnter || SeatOf(me) >= 0) return;
    const Team myTeam = TeamExtensions::GetTeam(me);
    // Team none admits anybody; otherwise the player must be on the team that OnPlayerEnter last
    // stored.
    if (VehicleStatistics.VehicleTeam != Team::none && VehicleStatistics.VehicleTeam != myTeam) return;
    // Picks the lowest free seat: with seat 0 taken and seat 1 free the loop ends with seat = 1,
    // and with both taken it stays -1 and nothing is sent.
    int seat = -1;
    for (size_t i = 0; i < VehicleStatistics.Seats.size() && seat < 0; ++i)
        if (!VehicleStatistics.Seats[i].SeatOwner) seat = int(i);
    if (seat < 0) return;
    // Buffered, so that players who join later replay the enter and see the seat taken. If the
    // send fails, the HUD and the InVehicle flag stay untouched.
    if (!view->RPC("OnPlayerEnter", RpcTarget::AllBuffered, me, int32_t(seat))) return;
    SetHudPanel(false);
    if (GameManager* hub = GameManager::instance()) hub->InVehicle = true;
    // Until the service's order is known, an enter by another for this seat may have come first.
    if (SeatOf(me) == seat) {
        pendingSeat_ = seat;
        NetClient* net = NetClient::Current();
        // The callback may run after this vehicle is gone, so it holds a Ref and tests it instead
        // of capturing this.
        Ref<VehicleStats> self(this);
        if (!net || !net->RunAfterServiceOrder([self, seat] {
                if (VehicleStats* v = self.get()) v->OnOwnEnterOrdered(seat);
            }))
            pendingSeat_ = -1;
    }
}

void VehicleStats::OnOwnEnterOrdered(int seat) {
    // Clears the mark only if it still stands for this seat; an exit, a lost enter or a newer
    // request may have changed it meanwhile.
    if (pendingSeat_ == seat) pendingSeat_ = -1;
}

void VehicleStats::ExitRequestCheck() {
    PlayerInputManager* input = PlayerInputManager::instance();
    GameManager* hub = GameManager::instance();
    // CanEnter gates leaving as well as entering, so the press of use that took the seat cannot
    // also give it up within the next second.
    if (!input || !hub || !input->UseButton || !hub->InVehicle || !CanEnter) return;
    const int seat = GetPlayerCurrentSeatIndex();
    if (seat < 0) return;
    SendExit(seat, true);
}

// Shared by the use key and by death. The seat table is not changed here but in OnPlayerExit,
// which every client runs; only the local HUD and the InVehicle flag are set here. A death passes
// showHud = false and leaves the panel as it is.
void VehicleStats::SendExit(int seat, bool showHud) {
    NetView* view = VehicleVarnetView.get();
    if (!view) return;
    view->RPC("OnPlayerExit", RpcTarget::AllBuffered, LocalPlayer(), int32_t(seat));
    if (showHud) SetHudPanel(true);
    if (GameManager* hub = GameManager::instance()) hub->InVehicle = false;
}

void VehicleStats::SeatChangeRequestCheck() {
    PlayerInputManager* input = PlayerInputManager::instance();
    GameManager* hub = GameManager::instance();
    NetView* view = VehicleVarnetView.get();
    if (!input || !hub || !view) return;
    const std::pair<bool, int> keys[] = {{input->FirstSeat, 0}, {input->SecondSeat, 1}};
    for (auto [pressed, target] : keys) {
        if (!pressed || !hub->InVehicle || VehicleStatistics.Seats.size() < 2) continue;
        // Read again for each key, because the change sent for the first key may already have
        // moved the player when the second is tested.
        const int mine = GetPlayerCurrentSeatIndex();
        if (mine < 0) continue;
        NetPlayer* owner = VehicleStatistics.Seats[size_t(target)].SeatOwner;
        // A seat held by somebody else is not asked for. The player's own seat passes, and
        // OnPlayerSeatChange copes with a move from a seat to itself.
        if (owner && owner != LocalPlayer()) continue;
        if (!view->RPC("OnPlayerSeatChange", RpcTarget::AllBuffered, LocalPlayer(), int32_t(target), int32_t(mine))) continue;
        // As with an enter: another's call for the target seat may have reached the service first.
        if (target != mine && SeatOf(LocalPlayer()) == target) {
            // Both ends are kept: the target tells which foreign call beats ours, the origin is
            // where LoseOwnSeatChange tries to put the player back.
            pendingFrom_ = mine;
            pendingTo_ = target;
            NetClient* net = NetClient::Current();
            Ref<VehicleStats> self(this);
            if (!net || !net->RunAfterServiceOrder([self, target] {
                    // The target is compared so that a late callback does not wipe a newer change.
                    // After 0 to 1 and then 1 to 0, the callback for seat 1 finds pendingTo_ at 0
                    // and leaves it alone.
                    if (VehicleStats* v = self.get(); v && v->pendingTo_ == target) v->pendingFrom_ = v->pendingTo_ = -1;
                }))
                pendingFrom_ = pendingTo_ = -1;
        }
    }
}

// A dead occupant never presses use again: his client frees the seat for everybody.
void VehicleStats::DeathCheck() {
    GameManager* hub = GameManager::instance();
    const int seat = GetPlayerCurrentSeatIndex();
    // Once the exit has freed the seat this index is -1, which stops the exit from being sent
    // again each frame. CanEnter is not asked, so a death right after entering still frees the
    // seat.
    if (seat < 0 || !hub) return;
    // The avatar, not the hub: at the end of a match the hub counts nobody alive, yet the
    // occupants stay seated and frozen until the next map.
    if (AvatarAlive(AvatarOf(LocalPlayer()))) return;
    SendExit(seat, false);
}

void VehicleStats::Update() {
    ExitRequestCheck();
    SeatChangeRequestCheck();
    DeathCheck();
    GameManager* hub = GameManager::instance();
    // While no match is active, every seat's driving, turret and camera components are held off
    // each frame, but the seat owners stay in the table.
    if (hub && !hub->MatchActive)
        for (size_t i = 0; i < VehicleStatistics.Seats.size(); ++i) SetSeatBehaviours(int(i), false);
}

// Receivers (every client) ----------------------------------------------------------------------------

void VehicleStats::SetSeatBehaviours(int seat, bool enabled) {
    // SetEnabled is called only on a real change, because Update comes through here every frame
    // while the match is inactive. Empty references are skipped; the seat index must already be
    // valid.
    for (auto& ref : VehicleStatistics.Seats[size_t(seat)].SeatBehaviours)
        if (Component* c = ref.get(); c && c->enabled() != enabled) c->SetEnabled(enabled);
}

// Only the client the call is about sends the transfer: the service tells everyone else, and a
// late joiner replaying old calls must not hand views around again.
void VehicleStats::GiveSeatView(int seat, NetPlayer* player) {
    NetView* view = VehicleStatistics.Seats[size_t(seat)].SeatVarnetView.get();
    NetClient* net = NetClient::Current();
    if (!view || !net || !net->inRoom()) return;
    // Actor 0 stands for no owner, which is how a seat's view is released. Comparing first avoids
    // sending a transfer that would change nothing as far as this client knows.
    const int32_t want = player ? player->actorNumber() : 0;
    if (view->ownerActor() != want) view->TransferOwnership(player);
}

void VehicleStats::Attach(GameObject* avatar, int seat, bool remoteAvatar) {
    Transform* at = VehicleStatistics.Seats[size_t(seat)].SeatPlayerPos.get();
    if (!avatar || !at) return;
    // A remote avatar rides with the seat; its own stream would pull it back to where it was.
    if (remoteAvatar) SetEnabledOn(avatar, false, (NetTransformView*)nullptr);
    avatar->transform()->SetParent(at, true);
    // Zero in the seat's space puts the avatar exactly on the seat point, which then carries it
    // along with the vehicle.
    avatar->transform()->SetLocalPosition({});
}

void VehicleStats::Detach(GameObject* avatar) {
    if (!avatar) return;
    // Undoes Attach. The stream component is switched on for local and remote avatars alike; for a
    // local one, which Attach left on, this changes nothing.
    avatar->transform()->SetParent(nullptr, true);
    SetEnabledOn(avatar, true, (NetTransformView*)nullptr);
}

// Clears only the table entry. PlayersInVehicle, the seat's view, its components and the avatar
// are left to the caller.
void VehicleStats::FreeSeat(int seat) {
    VehicleSeat& s = VehicleStatistics.Seats[size_t(seat)];
    s.SeatOwner = nullptr;
    s.SeatOwnerName.clear();
}

void VehicleStats::PutLocalOnFoot(GameObject* avatar, int seat) {
    VehicleSeat& s = VehicleStatistics.Seats[size_t(seat)];
    // Moves the local avatar out and hands the controls back, the reverse of the local part of
    // OnPlayerEnter. The table, the HUD panel and InVehicle stay with the callers. With a null
    // avatar the seat's components are still switched off and CurrentVehicle is still cleared.
    const bool alive = AvatarAlive(avatar);
    if (avatar && s.SeatExit.get()) {
        avatar->transform()->SetPosition(s.SeatExit->position());
        // Other clients snap to the exit rather than glide through the hull to it.
        if (auto* sync = avatar->GetComponent<NetTransformView>()) sync->Teleport();
    }
    Detach(avatar);
    if (avatar) {
        // Upright again: the seat may have left the avatar tilted with the hull.
        const float yaw = avatar->transform()->eulerAngles().y;
        avatar->transform()->SetRotation(Quaternion::Euler(0, yaw, 0));
    }
    SetSeatBehaviours(seat, false);
    GameManager* hub = GameManager::instance();
    if (hub) hub->CurrentVehicle = Ref<GameObject>();
    if (!alive) return;  // the death flow owns the camera and the controls of a dead avatar
    // The character controller comes back after the avatar has been moved, detached and set
    // upright, so it starts from the final pose.
    SetEnabledOn(avatar, true, (CharacterController*)nullptr);
    if (hub) hub->SetPlayerCameraActiveState(true);
    SetEnabledOn(avatar, true, (PlayerWeaponManager*)nullptr);
    if (PlayerInputManager* input = PlayerInputManager::instance()) input->FreezePlayerControls = false;
}

// Another player's call for the seat our pending enter took reached the service first: the seat is
// his everywhere, and the local player goes back on foot.
void VehicleStats::LoseOwnEnter(int seat, NetPlayer* winner) {
    NetPlayer* me = LocalPlayer();
    pendingSeat_ = -1;
    ++refusedEnters_;
    Log::Info("Vehicle '{}': {} took seat {} first; back on foot", name(), winner->nickName(), seat);
    std::erase(VehicleStatistics.PlayersInVehicle, me);
    // The seat must be empty on return, because the receiver that called this goes on to seat the
    // winner in it.
    FreeSeat(seat);
    // Our transfer of the seat's view reached the service after his, whatever this client believes
    // now: give it to him unconditionally.
    if (NetView* v = VehicleStatistics.Seats[size_t(seat)].SeatVarnetView.get()) v->TransferOwnership(winner);
    PutLocalOnFoot(AvatarOf(me), seat);
    SetHudPanel(true);
    if (GameManager* hub = GameManager::instance()) hub->InVehicle = false;
}

// The same for a seat change of ours: back to the seat we came from if it is still free, else on foot.
void VehicleStats::LoseOwnSeatChange(NetPlayer* winner) {
    NetPlayer* me = LocalPlayer();
    // Copied before the members are reset, as the rest of the method needs both. For a lost move
    // from 0 to 1, from is 0 and to is 1.
    const int from = pendingFrom_, to = pendingTo_;
    pendingFrom_ = pendingTo_ = -1;
    ++refusedEnters_;
    Log::Info("Vehicle '{}': {} took seat {} first; back to seat {}", name(), winner->nickName(), to, from);
    VehicleSeat& back = VehicleStatistics.Seats[size_t(from)];
    FreeSeat(to);
    if (NetView* v = VehicleStatistics.Seats[size_t(to)].SeatVarnetView.get()) v->TransferOwnership(winner);
    SetSeatBehaviours(to, false);
    // Somebody has taken the old seat meanwhile, so the player leaves the vehicle by the exit of
    // the seat he lost and comes off the passenger list.
    if (back.SeatOwner) {
        std::erase(VehicleStatistics.PlayersInVehicle, me);
        PutLocalOnFoot(AvatarOf(me), to);
        SetHudPanel(true);
        if (GameManager* hub = GameManager::instance()) hub->InVehicle = false;
        return;
    }
    // PlayersInVehicle needs no change on this path, since the player has stayed in the same
    // vehicle throughout.
    back.SeatOwner = me;
    back.SeatOwnerName = me->nickName();
    if (NetView* v = back.SeatVarnetView.get()) v->TransferOwnership(me);
    SetSeatBehaviours(from, true);
    Attach(AvatarOf(me), from, false);
}

void VehicleStats::OnPlayerEnter(NetPlayer* player, int32_t SeatIndex) {
    if (!InRoom(player) || !FromThePlayer(player, "OnPlayerEnter") || !ValidSeat(SeatIndex, "OnPlayerEnter")) return;
    VehicleSeat& seat = VehicleStatistics.Seats[size_t(SeatIndex)];
    NetPlayer* me = LocalPlayer();
    const int held = SeatOf(player);
    // One seat per player and vehicle. This also means that in the conflict below the caller is
    // somebody other than the seat's owner.
    if (held >= 0) {
        Log::Warning("Vehicle '{}': {} already holds seat {}; a second enter is ignored", name(), player->nickName(), held);
        return;
    }
    if (seat.SeatOwner) {
        // A pending mark means our claim was applied here before the service had ordered it, so
        // the call arriving now came first and wins. Both branches empty the seat and fall through
        // to seat the winner. Without a mark the current owner keeps the seat and the newcomer is
        // refused.
        if (seat.SeatOwner == me && pendingSeat_ == SeatIndex) {
            LoseOwnEnter(SeatIndex, player);
        } else if (seat.SeatOwner == me && pendingTo_ == SeatIndex) {
            LoseOwnSeatChange(player);
        } else {
            ++refusedEnters_;
            Log::Info("Vehicle '{}': seat {} is {}'s; the enter of {} is refused", name(), SeatIndex,
                      seat.SeatOwnerName, player->nickName());
            return;
        }
    }
    GameObject* avatar = AvatarOf(player);
    // Set on every client: for one second nobody can send an enter or a use-key exit for this
    // vehicle, until PlayerEnterDelay lifts the block.
    CanEnter = false;
    if (player == me) GiveSeatView(SeatIndex, player);
    seat.SeatOwner = player;
    seat.SeatOwnerName = player->nickName();
    // The vehicle takes the team of whoever entered last, which later enter requests are checked
    // against.
    VehicleStatistics.VehicleTeam = TeamExtensions::GetTeam(player);
    VehicleStatistics.PlayersInVehicle.push_back(player);
    if (player == me) {
        // Only the occupant's client turns on the seat's components and switches off the weapon,
        // camera and walking controls; elsewhere the avatar is just attached.
        SetSeatBehaviours(SeatIndex, true);
        GameManager* hub = GameManager::instance();
        if (hub) hub->CurrentVehicle = Ref<GameObject>(transform()->root()->gameObject());
        SetEnabledOn(avatar, false, (PlayerWeaponManager*)nullptr);
        if (hub) hub->SetPlayerCameraActiveState(false);
        if (PlayerInputManager* input = PlayerInputManager::instance()) input->FreezePlayerControls = true;
        SetEnabledOn(avatar, false, (CharacterController*)nullptr);
    }
    Attach(avatar, SeatIndex, player != me);
    StartRoutine(PlayerEnterDelay(1.0f));
}

void VehicleStats::OnPlayerSeatChange(NetPlayer* player, int32_t SeatIndex, int32_t OldSeatIndex) {
    if (!InRoom(player) || !FromThePlayer(player, "OnPlayerSeatChange") || !ValidSeat(SeatIndex, "OnPlayerSeatChange") ||
        !ValidSeat(OldSeatIndex, "OnPlayerSeatChange"))
        return;
    VehicleSeat& from = VehicleStatistics.Seats[size_t(OldSeatIndex)];
    VehicleSeat& to = VehicleStatistics.Seats[size_t(SeatIndex)];
    NetPlayer* me = LocalPlayer();
    // Another player moves into the seat this client believes is its own. If our claim is still
    // pending we give way, which empties the seat so that the check below lets him through; if it
    // is settled, that check turns him down.
    if (from.SeatOwner == player && to.SeatOwner == me && player != me) {
        if (pendingSeat_ == SeatIndex) LoseOwnEnter(SeatIndex, player);
        else if (pendingTo_ == SeatIndex) LoseOwnSeatChange(player);
    }
    if (from.SeatOwner != player || (to.SeatOwner && to.SeatOwner != player)) {
        Log::Warning("Vehicle '{}': {} cannot move from seat {} to seat {}; ignored", name(), player->nickName(),
                     OldSeatIndex, SeatIndex);
        return;
    }
    if (player == me) {
        GiveSeatView(OldSeatIndex, nullptr);
        GiveSeatView(SeatIndex, player);
    }
    // The old seat is cleared before the new one is filled, since both references may name the
    // same seat. For a change from 1 to 1 the reverse order would leave the player without a seat;
    // the components below are switched off and then on for the same reason.
    from.SeatOwner = nullptr;
    from.SeatOwnerName.clear();
    to.SeatOwner = player;
    to.SeatOwnerName = player->nickName();
    if (player == me) {
        SetSeatBehaviours(OldSeatIndex, false);
        SetSeatBehaviours(SeatIndex, true);
    }
    Attach(AvatarOf(player), SeatIndex, player != me);
}

void VehicleStats::OnPlayerExit(NetPlayer* player, int32_t SeatIndex) {
    if (!FromThePlayer(player, "OnPlayerExit") || !ValidSeat(SeatIndex, "OnPlayerExit")) return;
    VehicleSeat& seat = VehicleStatistics.Seats[size_t(SeatIndex)];
    if (!InRoom(player)) {
        // The player has left the room, as when a late joiner replays an old exit. The seat is
        // freed only if its holder is gone too, so someone who has taken it since keeps it.
        std::erase(VehicleStatistics.PlayersInVehicle, nullptr);
        if (!seat.SeatOwner || !InRoom(seat.SeatOwner)) FreeSeat(SeatIndex);
        return;
    }
    if (seat.SeatOwner != player) {
        Log::Warning("Vehicle '{}': {} left seat {}, which is not his; ignored", name(), player->nickName(), SeatIndex);
        return;
    }
    NetPlayer* me = LocalPlayer();
    GameObject* avatar = AvatarOf(player);
    CanEnter = false;
    std::erase(VehicleStatistics.PlayersInVehicle, player);
    if (player == me) {
        // The player has left by himself, so a later call for the seat must not be treated as
        // beating a claim of his.
        if (pendingSeat_ == SeatIndex) pendingSeat_ = -1;
        pendingFrom_ = pendingTo_ = -1;
        PutLocalOnFoot(avatar, SeatIndex);
    } else {
        Detach(avatar);
    }
    FreeSeat(SeatIndex);
    if (player == me) GiveSeatView(SeatIndex, nullptr);
    // Runs for every occupant's exit, not just the local player's, and clears the use prompt on
    // this client.
    if (MatchHud* hud = MatchHud::instance()) hud->SetText(HudText::UsePrompt, "");
    StartRoutine(PlayerEnterDelay(1.0f));
}

void VehicleStats::OnVarnetPlayerDisconnected(NetPlayer* player) {
    // Runs through the whole table without stopping at the first match, so no seat is left in the
    // name of the player who has gone. His avatar is detached first, so that it does not stay
    // parented to the vehicle.
    for (size_t i = 0; i < VehicleStatistics.Seats.size(); ++i) {
        VehicleSeat& s = VehicleStatistics.Seats[i];
        if (s.SeatOwner != player) continue;
        Detach(AvatarOf(player));
        FreeSeat(int(i));
    }
    std::erase(VehicleStatistics.PlayersInVehicle, player);
}

Routine VehicleStats::PlayerEnterDelay(float TimeToWait) {
    // Suspends without blocking the frame. Enter and exit both start it right after setting
    // CanEnter to false, and it is what sets the flag back.
    co_await Seconds(TimeToWait);
    CanEnter = true;
}

}  // namespace ft
