// ReplayTransport.h -- a recorded match played to a NetClient as a service would play it to a
// spectator, without a service.
//
// The client connects, enters the lobby (which lists the recorded room) and watches (or joins)
// the room; from then on the records are delivered as their recorded times fall due against
// the playback clock, which the caller advances (ReplayClock::Advance: by frame time times the
// speed, or not at all while paused). What the client sends besides is dropped; a Ping is
// answered in the recording's time.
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
    double speed = 1;       // 0.5, 1, 2, 4
    bool paused = false;
    bool watching = false;  // the client has entered the room
    bool ended = false;     // every record has been delivered
    size_t delivered = 0;
    void Advance(double dt) {
        if (watching && !paused) seconds += dt * speed;
    }
};

class ReplayTransport final : public wire::ClientTransport {
public:
    ReplayTransport(std::shared_ptr<const wire::RecordingReader> recording, std::shared_ptr<ReplayClock> clock);

    void Poll(const wire::TransportHandler& handler) override;
    bool Send(uint8_t channel, std::span<const uint8_t> data) override;
    void Disconnect() override { connected_ = false; }
    bool connected() const override { return connected_; }

private:
    void Reply(const wire::Message& m);
    uint32_t ServerNowMs() const;

    std::shared_ptr<const wire::RecordingReader> rec_;
    std::shared_ptr<ReplayClock> clock_;
    bool announced_ = false, connected_ = true;
    size_t next_ = 0;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> replies_;
};

}  // namespace ft
