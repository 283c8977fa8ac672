// ClusterTicketTest.cpp -- HMAC-SHA256 against published vectors, the ticket check, the directory URL.
#include <gtest/gtest.h>

#include "service/directory/ClusterTicket.h"
#include "service/directory/DirectoryRedis.h"

namespace ft::service {
namespace {

// Checks the keyed hash, the signed tickets built on it and the parsing of the directory address.
// A ticket is signed into hex text, and a TicketVerifier holding the same secret and the name of
// its node reads it back into a Ticket. Verify accepts a ticket and records it as spent, while
// Check only looks and Spend only records. That record lives in the verifier, so whether a test
// makes a new verifier or keeps one decides what it proves.
std::string Hex(const std::string& s) {
    std::string out;
    // The unsigned char matters: where char is signed, a byte such as 0xaa would be negative and
    // index outside the digits. High half first, so 0x0b becomes "0b".
    for (unsigned char c : s) out += "0123456789abcdef"[c >> 4], out += "0123456789abcdef"[c & 15];
    return out;
}

TEST(ClusterTicket, HmacSha256MatchesTheStandardVectors) {
    EXPECT_EQ(Hex(HmacSha256(std::string(20, '\x0b'), "Hi There")),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(Hex(HmacSha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A key longer than the block is hashed first.
    EXPECT_EQ(Hex(HmacSha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

struct TicketCase {
    const char* what;
    // Turns the good ticket into the text that is presented; the identity function leaves it alone
    // when the verifier or the clock is what differs.
    std::function<std::string(const std::string& good)> mangle;
    std::string secret;
    std::string verifierNode;
    uint64_t now;
    TicketCheck expected;
};

TEST(ClusterTicket, OnlyAFreshTicketSignedForThisNodeIsAcceptedAndOnlyOnce) {
    const std::string secret = "a shared secret of the cluster";
    Ticket t{Ticket::Kind::Random, "node-b", "1.0", "Room 1", 10'000, "n-1"};
    std::string good = SignTicket(t, secret);
    auto same = [](const std::string& s) { return s; };
    // Expiry is exclusive: a ticket for 10,000 passes at 9,999 and is Expired at 10,000. The
    // damaged texts are chosen to reach different checks. Swapping one digit for another, or
    // dropping two digits (one byte), still leaves valid hex and so fails on the signature, while
    // a 'z' cannot be decoded and is Malformed.
    std::vector<TicketCase> cases{
        {"valid", same, secret, "node-b", 9'999, TicketCheck::Ok},
        {"expired", same, secret, "node-b", 10'000, TicketCheck::Expired},
        {"other node", same, secret, "node-c", 1, TicketCheck::WrongNode},
        {"other secret", same, "another secret entirely", "node-b", 1, TicketCheck::BadSignature},
        {"flipped bit", [](std::string s) { s[5] = s[5] == '0' ? '1' : '0'; return s; }, secret, "node-b", 1,
         TicketCheck::BadSignature},
        {"cut mac", [](std::string s) { return s.substr(0, s.size() - 2); }, secret, "node-b", 1, TicketCheck::BadSignature},
        {"not hex", [](std::string s) { s[0] = 'z'; return s; }, secret, "node-b", 1, TicketCheck::Malformed},
        {"empty", [](const std::string&) { return std::string(); }, secret, "node-b", 1, TicketCheck::Malformed},
    };
    for (auto& c : cases) {
        // A new verifier for each row, so that a ticket spent in the first one is not reported as
        // Reused in the next.
        TicketVerifier v(c.secret, c.verifierNode);
        Ticket out;
        EXPECT_EQ(v.Verify(c.mangle(good), c.now, out), c.expected) << c.what;
        if (c.expected == TicketCheck::Ok) {
            EXPECT_EQ(out.room, "Room 1");
            EXPECT_EQ(out.kind, Ticket::Kind::Random);
            EXPECT_EQ(v.Verify(good, c.now, out), TicketCheck::Reused) << "a ticket is spent once";
        }
    }
}

// Spent tickets are remembered for as long as they could be shown, however many that is: a busy
// cluster's honest joins are never refused for a count, and nothing outlives its ticket.
TEST(ClusterTicket, SpentTicketsAreRememberedForTheirLifetimeNotForACount) {
    const std::string secret = "a shared secret of the cluster";
    TicketVerifier v(secret, "node-b");
    const size_t n = 70'000;  // more than a fixed table of 65,536 would hold
    std::vector<std::string> tickets;
    for (size_t i = 0; i < n; ++i)
        tickets.push_back(SignTicket({Ticket::Kind::Join, "node-b", "1.0", "R", 20'000 + i / 10, "n-" + std::to_string(i)}, secret));
    Ticket out;
    // ASSERT stops at the first refusal instead of reporting up to 70,000 of them.
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(v.Verify(tickets[i], 10'000, out), TicketCheck::Ok) << i;
    EXPECT_EQ(v.Verify(tickets[0], 10'001, out), TicketCheck::Reused);
    // The last ticket expires at 20,000 + 6,999 = 26,999 and the first at 20,000, so at 19,000
    // both must still be remembered.
    EXPECT_EQ(v.Verify(tickets[n - 1], 19'000, out), TicketCheck::Reused);
    // Once a ticket has expired it is refused as such, and forgotten.
    EXPECT_EQ(v.Verify(tickets[0], 20'000, out), TicketCheck::Expired);
    Ticket fresh{Ticket::Kind::Join, "node-b", "1.0", "R", 30'000, "later"};
    EXPECT_EQ(v.Verify(SignTicket(fresh, secret), 20'000 + n / 20, out), TicketCheck::Ok);
    // The clock was moved to 23,500. Tickets 0 to 35,009 have expired by then, which leaves 34,990
    // and the fresh one, below the bound of 35,002.
    EXPECT_LT(v.remembered(), n / 2 + 2) << "the expired half is forgotten";
    // A ticket valid for longer than any node issues is not taken (it would be remembered as long).
    Ticket far{Ticket::Kind::Join, "node-b", "1.0", "R", 20'000 + 3'600'000, "far"};
    // This ticket has 3,600,000 ms, a full hour, left to run, against at most 16,999 ms for the
    // batch accepted above.
    EXPECT_EQ(v.Verify(SignTicket(far, secret), 20'000, out), TicketCheck::TooLong);
}

TEST(ClusterTicket, CheckingDoesNotSpend) {
    const std::string secret = "a shared secret of the cluster";
    TicketVerifier v(secret, "node-b");
    Ticket t{Ticket::Kind::Join, "node-b", "1.0", "R", 10'000, "n-1"};
    std::string text = SignTicket(t, secret);
    Ticket out;
    EXPECT_EQ(v.Check(text, 1'000, out), TicketCheck::Ok);
    EXPECT_EQ(v.Check(text, 1'000, out), TicketCheck::Ok) << "a check may be repeated";
    // Spend is given the nonce and expiry that Check filled in, not the ticket text, so it cannot
    // judge signature or node; Check has to come first. It returns true only for the first use of
    // the nonce.
    EXPECT_TRUE(v.Spend(out.nonce, out.expiresAtMs, 1'000));
    EXPECT_FALSE(v.Spend(out.nonce, out.expiresAtMs, 1'000));
    EXPECT_EQ(v.Check(text, 1'000, out), TicketCheck::Reused);
}

TEST(ClusterTicket, ASignedButUnreadablePayloadIsMalformed) {
    // Right signature over bytes that are no ticket: the signature alone is not trusted to parse.
    std::string payload = "\x01\x07junk";
    // Uses the verifier's own secret, so the signature holds and the failure must come from
    // reading the payload. With another key the result would be BadSignature.
    std::string mac = HmacSha256("secret-secret-secret", payload);
    TicketVerifier v("secret-secret-secret", "n");
    Ticket out;
    EXPECT_EQ(v.Verify(Hex(payload + mac), 0, out), TicketCheck::Malformed);
}

TEST(DirectoryUrl, ParsesRedisAddressesAndRejectsTheRest) {
    struct Case { const char* url; bool ok; const char* host; uint16_t port; };
    // The scheme may be left out but the port may not, as no default is filled in. The rejected
    // ports are 0, 70000, which does not fit 16 bits, and "12x", where digits are followed by
    // something else.
    for (auto c : {Case{"redis://127.0.0.1:6390", true, "127.0.0.1", 6390}, Case{"db.local:7000", true, "db.local", 7000},
                   Case{"redis://127.0.0.1", false, "", 0}, Case{"redis://:6379", false, "", 0},
                   Case{"redis://h:0", false, "", 0}, Case{"redis://h:70000", false, "", 0},
                   Case{"redis://h:12x", false, "", 0}}) {
        std::string host, error;
        uint16_t port = 0;
        EXPECT_EQ(ParseRedisUrl(c.url, host, port, &error), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        } else {
            // A rejected address must also come with a message explaining it.
            EXPECT_FALSE(error.empty()) << c.url;
        }
    }
}

}  // namespace
}  // namespace ft::service
