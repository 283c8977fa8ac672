// DirectoryRedis.cpp -- hiredis calls and the conversion of its replies.
#include "service/directory/DirectoryRedis.h"

#include <poll.h>

#include <charconv>
#include <chrono>

#include <hiredis/hiredis.h>

namespace ft::service {

namespace {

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
        default: out.type = RedisReply::Type::Nil; break;
    }
    return out;
}

timeval Tv(int ms) { return timeval{ms / 1000, (ms % 1000) * 1000}; }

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
    if (ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535) {
        if (error) *error = "the directory's port must be 1..65535 in '" + std::string(url) + "'";
        return false;
    }
    host = std::string(rest.substr(0, colon));
    port = uint16_t(value);
    return true;
}

RedisConnection::~RedisConnection() { Close(); }

void RedisConnection::Close() {
    if (ctx_) redisFree(ctx_);
    ctx_ = nullptr;
}

bool RedisConnection::Connect(const std::string& host, uint16_t port, int timeoutMs, std::string* error,
                              const std::string& password) {
    Close();
    redisContext* c = redisConnectWithTimeout(host.c_str(), port, Tv(timeoutMs));
    if (!c || c->err) {
        if (error) *error = c ? c->errstr : "out of memory";
        if (c) redisFree(c);
        return false;
    }
    redisSetTimeout(c, Tv(timeoutMs));
    ctx_ = c;
    if (!password.empty()) {
        RedisReply r = Command({"AUTH", password});
        if (r.type != RedisReply::Type::Status) {
            // Redis's own answer names no secret; ours neither.
            if (error) *error = r.type == RedisReply::Type::Error ? "the directory refused the password" : r.str;
            Close();
            return false;
        }
    }
    return true;
}

RedisReply RedisConnection::Fail(const char* what) {
    RedisReply r;
    r.type = RedisReply::Type::Failed;
    r.str = ctx_ && ctx_->err ? ctx_->errstr : what;
    Close();
    return r;
}

RedisReply RedisConnection::Command(const std::vector<std::string>& args) {
    auto replies = Pipeline({args});
    return std::move(replies.front());
}

std::vector<RedisReply> RedisConnection::Pipeline(const std::vector<std::vector<std::string>>& commands) {
    std::vector<RedisReply> out;
    out.reserve(commands.size());
    if (!ctx_) {
        out.resize(commands.size(), Fail("not connected"));
        return out;
    }
    for (auto& c : commands) AppendArgv(ctx_, c);
    for (size_t i = 0; i < commands.size(); ++i) {
        void* raw = nullptr;
        if (!ctx_ || redisGetReply(ctx_, &raw) != REDIS_OK) {
            RedisReply f = Fail("no answer");
            out.resize(commands.size(), f);
            if (raw) freeReplyObject(raw);
            return out;
        }
        out.push_back(Convert(static_cast<redisReply*>(raw)));
        freeReplyObject(raw);
    }
    return out;
}

bool RedisConnection::Subscribe(const std::string& channel, std::string* error) {
    if (!ctx_) return false;
    RedisReply r = Command({"SUBSCRIBE", channel});
    if (!r.failed() && r.type == RedisReply::Type::Array) return true;
    if (error) *error = r.str.empty() ? "no answer to SUBSCRIBE" : r.str;  // e.g. NOAUTH
    return false;
}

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
            if (redisGetReplyFromReader(ctx_, &raw) != REDIS_OK) {
                Fail("bad reply");
                return false;
            }
            if (!raw) break;
            RedisReply r = Convert(static_cast<redisReply*>(raw));
            freeReplyObject(raw);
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

bool RedisConnection::Flush() {
    int done = 0;
    while (!done)
        if (redisBufferWrite(ctx_, &done) != REDIS_OK) {
            Fail("lost");
            return false;
        }
    return true;
}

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
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd pfd{ctx_->fd, POLLIN, 0};
        ::poll(&pfd, 1, int(left));
    }
    return true;
}

void RedisConnection::Unsubscribe(const std::string& channel) {
    if (!ctx_) return;
    AppendArgv(ctx_, {"UNSUBSCRIBE", channel});
    Flush();
}

}  // namespace ft::service
