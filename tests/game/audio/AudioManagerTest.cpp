// Volume curve, stored volumes, mute toggles, the menu bindings and loudness through the mixer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/platform/Paths.h"
#include "engine/platform/Preferences.h"
#include "game/audio/AudioManager.h"
#include "game/audio/MenuAudioInitializer.h"
#include "game/audio/MuteButton.h"

using namespace ft;

namespace {

// Checks how volumes travel between preferences, manager, mixer, sliders and mute buttons, and
// finally how they affect the gain of playing sources. Each test gets its own context, default
// mixer and temporary root folder, so stored values cannot leak from one test to the next.
// Managers are built while inactive and read the stored volumes on activation, so a test that
// needs stored values writes them first. Results are read at several points: the decibels in the
// mixer, the slider, the preferences in memory and the file on disk.
class AudioTest : public ::testing::Test {
protected:
    // The folder carries the test's name and is emptied first, in case an interrupted run left
    // files behind. The root is redirected before the context exists, so that paths looked up from
    // then on point into it.
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("ft-audio-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root);
        Paths::SetRootOverride(root.string());
        ctx = std::make_unique<Context>("audio-test");
        ctx->MakeCurrent();
        mixer = AudioMixer::CreateDefault();
    }
    void TearDown() override {
        // The context goes first, while the redirect is still in force, so anything it writes on
        // the way out lands in the folder that is then deleted.
        ctx.reset();
        Paths::SetRootOverride("");
        std::filesystem::remove_all(root);
    }
    Slider* MakeSlider(const char* name) { return ctx->CreateObject(name)->AddComponent<Slider>(); }
    Button* MakeButton(const char* name) { return ctx->CreateObject(name)->AddComponent<Button>(); }
    // Fields are set while the object is inactive, as a template builder does, so Awake sees them.
    AudioManager* MakeManager(Slider* music = nullptr, Slider* sfx = nullptr) {
        GameObject* go = ctx->CreateObject("AudioManager");
        go->SetActive(false);
        auto* m = go->AddComponent<AudioManager>();
        m->audioMixer = mixer;
        m->musicSlider = music;
        m->sfxSlider = sfx;
        go->SetActive(true);
        return m;
    }
    float Db(const char* parameter) {
        // A start value far outside the decibel range makes a failed read show up in the caller's
        // comparison as well.
        float v = 999;
        EXPECT_TRUE(mixer->GetFloat(parameter, v));
        return v;
    }
    bool PrefsFileExists() { return Files::Exists(Preferences::DefaultPath()); }
    float StoredOnDisk(const char* key) {
        // Opens the file afresh instead of asking the current preferences, so it sees only what
        // has really been written. A missing key gives -1, which no stored volume can be mistaken
        // for.
        return Preferences(Preferences::DefaultPath()).GetFloat(key, -1.0f);
    }

    std::filesystem::path root;
    std::unique_ptr<Context> ctx;
    AudioMixerPtr mixer;
};

}  // namespace

// The curve is 20 x log10(volume): 0.5 gives -6.02 dB and 0.1 gives -20. It has a floor at -80 dB,
// reached at 0.0001, which also covers zero and negative input, where the logarithm has no value.
TEST(VolumeCurve, DecibelTable) {
    struct Row {
        float volume, dB;
    };
    const Row rows[] = {{1.0f, 0.0f},   {0.5f, -6.0206f}, {0.1f, -20.0f},  {0.0001f, -80.0f},
                        {0.0f, -80.0f}, {-0.5f, -80.0f},  {0.7f, -3.098f}, {0.8f, -1.938f}};
    for (const Row& r : rows) EXPECT_NEAR(AudioManager::VolumeToDecibels(r.volume), r.dB, 1e-3f) << r.volume;
}

