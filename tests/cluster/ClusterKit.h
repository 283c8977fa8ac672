// ClusterKit.h -- a real Redis and real varnet-server nodes on 127.0.0.1, started and stopped by
// the tests on free ports.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/directory/DirectoryRedis.h"
#include "support/ChildProcess.h"

namespace ft::test {

// A port nobody holds right now (bound and released; the race with another process is small,
// and each start retries on a fresh one).
inline uint16_t FreePort(int type) {
    // `type` picks the port space: TCP and UDP ports are separate, so Redis asks with SOCK_STREAM
    // and the nodes with SOCK_DGRAM.
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero here, so the kernel chooses the port and getsockname reads back which
    // one it was.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// FT_REDIS_SERVER wins and is returned without a look at the disk; otherwise the first executable
// found along PATH is taken. An empty result means there is none.
inline std::string FindRedisServer() {
    if (const char* env = std::getenv("FT_REDIS_SERVER")) return env;
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    path += ":/usr/bin:/usr/sbin:/usr/local/bin";
    size_t start = 0;
    // With "/a:/b" the colon at 2 gives "/a/redis-server" and start 3; the next round finds no
    // colon, takes end 5, and start 6 ends the loop.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string candidate = path.substr(start, end - start) + "/redis-server";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// A macro and not a function, because GTEST_SKIP returns from the function it is written in. It
// therefore fits only functions returning void, such as SetUp and test bodies.
#define FT_REQUIRE_REDIS()                                                                                          \
    do {                                                                                                            \
        if (::ft::test::FindRedisServer().empty())                                                                  \
            GTEST_SKIP() << "redis-server is not installed; scripts/install-deps.sh installs it";                  \
    } while (0)

class RedisServer {
public:
    // `password`: the server requires it (requirepass), and this kit's own commands send it.
    bool Start(uint16_t port = 0, const std::string& password = {}) {
        password_ = password;
        // Without a given port each attempt takes a fresh one. With one, the same port is tried
        // again after a pause, since its last holder may need a moment to let go.
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = port ? port : FreePort(SOCK_STREAM);
            child_ = std::make_unique<Child>();
            // Running in the foreground keeps the forked pid the server's own, so ending the Child
            // ends Redis.
            std::vector<std::string> args{"--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                                          "--appendonly", "no", "--daemonize", "no", "--protected-mode", "no"};
            if (!password.empty()) args.insert(args.end(), {"--requirepass", password});
            child_->Spawn(FindRedisServer(), args, false);
            if (WaitReady()) return true;
            child_.reset();
            if (port) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    // Kills and reaps the server but keeps port_, so a test can call Start(port()) and bring Redis
    // back at the address the nodes know.
    void Stop() { child_.reset(); }
    uint16_t port() const { return port_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    // Opens a new connection per call, so it works across restarts. A failed connect comes back as
    // a Failed reply with the error in `str`, which lets WaitReady simply poll.
    service::RedisReply Command(const std::vector<std::string>& args) {
        service::RedisConnection c;
        std::string error;
        if (!c.Connect("127.0.0.1", port_, 500, &error, password_)) {
            service::RedisReply failed;
            failed.type = service::RedisReply::Type::Failed;
            failed.str = error;
            return failed;
        }
        return c.Command(args);
    }

private:
    bool WaitReady() {
        for (int i = 0; i < 1000; ++i) {  // up to 30 s on a loaded machine; a ready one answers at once
            auto r = Command({"PING"});
            if (r.str == "PONG") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return false;
    }
    std::unique_ptr<Child> child_;
    uint16_t port_ = 0;
    std::string password_;
};

// A varnet-server node of the cluster.
class Node {
public:
    bool Start(const std::string& name, const RedisServer& redis, const std::string& secretFile,
               std::vector<std::string> extra = {}) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = FreePort(SOCK_DGRAM);
            child_ = std::make_unique<Child>();
            // No test here is about the hello deadline or a silent client's timeout: sized so that
            // a client process stalled by a loaded machine is not dropped for it.
            std::vector<std::string> args{"--port", std::to_string(port_), "--public-address", address(),
                                          "--directory", redis.url(), "--node-name", name,
                                          "--cluster-secret-file", secretFile, "--heartbeat-ms", "200",
                                          "--stats-interval-ms", "0", "--hello-timeout-ms", "60000",
                                          "--timeout-ms", "60000"};
            args.insert(args.end(), extra.begin(), extra.end());
            child_->Spawn(FT_VARNET_SERVER_BIN, args, true);
            if (child_->ReadLine().find("listening") != std::string::npos) return true;
            child_.reset();
        }
        return false;
    }
    void Kill(int sig) { if (child_) child_->Kill(sig); }
    // The node's next line of standard output (after "listening": the metrics address, when asked).
    std::string ReadLine() { return child_ ? child_->ReadLine() : std::string(); }
    uint16_t port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    std::unique_ptr<Child> child_;
    uint16_t port_ = 0;
};

// Redis, a secret file and nodes; everything stops with the fixture.
class ClusterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        FT_REQUIRE_REDIS();
        ASSERT_TRUE(redis.Start()) << "redis-server did not start";
        secretFile = (std::filesystem::temp_directory_path() /
                      ("ft-cluster-secret-" + std::to_string(getpid()) + "-" + std::to_string(redis.port())))
                         .string();
        std::ofstream(secretFile) << "a cluster secret for the tests only\n";
    }
    void TearDown() override {
        nodes.clear();
        redis.Stop();
        if (!secretFile.empty()) std::filesystem::remove(secretFile);
    }
    Node& AddNode(const std::string& name, std::vector<std::string> extra = {}) {
        nodes.push_back(std::make_unique<Node>());
        EXPECT_TRUE(nodes.back()->Start(name, redis, secretFile, std::move(extra))) << "node " << name;
        return *nodes.back();
    }
    // Waits until `count` nodes have registered (the bound only stops a hang).
    bool WaitForNodes(size_t count, int ms = 30000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            auto r = redis.Command({"ZRANGE", "varnet:alive", "0", "-1"});
            size_t alive = 0;
            for (auto& m : r.elements) alive += redis.Command({"EXISTS", "varnet:node:" + m.str}).integer == 1;
            if (alive >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    RedisServer redis;
    std::string secretFile;
    std::vector<std::unique_ptr<Node>> nodes;
};

}  // namespace ft::test
