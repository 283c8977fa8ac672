// ServiceCache.cpp -- the room's cache of events a joiner is sent, and what tests may ask of it.
#include <algorithm>

#include "engine/core/Log.h"
#include "service/ServiceState.h"

namespace ft::service {

using namespace ft::wire;

// --- cache -------------------------------------------------------------------------------------------

bool Service::AddToCache(Room& r, CacheEntry entry) {
    // Either limit refuses the new entry; older ones are never evicted to make room. An entry that
    // brings the total to exactly maxCacheBytes is still kept. On false the cache and its byte
    // count are unchanged.
    if (r.cache.size() >= config_.maxCachedEvents || r.cacheBytes + entry.bytes.size() > config_.maxCacheBytes) {
        ++stats_.cacheFull;
        Log::Warning("varnet: room '{}' holds {} cached events of {} bytes; a new one was not kept", r.name, r.cache.size(),
                     r.cacheBytes);
        return false;
    }
    // The size must be added before the move below, which may leave entry.bytes empty.
    r.cacheBytes += entry.bytes.size();
    r.cache.push_back(std::move(entry));
    return true;
}

void Service::RemoveCached(Room& r, const std::function<bool(const CacheEntry&)>& pred) {
    auto gone = std::remove_if(r.cache.begin(), r.cache.end(), pred);
    for (auto it = gone; it != r.cache.end(); ++it) r.cacheBytes -= it->bytes.size();
    r.cache.erase(gone, r.cache.end());
}

// An unknown room gives 0, the same as a room without ownership records.
size_t Service::OwnershipRecords(const std::string& gameVersion, const std::string& roomName) const {
    Room* r = FindRoom(gameVersion, roomName);
    return r ? r->owners.size() : 0;
}

// Returns copies in cache order, so the result stays valid when the room changes. An unknown room
// gives an empty list.
std::vector<Service::CachedEventInfo> Service::CachedEvents(const std::string& gameVersion, const std::string& roomName) const {
    std::vector<CachedEventInfo> out;
    if (Room* r = FindRoom(gameVersion, roomName))
        for (auto& e : r->cache) out.push_back({e.isInstantiate, e.viewId});
    return out;
}

}  // namespace ft::service