TEST_F(AudioTest, FirstRunPlaysDefaultsAndStoresNothing) {
    Slider* music = MakeSlider("Music");
    Slider* sfx = MakeSlider("SFX");
    AudioManager* m = MakeManager(music, sfx);
    EXPECT_EQ(AudioManager::Instance(), m);
    EXPECT_NEAR(Db("MusicVolume"), -3.098f, 1e-3f);
    EXPECT_NEAR(Db("SFXVolume"), -1.938f, 1e-3f);
    EXPECT_FLOAT_EQ(music->value(), 0.7f);
    EXPECT_FLOAT_EQ(sfx->value(), 0.8f);
    // A few frames give any delayed write the chance to happen before the checks that nothing was
    // stored. Setting the sliders to the defaults must not count as a change by the player.
    ctx->RunFrames(3, 0.02f);
    EXPECT_FALSE(Preferences::Current().HasKey("MusicVolume"));
    EXPECT_FALSE(Preferences::Current().HasKey("SFXVolume"));
    EXPECT_FALSE(PrefsFileExists());
}

TEST_F(AudioTest, StoredVolumesAreAppliedAndSliderWritesAtOnce) {
    // Stored before the manager is made, because the manager picks the value up when it is
    // activated.
    Preferences::Current().SetFloat("MusicVolume", 0.25f);
    Slider* music = MakeSlider("Music");
    MakeManager(music);
    EXPECT_FLOAT_EQ(music->value(), 0.25f);
    EXPECT_NEAR(Db("MusicVolume"), -12.041f, 1e-3f);
    // No frame is stepped after this, so the slider's listener must update both the mixer and the
    // file within the call.
    music->SetValue(0.1f);
    EXPECT_NEAR(Db("MusicVolume"), -20.0f, 1e-3f);
    EXPECT_FLOAT_EQ(StoredOnDisk("MusicVolume"), 0.1f) << "written to disk at once";
}

TEST_F(AudioTest, MuteStoresZeroAndUnmuteRestoresTheDefault) {
    Slider* music = MakeSlider("Music");
    AudioManager* m = MakeManager(music);
    m->SetMusicVolume(0.3f);
    // Mute is not a separate flag: it stores volume 0, and a second toggle at 0 stores the
    // default. The earlier 0.3 is overwritten by then and cannot come back.
    m->ToggleMusicMute();
    EXPECT_FLOAT_EQ(StoredOnDisk("MusicVolume"), 0.0f);
    EXPECT_FLOAT_EQ(Db("MusicVolume"), -80.0f);
    EXPECT_FLOAT_EQ(music->value(), 0.0f);
    m->ToggleMusicMute();
    EXPECT_FLOAT_EQ(StoredOnDisk("MusicVolume"), 0.7f) << "not the 0.3 from before muting";
    EXPECT_FLOAT_EQ(music->value(), 0.7f);

    music->SetValue(0.0f);  // dragged to silence
    m->ToggleMusicMute();
    EXPECT_FLOAT_EQ(m->GetMusicVolume(), 0.7f) << "the button un-mutes a slider dragged to 0";

    // Nothing was stored for this kind, so the first toggle starts from the default 0.8 and mutes
    // it.
    m->ToggleSFXMute();
    EXPECT_FLOAT_EQ(m->GetSFXVolume(), 0.0f);
    EXPECT_FLOAT_EQ(Db("SFXVolume"), -80.0f);
    m->ToggleSFXMute();
    EXPECT_FLOAT_EQ(m->GetSFXVolume(), 0.8f);
}

TEST_F(AudioTest, NonFiniteVolumeIsRefused) {
    AudioManager* m = MakeManager();
    m->SetSFXVolume(0.5f);
    LogCapture cap;
    // NaN fails every ordered comparison, so a plain range clamp could let it through. The call
    // must keep the old 0.5 and log one warning.
    m->SetSFXVolume(std::nanf(""));
    EXPECT_FLOAT_EQ(m->GetSFXVolume(), 0.5f);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "not a number"), 1);
}

