// MatchNetwork.cpp -- network steps of the in-game interface over the service client.
#include "game/ui/MatchNetwork.h"

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Value.h"
#include "game/match/GameManager.h"
#include "game/match/MatchNet.h"
#include "game/vehicles/VehicleStats.h"

namespace ft {
namespace {

class ServiceInGameNetwork final : public InGameNetwork {
public:
    bool Reconnecting() const override { return matchnet::Reconnecting(); }
    void SendChatMessage(const std::string& message) override {
        GameManager* hub = GameManager::instance();
        NetView* view = hub ? hub->GameManagerVarnetView.get() : nullptr;
        if (!view) {
            Log::Warning("Chat: the match hub has no network view; message not sent");
            return;
        }
        matchnet::Rpc(view, "AddChatMessage", matchnet::Target::All,
                      {Value(message), Value(matchnet::RefOf(matchnet::LocalPlayer()))});
    }

    void ReleaseSeatForEverybody(GameObject* vehicle) override {
        VehicleStats* stats = vehicle ? vehicle->GetComponent<VehicleStats>() : nullptr;
        NetView* view = stats ? stats->VehicleVarnetView.get() : nullptr;
        if (!view) {
            Log::Warning("Leaving: the vehicle has no network view; its seat is not released");
            return;
        }
        matchnet::Rpc(view, "OnPlayerExit", matchnet::Target::AllBuffered,
                      {Value(matchnet::RefOf(matchnet::LocalPlayer())), Value(int32_t(stats->GetPlayerCurrentSeatIndex()))});
    }

    void LeaveMatchNetwork() override {
        // Leaving the room makes the service remove this participant's objects for everybody;
        // the local copies go with the scene change that follows.
        matchnet::LeaveRoom();
        matchnet::Disconnect();
    }
};

}  // namespace

std::shared_ptr<InGameNetwork> MakeServiceInGameNetwork() { return std::make_shared<ServiceInGameNetwork>(); }

}  // namespace ft
