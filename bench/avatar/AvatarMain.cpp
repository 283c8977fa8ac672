// AvatarMain.cpp -- varnet-avatar: how far a remote avatar is drawn from where its owner has it.
//
// Two client contexts in this process join one room of a running service (`--service`): the
// owner runs an avatar round a circle of 10 m at `--speed`, turning back every `--turn-s` (a
// player strafing), and streams it as the game does (NetTransformView at the client's
// serialization rate); the watcher draws its copy with the game's interpolation buffer, frame by
// frame at `--fps`. Each frame, the copy is weighed against the owner's own pose: at the server
// time the copy renders ("behind": what interpolation, loss and jitter cost) and at this moment
// ("now": that and the render delay). On a test bed the process runs in a client's host, so the
// owner's updates cross its link to the service and back to the watcher, as between two players.
// One JSON line; exit status 1 when the room or the copy never came.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Context.h"
#include "net/NetClient.h"
#include "net/NetTransformView.h"
#include "net/NetView.h"

namespace {

using namespace ft;
using Clock = std::chrono::steady_clock;

struct Options {
    std::string service;
    double seconds = 20, warmupS = 3, limitS = 30;
    float speed = 6.0f, turnS = 2.5f;
    int fps = 60, rate = 0;
};

// Round the circle, turning back every so often; only where the view is the local one.
class CourseRunner : public Component {
public:
    float speed = 6.0f, turnS = 2.5f;
    void Update() override {
        auto* v = gameObject()->GetComponent<NetView>();
        if (!v || !v->isMine()) return;
        clock_ += Time::deltaTime();
        if (clock_ >= turnS) {
            clock_ -= turnS;
            direction_ = -direction_;
        }
        angle_ += direction_ * speed / kRadius * Time::deltaTime();
        transform()->SetPositionAndRotation({kRadius * std::cos(angle_), 0, kRadius * std::sin(angle_)},
                                            Quaternion::Euler(0, -angle_ * Mathf::Rad2Deg, 0));
    }

private:
    static constexpr float kRadius = 10.0f;
    float clock_ = 0, angle_ = 0, direction_ = 1;
};

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

struct Pose {
    int32_t serverMs;
    Vector3 position;
};

// The owner's position at a server time, between the frames it was recorded at.
bool OwnerAt(const std::deque<Pose>& history, int32_t t, Vector3& out) {
    if (history.empty() || int32_t(t - history.front().serverMs) < 0 || int32_t(t - history.back().serverMs) > 0) return false;
    auto it = std::lower_bound(history.begin(), history.end(), t,
                               [](const Pose& p, int32_t x) { return int32_t(p.serverMs - x) < 0; });
    if (it == history.begin()) {
        out = it->position;
        return true;
    }
    const Pose& b = *it;
    const Pose& a = *(it - 1);
    float span = float(int32_t(b.serverMs - a.serverMs));
    float f = span > 0 ? float(int32_t(t - a.serverMs)) / span : 1.0f;
    out = Vector3::Lerp(a.position, b.position, f);
    return true;
}

int Run(const Options& o) {
    ServiceAddress address;
    std::string error;
    if (!ParseServiceAddress(o.service, address, &error)) {
        std::fprintf(stderr, "varnet-avatar: --service: %s\n", error.c_str());
        return 2;
    }
    TemplateRegistry::Register("AvatarCourseRunner", [&o](GameObject& root) {
        root.AddComponent<NetView>();
        root.AddComponent<NetTransformView>();  // as on the game's player avatar
        auto* r = root.AddComponent<CourseRunner>();
        r->speed = o.speed;
        r->turnS = o.turnS;
    });
    Context owner("owner", 1), watcher("watcher", 2);
    for (Context* c : {&owner, &watcher}) {
        NetClient& nc = c->AddSubsystem<NetClient>();
        nc.BindContext(*c);
        nc.SetServiceAddress(address);
        nc.SetNickName(c->name());
        if (o.rate > 0) nc.serializationRate = o.rate;
    }
    NetClient& on = owner.Get<NetClient>();
    NetClient& wn = watcher.Get<NetClient>();
    const std::string room = "avatar-" + std::to_string(Clock::now().time_since_epoch().count() % 1000000007);
    const std::string version = "varnet-avatar";
    {
        ContextScope s(owner);
        on.ConnectUsingSettings(version);
    }
    {
        ContextScope s(watcher);
        wn.ConnectUsingSettings(version);
    }

    const auto frame = std::chrono::microseconds(1000000 / std::max(1, o.fps));
    const float dt = 1.0f / float(std::max(1, o.fps));
    const auto start = Clock::now();
    auto next = start;
    bool created = false, joinAsked = false;
    GameObject* runner = nullptr;
    NetTransformView* copySync = nullptr;
    Transform* copy = nullptr;
    Clock::time_point measureFrom{}, measureTo{};
    std::deque<Pose> history;
    std::vector<double> behind, now, delays, steps;
    Vector3 lastDrawn{};
    bool haveLast = false;
    size_t framesWithout = 0;
    while (Clock::now() - start < std::chrono::duration<double>(o.limitS)) {
        {
            ContextScope s(owner);
            owner.Step(dt);
            if (on.inLobby() && !created) created = on.CreateRoom(room);
            if (on.inRoom() && !runner) runner = on.Instantiate("AvatarCourseRunner", {10, 0, 0}, {});
        }
        {
            ContextScope s(watcher);
            watcher.Step(dt);
            if (wn.inLobby() && runner && !joinAsked) joinAsked = wn.JoinRoom(room);
        }
        if (runner && on.inRoom()) history.push_back({on.ServerTimestamp(), runner->transform()->position()});
        while (history.size() > 4096) history.pop_front();
        if (!copy && wn.inRoom() && runner) {
            if (NetView* v = wn.FindView(runner->GetComponent<NetView>()->viewId)) {
                copy = v->transform();
                copySync = v->gameObject()->GetComponent<NetTransformView>();
                measureFrom = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.warmupS));
                measureTo = measureFrom + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
            }
        }
        if (copy && Clock::now() >= measureFrom) {
            if (Clock::now() >= measureTo) break;
            Vector3 drawn = copy->position();
            const float delay = copySync ? copySync->renderDelayMs() : 0.0f;
            Vector3 then;
            if (OwnerAt(history, int32_t(wn.ServerTimestamp() - int32_t(std::lround(delay))), then))
                behind.push_back(Vector3::Distance(drawn, then));
            else
                ++framesWithout;
            now.push_back(Vector3::Distance(drawn, runner->transform()->position()));
            delays.push_back(delay);
            if (haveLast) steps.push_back(Vector3::Distance(drawn, lastDrawn));
            lastDrawn = drawn;
            haveLast = true;
        }
        next += frame;
        std::this_thread::sleep_until(next);
        if (Clock::now() > next + 10 * frame) next = Clock::now();  // a stall: no catching up in a burst
    }
    const bool measured = !now.empty() && Clock::now() >= measureTo;
    // A frame's movement of the copy beside the owner's (speed × frame): over twice that is a jump.
    const double ownStep = double(o.speed) * double(dt);
    size_t jumps = 0;
    for (double s : steps) jumps += s > 2.0 * ownStep + 0.01;
    std::printf("{\"measured\":%s,\"frames\":%zu,\"speed_m_per_s\":%.1f,\"updates_per_s\":%d,"
                "\"behind_p50_m\":%.3f,\"behind_p99_m\":%.3f,\"behind_max_m\":%.3f,"
                "\"now_p50_m\":%.3f,\"now_p99_m\":%.3f,\"render_delay_p50_ms\":%.0f,\"render_delay_p99_ms\":%.0f,"
                "\"jumps\":%zu,\"frames_beyond_history\":%zu}\n",
                measured ? "true" : "false", now.size(), double(o.speed), on.serializationRate, Percentile(behind, 0.5),
                Percentile(behind, 0.99), behind.empty() ? 0.0 : *std::max_element(behind.begin(), behind.end()),
                Percentile(now, 0.5), Percentile(now, 0.99), Percentile(delays, 0.5), Percentile(delays, 0.99), jumps,
                framesWithout);
    {
        ContextScope s(watcher);
        wn.Disconnect();
    }
    {
        ContextScope s(owner);
        on.Disconnect();
    }
    if (!measured) std::fprintf(stderr, "varnet-avatar: %s\n", !runner ? "the room never came" : "the copy never came");
    return measured ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"varnet-avatar: how far a remote avatar is drawn from where its owner has it"};
    app.add_option("--service", o.service, "the service, HOST:PORT")->required();
    app.add_option("--seconds", o.seconds, "the measured window")->check(CLI::Range(1.0, 600.0));
    app.add_option("--warmup-s", o.warmupS, "after the copy appears, before measuring")->check(CLI::Range(0.0, 60.0));
    app.add_option("--limit-s", o.limitS, "give up after this long in all")->check(CLI::Range(1.0, 900.0));
    app.add_option("--speed", o.speed, "the avatar's speed, m/s")->check(CLI::Range(0.1f, 50.0f));
    app.add_option("--turn-s", o.turnS, "it turns back this often")->check(CLI::Range(0.1f, 60.0f));
    app.add_option("--fps", o.fps, "frames a second of both clients")->check(CLI::Range(10, 500));
    app.add_option("--rate", o.rate, "stream updates a second (default: the client's)")->check(CLI::Range(1, 100));
    CLI11_PARSE(app, argc, argv);
    if (o.limitS < o.seconds + o.warmupS) o.limitS = o.seconds + o.warmupS + 15;
    return Run(o);
}
