// AnimatorController.cpp -- building state machines and reading their motion lengths.
#include "engine/anim/AnimatorController.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace ft {

// Builds a controller's layers, states and transitions by appending to nested vectors, and works
// out how long a state's motion lasts and whether it loops. Names are turned into indices at the
// moment of the call: a transition stores its destination's position in the layer's state list. So
// layers come first, then their states, then transitions and default states, and reordering states
// later would redirect both. A building call that names something missing logs an error instead of
// throwing.
AnimatorState& AnimatorState::AddBlendPoint(float threshold, AnimationClipPtr c) {
    BlendPoint p{threshold, std::move(c)};
    // Keeps the points sorted, which MotionLength relies on: adding 0, 2 and then 1 puts the last
    // at index 1. A point with an equal threshold goes behind those already there.
    auto it = std::upper_bound(blend.begin(), blend.end(), threshold,
                               [](float t, const BlendPoint& b) { return t < b.threshold; });
    blend.insert(it, std::move(p));
    return *this;
}

// Outside the range of thresholds the nearest end clip gives the length; between two points their
// lengths are interpolated. A missing clip counts as one second.
float AnimatorState::MotionLength(float p) const {
    if (blend.empty()) return clip && clip->length > 0 ? clip->length : 1.0f;
    if (blend.size() == 1 || p <= blend.front().threshold) return blend.front().clip ? blend.front().clip->length : 1.0f;
    if (p >= blend.back().threshold) return blend.back().clip ? blend.back().clip->length : 1.0f;
    for (size_t i = 0; i + 1 < blend.size(); ++i) {
        const BlendPoint& a = blend[i];
        const BlendPoint& b = blend[i + 1];
        if (p <= b.threshold) {
            // With lengths 1.0 s at threshold 0 and 0.6 s at 2, p = 0.5 gives f = 0.25 and a
            // length of 0.9 s.
            float f = b.threshold > a.threshold ? (p - a.threshold) / (b.threshold - a.threshold) : 1.0f;
            float la = a.clip ? a.clip->length : 1.0f, lb = b.clip ? b.clip->length : 1.0f;
            float len = la + (lb - la) * f;
            return len > 0 ? len : 1.0f;
        }
    }
    // A NaN `p` ends up here, since every comparison above is false for it.
    return 1.0f;
}

bool AnimatorState::loops() const {
    auto looping = [](const AnimationClipPtr& c) {
        return c && (c->wrapMode == WrapMode::Loop || c->wrapMode == WrapMode::PingPong);
    };
    // The clip with the lowest threshold decides for the whole blend.
    if (!blend.empty()) return looping(blend.front().clip);
    return looping(clip);
}

void AnimatorController::AddParameter(AnimatorParameter p) {
    // A repeated name is dropped even if its type or default differs, because FindParameter would
    // find only the first one.
    if (FindParameter(p.name) >= 0) {
        Log::Warning("AnimatorController '{}': parameter '{}' defined twice; the first is kept", name, p.name);
        return;
    }
    parameters.push_back(std::move(p));
}

int AnimatorController::FindParameter(std::string_view n) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return static_cast<int>(i);
    return -1;
}

int AnimatorController::AddLayer(std::string layerName, float weight, bool ikPass) {
    AnimatorLayer l;
    l.name = std::move(layerName);
    l.defaultWeight = weight;
    // Tested before the push, so it is true just for the first layer, where passing false for
    // `ikPass` has no effect.
    l.ikPass = ikPass || layers.empty();
    layers.push_back(std::move(l));
    return static_cast<int>(layers.size()) - 1;
}

AnimatorState& AnimatorController::AddState(int layer, std::string stateName, AnimationClipPtr clip) {
    if (layer < 0 || layer >= int(layers.size())) {
        Log::Error("AnimatorController '{}': AddState on missing layer {}; add the layer first", name, layer);
        // Falls back to layer 0, created if need be, so that the returned reference belongs to a
        // real state.
        if (layers.empty()) AddLayer("Base Layer");
        layer = 0;
    }
    AnimatorState s;
    s.name = std::move(stateName);
    s.clip = std::move(clip);
    layers[size_t(layer)].states.push_back(std::move(s));
    return layers[size_t(layer)].states.back();
}

// State names are not checked for duplicates when added; the first match wins here, and a later
// namesake can't be reached by name.
int AnimatorController::FindStateIndex(int layer, std::string_view stateName) const {
    if (layer < 0 || layer >= int(layers.size())) return -1;
    const auto& states = layers[size_t(layer)].states;
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

AnimatorState* AnimatorController::FindState(int layer, std::string_view stateName) {
    int i = FindStateIndex(layer, stateName);
    // Points into the state vector, so adding another state to this layer can invalidate it.
    return i < 0 ? nullptr : &layers[size_t(layer)].states[size_t(i)];
}

void AnimatorController::SetDefaultState(int layer, std::string_view stateName) {
    int i = FindStateIndex(layer, stateName);
    if (i < 0) {
        Log::Error("AnimatorController '{}': no state '{}' in layer {} to make default", name, stateName, layer);
        return;
    }
    layers[size_t(layer)].defaultState = i;
}

AnimatorTransition& AnimatorController::AddTransition(int layer, std::string_view from, std::string_view to,
                                                      float durationSeconds) {
    // A bad layer index also yields -1, so the check below covers the indexing of `layers` too.
    int a = FindStateIndex(layer, from), b = FindStateIndex(layer, to);
    if (a < 0 || b < 0) {
        Log::Error("AnimatorController '{}': transition '{}' -> '{}' in layer {} names a missing state; add both states first",
                   name, from, to, layer);
        // Cleared on each failure so that conditions chained onto an earlier dummy don't pile up.
        // The dummy belongs to no layer.
        scratch_ = {};
        return scratch_;
    }
    AnimatorTransition t;
    t.destination = b;
    t.durationSeconds = durationSeconds;
    auto& list = layers[size_t(layer)].states[size_t(a)].transitions;
    list.push_back(std::move(t));
    return list.back();
}

AnimatorTransition& AnimatorController::AddAnyStateTransition(int layer, std::string_view to, float durationSeconds) {
    int b = FindStateIndex(layer, to);
    if (b < 0) {
        Log::Error("AnimatorController '{}': any-state transition to missing state '{}' in layer {}", name, to, layer);
        scratch_ = {};
        return scratch_;
    }
    AnimatorTransition t;
    t.destination = b;
    t.durationSeconds = durationSeconds;
    // Stored on the layer rather than on a state, as there is no source state to look up.
    auto& list = layers[size_t(layer)].anyStateTransitions;
    list.push_back(std::move(t));
    return list.back();
}

}  // namespace ft
