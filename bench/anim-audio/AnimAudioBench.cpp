// AnimAudioBench.cpp -- per-frame cost of animating avatars (layers, a 1-D blend, left-hand IK)
// and of mixing many voices, the two per-frame loads of these layers in a full match.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSynth.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Context.h"

using namespace ft;

namespace {

// Builds a one-second looping clip with eleven keys per track, 0.1 s apart. The chest angle flips
// sign from key to key, and i = 0 and i = 10 both hold -amplitude, so that track ends where it
// began when the clip wraps.
AnimationClipPtr Swing(const char* name, float amplitude) {
    auto c = MakeClip(name, 1.0f, WrapMode::Loop);
    for (int i = 0; i <= 10; ++i) {
        float t = float(i) / 10;
        c->AddEulerKey("Chest", t, {amplitude * (i % 2 ? 1.0f : -1.0f), 0, 0});
        c->AddEulerKey("Chest/LeftUpperArm", t, {0, amplitude, 0});
        c->AddPositionKey("", t, {0, 0.05f * float(i % 3), 0});
    }
    return c;
}

class HandGoal : public Component, public AnimatorIKListener {
public:
    // The goal is recomputed from the avatar's own position on each call and weighted fully, so
    // the arm is solved towards a point that moves with the body.
    void OnAnimatorIK(Animator& a, int) override {
        a.SetIKPositionWeight(AvatarIKGoal::LeftHand, 1);
        a.SetIKPosition(AvatarIKGoal::LeftHand, transform()->position() + Vector3{0.2f, 1.3f, 0.35f});
    }
};

void BM_AvatarsAnimationFrame(benchmark::State& state) {
    const int avatars = int(state.range(0));
    Context ctx("bench");
    ctx.AddSubsystem<AnimationSystem>();
    auto c = std::make_shared<AnimatorController>("avatar");
    c->AddFloat("Vertical");
    c->AddBool("Sprinting");
    c->AddLayer("Base");
    AnimatorState& move = c->AddState(0, "Move");
    move.blendParameter = "Vertical";
    // Points sit at 0, 0.5 and 1, so a Vertical of 0.25 falls halfway between idle and walk. The
    // reference is used up here, before the next AddState.
    move.AddBlendPoint(0, Swing("idle", 2)).AddBlendPoint(0.5f, Swing("walk", 10)).AddBlendPoint(1, Swing("run", 20));
    c->AddState(0, "Sprint", Swing("sprint", 30));
    c->AddTransition(0, "Move", "Sprint", 0.2f).If("Sprinting");
    c->AddTransition(0, "Sprint", "Move", 0.2f).IfNot("Sprinting");
    int upper = c->AddLayer("Upper", 0.7f);
    c->AddState(upper, "Aim", Swing("aim", 5));
    std::vector<Animator*> list;
    for (int i = 0; i < avatars; ++i) {
        GameObject* body = ctx.CreateObject("Avatar");
        body->transform()->SetPosition({float(i), 0, 0});
        Transform* chest = ctx.CreateObject("Chest", body->transform())->transform();
        chest->SetLocalPosition({0, 1.4f, 0});
        Transform* upperArm = ctx.CreateObject("LeftUpperArm", chest)->transform();
        upperArm->SetLocalPosition({-0.2f, 0, 0});
        Transform* lower = ctx.CreateObject("LeftLowerArm", upperArm)->transform();
        lower->SetLocalPosition({0, -0.3f, 0.05f});
        ctx.CreateObject("LeftHand", lower)->transform()->SetLocalPosition({0, -0.25f, 0});
        auto* a = body->AddComponent<Animator>();
        a->SetController(c);
        // The bones must exist by now, and their names have to spell the paths used in Swing, such
        // as Chest/LeftUpperArm.
        a->BindBonesByName();
        body->AddComponent<HandGoal>();
        list.push_back(a);
    }
    int frame = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < list.size(); ++i) {
            // The offset by i spreads the avatars over the blend range: at frame 0 avatar 5 asks
            // for 0.05 and avatar 30 for 0.30.
            list[i]->SetFloat("Vertical", float((frame + int(i)) % 100) / 100.0f, 0.1f, 1.0f / 60);
            // A quarter of the avatars sprint at a time, and the group changes every 60 frames: i
            // = 0, 4, 8 at first, then i = 3, 7, 11. Transitions therefore keep occurring
            // throughout the run.
            list[i]->SetBool("Sprinting", (frame / 60 + int(i)) % 4 == 0);
        }
        ctx.Step(1.0f / 60);
        ++frame;
    }
    state.counters["avatars"] = avatars;
}
BENCHMARK(BM_AvatarsAnimationFrame)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_MixVoices(benchmark::State& state) {
    const int voices = int(state.range(0));
    Context ctx("bench");
    auto& audio = ctx.AddSubsystem<AudioSystem>(AudioSettings(AudioBackendKind::Silent));
    ctx.CreateObject("Camera")->AddComponent<AudioListener>();
    auto shot = AudioSynth::Gunshot("shot", 0.5f, 1);
    auto music = AudioSynth::ToClip("pad", AudioSynth::Tone(AudioSynth::Wave::Triangle, 220, 4.0f, 44100), 44100);
    for (int i = 0; i < voices; ++i) {
        auto* s = ctx.CreateObject("Speaker")->AddComponent<AudioSource>();
        // Rows of eight, 3 units apart: voice 10 stands at x = 6, z = 3.
        s->transform()->SetPosition({float(i % 8) * 3, 0, float(i / 8) * 3});
        s->spatialBlend = 1.0f;
        // Voices that ended would leave later iterations with less to mix.
        s->loop = true;
        s->clip = i % 2 ? shot : music;
        s->Play();
    }
    std::vector<float> out;
    for (auto _ : state) {
        audio.RenderOffline(960, out);  // one 20 ms frame at 48 kHz
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = voices;
}
BENCHMARK(BM_MixVoices)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
