// UdpClientTransport.cpp -- ClientTransport over a UdpHost with one connection.
#include "net/UdpClientTransport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "net/wire/UdpHost.h"

namespace ft {

namespace {

// Where a game finds the service it or another game on this machine hosts: its own pins the
// key, and another's (another profile, another key) is no stranger to be wary of.
bool IsThisMachine(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

class UdpClient final : public wire::ClientTransport {
public:
    UdpClient(std::unique_ptr<wire::UdpHost> host, uint32_t conn) : host_(std::move(host)), conn_(conn) {}
    ~UdpClient() override { Disconnect(); }

    // Trust on first use: the key proved on this connection is written to `file` once it opens.
    void RememberIn(std::string file, std::string address) {
        rememberFile_ = std::move(file);
        address_ = std::move(address);
    }
    // A key that came from the known-services file: a refusal says where to look.
    void PinnedFrom(std::string file) { pinnedFile_ = std::move(file); }

    void Poll(const wire::TransportHandler& handler) override {
        if (!conn_) return;
        host_->Service(0, [&](const wire::TransportEvent& ev) {
            if (ev.peer != conn_) return;
            wire::TransportEvent out = ev;
            out.peer = 0;
            std::string reason;
            if (ev.kind == wire::TransportEvent::Kind::Connected) {
                connected_ = true;
                Remember();
            }
            if (ev.kind == wire::TransportEvent::Kind::Disconnected) {
                connected_ = false;
                conn_ = 0;
                if (!ev.reason.empty() && !pinnedFile_.empty() && !connectedOnce_) {
                    reason = std::string(ev.reason) + ". This client remembered the key in " + pinnedFile_ +
                             "; if the service's operator changed it, remove the service's line there";
                    out.reason = reason;
                }
            }
            handler(out);
        });
        // Acknowledgements and retransmissions that fell due leave without waiting for Flush.
        host_->Flush();
    }

    bool Send(uint8_t channel, std::span<const uint8_t> data) override {
        return connected_ && host_->Send(conn_, channel, data);
    }

    void Disconnect() override {
        if (conn_) host_->Close(conn_, true, true);
        conn_ = 0;
        connected_ = false;
    }

    bool Rebind(std::string* error) override { return host_->Rebind(error); }
    void Flush() override { host_->Flush(); }
    bool connected() const override { return connected_; }

private:
    void Remember() {
        connectedOnce_ = true;
        if (rememberFile_.empty()) return;
        std::optional<wire::UdpKey> key = host_->ServiceKey(conn_);
        std::string error;
        if (!key) return;
        if (RememberServiceKey(rememberFile_, address_, *key, &error))
            Log::Info("varnet: first connection to {}: its key {} is remembered in {}", address_, wire::UdpKeyText(*key), rememberFile_);
        else
            Log::Warning("varnet: {}", error);
        rememberFile_.clear();
    }

    std::unique_ptr<wire::UdpHost> host_;
    uint32_t conn_;
    bool connected_ = false;
    bool connectedOnce_ = false;
    std::string rememberFile_, address_, pinnedFile_;
};

}  // namespace

std::optional<wire::UdpKey> KnownServiceKey(const std::string& file, const std::string& address) {
    std::ifstream in(file);
    std::string line;
    std::optional<wire::UdpKey> found;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string where, text;
        wire::UdpKey key;
        if (!(words >> where >> text) || where != address) continue;
        if (!wire::ParseUdpKey(text, key)) {
            Log::Warning("varnet: {}: the key of {} is unreadable; line ignored", file, address);
            continue;
        }
        found = key;  // the last line for an address stands
    }
    return found;
}

bool RememberServiceKey(const std::string& file, const std::string& address, const wire::UdpKey& key, std::string* error) {
    std::error_code ec;
    std::filesystem::path p(file);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    const bool fresh = !std::filesystem::exists(p, ec);
    std::ofstream out(file, std::ios::app);
    if (fresh) out << "# Services this player has connected to, and the key each proved: a service that later presents\n"
                      "# another key is refused. Remove a line to accept a service's new key.\n";
    out << address << ' ' << wire::UdpKeyText(key) << '\n';
    out.flush();
    if (!out) {
        if (error) *error = "cannot write " + file + " (the service's key is not remembered)";
        return false;
    }
    return true;
}

std::unique_ptr<wire::ClientTransport> CreateUdpClientTransport(const ServiceAddress& address, std::string* error,
                                                                uint32_t timeoutMs, const std::string& knownServicesFile) {
    wire::UdpHostOptions o;
    o.timing.timeoutMs = timeoutMs;
    // An acknowledgement alone waits one stream interval (20 a second), so a playing client's
    // acknowledgements always ride on its own updates.
    o.timing.ackDelayMs = 50;
    o.socketBufferBytes = 1 << 20;
    // Both families where the machine has IPv6, so an IPv6 service is reachable as well.
    auto host = wire::UdpHost::Bind("", 0, o, error);
    if (!host) return nullptr;
    std::optional<wire::UdpKey> pin = address.key;
    const bool tofu = !pin && !knownServicesFile.empty() && !IsThisMachine(address.host);
    if (tofu) pin = KnownServiceKey(knownServicesFile, address.ToString());
    uint32_t conn = host->Connect(address.host, address.port, error, pin);
    if (!conn) return nullptr;
    auto client = std::make_unique<UdpClient>(std::move(host), conn);
    if (tofu && pin) client->PinnedFrom(knownServicesFile);
    else if (tofu) client->RememberIn(knownServicesFile, address.ToString());
    return client;
}

}  // namespace ft
