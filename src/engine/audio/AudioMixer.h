// AudioMixer.h -- mixer groups with volumes in decibels and parameters exposed by name.
//
// A group's gain is 10^(dB/20) times its parent's, so a source routed to "Music" at -6.02 dB
// under "Master" at 0 dB plays at half amplitude. Exposed parameters name a group's volume
// ("MusicVolume" -> group "Music") so settings code can set it without holding the group.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ft {

namespace AudioDecibels {
inline constexpr float kMin = -80.0f;  // the floor: 1e-4 of full amplitude
inline constexpr float kMax = 20.0f;
float ToLinear(float dB);
// 20 log10(linear); -80 for 1e-4 and anything quieter, including 0 and below.
float FromLinear(float linear);
}  // namespace AudioDecibels

class AudioMixerGroup {
public:
    const std::string& name() const { return name_; }
    AudioMixerGroup* parent() const { return parent_; }
    float volumeDb() const { return volumeDb_; }
    void SetVolumeDb(float dB);
    // This group's own gain and the product along the chain up to the master.
    float linearGain() const;
    float effectiveGain() const;

private:
    friend class AudioMixer;
    std::string name_;
    AudioMixerGroup* parent_ = nullptr;
    float volumeDb_ = 0.0f;
};

using AudioMixerGroupPtr = std::shared_ptr<AudioMixerGroup>;  // keeps its mixer alive

class AudioMixer : public std::enable_shared_from_this<AudioMixer> {
public:
    // A mixer with only "Master".
    [[nodiscard]] static std::shared_ptr<AudioMixer> Create(std::string name = "Mixer");
    // "Master" with "Music" and "SFX" below it, exposed as "MasterVolume", "MusicVolume" and
    // "SFXVolume".
    [[nodiscard]] static std::shared_ptr<AudioMixer> CreateDefault();

    const std::string& name() const { return name_; }
    AudioMixerGroupPtr master() { return FindGroup("Master"); }
    // Adds a group below `parentName` (which must exist); an existing name is returned as is.
    AudioMixerGroupPtr AddGroup(std::string groupName, std::string_view parentName = "Master");
    [[nodiscard]] AudioMixerGroupPtr FindGroup(std::string_view groupName);
    std::vector<std::string> groupNames() const;

    // Exposes the volume of `groupName` as the parameter `parameterName`.
    bool ExposeVolume(std::string parameterName, std::string_view groupName);
    // Sets an exposed parameter in decibels (clamped to -80..20). False, with a warning, for an
    // unknown name or a value that is not a number.
    bool SetFloat(std::string_view parameterName, float dB);
    // False (value untouched) for an unknown name.
    bool GetFloat(std::string_view parameterName, float& dB) const;
    // Back to 0 dB.
    bool ClearFloat(std::string_view parameterName) { return SetFloat(parameterName, 0.0f); }

private:
    explicit AudioMixer(std::string name);
    struct Exposed {
        std::string parameter;
        AudioMixerGroup* group;
    };
    AudioMixerGroup* RawGroup(std::string_view n) const;
    const Exposed* FindExposed(std::string_view parameterName) const;

    std::string name_;
    std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
    std::vector<Exposed> exposed_;
};

using AudioMixerPtr = std::shared_ptr<AudioMixer>;

}  // namespace ft
