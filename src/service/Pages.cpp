// Pages.cpp -- greedy paging: the final message is filled from the back, pages from the front.
#include "service/Pages.h"

#include "engine/core/Log.h"

namespace ft::service {

using namespace ft::wire;

namespace {

// A list's count varint and a message frame's type and length take at most this much.
constexpr size_t kListSlack = 8;

// Measures an item by encoding it inside a message of its own, so the size comes from the real
// codec and counts the wrapper's body too.
template <class Item, class Wrap>
size_t ItemBytes(const Item& item, Wrap wrap) {
    std::vector<uint8_t> bytes;
    EncodeMessage(wrap(item), bytes);
    return FramedBodySize(bytes);
}

// Tries one message first, and only when that is too big measures each item and splits the list.
// Item order is kept across the frames, and the final message is always last, even if no item fits
// in it.
template <class Item, class Page, class Final, class Wrap>
Frames Paginate(std::vector<Item> items, Final final_, std::vector<Item> Final::*list, std::vector<Item> Page::*pageList,
                Wrap wrap) {
    Frames frames;
    std::vector<uint8_t> whole;
    (final_.*list) = items;
    EncodeMessage(final_, whole);
    if (FitsMessage(whole)) {
        frames.push_back(std::move(whole));
        return frames;
    }
    (final_.*list).clear();
    std::vector<uint8_t> header;
    EncodeMessage(final_, header);
    size_t budget = kMaxMessage - kListSlack;
    size_t used = FramedBodySize(header);
    std::vector<size_t> sizes;
    for (auto& it : items) sizes.push_back(ItemBytes(it, wrap));
    // Fills the final message from the back. With budget 1000, used 300 and sizes 400, 400, 250,
    // the total grows to 550, then 950, and stops at split 1: item 0 is paged and the last two
    // stay.
    size_t split = items.size();
    while (split > 0 && used + sizes[split - 1] <= budget) used += sizes[--split];
    for (size_t i = 0; i < split;) {
        Page page;
        size_t bytes = 0;
        // Taking one item before testing the budget guarantees progress, so an item over the
        // budget gets a page to itself.
        do {
            bytes += sizes[i];
            (page.*pageList).push_back(std::move(items[i++]));
        } while (i < split && bytes + sizes[i] <= budget);
        frames.emplace_back();
        EncodeMessage(page, frames.back());
    }
    (final_.*list).assign(std::make_move_iterator(items.begin() + std::ptrdiff_t(split)), std::make_move_iterator(items.end()));
    frames.emplace_back();
    EncodeMessage(final_, frames.back());
    for (auto& f : frames)
        if (!FitsMessage(f)) Log::Error("varnet: a {} byte page exceeds the message limit", FramedBodySize(f));
    return frames;
}

}  // namespace

Frames EncodeJoin(JoinedRoom final_) {
    // Taken out first, so that final_ is moved on with its list already detached.
    auto players = std::move(final_.players);
    return Paginate<PlayerState, RoomPlayersPage>(std::move(players), std::move(final_), &JoinedRoom::players,
                                                  &RoomPlayersPage::players,
                                                  [](const PlayerState& p) { return PlayerJoined{p}; });
}

Frames EncodeRoomList(std::vector<RoomListing> rooms) {
    return Paginate<RoomListing, RoomListPage>(std::move(rooms), RoomList{}, &RoomList::rooms, &RoomListPage::rooms,
                                               [](const RoomListing& r) { return RoomListPage{{r}}; });
}

}  // namespace ft::service
