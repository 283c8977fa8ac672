// DirectoryRedis.h -- a thin, synchronous hiredis connection for the node directory.
//
// Every call fails fast rather than hangs: connecting and each command carry a timeout, and a
// connection that failed once stays down (ok() false) until Connect is called again, so a Redis
// that went away costs the service thread one timeout, not one per command.
//
// A Redis Cluster is found on connecting (CLUSTER SLOTS) and then served too: each command goes
// to the master that holds its key's slot (the first key: the argument after the verb, or the
// first of an EVAL's keys), keyless commands to the address given, and a MOVED or ASK answer
// re-reads the slots and sends the command again where it belongs. Pub/sub stays on the address
// given, as a cluster carries every PUBLISH to every node.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct redisContext;

namespace ft::service {

struct RedisReply {
    enum class Type { Nil, String, Integer, Array, Status, Error, Failed } type = Type::Nil;
    std::string str;  // String, Status, Error; Failed: why the command got no answer
    long long integer = 0;
    std::vector<RedisReply> elements;
    bool failed() const { return type == Type::Failed || type == Type::Error; }
};

// "redis://HOST:PORT" (or "HOST:PORT"); false with a reason for anything else.
bool ParseRedisUrl(std::string_view url, std::string& host, uint16_t& port, std::string* error);

class RedisConnection {
public:
    RedisConnection() = default;
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;
    RedisConnection(RedisConnection&& o) noexcept;
    RedisConnection& operator=(RedisConnection&& o) noexcept;

    // `password`: sent with AUTH when not empty (a Redis with requirepass).
    bool Connect(const std::string& host, uint16_t port, int timeoutMs, std::string* error,
                 const std::string& password = {});
    void Close();
    bool ok() const { return ctx_ != nullptr; }
    // True when the server is one master of a Redis Cluster.
    bool clustered() const { return !slots_.empty(); }

    // One command, arguments binary-safe.
    RedisReply Command(const std::vector<std::string>& args);
    // Several commands in one round trip; one reply each, in order.
    std::vector<RedisReply> Pipeline(const std::vector<std::vector<std::string>>& commands);

    // Pub/sub: after Subscribe, only Poll may be used on this connection. Poll reads, without
    // waiting, the messages that have arrived: (channel, payload) pairs appended to `out`.
    bool Subscribe(const std::string& channel, std::string* error = nullptr);
    bool Poll(std::vector<std::pair<std::string, std::string>>& out);
    // One more channel on a subscribed connection; waits (at most `timeoutMs`) for Redis to
    // confirm it, so that whatever is published after the call reaches this connection.
    // Messages that arrive meanwhile go to `early`, in order.
    bool SubscribeMore(const std::string& channel, std::vector<std::pair<std::string, std::string>>& early,
                       int timeoutMs);
    void Unsubscribe(const std::string& channel);

private:
    struct Shard {
        std::string host;
        uint16_t port = 0;
        redisContext* ctx = nullptr;
    };
    RedisReply Fail(const char* what);
    bool ReadSlots();
    // The connection a command goes to: its slot's master, or this one.
    redisContext* Target(const std::vector<std::string>& args);
    redisContext* ShardAt(const std::string& host, uint16_t port);
    bool Flush();
    // Reads what has arrived; the confirmation of `confirm` (when given) sets `*confirmed`.
    bool ReadArrived(std::vector<std::pair<std::string, std::string>>& out, const std::string* confirm,
                     bool* confirmed);
    redisContext* ctx_ = nullptr;
    std::string host_, password_;
    int timeoutMs_ = 250;
    std::vector<uint16_t> slots_;  // slot -> shard; empty on a lone Redis
    std::vector<Shard> shards_;
};

// The Redis Cluster slot of a key (CRC16 of the key or of its {hash tag}, modulo 16384).
uint16_t RedisKeySlot(std::string_view key);

}  // namespace ft::service
