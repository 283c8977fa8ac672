// Value.h -- the typed values that named calls, remote calls and properties carry.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "engine/core/Math.h"

namespace ft {

// A participant of a networked room, by the actor number the service gave him. The engine
// knows nothing of rooms; the networking layer maps this to its player object.
struct PlayerRef {
    int32_t actorNumber = 0;  // 0: nobody
    bool operator==(const PlayerRef&) const = default;
};

enum class ValueType : uint8_t { Null = 0, Bool, Byte, Int, Float, String, Vector3, Quaternion, Player };

const char* ValueTypeName(ValueType t);

class Value {
public:
    Value() = default;
    Value(bool v) : v_(v) {}
    Value(uint8_t v) : v_(v) {}
    Value(int32_t v) : v_(v) {}
    Value(float v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(const ft::Vector3& v) : v_(v) {}
    Value(const ft::Quaternion& v) : v_(v) {}
    Value(PlayerRef v) : v_(v) {}

    ValueType type() const { return static_cast<ValueType>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }

    template <class T>
    bool is() const { return std::holds_alternative<T>(v_); }
    // Precondition: is<T>(); checked by the variant.
    template <class T>
    const T& get() const { return std::get<T>(v_); }
    template <class T>
    const T* tryGet() const { return std::get_if<T>(&v_); }

    bool operator==(const Value&) const = default;
    std::string ToString() const;

private:
    std::variant<std::monostate, bool, uint8_t, int32_t, float, std::string, ft::Vector3, ft::Quaternion, PlayerRef> v_;
};

// How a C++ parameter type is carried as a Value. Specialise for further types (the networking
// layer does so for its player type). `From` returns false when the value has another type.
template <class T, class Enable = void>
struct ValueTraits;

#define FT_VALUE_TRAITS(Type, Tag, Stored)                                         \
    template <>                                                                    \
    struct ValueTraits<Type> {                                                     \
        static constexpr ValueType type = ValueType::Tag;                          \
        static Value To(const Type& v) { return Value(static_cast<Stored>(v)); }  \
        static bool From(const Value& v, Type& out) {                              \
            if (auto* p = v.tryGet<Stored>()) { out = static_cast<Type>(*p); return true; } \
            return false;                                                          \
        }                                                                          \
    };
FT_VALUE_TRAITS(bool, Bool, bool)
FT_VALUE_TRAITS(uint8_t, Byte, uint8_t)
FT_VALUE_TRAITS(int32_t, Int, int32_t)
FT_VALUE_TRAITS(float, Float, float)
FT_VALUE_TRAITS(std::string, String, std::string)
FT_VALUE_TRAITS(ft::Vector3, Vector3, ft::Vector3)
FT_VALUE_TRAITS(ft::Quaternion, Quaternion, ft::Quaternion)
FT_VALUE_TRAITS(PlayerRef, Player, PlayerRef)
#undef FT_VALUE_TRAITS

// Byte-sized enums (Team) travel as a byte.
template <class E>
struct ValueTraits<E, std::enable_if_t<std::is_enum_v<E> && sizeof(E) == 1>> {
    static constexpr ValueType type = ValueType::Byte;
    static Value To(const E& v) { return Value(static_cast<uint8_t>(v)); }
    static bool From(const Value& v, E& out) {
        if (auto* p = v.tryGet<uint8_t>()) { out = static_cast<E>(*p); return true; }
        return false;
    }
};

template <class T>
using ValueParam = std::remove_cvref_t<T>;

}  // namespace ft
