// ServiceProperties.cpp -- room and player property writes, checked against the room's write rules.
#include "engine/core/Log.h"
#include "net/wire/WireLimits.h"
#include "service/ServiceState.h"

namespace ft::service {

using namespace ft::wire;

// --- properties ------------------------------------------------------------------------------------------

void Service::Handle(Peer& p, SetProperties& m) {
    if (!p.room) { ++stats_.denied; return; }
    Room& r = *p.room;
    // Target actor 0 means the room's own table; another number means that member's table.
    PropertyTable* target = &r.props;
    if (m.targetActor != 0) {
        Member* mem = FindMember(r, m.targetActor);
        if (!mem) {
            ++stats_.denied;
            Log::Warning("varnet: actor {} wrote properties of actor {}, who is not in room '{}'", p.actor, m.targetActor, r.name);
            return;
        }
        target = &mem->props;
    }
    // The two flags tell the write rules whether the writer owns the table and whether he is the
    // master. A write to the room's table never counts as his own.
    Writer who{m.targetActor != 0 && m.targetActor == p.actor, r.master == p.actor};
    if (m.targetActor != 0 && m.props.Find(kPingProperty)) {
        // The service measures and writes each player's ping; a client's own figure is not taken.
        ++stats_.writeDenied;
        // Besides the error, RefuseWrite sends back the stored values of the keys he tried to
        // write, so the writer's copy can return to what the room holds.
        return RefuseWrite(p, m.targetActor, *target, m.props, ErrorCode::WriteDenied,
                           fmt::format("'{}' is written by the service", kPingProperty));
    }
    if (m.targetActor == 0 && m.props.Find(kClosingProperty)) {
        // Only the service knows it is shutting down; a player's word would send the room away.
        ++stats_.writeDenied;
        return RefuseWrite(p, 0, *target, m.props, ErrorCode::WriteDenied,
                           fmt::format("'{}' is written by the service", kClosingProperty));
    }
    if (const std::string* key = DeniedKey(r.rules, m.targetActor != 0, who, *target, m.props)) {
        ++stats_.writeDenied;
        Log::Warning("varnet: actor {} may not write '{}' of {} in room '{}'; write dropped", p.actor, *key,
                     m.targetActor ? fmt::format("actor {}", m.targetActor) : std::string("the room"), r.name);
        return RefuseWrite(p, m.targetActor, *target, m.props, ErrorCode::WriteDenied,
                           fmt::format("not allowed to write '{}'", *key));
    }
    // The write is tried on a copy, because the limits apply to the table as it would become. The
    // live table changes after the last check has passed, so a refused write leaves no trace.
    PropertyTable merged = *target;
    merged.Merge(m.props);
    size_t limit = m.targetActor ? kMaxPlayerTableBytes : kMaxRoomTableBytes;
    size_t bytes = TableBytes(merged);
    // The properties shown in the lobby have a smaller allowance of their own, as they travel with
    // the room lists. A room table can fit its own limit and still fail here.
    bool listedTooBig = m.targetActor == 0 && TableBytes(merged.Filtered(r.lobbyKeys)) > kMaxListedBytes;
    if (merged.size() > kMaxTableEntries || bytes > limit || listedTooBig) {
        ++stats_.oversize;
        Log::Warning("varnet: actor {} would grow a property table to {} keys, {} bytes (limits {}, {}; {} listed); write dropped",
                     p.actor, merged.size(), bytes, kMaxTableEntries, limit, kMaxListedBytes);
        return RefuseWrite(p, m.targetActor, *target, m.props, ErrorCode::TooLarge,
                           fmt::format("the properties would exceed {} keys or {} bytes", kMaxTableEntries, limit));
    }
    // Encoded here for its size alone, which the relay budget needs before anything changes;
    // Broadcast encodes the message again for sending.
    std::vector<uint8_t> changed;
    EncodeMessage(PropertiesChanged{m.targetActor, p.actor, m.props}, changed);
    // The writer gets no copy of his own change, so he is not counted: in a room of four the cost
    // is three times the message.
    if (!TakeRelayBudget(p, r, changed.size(), r.members.size() - 1)) return;
    *target = std::move(merged);
    if (m.targetActor == 0 && !config_.matchStartKey.empty() && m.props.Find(config_.matchStartKey)) {
        // A draining room that starts another match has ended the one it was let finish.
        if (draining_ && r.matchStarted) drainEnded_.push_back(r.key);
        // Set on the first write of the start key, whatever its value. A second write during a
        // drain then finds it true and reports the room as ended.
        r.matchStarted = true;
    }
    Broadcast(r, PropertiesChanged{m.targetActor, p.actor, m.props}, p.actor);
    if (m.targetActor == 0 && r.isVisible)
        for (auto& [k, v] : m.props)
            if (std::find(r.lobbyKeys.begin(), r.lobbyKeys.end(), k) != r.lobbyKeys.end()) {
                // One mark is enough however many listed keys changed, hence the break. Marks
                // repeated by other writes are merged when the lists are pushed.
                dirtyLobbies_.push_back(r.gameVersion);
                break;
            }
}

// Adds on the service's stored number, so that adds arriving together do not overwrite one
// another: from 5, two players adding 1 give 6 and then 7. The outcome goes to the whole room, the
// adder included.
void Service::Handle(Peer& p, AddProperty& m) {
    if (!p.room) { ++stats_.denied; return; }
    Room& r = *p.room;
    // Stands in for the table of an actor who is not here, so that the refusal can still look up
    // the key and answer with null.
    static const PropertyTable kNothing;
    const PropertyTable* stored = &kNothing;
    PropertyTable* target = &r.props;
    if (m.targetActor != 0) {
        Member* mem = FindMember(r, m.targetActor);
        target = mem ? &mem->props : nullptr;
    }
    if (target) stored = target;
    // Every refusal answers the adder (the game waits for each add's answer), never the others.
    auto refuse = [&](ErrorCode code, const std::string& why) {
        Log::Warning("varnet: actor {} added {} to '{}' in room '{}': {}; refused", p.actor, m.delta, m.key, r.name, why);
        // The null merely names the key; RefuseWrite fills in the value stored for it.
        RefuseWrite(p, m.targetActor, *stored, PropertyTable{{m.key, Value()}}, code, why);
    };
    if (!target) {
        ++stats_.denied;
        return refuse(ErrorCode::BadRequest, fmt::format("actor {} is not in the room", m.targetActor));
    }
    // A missing key counts as 0, so the first add creates it. A key holding something other than
    // an int32 is refused rather than replaced.
    const Value* current = target->Find(m.key);
    const int32_t* before = current ? current->tryGet<int32_t>() : nullptr;
    // Summed in 64 bits so that the range check sees the true result: 2147483647 plus 1 is
    // 2147483648 here and is refused, where 32 bits would overflow.
    const int64_t sum = int64_t(before ? *before : 0) + m.delta;
    if ((current && !before) || sum < INT32_MIN || sum > INT32_MAX) {
        ++stats_.denied;
        return refuse(ErrorCode::BadRequest, current && !before ? "the key holds another type" : "the sum would overflow");
    }
    // Holds the finished sum, not the delta. From here on the add is checked, stored and announced
    // like a plain write of that value.
    const PropertyTable change{{m.key, Value(int32_t(sum))}};
    const Writer who{m.targetActor != 0 && m.targetActor == p.actor, r.master == p.actor};
    if ((m.targetActor != 0 && m.key == kPingProperty) || (m.targetActor == 0 && m.key == kClosingProperty) ||
        DeniedKey(r.rules, m.targetActor != 0, who, *target, change)) {
        ++stats_.writeDenied;
        return refuse(ErrorCode::WriteDenied, fmt::format("not allowed to add {} to '{}'", m.delta, m.key));
    }
    PropertyTable merged = *target;
    merged.Merge(change);
    const size_t limit = m.targetActor ? kMaxPlayerTableBytes : kMaxRoomTableBytes;
    const bool listedTooBig = m.targetActor == 0 && TableBytes(merged.Filtered(r.lobbyKeys)) > kMaxListedBytes;
    if (merged.size() > kMaxTableEntries || TableBytes(merged) > limit || listedTooBig) {
        ++stats_.oversize;
        return refuse(ErrorCode::TooLarge, fmt::format("the properties would exceed {} keys or {} bytes", kMaxTableEntries, limit));
    }
    const PropertiesChanged result{m.targetActor, p.actor, change};
    std::vector<uint8_t> bytes;
    EncodeMessage(result, bytes);
    // The full member count, unlike in SetProperties, because the adder receives the result too.
    if (!TakeRelayBudget(p, r, bytes.size(), r.members.size())) return refuse(ErrorCode::TooLarge, "over the relay budget");
    *target = std::move(merged);
    Broadcast(r, result, 0);
    if (m.targetActor == 0 && r.isVisible &&
        std::find(r.lobbyKeys.begin(), r.lobbyKeys.end(), m.key) != r.lobbyKeys.end())
        dirtyLobbies_.push_back(r.gameVersion);
}

}  // namespace ft::service
