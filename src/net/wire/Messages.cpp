// Messages.cpp -- the message codec: one encoder and one checked decoder walk each struct's Fields.
#include "net/wire/Messages.h"

#include "net/wire/WireLimits.h"
#include "net/wire/WireValue.h"

namespace ft::wire {

namespace {

// Turns messages into bytes and back, each framed as a type byte, a varint body length and the
// body. The type byte is the message's index in the Message variant. EncodeMessage and
// DecodeMessage visit the message and pass its Fields an Enc or a Dec, two visitors with matching
// method names, so one field list fixes the layout for both directions. Limits are checked in Dec
// and not in Enc. DecodeBatch repeats DecodeMessage over a datagram until it ends or a message
// fails.
uint32_t ZigZag(uint32_t v) { return (v << 1) ^ uint32_t(int32_t(v) >> 31); }
// The low bit carries the sign, so numbers near zero stay small: 0, -1, 1, -2 travel as 0, 1, 2,
// 3. For z = 1 the right-hand term is all ones, which turns 0 into -1.
uint32_t UnZigZag(uint32_t z) { return (z >> 1) ^ (~(z & 1) + 1); }

// Each method here must write exactly the bytes that the method of the same name in Dec reads;
// change the two together.
struct Enc {
    WireWriter& w;
    void U8(const uint8_t& v) { w.U8(v); }
    void U16(const uint16_t& v) { w.U16(v); }
    void U32(const uint32_t& v) { w.U32(v); }
    void I32(const int32_t& v) { w.I32(v); }
    // Short for small non-negative values; a negative one becomes a large unsigned number and
    // takes five bytes.
    void VarI(const int32_t& v) { w.VarU(uint32_t(v)); }
    void Bool(const bool& v) { w.U8(v ? 1 : 0); }
    // The upper bound is used by Dec alone; it is accepted here so that one Fields body serves
    // both visitors.
    template <class E> void Enum(const E& v, uint8_t) { w.U8(uint8_t(v)); }
    void Name(const std::string& s) { w.Str(s); }
    void Text(const std::string& s) { w.Str(s); }
    void Vec(const Vector3& v) { w.F32(v.x); w.F32(v.y); w.F32(v.z); }
    void Quat(const Quaternion& q) { w.F32(q.x); w.F32(q.y); w.F32(q.z); w.F32(q.w); }
    void Table(const PropertyTable& t) { PutTable(w, t); }
    void Args(const std::vector<Value>& a) { PutValues(w, a); }
    void Blob(const std::vector<uint8_t>& b) { w.Blob(b); }
    void Ids(const std::vector<int32_t>& ids) {
        w.VarU(uint32_t(ids.size()));
        for (int32_t id : ids) w.I32(id);
    }
    void Names(const std::vector<std::string>& names) {
        w.VarU(uint32_t(names.size()));
        for (auto& n : names) w.Str(n);
    }
    // Fields is not const because Dec writes through it. Enc takes its arguments by const
    // reference and only reads them, so the cast changes nothing.
    template <class R> void Rec(const R& r) { const_cast<R&>(r).Fields(*this); }
    template <class R> void List(const std::vector<R>& v) {
        w.VarU(uint32_t(v.size()));
        for (auto& r : v) Rec(r);
    }
    void Rooms(const std::vector<RoomListing>& v) { List(v); }
    void Players(const std::vector<PlayerState>& v) { List(v); }
    void Streams(const std::vector<StreamEntry>& v) { List(v); }
    void StreamsOf(const std::vector<StreamEntry>& v, int32_t sender) {
        w.VarU(uint32_t(v.size()));
        for (auto& e : v) {
            // Sends the view id as its distance from the sender's base, sender * kViewIdsPerActor.
            // An id 3 above the base becomes 6 and fits one byte, where a plain I32 takes four.
            // Unsigned arithmetic keeps any wrap-around defined, and the decoder's addition undoes
            // it.
            w.VarU(ZigZag(uint32_t(e.viewId) - uint32_t(sender) * uint32_t(kViewIdsPerActor)));
            w.Blob(e.data);
        }
    }
    void Updates(const std::vector<StreamUpdate>& v) { List(v); }
    void Rules(const std::vector<WriteRule>& v) { List(v); }
};

// Methods return no status: a failed read sticks in the reader, and DecodeMessage tests it once
// after all fields.
struct Dec {
    WireReader& r;
    void U8(uint8_t& v) { v = r.U8(); }
    void U16(uint16_t& v) { v = r.U16(); }
    void U32(uint32_t& v) { v = r.U32(); }
    void I32(int32_t& v) { v = r.I32(); }
    void VarI(int32_t& v) { v = int32_t(r.VarU()); }
    void Bool(bool& v) { v = r.Bool(); }
    template <class E> void Enum(E& v, uint8_t maxValue) {
        uint8_t b = r.U8();
        // Assumes the enumerators run from 0 to maxValue without gaps. The value is stored even
        // when it is out of range, but the failure makes DecodeMessage return false.
        if (b > maxValue) r.Fail(WireError::BadTag);
        v = E(b);
    }
    void Name(std::string& s) { s = r.Str(kMaxName); }
    void Text(std::string& s) { s = r.Str(kMaxString); }
    void Vec(Vector3& v) { v.x = r.F32(); v.y = r.F32(); v.z = r.F32(); }
    void Quat(Quaternion& q) { q.x = r.F32(); q.y = r.F32(); q.z = r.F32(); q.w = r.F32(); }
    void Table(PropertyTable& t) { t = GetTable(r); }
    void Args(std::vector<Value>& a) { a = GetValues(r, kMaxArgs); }
    void Blob(std::vector<uint8_t>& b) {
        auto s = r.Blob(kMaxBlob);
        b.assign(s.begin(), s.end());
    }
    void Ids(std::vector<int32_t>& ids) {
        // Four bytes per id are demanded before the resize, so a count of 1000 with 40 bytes left
        // fails instead of allocating.
        uint32_t n = r.Count(kMaxList, 4);
        ids.resize(n);
        for (auto& id : ids) id = r.I32();
    }
    void Names(std::vector<std::string>& names) {
        // Even an empty name takes one byte, its length.
        uint32_t n = r.Count(kMaxTableEntries, 1);
        names.resize(n);
        for (auto& s : names) s = r.Str(kMaxName);
    }
    template <class R> void Rec(R& rec) { rec.Fields(*this); }
    template <class R> void List(std::vector<R>& v, size_t limit) {
        uint32_t n = r.Count(limit, 1);
        v.resize(n);
        for (auto& rec : v) {
            // Stops at the first failure; the remaining records stay default-constructed and the
            // message is rejected anyway.
            if (!r.ok()) break;
            Rec(rec);
        }
    }
    void Rooms(std::vector<RoomListing>& v) { List(v, kMaxRoomsListed); }
    void Players(std::vector<PlayerState>& v) { List(v, kMaxList); }
    void Streams(std::vector<StreamEntry>& v) { List(v, kMaxStreamEntries); }
    void StreamsOf(std::vector<StreamEntry>& v, int32_t sender) {
        // The smallest entry is two bytes: a one-byte view id and the length of an empty blob.
        uint32_t n = r.Count(kMaxStreamEntries, 2);
        v.resize(n);
        for (auto& e : v) {
            if (!r.ok()) break;
            // Needs the sender that was used for encoding, so Fields must have read it before the
            // entries.
            e.viewId = int32_t(uint32_t(sender) * uint32_t(kViewIdsPerActor) + UnZigZag(r.VarU()));
            Blob(e.data);
        }
    }
    void Updates(std::vector<StreamUpdate>& v) { List(v, kMaxList); }
    void Rules(std::vector<WriteRule>& v) { List(v, kMaxWriteRules); }
};

// Indexed by type byte, so the order must follow the Message variant. The assertion below compares
// the sizes only; two swapped names would still compile.
constexpr const char* kNames[] = {
    "Hello", "Welcome", "Refused", "Ping", "Pong", "JoinLobby", "JoinedLobby", "RoomList", "CreateRoom",
    "JoinRoom", "JoinRandomRoom", "OperationFailed", "JoinedRoom", "CacheReplayed", "LeaveRoom", "LeftRoom",
    "PlayerJoined", "PlayerLeft", "MasterChanged", "SetMasterClient", "SetRoomFlags", "SetProperties",
    "PropertiesChanged", "SetNickName", "NickNameChanged", "RpcCall", "RpcEvent", "ClearRpcs",
    "InstantiateCall", "InstantiateEvent", "DestroyCall", "DestroyEvent", "TransferOwnership",
    "OwnershipChanged", "StreamData", "StreamEvent", "LoadScene", "SceneChanged", "Redirect",
    "JoinWithTicket", "RoomListPage", "RoomPlayersPage", "DeclareWriteRules", "RejoinTicket", "RejoinRoom",
    "AddProperty", "Probe", "ProbeEcho", "LobbyQuery", "RoomListInfo", "SpectateRoom"};
static_assert(std::size(kNames) == std::variant_size_v<Message>, "name every message");

// Builds the message of a given variant index, default-constructed.
template <size_t I = 0>
bool MakeMessage(size_t index, Message& out) {
    // emplace needs its index at compile time, so the run-time index is compared with each
    // alternative in turn. The constexpr test ends the recursion after the last one, and an index
    // beyond it gives false.
    if constexpr (I < std::variant_size_v<Message>) {
        if (index == I) { out.emplace<I>(); return true; }
        return MakeMessage<I + 1>(index, out);
    }
    return false;
}

}  // namespace

const char* ErrorCodeName(ErrorCode c) {
    switch (c) {
        case ErrorCode::None: return "none";
        case ErrorCode::NameTaken: return "a room with that name exists already";
        case ErrorCode::RoomFull: return "the room is full";
        case ErrorCode::RoomClosed: return "the room is closed";
        case ErrorCode::RoomMissing: return "no room with that name";
        case ErrorCode::NoRandomRoom: return "no open room to join";
        case ErrorCode::TooManyRooms: return "the service holds its maximum of rooms";
        case ErrorCode::AlreadyInRoom: return "already in a room";
        case ErrorCode::NotInRoom: return "not in a room";
        case ErrorCode::NotMaster: return "only the master client may do that";
        case ErrorCode::BadRequest: return "bad request";
        case ErrorCode::DirectoryUnavailable: return "the room directory is unavailable; try again shortly";
        case ErrorCode::BadTicket: return "the join ticket is not valid here";
        case ErrorCode::TooLarge: return "too large for the room";
        case ErrorCode::WriteDenied: return "not allowed to write that property";
        case ErrorCode::NoSpectatorSeat: return "the room takes no more spectators";
    }
    // Reached by a value that matches no enumerator.
    return "?";
}

const char* OperationName(Operation op) {
    switch (op) {
        case Operation::Connect: return "connecting";
        case Operation::CreateRoom: return "creating the room";
        case Operation::JoinRoom: return "joining the room";
        case Operation::JoinRandomRoom: return "joining a random room";
        case Operation::LeaveRoom: return "leaving the room";
        case Operation::SetMaster: return "handing over the master role";
        case Operation::Other: return "an operation";
        case Operation::SetProperties: return "writing properties";
        case Operation::Spectate: return "watching the room";
    }
    return "an operation";
}

// Takes a raw type byte, which may be out of range, while MessageName relies on the index of a
// real message.
const char* MessageNameOf(uint8_t type) { return type < std::size(kNames) ? kNames[type] : "unknown"; }
const char* MessageName(const Message& m) { return kNames[m.index()]; }

// Returns the length the frame declares without checking that so many bytes follow. 0 stands for
// an empty body as well as for an empty or malformed frame.
size_t FramedBodySize(std::span<const uint8_t> framed) {
    if (framed.empty()) return 0;
    WireReader r(framed.subspan(1));
    uint32_t len = r.VarU();
    return r.ok() ? len : 0;
}

// Appends to `out`, so several messages can be packed into one datagram by repeated calls.
void EncodeMessage(const Message& m, std::vector<uint8_t>& out) {
    out.push_back(uint8_t(m.index()));
    // The body length comes first; reserve the most common one-byte form and widen if needed.
    size_t lenPos = out.size();
    out.push_back(0);
    size_t bodyStart = out.size();
    WireWriter w(out);
    Enc enc{w};
    std::visit([&](auto& msg) { const_cast<std::decay_t<decltype(msg)>&>(msg).Fields(enc); }, m);
    uint32_t bodyLen = uint32_t(out.size() - bodyStart);
    if (bodyLen < 0x80) {
        out[lenPos] = uint8_t(bodyLen);
        return;
    }
    std::vector<uint8_t> len;
    WireWriter lw(len);
    lw.VarU(bodyLen);
    // A body of 300 bytes has the length AC 02: AC replaces the placeholder and 02 is inserted
    // after it, moving the body up by one byte.
    out[lenPos] = len[0];
    out.insert(out.begin() + std::ptrdiff_t(lenPos + 1), len.begin() + 1, len.end());
}

// On false, `out` may hold a half-filled message and must not be used.
bool DecodeMessage(WireReader& r, Message& out) {
    uint8_t type = r.U8();
    uint32_t len = r.VarU();
    if (!r.ok()) return false;
    if (len > kMaxMessage) { r.Fail(WireError::TooLong); return false; }
    if (!MakeMessage(type, out)) { r.Fail(WireError::BadTag); return false; }
    // Bounds the fields to this body, so a malformed message cannot read into the next one.
    WireReader body = r.Sub(len);
    if (!r.ok()) return false;
    Dec dec{body};
    std::visit([&](auto& msg) { msg.Fields(dec); }, out);
    if (body.ok() && !body.atEnd()) body.Fail(WireError::TrailingBytes);
    // Copying the error to the outer reader also moves it to its end, so nothing after a bad
    // message is read.
    if (!body.ok()) { r.Fail(body.error()); return false; }
    return true;
}

// Messages decoded before a failure stay in `out` and are counted in `decoded`. An empty datagram
// is an error, not an empty batch.
BatchResult DecodeBatch(std::span<const uint8_t> datagram, std::vector<Message>& out) {
    BatchResult res;
    if (datagram.empty()) { res.error = WireError::Truncated; return res; }
    if (datagram.size() > kMaxDatagram) { res.error = WireError::TooLong; return res; }
    WireReader r(datagram);
    while (!r.atEnd()) {
        // Noted before decoding, because a failure moves the reader to its end and loses the
        // position. With 20 bytes and 12 remaining, the type byte is at index 8.
        res.badType = datagram[datagram.size() - r.remaining()];
        Message m;
        if (!DecodeMessage(r, m)) { res.error = r.error(); return res; }
        out.push_back(std::move(m));
        ++res.decoded;
    }
    res.badType = 0xFF;
    return res;
}

}  // namespace ft::wire
