// AudioMixer.cpp -- decibel conversions, group chains and exposed parameters.
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace ft {

// Converts between decibels and linear gain, and keeps a tree of volume groups that can be reached
// by name. The constructor plants "Master", AddGroup hangs further groups below existing ones, and
// effectiveGain multiplies the gains from a group up to the root. Exposed parameters are names
// bound to a group, so SetFloat and GetFloat end at the same volumeDb_ that SetVolumeDb changes.
// Groups are never removed, which keeps the raw parent and parameter pointers valid as long as the
// mixer lives.
float AudioDecibels::ToLinear(float dB) { return std::pow(10.0f, std::clamp(dB, kMin, kMax) / 20.0f); }

float AudioDecibels::FromLinear(float linear) {
    // Written as a negated test so that NaN also lands on the floor, together with 0 and negative
    // gains.
    if (!(linear > 1e-4f)) return kMin;
    return std::min(kMax, 20.0f * std::log10(linear));
}

void AudioMixerGroup::SetVolumeDb(float dB) {
    // Clamping lets NaN through, and it would then spoil the gain of every group below this one.
    if (std::isnan(dB)) return;
    volumeDb_ = std::clamp(dB, AudioDecibels::kMin, AudioDecibels::kMax);
}

float AudioMixerGroup::linearGain() const { return AudioDecibels::ToLinear(volumeDb_); }

// Two groups at -6.02 dB in a chain give about 0.5 × 0.5 = 0.25. The depth limit bounds the walk
// whatever the parent links hold.
float AudioMixerGroup::effectiveGain() const {
    float g = 1.0f;
    int depth = 0;
    for (const AudioMixerGroup* x = this; x && depth < 64; x = x->parent_, ++depth) g *= x->linearGain();
    return g;
}

AudioMixer::AudioMixer(std::string name) : name_(std::move(name)) {
    auto master = std::make_unique<AudioMixerGroup>();
    master->name_ = "Master";
    groups_.push_back(std::move(master));
}

std::shared_ptr<AudioMixer> AudioMixer::Create(std::string name) {
    // The constructor is private, which rules out make_shared. Shared ownership is required
    // because the group lookups call shared_from_this().
    return std::shared_ptr<AudioMixer>(new AudioMixer(std::move(name)));
}

std::shared_ptr<AudioMixer> AudioMixer::CreateDefault() {
    auto m = Create("Mixer");
    m->AddGroup("Music");
    m->AddGroup("SFX");
    // Groups must exist before they are exposed, since ExposeVolume looks them up by name.
    m->ExposeVolume("MasterVolume", "Master");
    m->ExposeVolume("MusicVolume", "Music");
    m->ExposeVolume("SFXVolume", "SFX");
    return m;
}

AudioMixerGroup* AudioMixer::RawGroup(std::string_view n) const {
    for (auto& g : groups_)
        if (g->name_ == n) return g.get();
    return nullptr;
}

AudioMixerGroupPtr AudioMixer::FindGroup(std::string_view groupName) {
    AudioMixerGroup* g = RawGroup(groupName);
    // The handle points at the group but shares the mixer's reference count, so holding a group
    // keeps the whole mixer alive.
    return g ? AudioMixerGroupPtr(shared_from_this(), g) : nullptr;
}

AudioMixerGroupPtr AudioMixer::AddGroup(std::string groupName, std::string_view parentName) {
    // For a name already present, parentName is not looked at: the group stays where it is in the
    // tree.
    if (AudioMixerGroup* g = RawGroup(groupName)) return AudioMixerGroupPtr(shared_from_this(), g);
    AudioMixerGroup* parent = RawGroup(parentName);
    if (!parent) {
        Log::Error("AudioMixer '{}': cannot add group '{}' under missing group '{}'", name_, groupName, parentName);
        return nullptr;
    }
    auto g = std::make_unique<AudioMixerGroup>();
    g->name_ = std::move(groupName);
    g->parent_ = parent;
    AudioMixerGroup* raw = g.get();
    groups_.push_back(std::move(g));
    return AudioMixerGroupPtr(shared_from_this(), raw);
}

std::vector<std::string> AudioMixer::groupNames() const {
    std::vector<std::string> out;
    for (auto& g : groups_) out.push_back(g->name_);
    return out;
}

bool AudioMixer::ExposeVolume(std::string parameterName, std::string_view groupName) {
    AudioMixerGroup* g = RawGroup(groupName);
    if (!g) {
        Log::Error("AudioMixer '{}': cannot expose '{}': no group '{}'", name_, parameterName, groupName);
        return false;
    }
    for (Exposed& e : exposed_)
        if (e.parameter == parameterName) {
            // Exposing a name again repoints it, so each parameter name has a single entry.
            e.group = g;
            return true;
        }
    exposed_.push_back({std::move(parameterName), g});
    return true;
}

const AudioMixer::Exposed* AudioMixer::FindExposed(std::string_view parameterName) const {
    for (const Exposed& e : exposed_)
        if (e.parameter == parameterName) return &e;
    return nullptr;
}

bool AudioMixer::SetFloat(std::string_view parameterName, float dB) {
    const Exposed* e = FindExposed(parameterName);
    if (!e) {
        Log::Warning("AudioMixer '{}': no exposed parameter '{}'", name_, parameterName);
        return false;
    }
    // SetVolumeDb drops NaN silently; testing here lets the caller learn that nothing was set.
    if (std::isnan(dB)) {
        Log::Warning("AudioMixer '{}': '{}' set to NaN; ignored", name_, parameterName);
        return false;
    }
    e->group->SetVolumeDb(dB);
    return true;
}

bool AudioMixer::GetFloat(std::string_view parameterName, float& dB) const {
    const Exposed* e = FindExposed(parameterName);
    if (!e) return false;
    // This is the clamped value, so setting 50 reads back as 20.
    dB = e->group->volumeDb();
    return true;
}

}  // namespace ft
