// WireValue.cpp -- typed value and table codec.
#include "net/wire/WireValue.h"

#include "net/wire/WireLimits.h"

namespace ft::wire {

// Encodes and decodes typed values, lists of them and property tables. A value is one tag byte
// followed by its payload, and lists and tables put a count first, so each Get function must read
// fields in the order its Put partner writes them. Decoders report failure through the reader's
// error state, which callers have to check, because a failed read also returns an ordinary empty
// result.
void PutValue(WireWriter& w, const Value& v) {
    w.U8(uint8_t(v.type()));
    switch (v.type()) {
        case ValueType::Null: break;
        case ValueType::Bool: w.U8(v.get<bool>() ? 1 : 0); break;
        case ValueType::Byte: w.U8(v.get<uint8_t>()); break;
        case ValueType::Int: w.I32(v.get<int32_t>()); break;
        case ValueType::Float: w.F32(v.get<float>()); break;
        case ValueType::String: w.Str(v.get<std::string>()); break;
        case ValueType::Vector3: {
            auto& p = v.get<Vector3>();
            w.F32(p.x); w.F32(p.y); w.F32(p.z);
            break;
        }
        case ValueType::Quaternion: {
            auto& q = v.get<Quaternion>();
            w.F32(q.x); w.F32(q.y); w.F32(q.z); w.F32(q.w);
            break;
        }
        case ValueType::Player: w.I32(v.get<PlayerRef>().actorNumber); break;
    }
}

// A Null and a failure both come back as an empty Value; only r.ok() tells them apart.
Value GetValue(WireReader& r) {
    uint8_t tag = r.U8();
    if (!r.ok()) return {};
    switch (ValueType(tag)) {
        case ValueType::Null: return {};
        case ValueType::Bool: return Value(r.Bool());
        case ValueType::Byte: return Value(r.U8());
        case ValueType::Int: return Value(r.I32());
        case ValueType::Float: return Value(r.F32());
        case ValueType::String: return Value(r.Str(kMaxString));
        case ValueType::Vector3: {
            float x = r.F32(), y = r.F32(), z = r.F32();
            return Value(Vector3{x, y, z});
        }
        case ValueType::Quaternion: {
            float x = r.F32(), y = r.F32(), z = r.F32(), q = r.F32();
            return Value(Quaternion{x, y, z, q});
        }
        case ValueType::Player: return Value(PlayerRef{r.I32()});
    }
    // Reached only for a tag outside the enum, since every known type returns above.
    r.Fail(WireError::BadTag);
    return {};
}

void PutValues(WireWriter& w, const std::vector<Value>& values) {
    w.VarU(uint32_t(values.size()));
    for (auto& v : values) PutValue(w, v);
}

// All or nothing: an error partway discards the values already read. The 1 is the smallest size of
// a value, a Null's lone tag.
std::vector<Value> GetValues(WireReader& r, size_t limit) {
    uint32_t n = r.Count(limit, 1);
    std::vector<Value> out;
    out.reserve(n);
    for (uint32_t i = 0; i < n && r.ok(); ++i) out.push_back(GetValue(r));
    if (!r.ok()) out.clear();
    return out;
}

void PutTable(WireWriter& w, const PropertyTable& t) {
    w.VarU(uint32_t(t.size()));
    for (auto& [k, v] : t) {
        w.Str(k);
        PutValue(w, v);
    }
}

PropertyTable GetTable(WireReader& r) {
    uint32_t n = r.Count(kMaxTableEntries, 2);
    PropertyTable t;
    for (uint32_t i = 0; i < n && r.ok(); ++i) {
        std::string key = r.Str(kMaxName);
        Value v = GetValue(r);
        // An entry is stored only if both key and value were read whole.
        if (r.ok()) t.Set(std::move(key), std::move(v));
    }
    if (!r.ok()) t.Clear();
    return t;
}

}  // namespace ft::wire
