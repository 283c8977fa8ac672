// AddressTable.h -- connections by (address, id) in one flat array.
//
// The service looks a connection up for every datagram it reads. A node-based map costs a cold
// bucket and a cold node per look-up once there are a thousand connections; here key and value
// share one slot (linear probing, at most half full, so a look-up is one slot as a rule). The
// hash is keyed per table, so a peer cannot pick ids that pile up in one run of slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ft::wire {

template <class T>
class AddressTable {
public:
    explicit AddressTable(uint64_t key = 0) : key_(key | 1) {}

    T* Find(uint64_t address, uint32_t id) const {
        if (slots_.empty()) return nullptr;
        for (size_t i = Home(address, id);; i = (i + 1) & Mask()) {
            const Slot& s = slots_[i];
            if (!s.value) return nullptr;
            if (s.address == address && s.id == id) return s.value;
        }
    }
    bool Contains(uint64_t address, uint32_t id) const { return Find(address, id) != nullptr; }

    // Sets, or replaces what the key held. `value` must not be null.
    void Put(uint64_t address, uint32_t id, T* value) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        for (size_t i = Home(address, id);; i = (i + 1) & Mask()) {
            Slot& s = slots_[i];
            if (!s.value) {
                s = {address, id, value};
                ++count_;
                return;
            }
            if (s.address == address && s.id == id) {
                s.value = value;
                return;
            }
        }
    }

    void Erase(uint64_t address, uint32_t id) {
        if (slots_.empty()) return;
        size_t hole = Home(address, id);
        for (;; hole = (hole + 1) & Mask()) {
            if (!slots_[hole].value) return;
            if (slots_[hole].address == address && slots_[hole].id == id) break;
        }
        // Shift later members of the run back so that no look-up meets a gap before its key.
        for (size_t j = (hole + 1) & Mask(); slots_[j].value; j = (j + 1) & Mask()) {
            size_t home = Home(slots_[j].address, slots_[j].id);
            if (((j - home) & Mask()) >= ((j - hole) & Mask())) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole] = {};
        --count_;
    }

    size_t size() const { return count_; }

private:
    struct Slot {
        uint64_t address = 0;
        uint32_t id = 0;
        T* value = nullptr;
    };
    size_t Mask() const { return slots_.size() - 1; }
    size_t Home(uint64_t address, uint32_t id) const {
        uint64_t h = (address ^ key_) * 0x9E3779B97F4A7C15ULL + (uint64_t(id) ^ (key_ >> 17)) * 0xC2B2AE3D27D4EB4FULL;
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ULL;
        h ^= h >> 29;
        return size_t(h) & Mask();
    }
    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        count_ = 0;
        for (const Slot& s : old)
            if (s.value) Put(s.address, s.id, s.value);
    }

    uint64_t key_;
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

}  // namespace ft::wire
