// The clip animation component: is-playing exact in game time, cross-fades, queues, poses.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/core/Context.h"
#include "engine/core/Log.h"

using namespace ft;

namespace {

// A clip that holds the child "Arm" at x = `x` for `length` seconds.
AnimationClipPtr HoldClip(const char* name, float length, float x, WrapMode wrap = WrapMode::Once) {
    auto c = MakeClip(name, length, wrap);
    c->AddPositionKey("Arm", 0.0f, {x, 0, 0});
    // Equal keys at both ends keep x constant for the whole clip, so the arm's x shows which clips
    // are contributing and with what weight, wherever in the clip the sample falls.
    c->AddPositionKey("Arm", length, {x, 0, 0});
    return c;
}

// An object "Body" with a child "Arm" and an Animation holding the given clips; inactive while
// fields are set, then activated, the way a template wakes.
struct Rig {
    explicit Rig(Context& ctx, std::vector<AnimationClipPtr> clips, AnimationClipPtr defaultClip = nullptr,
                 bool playAutomatically = false) {
        body = ctx.CreateObject("Body");
        body->SetActive(false);
        // The child's name matters: clip tracks address it by the path "Arm", relative to the
        // object that holds the Animation.
        arm = ctx.CreateObject("Arm", body->transform())->transform();
        anim = body->AddComponent<Animation>();
        for (auto& c : clips) anim->AddClip(c);
        // The default clip and the flag must be in place before SetActive(true), because
        // activation is the moment automatic play starts.
        anim->clip = defaultClip;
        anim->playAutomatically = playAutomatically;
        body->SetActive(true);
    }
    GameObject* body;
    Transform* arm;
    Animation* anim;
};

// Records, in Update, whether a clip plays, the way weapon gates read it.
class PlayWatcher : public Component {
public:
    PlayWatcher(Animation* a, std::string clip) : anim(a), clipName(std::move(clip)) {}
    // Reads the state during Update, so it still sees what the previous frame's animation step
    // left behind, not the result of the current frame's step.
    void Update() override { frames.push_back({context().time().timeUs(), anim->IsPlaying(clipName)}); }
    struct Frame {
        int64_t timeUs;
        bool playing;
    };
    Animation* anim;
    std::string clipName;
    std::vector<Frame> frames;
};

struct TimingCase {
    const char* name;
    float dt;
    float length;
    int startFrame;  // Play is called in this frame's Update
};
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

// Plays a clip from inside a frame, so the start is that frame's time.
class Starter : public Component {
public:
    Starter(Animation* a, std::string clip, int frame) : anim(a), clipName(std::move(clip)), startFrame(frame) {}
    void Update() override {
        // Compares with the frame counter, so Play is called in one frame and startUs holds that
        // frame's time. It stays -1 if the frame is never reached.
        if (context().time().frame() == startFrame) {
            anim->Play(clipName);
            startUs = context().time().timeUs();
        }
    }
    Animation* anim;
    std::string clipName;
    int64_t startFrame;
    int64_t startUs = -1;
};

class ClipTiming : public ::testing::TestWithParam<TimingCase> {};

// Checks every recorded frame against an end computed from the start time and the clip length, for
// frame steps that do and do not land on that end.
TEST_P(ClipTiming, PlayingExactlyBeforeStartPlusLength) {
    const auto& c = GetParam();
    Context ctx;
    ctx.AddSubsystem<AnimationSystem>();
    Rig rig(ctx, {HoldClip("Reload", c.length, 1)});
    auto* starter = rig.body->AddComponent<Starter>(rig.anim, "Reload", c.startFrame);
    auto* watch = rig.body->AddComponent<PlayWatcher>(rig.anim, "Reload");
    // Runs up to the start frame, through the clip and three frames beyond. For the 0.01 s clip at
    // 0.05 s frames that is 4 + 1 + 3 = 8 frames.
    ctx.RunFrames(c.startFrame + int(std::ceil(c.length / c.dt)) + 3, c.dt);
    ASSERT_GE(starter->startUs, 0);
    // Rounds to whole microseconds, the unit of the game clock. The float 0.1 is slightly above a
    // tenth, yet gives exactly 100000, so the comparisons below are between integers.
    const int64_t endUs = starter->startUs + std::llround(double(c.length) * 1e6);
    int playingFrames = 0;
    int64_t previousUs = 0;
    for (auto& f : watch->frames) {
        // Seen from Update: frames below the end, and the first frame at or past it (the
        // animation step of that frame ends the clip).
        bool expected = f.timeUs >= starter->startUs && previousUs < endUs;
        bool skip = f.timeUs == starter->startUs;  // the watcher may run before the starter
        // The next frame is judged by this time. With a 0.01 s clip and 0.05 s frames, the frame
        // after the start lies 40 ms past the end, yet its previous time is the start itself, so
        // Update is still expected to see the clip playing.
        previousUs = f.timeUs;
        if (skip) continue;
        EXPECT_EQ(f.playing, expected) << "frame at " << f.timeUs << " us, clip ends at " << endUs;
        playingFrames += f.playing;
    }
    // After that frame's animation step, the clip is over.
    EXPECT_FALSE(rig.anim->IsPlaying("Reload"));
    // A clip no longer than one frame may end before a second frame falls inside it, so a playing
    // frame is demanded just for longer clips.
    if (c.length > c.dt) {
        EXPECT_GT(playingFrames, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClipTiming,
    ::testing::Values(TimingCase{"fixed_step_on_boundary", 0.02f, 0.5f, 3},
                      TimingCase{"sixty_hz_off_boundary", 1.0f / 60.0f, 0.5f, 2},
                      TimingCase{"thirty_hz_short_clip", 1.0f / 30.0f, 0.1f, 5},
                      TimingCase{"odd_length", 0.0137f, 1.2345f, 1},
                      TimingCase{"clip_shorter_than_frame", 0.05f, 0.01f, 4}));

// A weapon's automatic reload: reload when the magazine is empty and the clip is not playing;
// the completion is scheduled for the clip's length.
class AutoReload : public Component {
public:
    // Invoke finds the method by this string, so the name here and the one passed to Invoke must
    // match.
    explicit AutoReload(Animation* a) : anim(a) { Expose("WaitTillReload", &AutoReload::WaitTillReload); }
    void Update() override {
        // Ammo stays 0 until the scheduled completion runs, so IsPlaying is all that keeps a
        // second reload from starting in the meantime.
        if (ammo == 0 && clips > 0 && !anim->IsPlaying("Reload")) {
            anim->Play("Reload");
            // Scheduled in the same frame as Play and for the same length, so both fall due at the
            // same game time. The order in which they take effect in that frame decides whether
            // the gate holds.
            Invoke("WaitTillReload", anim->GetClip("Reload")->length);
            ++reloads;
        }
    }
    void WaitTillReload() {
        ammo = 30;
        clips -= 1;
    }
    Animation* anim;
    int ammo = 0, clips = 4, reloads = 0;
};

struct ReloadCase {
    const char* name;
    float dt;
    float length;
};
void PrintTo(const ReloadCase& c, std::ostream* os) { *os << c.name; }

class ReloadGate : public ::testing::TestWithParam<ReloadCase> {};

// If Update saw the clip over before WaitTillReload had refilled the magazine, ammo would still be
// 0 and the reload would start again, giving two reloads for one empty magazine.
TEST_P(ReloadGate, CompletionRunsBeforeUpdateSeesTheClipOver) {
    const auto& c = GetParam();
    Context ctx;
    ctx.AddSubsystem<AnimationSystem>();
    Rig rig(ctx, {HoldClip("Reload", c.length, 1)});
    auto* w = rig.body->AddComponent<AutoReload>(rig.anim);
    // Three clip lengths leave room for a wrongly started second reload to finish and show in the
    // counts. The 2 s clip at 0.02 s frames runs for 300 + 5 frames.
    ctx.RunFrames(int(3 * c.length / c.dt) + 5, c.dt);
    EXPECT_EQ(w->reloads, 1);
    EXPECT_EQ(w->clips, 3) << "one magazine for one reload";
    EXPECT_EQ(w->ammo, 30);
}

// The rows mix lengths that are a whole number of frames, such as 2.0 s at 0.02 s, with ones that
// are not, such as 2.3 s at 1/60 s, where float rounding could split the two due times.
INSTANTIATE_TEST_SUITE_P(Table, ReloadGate,
                         ::testing::Values(ReloadCase{"boundary_hit", 0.02f, 2.0f}, ReloadCase{"sixty_hz", 1.0f / 60, 2.3f},
                                           ReloadCase{"float_tenth", 0.05f, 0.1f}, ReloadCase{"third", 1.0f / 90, 1.0f / 3}));

TEST(Animation, IsPlayingExactWithoutAnySubsystem) {
    LogCapture quiet;
    Context ctx;
    Rig rig(ctx, {HoldClip("Fire", 0.3f, 1)});
    rig.anim->Play("Fire");  // frame time 0
    ctx.RunFrames(14, 0.02f);  // 0.28
    EXPECT_TRUE(rig.anim->IsPlaying("Fire"));
    ctx.Step(0.02f);  // 0.30
    // The end is exclusive: at exactly start + length the clip no longer plays.
    EXPECT_FALSE(rig.anim->IsPlaying("Fire"));
    EXPECT_FALSE(rig.anim->isPlaying());
    // It still writes poses itself and says once that the subsystem is missing.
    EXPECT_NEAR(rig.arm->localPosition().x, 1.0f, 1e-5f);
    // An upper bound, because an earlier test in the same process may already have used up the
    // single warning.
    EXPECT_LE(quiet.Count(LogLevel::Warning, "AnimationSystem"), 1) << "said once per process at most";
}

TEST(Animation, PlaysDefaultClipOnEveryActivation) {
    Context ctx;
    ctx.AddSubsystem<AnimationSystem>();
    auto draw = HoldClip("Draw", 0.5f, 2);
    Rig rig(ctx, {draw}, draw, true);
    EXPECT_TRUE(rig.anim->IsPlaying("Draw"));
    ctx.RunFrames(10, 0.02f);  // 0.2: mid-draw, switched away
    // Deactivating stops playback at once, with no frame in between.
    rig.body->SetActive(false);
    EXPECT_FALSE(rig.anim->isPlaying());
    ctx.RunFrames(20, 0.02f);  // 0.6
    rig.body->SetActive(true);  // draw starts over at 0.6
    ctx.RunFrames(24, 0.02f);  // 1.08
    // Rules out resuming: had the draw gone on from 0.2 it would have ended at 0.9, but it
    // restarted at 0.6 and so runs until 1.10.
    EXPECT_TRUE(rig.anim->IsPlaying("Draw"));
    ctx.Step(0.02f);  // 1.10
    EXPECT_FALSE(rig.anim->IsPlaying("Draw"));
}

TEST(Animation, PlayStopsOthersAndRewindsOnlyFinishedStates) {
    Context ctx;
    ctx.AddSubsystem<AnimationSystem>();
    Rig rig(ctx, {HoldClip("A", 1.0f, 1), HoldClip("B", 1.0f, 2)});
    rig.anim->Play("A");
    ctx.RunFrames(10, 0.04f);  // 0.4
    rig.anim->Play("A");       // already playing: keeps its time
    EXPECT_NEAR(rig.anim->GetState("A")->time(), 0.4, 1e-6);
    rig.anim->Play("B");
    // Play stops the other clip immediately, unlike a cross-fade, which keeps the old state
    // playing until the fade is done.
    EXPECT_FALSE(rig.anim->IsPlaying("A"));
    EXPECT_TRUE(rig.anim->IsPlaying("B"));
    // B has just started, so its time is already 0 and rewinding leaves its end at 1.4.
    rig.anim->Rewind("B");
    ctx.RunFrames(20, 0.04f);  // 1.2; B restarted at 0.4 so ends at 1.4
    EXPECT_TRUE(rig.anim->IsPlaying("B"));
    ctx.RunFrames(5, 0.04f);  // 1.4
    EXPECT_FALSE(rig.anim->IsPlaying("B"));
    rig.anim->Play("B");  // finished: starts over
    EXPECT_NEAR(rig.anim->GetState("B")->time(), 0.0, 1e-9);
}

TEST(Animation, UnknownClipWarnsAndPlaysNothing) {
    LogCapture log;
    Context ctx;
    Rig rig(ctx, {HoldClip("A", 1.0f, 1)});
    EXPECT_FALSE(rig.anim->Play("Missing"));
    EXPECT_EQ(rig.anim->CrossFadeQueued("Missing", 0.1f), nullptr);
    EXPECT_FALSE(rig.anim->isPlaying());
    // One warning for the failed Play and one for the failed queue request; the GetClip lookup
    // that follows only returns null.
    EXPECT_EQ(log.Count(LogLevel::Warning, "Missing"), 2);
    EXPECT_EQ(rig.anim->GetClip("Missing"), nullptr);
    ASSERT_NE(rig.anim->GetClip("A"), nullptr);
    EXPECT_FLOAT_EQ(rig.anim->GetClip("A")->length, 1.0f);
}

TEST(Animation, CrossFadeBlendsThenStopsTheOld) {
    Context ctx;
    ctx.AddSubsystem<AnimationSystem>();
    // Both clips loop, so neither ends by itself. When Idle stops below, the finished fade is the
    // cause.
    Rig rig(ctx, {HoldClip("Idle", 1.0f, 0, WrapMode::Loop), HoldClip("Aim", 1.0f, 10, WrapMode::Loop)});
    rig.anim->Play("Idle");
    ctx.RunFrames(5, 0.1f);  // 0.5
    rig.anim->CrossFade("Aim", 0.4f);
    ctx.RunFrames(2, 0.1f);  // 0.7: halfway through the fade
    // At 0.7 the fade has run 0.2 of its 0.4 s, so both weights are one half: 0.5 * 0 + 0.5 * 10 =
    // 5.
    EXPECT_NEAR(rig.arm->localPosition().x, 5.0f, 1e-3f);
    EXPECT_TRUE(rig.anim->IsPlaying("Idle")) << "a state fading out still plays";
    ctx.RunFrames(2, 0.1f);  // 0.9: fade done
    EXPECT_FALSE(rig.anim->IsPlaying("Idle"));
    EXPECT_TRUE(rig.anim->IsPlaying("Aim"));
    EXPECT_NEAR(rig.arm->localPosition().x, 10.0f, 1e-4f);
}

TEST(Animation, QueuedCopyStartsExactlyWhenOthersEnd) {
    Context ctx;
    ctx.AddSubsystem<AnimationSystem>();
    Rig rig(ctx, {HoldClip("Fire", 0.5f, 1), HoldClip("Idle", 0.3f, 2)});
    rig.anim->Play("Fire");
    ctx.RunFrames(2, 0.03f);  // 0.06
    // Fire began at 0 and ends at 0.5, between the frames at 0.48 and 0.51. The returned state
    // belongs to the queued copy, and it is kept to read that copy's own time later.
    AnimationState* queued = rig.anim->CrossFadeQueued("Idle", 0.0f, QueueMode::CompleteOthers);
    ASSERT_NE(queued, nullptr);
    EXPECT_FALSE(rig.anim->IsPlaying("Idle")) << "waits behind Fire";
    ctx.RunFrames(15, 0.03f);  // 0.51
    EXPECT_FALSE(rig.anim->IsPlaying("Fire"));
    // Asking by clip name also finds the copy once it has started.
    EXPECT_TRUE(rig.anim->IsPlaying("Idle"));
    EXPECT_NEAR(queued->time(), 0.01, 1e-6) << "started at 0.5, not at the frame that noticed";
    // Starting at 0.5, the 0.3 s copy ends at 0.8. It still plays at 0.78, and had it started at
    // the noticing frame it would last until 0.81.
    ctx.RunFrames(9, 0.03f);  // 0.78
    EXPECT_TRUE(rig.anim->IsPlaying("Idle"));
    ctx.Step(0.03f);  // 0.81 > 0.5 + 0.3
    EXPECT_FALSE(rig.anim->IsPlaying("Idle"));
    EXPECT_FALSE(rig.anim->isPlaying());
}

TEST(Animation, QueueBehindLoopWaitsForever) {
    Context ctx;
    Rig rig(ctx, {HoldClip("Idle", 0.2f, 0, WrapMode::Loop), HoldClip("Fire", 0.2f, 1)});
    rig.anim->Play("Idle");
    rig.anim->CrossFadeQueued("Fire", 0.1f, QueueMode::CompleteOthers);
    // One second is five passes of the 0.2 s loop. Reaching the end of a pass does not count as
    // completing, so Fire stays queued.
    ctx.RunFrames(50, 0.02f);
    EXPECT_FALSE(rig.anim->IsPlaying("Fire"));
    rig.anim->Stop("Idle");  // the queue moves once nothing else plays
    // Stopping the last playing state releases the queue inside the call; no frame has to pass
    // first.
    EXPECT_TRUE(rig.anim->IsPlaying("Fire"));
}

TEST(Animation, PlayNowCopyRestartsTheClipOnEveryShot) {
    Context ctx;
    ctx.AddSubsystem<AnimationSystem>();
    Rig rig(ctx, {HoldClip("Idle", 1.0f, 0, WrapMode::Loop), HoldClip("Fire", 0.3f, 5)});
    rig.anim->Play("Idle");
    ctx.RunFrames(1, 0.1f);  // 0.1: first shot
    // The 0.01 s fade is shorter than a frame, so it is over by the next step and the new shot
    // then has full weight.
    rig.anim->CrossFadeQueued("Fire", 0.01f, QueueMode::PlayNow);
    ctx.RunFrames(1, 0.1f);  // 0.2: second shot, a fresh copy
    AnimationState* second = rig.anim->CrossFadeQueued("Fire", 0.01f, QueueMode::PlayNow);
    ASSERT_NE(second, nullptr);
    // A time of 0 shows that the second shot does not share the state of the first, which has
    // already run for 0.1 s.
    EXPECT_NEAR(second->time(), 0.0, 1e-9);
    ctx.RunFrames(1, 0.1f);  // 0.3: the first copy has faded out, the idle too
    EXPECT_FALSE(rig.anim->IsPlaying("Idle"));
    EXPECT_NEAR(rig.arm->localPosition().x, 5.0f, 1e-4f);
    // The first copy alone would have ended at 0.4. That Fire lasts until 0.5 comes from the
    // second copy, started at 0.2.
    ctx.RunFrames(2, 0.1f);  // 0.5: second copy (0.2 + 0.3) ended exactly now
    EXPECT_FALSE(rig.anim->IsPlaying("Fire"));
}

TEST(Animation, SampledPoseStaysAfterStop) {
    Context ctx;
    ctx.AddSubsystem<AnimationSystem>();
    auto slide = MakeClip("Slide", 2.0f);
    slide->AddPositionKey("Arm", 0.0f, {0, 0, 0});
    slide->AddPositionKey("Arm", 2.0f, {4, 0, 0});
    auto spin = MakeClip("Spin", 1.0f);
    // Root rotation keys use the empty path, which resolves to the object holding the Animation
    // itself.
    spin->AddEulerKey("", 0.0f, {0, 0, 0});
    spin->AddEulerKey("", 1.0f, {0, 90, 0});
    Rig rig(ctx, {slide, spin});
    // Freeze one frame of a clip: set the state time, play, sample, stop.
    rig.anim->GetState("Slide")->SetTime(1.5);
    // The state has not finished, so Play keeps the 1.5 s set just before rather than rewinding
    // it.
    rig.anim->Play("Slide");
    // Writes the pose at once, without waiting for a frame's animation step. It has to come before
    // Stop, after which nothing is playing to sample.
    rig.anim->Sample();
    rig.anim->Stop();
    // The slide goes from 0 to 4 in 2 s, so 1.5 s gives 4 * 1.5 / 2 = 3.
    EXPECT_NEAR(rig.arm->localPosition().x, 3.0f, 1e-5f);
    ctx.RunFrames(5, 0.02f);
    EXPECT_NEAR(rig.arm->localPosition().x, 3.0f, 1e-5f) << "nothing plays, nothing overwrites the pose";
    // The root itself is the empty path.
    rig.anim->GetState("Spin")->SetNormalizedTime(0.5f);
    rig.anim->Play("Spin");
    rig.anim->Sample();
    // Half of the 1 s clip turns the root half of the 90 degrees.
    EXPECT_NEAR(rig.body->transform()->localEulerAngles().y, 45.0f, 1e-3f);
}

TEST(Animation, SpeedScalesTheEnd) {
    Context ctx;
    Rig rig(ctx, {HoldClip("Reload", 1.0f, 1)});
    // At double speed the 1 s clip needs 0.5 s of game time, so the end checked below is length
    // divided by speed.
    rig.anim->GetState("Reload")->SetSpeed(2.0f);
    rig.anim->Play("Reload");
    ctx.RunFrames(24, 0.02f);  // 0.48
    EXPECT_TRUE(rig.anim->IsPlaying("Reload"));
    ctx.Step(0.02f);  // 0.50
    EXPECT_FALSE(rig.anim->IsPlaying("Reload"));
}

// Receives clip events.
class EventSink : public Component {
public:
    EventSink() {
        // Clip events carry just a function name, so a method has to be exposed under that name to
        // receive them.
        Expose("Step", &EventSink::Step);
        Expose("Say", &EventSink::Say);
    }
    // Dividing whole microseconds by 1000 gives whole milliseconds, which keeps the logged text
    // exact.
    void Step() { log.push_back("step@" + std::to_string(context().time().timeUs() / 1000)); }
    void Say(std::string what) { log.push_back(what); }
    std::vector<std::string> log;
};

TEST(AnimationEvents, FireOncePerPassIncludingStartAndEnd) {
    LogCapture quiet;
    Context ctx;
    ctx.AddSubsystem<AnimationSystem>();
    auto walk = HoldClip("Walk", 0.4f, 0, WrapMode::Loop);
    walk->AddEvent(0.0f, "Step");
    // With a 0.4 s loop, events at 0 and 0.2 produce a step every 0.2 s: the ones at 0.4 and 0.8
    // are the event at 0 in later passes.
    walk->AddEvent(0.2f, "Step");
    auto look = HoldClip("Look", 0.3f, 0);
    look->AddEvent(0.3f, "Say", Value(std::string("done")));
    // No component exposes this name. The event is reported as an error when it is reached, and
    // the later event on the same clip still fires.
    look->AddEvent(0.1f, "Missing");
    Rig rig(ctx, {walk, look});
    auto* sink = rig.body->AddComponent<EventSink>();
    rig.anim->Play("Walk");
    ctx.RunFrames(10, 0.1f);  // 0.1 .. 1.0: steps at 0, 0.2, 0.4, 0.6, 0.8, 1.0
    // The event at time 0 is logged as step@100 because it is delivered by the first animation
    // step after Play, not by Play itself.
    EXPECT_EQ(sink->log, (std::vector<std::string>{"step@100", "step@200", "step@400", "step@600", "step@800", "step@1000"}));
    sink->log.clear();
    rig.anim->Play("Look");
    // Look runs from 1.0 to 1.3 and the fourth frame lies past its end, so an end event fired
    // twice would show up. Play has also stopped Walk, so no further steps are logged.
    ctx.RunFrames(4, 0.1f);
    EXPECT_EQ(sink->log, (std::vector<std::string>{"done"})) << "the event at the clip's very end fires";
    EXPECT_EQ(quiet.Count(LogLevel::Error, "'Missing' has no receiver"), 1);
}

TEST(AnimationClip, WrapModesMapPlayingTime) {
    AnimationClip c("c", 2.0f);
    // Expected values for a 2 s clip. Once and ClampForever hold the ends. Loop wraps a negative
    // time forward, so -0.5 becomes 1.5. PingPong repeats every 4 s: 3.0 is one second into the
    // way back, giving 1.0, and 4.5 is 0.5 into the next round.
    struct Row {
        WrapMode mode;
        double t;
        float expected;
    } rows[] = {{WrapMode::Once, 3.0, 2.0f},         {WrapMode::ClampForever, 5.0, 2.0f}, {WrapMode::Loop, 5.0, 1.0f},
                {WrapMode::Loop, -0.5, 1.5f},        {WrapMode::PingPong, 3.0, 1.0f},     {WrapMode::PingPong, 4.5, 0.5f},
                {WrapMode::Once, -1.0, 0.0f}};
    for (const Row& r : rows) {
        c.wrapMode = r.mode;
        EXPECT_NEAR(c.WrapTime(r.t), r.expected, 1e-6f) << int(r.mode) << " at " << r.t;
    }
}

TEST(AnimationClip, LibraryFindsByName) {
    // Registration goes through static functions, so the lookup needs neither a Context nor an
    // Animation.
    AnimationClipLibrary::Register(MakeClip("lookat_10", 1.5f));
    ASSERT_NE(AnimationClipLibrary::Find("lookat_10"), nullptr);
    EXPECT_FLOAT_EQ(AnimationClipLibrary::Find("lookat_10")->length, 1.5f);
    EXPECT_EQ(AnimationClipLibrary::Find("nope"), nullptr);
}

}  // namespace
