// VarnetNetworkManager.cpp -- lobby, room, property and membership notifications turned into hub calls.
#include "game/lobby/VarnetNetworkManager.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/Context.h"
#include "engine/core/SingleInstance.h"
#include "game/match/GameManager.h"
#include "game/ui/MainMenuUI.h"
#include "game/match/MatchFrontEnd.h"
#include "game/match/MatchNet.h"
#include "game/match/MatchRules.h"
#include "game/match/TextTable.h"
#include "net/wire/Messages.h"
#include "game/match/ZellTeams.h"
#include "net/NetClient.h"
#include "game/vehicles/VehicleStats.h"

namespace ft {

// Reacts to the service's notifications by changing the match hub, the menu and the team roster.
// Joining a room refreshes the roster, takes over the time limit, settles a unique nickname and
// then waits in a routine until the room names its mode, when the hub can start it. A later
// property change brings the start time of the match. Failures end in the menu with an error text;
// a connection lost in a map first goes through OnGameError, which leaves the match. The hub and
// the roster are looked up at each use, and their part is skipped when they are absent.
VarnetNetworkManager::VarnetNetworkManager() {
    Expose("OnGameError", &VarnetNetworkManager::OnGameError);
}

VarnetNetworkManager* VarnetNetworkManager::instance() { return CurrentInstance<VarnetNetworkManager>(); }

void VarnetNetworkManager::Awake() {
    // A second instance stops here, before it could register itself as the lobby.
    if (!ClaimFirstInstance(this)) return;
    RegisterLobby();
    // Applied to a root object alone; one with a parent is left as it is.
    if (!gameObject()->parentObject()) context().DontDestroyOnLoad(gameObject());
}

void VarnetNetworkManager::UpdateRoster() {
    if (ZellTeams* teams = ZellTeams::instance()) teams->UpdateTeams();
}

void VarnetNetworkManager::OnJoinedLobby() {
    if (MainMenuUI* menu = MainMenuUI::instance()) frontend::SetActive(menu->MainMenuPanel, true);
    matchnet::SetAutomaticallySyncScene(true);
}

void VarnetNetworkManager::OnJoinedRoom() {
    GameManager* hub = GameManager::instance();
    UpdateRoster();
    if (hub) {
        const Value* tl = matchnet::RoomProperties().Find("tl");
        // "tl" is written as a float; a joiner takes it through its text, as any number is accepted.
        float minutes = tl ? std::strtof(tl->ToString().c_str(), nullptr) : 0.0f;
        // strtof accepts texts such as "inf" and "nan", and "-5" parses too; all of these become
        // 0, no limit. Without the property minutes is 0 and this branch is not entered, so `tl`
        // is not null inside it.
        if (!std::isfinite(minutes) || minutes < 0.0f) {
            Log::Warning("Room property \"tl\" = {} is not a time limit; the match has none", tl->ToString());
            minutes = 0.0f;
        }
        hub->GameTimeLimit = minutes;
    }
    std::vector<std::string> others;
    for (NetPlayer* p : matchnet::OtherPlayers()) others.push_back(matchnet::NickName(p));
    const std::string local = matchnet::LocalNickName();
    const std::string unique = UniqueNickName(local, others, context().random());
    // Written only when the name had to change, that is when the chosen name differs from the
    // local one.
    if (unique != local) matchnet::SetLocalNickName(unique);
    // The room may not carry "gm" yet at this point, so the mode start is left to a routine.
    StartRoutine(WaitTillGameTypeDeclared());
}

// Looks for "gm" ten times a second and hands over to the hub once. Leaving the room ends the
// loop, so a routine from an abandoned join does not wait on.
Routine VarnetNetworkManager::WaitTillGameTypeDeclared() {
    while (matchnet::InRoom()) {
        if (matchnet::RoomProperties().Has("gm")) {
            if (GameManager* hub = GameManager::instance()) hub->GetCurrentGameType();
            co_return;
        }
        co_await Seconds(0.1);
    }
}

// Unlike BackToMenuWithError this disconnects and loads the menu even when it is already the
// active scene; the hub connects again when it hears that the menu was loaded.
void VarnetNetworkManager::OnVarnetRandomJoinFailed() {
    matchnet::Disconnect();
    context().LoadScene("MainMenu");
    if (GameManager* hub = GameManager::instance()) {
        hub->ToggleLoadScreen(false);
        hub->DisplayErrorMessage(Tr("error.noRandomRoom"));
    }
}

void VarnetNetworkManager::BackToMenuWithError(const std::string& text) {
    // Having the menu active is not enough to stay: a load under way could still replace it with a
    // map, so the menu is loaded over it.
    if (context().activeSceneName() != "MainMenu" || context().isLoadingScene()) context().LoadScene("MainMenu");
    if (GameManager* hub = GameManager::instance()) {
        hub->Ingame = false;
        hub->ToggleLoadScreen(false);
        hub->DisplayErrorMessage(text);
    }
}

namespace {
// Why the service refused, in the player's language when the refusal is one it names.
std::string RefusalText(const NetClient* client) {
    // Without a client the reason is empty and the caller's message is shown without one.
    if (!client) return std::string();
    static const std::pair<wire::ErrorCode, const char*> kKeys[] = {
        {wire::ErrorCode::NameTaken, "NameTaken"},         {wire::ErrorCode::RoomFull, "RoomFull"},
        {wire::ErrorCode::RoomClosed, "RoomClosed"},       {wire::ErrorCode::RoomMissing, "RoomMissing"},
        {wire::ErrorCode::NoRandomRoom, "NoRandomRoom"},   {wire::ErrorCode::TooManyRooms, "TooManyRooms"},
        {wire::ErrorCode::AlreadyInRoom, "AlreadyInRoom"}, {wire::ErrorCode::NotInRoom, "NotInRoom"},
        {wire::ErrorCode::NotMaster, "NotMaster"},         {wire::ErrorCode::BadRequest, "BadRequest"},
        {wire::ErrorCode::DirectoryUnavailable, "DirectoryUnavailable"},
        {wire::ErrorCode::BadTicket, "BadTicket"},         {wire::ErrorCode::TooLarge, "TooLarge"},
        {wire::ErrorCode::WriteDenied, "WriteDenied"},     {wire::ErrorCode::NoSpectatorSeat, "NoSpectatorSeat"},
    };
    // RoomFull, for example, gives the text key "neterror.RoomFull". A new error code needs a row
    // above and a text under its key, else the service's own words are used.
    for (const auto& [code, name] : kKeys)
        if (client->lastErrorCode() == code) return Tr(std::string("neterror.") + name);
    // This text comes from the service, so its markup is escaped before it goes into a message.
    return EscapeRichText(client->lastError());
}
}  // namespace

void VarnetNetworkManager::OnCreateRoomFailed() {
    BackToMenuWithError(TrFormat("error.createFailed", {RefusalText(NetClient::Current())}));
}

void VarnetNetworkManager::OnJoinRoomFailed() {
    BackToMenuWithError(TrFormat("error.joinFailed", {RefusalText(NetClient::Current())}));
}

void VarnetNetworkManager::OnVarnetCustomRoomPropertiesChanged(const PropertyTable& changed) {
    // Independent of the start time below: one change may carry both properties, and both are then
    // handled.
    if (changed.Find(wire::kClosingProperty)) {
        // The service drains: this match is played to its end, and then the room closes.
        Log::Info("The service is shutting down after this match");
        if (GameManager* hub = GameManager::instance())
            hub->AddGameMessage("<color=yellow>" + EscapeRichText(Tr("net.closingAfterMatch")) + "</color>");
    }
    const Value* start = changed.Find("StartTime");
    if (!start) return;
    GameManager* hub = GameManager::instance();
    if (!hub) return;
    // Strict about the type: a float or a text is logged and leaves the match state as it was,
    // with no conversion tried.
    const int32_t* ms = start->tryGet<int32_t>();
    if (!ms) {
        Log::Error("Room property \"StartTime\" holds a {} instead of an int", ValueTypeName(start->type()));
        return;
    }
    // Set together with the start time, because EndGame compares start times once a match is
    // active.
    hub->MatchActive = true;
    hub->StartTime = *ms;
}

void VarnetNetworkManager::OnVarnetPlayerConnected(NetPlayer* player) {
    UpdateRoster();
    if (GameManager* hub = GameManager::instance())
        hub->AddGameMessage(TrFormat("feed.joined", {EscapeRichText(matchnet::NickName(player))}));
}

void VarnetNetworkManager::OnVarnetPlayerDisconnected(NetPlayer* player) {
    Log::Info("{} left the room", matchnet::NickName(player));
    UpdateRoster();
    if (GameManager* hub = GameManager::instance())
        hub->AddGameMessage(TrFormat("feed.left", {EscapeRichText(matchnet::NickName(player))}));
}

// The changed keys are not looked at, so any property change rebuilds the roster, the team among
// them.
void VarnetNetworkManager::OnVarnetPlayerPropertiesChanged(NetPlayer*, const PropertyTable&) { UpdateRoster(); }

void VarnetNetworkManager::OnLeftRoom() {
    if (ZellTeams* teams = ZellTeams::instance()) teams->Clear();
    if (GameManager* hub = GameManager::instance()) hub->ResetPlayerStats();
}

void VarnetNetworkManager::OnDisconnected(const std::string& reason) {
    const bool expected = localDisconnect_;
    // Cleared before the early return, so one disconnect by this client excuses one notification
    // and a later loss is reported again.
    localDisconnect_ = false;
    const std::string& scene = context().activeSceneName();
    if (expected || scene == "MainMenu" || scene == "Icon_Workshop") return;
    const std::string line = TrFormat("net.connectionLost", {ShownServiceReason(reason)});
    // Runs before the menu is loaded because it looks up the vehicle in the map being left.
    OnGameError(line);
    context().LoadScene("MainMenu");
    if (GameManager* hub = GameManager::instance()) hub->DisplayErrorMessage(line);
}

void VarnetNetworkManager::OnGameError(std::string reason) {
    GameManager* hub = GameManager::instance();
    // The seat is given up first: ClearMatchSettings resets InVehicle, and the call to the other
    // clients needs the connection that is closed at the end.
    if (hub && hub->InVehicle)
        if (GameObject* vehicle = hub->CurrentVehicle.get())
            if (VehicleStats* stats = vehicle->GetComponent<VehicleStats>())
                matchnet::Rpc(stats->VehicleVarnetView.get(), "OnPlayerExit", matchnet::Target::AllBuffered,
                              {Value(matchnet::RefOf(matchnet::LocalPlayer())),
                               Value(int32_t(stats->GetPlayerCurrentSeatIndex()))});
    Log::Error("{}", reason);
    if (hub) {
        hub->Ingame = false;
        hub->ClearMatchSettings();
    }
    matchnet::Disconnect();
}

}  // namespace ft
