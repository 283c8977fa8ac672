// ServiceAddress.cpp -- parsing HOST:PORT, [v6]:PORT and HOST.
#include "net/wire/ServiceAddress.h"

#include <charconv>

namespace ft {

// Peels the address from the outside in: the key after '#' comes off first, then host and port are
// split, then the port is converted. The result is built in a local, so a failed parse leaves
// `out` untouched.
bool ParseServiceAddress(std::string_view text, ServiceAddress& out, std::string* error) {
    const std::string_view whole = text;
    auto fail = [&](std::string msg) {
        if (error) *error = "bad service address '" + std::string(whole) + "': " + msg + " (expected HOST:PORT or HOST:PORT#KEY)";
        return false;
    };
    std::optional<wire::UdpKey> key;
    if (size_t hash = text.find('#'); hash != std::string_view::npos) {
        wire::UdpKey k;
        if (!wire::ParseUdpKey(text.substr(hash + 1), k))
            return fail("the part after '#' is not a service key (43 characters of base64url, or 64 hex digits)");
        key = k;
        text = text.substr(0, hash);
    }
    // `port` stays empty when the text names none, which later keeps the default port.
    std::string_view host = text, port;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos) return fail("missing ']'");
        // For "[::1]:5000", `close` is 4, so the host is "::1" and `rest` is ":5000".
        host = text.substr(1, close - 1);
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return fail("text after ']'");
            port = rest.substr(1);
            if (port.empty()) return fail("empty port");
        }
    } else if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // In "::1" the first and last colons differ, so where a port would begin is ambiguous.
        if (text.find(':') != colon) return fail("IPv6 addresses need brackets");
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty()) return fail("empty port");
    }
    if (host.empty()) return fail("empty host");
    ServiceAddress a;
    a.host = std::string(host);
    a.key = key;
    if (!port.empty()) {
        unsigned v = 0;
        auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
        // from_chars stops at the first non-digit: "80x" yields 80 without an error, and only the
        // end pointer reveals the leftover.
        if (ec != std::errc() || ptr != port.data() + port.size()) return fail("port is not a number");
        // Checked before narrowing, since 65536 would wrap to 0.
        if (v == 0 || v > 65535) return fail("port outside 1..65535");
        a.port = uint16_t(v);
    }
    out = a;
    return true;
}

}  // namespace ft
