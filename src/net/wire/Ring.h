// Ring.h -- a first-in first-out queue that keeps its storage.
//
// A connection's queues see a push and a pop per message: a deque allocates and frees a block
// every few of them, this allocates only while it grows, and nothing at all while empty.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace ft::wire {

template <class T>
class Ring {
public:
    template <bool Const>
    class Iter {
    public:
        using Owner = std::conditional_t<Const, const Ring, Ring>;
        Iter(Owner* r, size_t i) : r_(r), i_(i) {}
        auto& operator*() const { return r_->at(i_); }
        auto* operator->() const { return &r_->at(i_); }
        Iter& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const Iter& o) const { return i_ == o.i_; }

    private:
        Owner* r_;
        size_t i_;
    };

    static constexpr size_t kKeptSlots = 64;

    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    size_t capacity() const { return slots_.size(); }
    T& front() { return slots_[head_]; }
    const T& front() const { return slots_[head_]; }
    T& at(size_t i) { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    const T& at(size_t i) const { return slots_[(head_ + i) & (slots_.size() - 1)]; }

    // May move the elements: references taken before are not kept.
    void push_back(T&& v) {
        if (size_ == slots_.size()) Grow();
        slots_[(head_ + size_) & (slots_.size() - 1)] = std::move(v);
        ++size_;
    }
    // The slot keeps what was left in it (moved-from, as a rule) until it is reused. Storage
    // grown past steady traffic's (a join's burst) is given back once the ring runs empty.
    void pop_front() {
        head_ = (head_ + 1) & (slots_.size() - 1);
        if (--size_ == 0 && slots_.size() > kKeptSlots) {
            std::vector<T>().swap(slots_);
            head_ = 0;
        }
    }

    Iter<false> begin() { return {this, 0}; }
    Iter<false> end() { return {this, size_}; }
    Iter<true> begin() const { return {this, 0}; }
    Iter<true> end() const { return {this, size_}; }

private:
    void Grow() {
        std::vector<T> grown(slots_.empty() ? 8 : slots_.size() * 2);  // a power of two: indices mask
        for (size_t i = 0; i < size_; ++i) grown[i] = std::move(at(i));
        slots_.swap(grown);
        head_ = 0;
    }

    std::vector<T> slots_;
    size_t head_ = 0, size_ = 0;
};

}  // namespace ft::wire
