// ReplayTransport.h -- a recorded match played to a NetClient as a service would play it to a
// spectator, without a service.
//
// The client connects, enters the lobby (which lists the recorded room) and watches (or joins)
// the room; from then on the records are delivered as their recorded times fall due against
// the playback clock, which the caller advances (ReplayClock::Advance: by frame time times the
// speed, or not at all while paused). What the client sends besides is dropped; a Ping is
// answered in the recording's time.
//
// Seeking (ReplayClock::Seek): forward, every record up to the new time is delivered at once,
// as a late joiner gets the cache. Back, the room cannot be unwound: the transport tells the
// client it has left the room (LeftRoom, the room still listed), and when the client watches
// again it plays from the first record to the new time at once. Either way the client ends up
// having received exactly the records up to that time, as if it had played there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/wire/Messages.h"
#include "net/wire/Recording.h"
#include "net/wire/Transport.h"

namespace ft {

struct ReplayClock {
    double seconds = 0;     // playback time since watching began
    double length = 0;      // the recording's last record, in the same time
    double speed = 1;       // 0.5, 1, 2, 4
    bool paused = false;
    bool watching = false;  // the client has entered the room
    bool ended = false;     // every record has been delivered
    size_t delivered = 0;
    int rewinds = 0;        // seeks back so far: each has taken the client out of the room
    double rewindTo = -1;   // a seek back not yet carried out, or the time the next watch starts at
    void Advance(double dt) {
        if (watching && !paused) seconds += dt * speed;
    }
    // To `t` seconds (held within the recording): at once forward, through a fresh watch back.
    void Seek(double t) {
        t = t < 0 ? 0 : t > length ? length : t;
        if (rewindTo >= 0 || t < seconds) rewindTo = t;
        else seconds = t;
    }
    // Where playback is, or is going once a seek back has been carried out.
    double position() const { return rewindTo >= 0 ? rewindTo : seconds; }
};

// From the first record to the last.
double RecordingSeconds(const wire::RecordingReader& rec);

class ReplayTransport final : public wire::ClientTransport {
public:
    ReplayTransport(std::shared_ptr<const wire::RecordingReader> recording, std::shared_ptr<ReplayClock> clock);

    void Poll(const wire::TransportHandler& handler) override;
    bool Send(uint8_t channel, std::span<const uint8_t> data) override;
    void Disconnect() override { connected_ = false; }
    bool connected() const override { return connected_; }

private:
    void Reply(const wire::Message& m);
    void ReplyRoomList();
    uint32_t ServerNowMs() const;

    std::shared_ptr<const wire::RecordingReader> rec_;
    std::shared_ptr<ReplayClock> clock_;
    bool announced_ = false, connected_ = true;
    size_t next_ = 0;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> replies_;
};

}  // namespace ft
