// DirectoryRedis.cpp -- hiredis calls and the conversion of its replies.
#include "service/directory/DirectoryRedis.h"

#include <poll.h>

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <chrono>

#include <hiredis/hiredis.h>

namespace ft::service {

namespace {

// Talks to Redis through hiredis, on a lone server or a sharded cluster, and turns hiredis replies
// into RedisReply values that own their data. A connection starts with Connect, which opens the
// seed context and asks for the slot map; after that Pipeline picks a context per command by
// hashing its key, queues everything, then reads the answers back. Shard contexts open on first
// use and, like the seed, belong to the connection until Close. A transport failure on the seed or
// while Pipeline reads its first round of replies goes through Fail, which closes everything, so
// raw context pointers must not be used after it. Subscriptions use the seed context alone, with
// non-blocking reads that hand over messages as they come.
RedisReply Convert(const redisReply* r) {
    RedisReply out;
    if (!r) {
        out.type = RedisReply::Type::Failed;
        return out;
    }
    switch (r->type) {
        case REDIS_REPLY_STRING: out.type = RedisReply::Type::String; out.str.assign(r->str, r->len); break;
        case REDIS_REPLY_STATUS: out.type = RedisReply::Type::Status; out.str.assign(r->str, r->len); break;
        case REDIS_REPLY_ERROR: out.type = RedisReply::Type::Error; out.str.assign(r->str, r->len); break;
        case REDIS_REPLY_INTEGER: out.type = RedisReply::Type::Integer; out.integer = r->integer; break;
        case REDIS_REPLY_ARRAY:
            out.type = RedisReply::Type::Array;
            out.elements.reserve(r->elements);
            for (size_t i = 0; i < r->elements; ++i) out.elements.push_back(Convert(r->element[i]));
            break;
        // Nil also stands for any reply type not listed above, so a caller sees "no value" rather
        // than an error.
        default: out.type = RedisReply::Type::Nil; break;
    }
    return out;
}

// Splits milliseconds into seconds and microseconds: 1500 gives {1, 500000}, 250 gives {0,
// 250000}.
timeval Tv(int ms) { return timeval{ms / 1000, (ms % 1000) * 1000}; }

// Only queues the command in the context's output buffer; nothing is sent until a reply is awaited
// or the buffer is flushed. Lengths go along with the pointers, so arguments may hold spaces or
// zero bytes. hiredis copies the formatted command, so args may go away afterwards.
void AppendArgv(redisContext* c, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    redisAppendCommandArgv(c, int(argv.size()), argv.data(), lens.data());
}

}  // namespace

bool ParseRedisUrl(std::string_view url, std::string& host, uint16_t& port, std::string* error) {
    std::string_view rest = url;
    if (rest.starts_with("redis://")) rest.remove_prefix(8);
    size_t colon = rest.rfind(':');
    unsigned value = 0;
    if (colon == std::string_view::npos || colon == 0) {
        if (error) *error = "the directory must be redis://HOST:PORT, not '" + std::string(url) + "'";
        return false;
    }
    auto digits = rest.substr(colon + 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses trailing text such as "6379/0", which from_chars alone would accept as
    // 6379.
    if (ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535) {
        if (error) *error = "the directory's port must be 1..65535 in '" + std::string(url) + "'";
        return false;
    }
    host = std::string(rest.substr(0, colon));
    port = uint16_t(value);
    return true;
}

// When the key has a non-empty {tag}, only the tag is hashed, so "{v1}:a" and "{v1}:b" share a
// slot and thus a shard. An empty "{}" or an unclosed brace leaves the whole key to be hashed.
uint16_t RedisKeySlot(std::string_view key) {
    size_t open = key.find('{');
    if (open != std::string_view::npos) {
        size_t close = key.find('}', open + 1);
        if (close != std::string_view::npos && close > open + 1) key = key.substr(open + 1, close - open - 1);
    }
    uint16_t crc = 0;  // CRC16-CCITT (XMODEM), as the cluster hashes keys
    for (unsigned char c : key) {
        crc ^= uint16_t(c) << 8;
        for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    // The mask is the remainder by 16384. The key "123456789" has CRC 0x31C3, which is slot 12739.
    return crc & 16383;
}

RedisConnection::~RedisConnection() { Close(); }

RedisConnection::RedisConnection(RedisConnection&& o) noexcept { *this = std::move(o); }

// Frees what this connection held, then takes over the contexts. The source is left without any,
// so its destructor cannot free them a second time.
RedisConnection& RedisConnection::operator=(RedisConnection&& o) noexcept {
    if (this != &o) {
        Close();
        ctx_ = o.ctx_;
        o.ctx_ = nullptr;
        host_ = std::move(o.host_);
        password_ = std::move(o.password_);
        timeoutMs_ = o.timeoutMs_;
        slots_ = std::move(o.slots_);
        shards_ = std::move(o.shards_);
        o.slots_.clear();
        o.shards_.clear();
    }
    return *this;
}

// May be called repeatedly, as the pointers and tables are cleared. slots_ holds indices into
// shards_, so the two are emptied together.
void RedisConnection::Close() {
    if (ctx_) redisFree(ctx_);
    ctx_ = nullptr;
    for (auto& s : shards_)
        if (s.ctx) redisFree(s.ctx);
    shards_.clear();
    slots_.clear();
}

namespace {

// Returns a context the caller must free, or null when connecting or AUTH fails. error may be
// null, as it is when shards are opened.
redisContext* Open(const std::string& host, uint16_t port, int timeoutMs, const std::string& password,
                   std::string* error) {
    redisContext* c = redisConnectWithTimeout(host.c_str(), port, Tv(timeoutMs));
    if (!c || c->err) {
        if (error) *error = c ? c->errstr : "out of memory";
        if (c) redisFree(c);
        return nullptr;
    }
    // The connect timeout covers connecting only; this one bounds each later read and write.
    redisSetTimeout(c, Tv(timeoutMs));
    if (!password.empty()) {
        // %b takes a pointer and a length, so a password with spaces stays one argument.
        auto* r = static_cast<redisReply*>(redisCommand(c, "AUTH %b", password.data(), password.size()));
        bool ok = r && r->type == REDIS_REPLY_STATUS;
        if (!ok && error)  // Redis's own answer names no secret; ours neither.
            *error = r && r->type == REDIS_REPLY_ERROR ? "the directory refused the password" : "no answer to AUTH";
        if (r) freeReplyObject(r);
        if (!ok) {
            redisFree(c);
            return nullptr;
        }
    }
    return c;
}

// The first key a command names, where the directory's commands keep it.
std::string_view KeyOf(const std::vector<std::string>& args) {
    if (args.size() < 2) return {};
    const std::string& verb = args[0];
    auto is = [&](const char* v) { return strcasecmp(verb.c_str(), v) == 0; };
    // EVAL and EVALSHA carry the script, then the number of keys, then the keys, so the first key
    // is args[3] unless the count is 0. The returned view points into args and lives no longer
    // than it.
    if (is("EVAL") || is("EVALSHA")) return args.size() >= 4 && args[2] != "0" ? std::string_view(args[3]) : std::string_view();
    if (is("PUBLISH") || is("SUBSCRIBE") || is("UNSUBSCRIBE") || is("PING") || is("INFO") || is("CLUSTER") ||
        is("AUTH") || is("TIME"))
        return {};
    return args[1];
}

}  // namespace

bool RedisConnection::Connect(const std::string& host, uint16_t port, int timeoutMs, std::string* error,
                              const std::string& password) {
    Close();
    ctx_ = Open(host, port, timeoutMs, password, error);
    if (!ctx_) return false;
    host_ = host;
    password_ = password;
    timeoutMs_ = timeoutMs;
    // ReadSlots also returns false on a lone Redis, which is fine. Only when it has closed ctx_ as
    // well was the connection lost.
    if (!ReadSlots() && !ctx_) {
        if (error) *error = "no answer to CLUSTER SLOTS";
        return false;
    }
    return true;
}

// False on a lone Redis (which refuses CLUSTER SLOTS) or when the connection failed.
bool RedisConnection::ReadSlots() {
    auto* raw = static_cast<redisReply*>(redisCommand(ctx_, "CLUSTER SLOTS"));
    if (!raw) {
        Fail("no answer");
        return false;
    }
    RedisReply r = Convert(raw);
    freeReplyObject(raw);
    if (r.type != RedisReply::Type::Array || r.elements.empty()) return false;
    // A slot that no range covers stays at index 0.
    std::vector<uint16_t> slots(16384, 0);
    std::vector<Shard> kept = std::move(shards_);
    shards_.clear();
    for (auto& range : r.elements) {
        if (range.elements.size() < 3 || range.elements[2].elements.size() < 2) continue;
        std::string host = range.elements[2].elements[0].str;
        // An empty host in the answer means the server that was asked, so the seed's host is used.
        if (host.empty()) host = host_;
        auto port = uint16_t(range.elements[2].elements[1].integer);
        size_t index = shards_.size();
        for (size_t i = 0; i < shards_.size(); ++i)
            if (shards_[i].host == host && shards_[i].port == port) index = i;
        if (index == shards_.size()) {
            Shard shard{host, port, nullptr};
            // The swap leaves null in the old entry, so the cleanup below frees only the
            // connections nobody took over. A master without an old connection keeps a null ctx
            // until a command needs it.
            for (auto& k : kept)  // connections to masters that stay are kept
                if (k.host == host && k.port == port) std::swap(shard.ctx, k.ctx);
            shards_.push_back(shard);
        }
        // Both ends of a range are inclusive: 0 to 5460 fills 5461 slots.
        for (long long slot = range.elements[0].integer; slot <= range.elements[1].integer && slot < 16384; ++slot)
            slots[size_t(slot)] = uint16_t(index);
    }
    for (auto& k : kept)
        if (k.ctx) redisFree(k.ctx);
    if (shards_.empty()) return false;
    slots_ = std::move(slots);
    return true;
}

// Finds or opens the connection a redirect names, which may be absent from the slot map. An entry
// whose opening failed stays with a null ctx and is tried again next time.
redisContext* RedisConnection::ShardAt(const std::string& host, uint16_t port) {
    for (auto& s : shards_)
        if (s.host == host && s.port == port) {
            if (!s.ctx) s.ctx = Open(host, port, timeoutMs_, password_, nullptr);
            return s.ctx;
        }
    shards_.push_back({host, port, Open(host, port, timeoutMs_, password_, nullptr)});
    return shards_.back().ctx;
}

// With no slot map, or for a command without a key, the seed connection serves. Null means the
// shard could not be opened.
redisContext* RedisConnection::Target(const std::vector<std::string>& args) {
    if (slots_.empty()) return ctx_;
    std::string_view key = KeyOf(args);
    if (key.empty()) return ctx_;
    Shard& s = shards_[slots_[RedisKeySlot(key)]];
    if (!s.ctx) s.ctx = Open(s.host, s.port, timeoutMs_, password_, nullptr);
    return s.ctx;
}

RedisReply RedisConnection::Fail(const char* what) {
    RedisReply r;
    r.type = RedisReply::Type::Failed;
    // The text must be copied before Close frees the context that holds it.
    r.str = ctx_ && ctx_->err ? ctx_->errstr : what;
    Close();
    return r;
}

RedisReply RedisConnection::Command(const std::vector<std::string>& args) {
    auto replies = Pipeline({args});
    return std::move(replies.front());
}

// Returns one reply per command, in the order given. If a shard cannot be reached or a first reply
// is missing, every entry becomes Failed, even those already answered, so a Failed entry does not
// prove that its command never ran.
std::vector<RedisReply> RedisConnection::Pipeline(const std::vector<std::vector<std::string>>& commands) {
    std::vector<RedisReply> out(commands.size());
    if (!ctx_) {
        std::fill(out.begin(), out.end(), Fail("not connected"));
        return out;
    }
    // Each command to its connection; the replies are read back per connection in order.
    std::vector<redisContext*> target(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        target[i] = Target(commands[i]);
        if (!target[i]) {
            std::fill(out.begin(), out.end(), Fail("a shard of the directory cannot be reached"));
            return out;
        }
        AppendArgv(target[i], commands[i]);
    }
    // Reading in command order fits each connection, since its commands were queued in that same
    // order. With A and C on one shard and B on another, A is read before C whatever B does.
    for (size_t i = 0; i < commands.size(); ++i) {
        void* raw = nullptr;
        if (redisGetReply(target[i], &raw) != REDIS_OK) {
            RedisReply f = Fail("no answer");
            std::fill(out.begin(), out.end(), f);
            if (raw) freeReplyObject(raw);
            return out;
        }
        out[i] = Convert(static_cast<redisReply*>(raw));
        freeReplyObject(raw);
    }
    // Slots that moved (a resharding, a failover): read the map again and send those again.
    for (size_t i = 0; i < commands.size(); ++i) {
        if (out[i].type != RedisReply::Type::Error) continue;
        bool moved = out[i].str.rfind("MOVED ", 0) == 0, ask = out[i].str.rfind("ASK ", 0) == 0;
        if (!moved && !ask) continue;
        // "MOVED 3999 shard2:6381" gives "shard2:6381"; the address follows the last space in both
        // kinds of redirect.
        std::string where = out[i].str.substr(out[i].str.rfind(' ') + 1);
        size_t colon = where.rfind(':');
        if (colon == std::string::npos) continue;
        std::string host = colon == 0 ? host_ : where.substr(0, colon);
        auto port = uint16_t(std::strtoul(where.c_str() + colon + 1, nullptr, 10));
        // MOVED means the slot has a new owner, so the map is refreshed. ASK concerns this one
        // request during a migration and leaves the map alone.
        if (moved) ReadSlots();
        if (!ctx_) break;
        redisContext* c = ShardAt(host, port);
        if (!c) continue;
        if (ask) AppendArgv(c, {"ASKING"});
        AppendArgv(c, commands[i]);
        void* raw = nullptr;
        // ASKING has a reply of its own, which must be taken off first or it would pass for the
        // command's. When a resend fails, out[i] keeps the redirect error.
        if (ask && (redisGetReply(c, &raw) != REDIS_OK || !raw)) continue;
        if (raw) freeReplyObject(raw);
        raw = nullptr;
        if (redisGetReply(c, &raw) == REDIS_OK && raw) {
            out[i] = Convert(static_cast<redisReply*>(raw));
            freeReplyObject(raw);
        }
    }
    return out;
}

// Waits for the confirmation as an ordinary reply and takes any array for it, so it suits a
// connection with no messages coming in yet. SubscribeMore serves one that already has channels.
bool RedisConnection::Subscribe(const std::string& channel, std::string* error) {
    if (!ctx_) return false;
    RedisReply r = Command({"SUBSCRIBE", channel});
    if (!r.failed() && r.type == RedisReply::Type::Array) return true;
    if (error) *error = r.str.empty() ? "no answer to SUBSCRIBE" : r.str;  // e.g. NOAUTH
    return false;
}

// Never waits. False means the connection is closed; messages gathered before that remain in out.
bool RedisConnection::Poll(std::vector<std::pair<std::string, std::string>>& out) {
    return ReadArrived(out, nullptr, nullptr);
}

bool RedisConnection::ReadArrived(std::vector<std::pair<std::string, std::string>>& out, const std::string* confirm,
                                  bool* confirmed) {
    if (!ctx_) return false;
    pollfd pfd{ctx_->fd, POLLIN, 0};
    for (;;) {
        // Replies already read into hiredis's buffer come first.
        for (;;) {
            void* raw = nullptr;
            // Parses only what is already buffered, and a null raw means no complete reply is
            // left. The socket is polled only then, since buffered replies would not make it
            // readable.
            if (redisGetReplyFromReader(ctx_, &raw) != REDIS_OK) {
                Fail("bad reply");
                return false;
            }
            if (!raw) break;
            RedisReply r = Convert(static_cast<redisReply*>(raw));
            freeReplyObject(raw);
            // Messages and subscribe confirmations both have three elements: kind, channel, and
            // payload or count. Other replies are dropped.
            if (r.type != RedisReply::Type::Array || r.elements.size() != 3) continue;
            if (r.elements[0].str == "message")
                out.emplace_back(std::move(r.elements[1].str), std::move(r.elements[2].str));
            else if (confirm && confirmed && r.elements[0].str == "subscribe" && r.elements[1].str == *confirm)
                *confirmed = true;
        }
        pfd.revents = 0;
        if (::poll(&pfd, 1, 0) <= 0) return true;
        if ((pfd.revents & (POLLERR | POLLHUP)) || redisBufferRead(ctx_) != REDIS_OK) {
            Fail("lost");
            return false;
        }
    }
}

// One write may send only part of the buffer, so it repeats until hiredis reports it empty.
bool RedisConnection::Flush() {
    int done = 0;
    while (!done)
        if (redisBufferWrite(ctx_, &done) != REDIS_OK) {
            Fail("lost");
            return false;
        }
    return true;
}

// Adds a channel while others deliver. Messages that arrive before the confirmation go to early,
// and the caller must process them or they are lost. On a timeout it returns false with the
// connection still open and the request already sent.
bool RedisConnection::SubscribeMore(const std::string& channel, std::vector<std::pair<std::string, std::string>>& early,
                                    int timeoutMs) {
    if (!ctx_) return false;
    AppendArgv(ctx_, {"SUBSCRIBE", channel});
    if (!Flush()) return false;
    bool confirmed = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!confirmed) {
        if (!ReadArrived(early, &channel, &confirmed)) return false;
        if (confirmed) break;
        // The time left is worked out anew on each pass, so a stream of other messages cannot push
        // the deadline back.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd pfd{ctx_->fd, POLLIN, 0};
        ::poll(&pfd, 1, int(left));
    }
    return true;
}

// Does not wait for the confirmation; ReadArrived drops it later as neither a message nor a
// subscribe. Messages of the channel may still arrive until Redis handles the request.
void RedisConnection::Unsubscribe(const std::string& channel) {
    if (!ctx_) return;
    AppendArgv(ctx_, {"UNSUBSCRIBE", channel});
    Flush();
}

}  // namespace ft::service
