// Probe.h -- a component that records its lifecycle calls, for tests of the object model.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Context.h"

namespace ft::test {

// Appends "<label>.<Hook>" to a shared journal for every lifecycle call it receives.
class Probe : public Component {
public:
    explicit Probe(std::vector<std::string>* journal = nullptr, std::string label = "p")
        : journal_(journal), label_(std::move(label)) {}
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { ++updates; Note("Update"); }
    void LateUpdate() override { ++lateUpdates; }
    void FixedUpdate() override { ++fixedUpdates; }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

    int updates = 0, lateUpdates = 0, fixedUpdates = 0;

private:
    void Note(const char* hook) {
        if (journal_) journal_->push_back(label_ + "." + hook);
    }
    std::vector<std::string>* journal_;
    std::string label_;
};

}  // namespace ft::test