TEST_F(AudioTest, ReloadedMenuKeepsTheFirstManagerAndItsSlidersShowStoredVolumes) {
    AudioManager* first = MakeManager();
    first->SetMusicVolume(0.4f);
    // Stands for the menu being loaded a second time: the newcomer removes itself, and the first,
    // persistent manager keeps the volumes.
    AudioManager* second = MakeManager();
    EXPECT_EQ(AudioManager::Instance(), first);
    EXPECT_FALSE(second->gameObject()->alive());
    EXPECT_TRUE(first->gameObject()->isPersistent());

    Slider* music = MakeSlider("Music");
    Slider* sfx = MakeSlider("SFX");
    Button* mute = MakeButton("MusicMute");
    auto* init = ctx->CreateObject("Menu")->AddComponent<MenuAudioInitializer>();
    init->musicSlider = music;
    init->sfxSlider = sfx;
    init->musicMuteButton = mute;
    // The initializer gets its fields after it was added to an active object, so the sliders are
    // read only after a step has let it bind them.
    ctx->Step(0.02f);
    EXPECT_FLOAT_EQ(music->value(), 0.4f);
    EXPECT_FLOAT_EQ(sfx->value(), 0.8f);
    EXPECT_FALSE(Preferences::Current().HasKey("SFXVolume")) << "showing a volume does not store it";

    sfx->SetValue(0.2f);
    EXPECT_FLOAT_EQ(StoredOnDisk("SFXVolume"), 0.2f);
    // The button acts on the first manager, and the slider follows it: 0.4 goes to 0, and the next
    // click gives the default 0.7.
    mute->Click();
    EXPECT_FLOAT_EQ(first->GetMusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(music->value(), 0.0f);
    mute->Click();
    EXPECT_FLOAT_EQ(music->value(), 0.7f);
}

TEST_F(AudioTest, MuteButtonPictureFollowsTheVolume) {
    MakeManager();
    Image* image = ctx->CreateObject("Icon")->AddComponent<Image>();
    GameObject* go = ctx->CreateObject("Mute");
    auto* b = go->AddComponent<MuteButton>();
    b->audioType = MuteButton::AudioType::SFX;
    b->buttonImage = image;
    b->unmutedSprite = Sprite::FromTexture(11, {32, 32}, "on");
    b->mutedSprite = Sprite::FromTexture(12, {32, 32}, "off");
    ctx->Step(0.02f);
    EXPECT_EQ(image->sprite.name, "on");
    // The picture changes within the call, with no frame needed.
    b->ToggleMute();
    EXPECT_EQ(image->sprite.name, "off");
    EXPECT_FLOAT_EQ(AudioManager::Instance()->GetSFXVolume(), 0.0f);
    EXPECT_FLOAT_EQ(AudioManager::Instance()->GetMusicVolume(), 0.7f) << "only its own kind";

    auto* bare = ctx->CreateObject("Bare")->AddComponent<MuteButton>();
    ctx->Step(0.02f);
    // No kind was chosen for this button, and it is the music volume that drops, so Music is the
    // default kind.
    bare->ToggleMute();
    EXPECT_FLOAT_EQ(AudioManager::Instance()->GetMusicVolume(), 0.0f)
        << "without image or sprites it still toggles";
}

TEST_F(AudioTest, MusicGroupReallyChangesLoudness) {
    auto& audio = ctx->AddSubsystem<AudioSystem>(AudioSettings{AudioBackendKind::Silent});
    GameObject* go = ctx->CreateObject("Music");
    // Inactive while its mixer group is assigned, so the source already has the group when it is
    // activated.
    go->SetActive(false);
    auto* src = go->AddComponent<AudioSource>();
    src->outputAudioMixerGroup = audio.mixer()->FindGroup("Music");
    go->SetActive(true);
    auto* sfxSrc = ctx->CreateObject("Shot")->AddComponent<AudioSource>();
    sfxSrc->outputAudioMixerGroup = audio.mixer()->FindGroup("SFX");

    GameObject* mgo = ctx->CreateObject("AudioManager");
    auto* m = mgo->AddComponent<AudioManager>();  // no template mixer: the context's own
    // The gain is the decibel value turned back into a factor: 0.7 becomes -3.098 dB in the mixer,
    // and 10^(-3.098 / 20) is 0.7 again.
    EXPECT_NEAR(src->EffectiveGain(), 0.7f, 1e-4f);
    m->SetMusicVolume(0.5f);
    EXPECT_NEAR(src->EffectiveGain(), 0.5f, 1e-4f);
    EXPECT_NEAR(sfxSrc->EffectiveGain(), 0.8f, 1e-4f);
    m->ToggleMusicMute();
    // Muted music is at the -80 dB floor, not at true zero: 10^(-80 / 20) = 0.0001.
    EXPECT_NEAR(src->EffectiveGain(), 1e-4f, 1e-5f);
}
