// Value.cpp -- printing values for logs.
#include "engine/core/Value.h"

#include <fmt/format.h>

namespace ft {

// Turns values and their type tags into text for logs. ValueTypeName maps a tag to its name, while
// ToString picks the format by the tag and reads the matching alternative.
const char* ValueTypeName(ValueType t) {
    switch (t) {
        case ValueType::Null: return "null";
        case ValueType::Bool: return "bool";
        case ValueType::Byte: return "byte";
        case ValueType::Int: return "int";
        case ValueType::Float: return "float";
        case ValueType::String: return "string";
        case ValueType::Vector3: return "vector3";
        case ValueType::Quaternion: return "quaternion";
        case ValueType::Player: return "player";
    }
    return "?";
}

std::string Value::ToString() const {
    // type() is the variant's index cast to ValueType, so the enum and the variant's alternatives
    // must keep the same order, or get would throw here.
    switch (type()) {
        case ValueType::Null: return "null";
        case ValueType::Bool: return get<bool>() ? "true" : "false";
        case ValueType::Byte: return fmt::format("{}", int(get<uint8_t>()));
        case ValueType::Int: return fmt::format("{}", get<int32_t>());
        case ValueType::Float: return fmt::format("{}", get<float>());
        // The quotes tell the string "12" from the number 12; quotes inside the text are not
        // escaped.
        case ValueType::String: return fmt::format("\"{}\"", get<std::string>());
        case ValueType::Vector3: {
            auto& v = get<ft::Vector3>();
            return fmt::format("({}, {}, {})", v.x, v.y, v.z);
        }
        case ValueType::Quaternion: {
            auto& q = get<ft::Quaternion>();
            return fmt::format("({}, {}, {}, {})", q.x, q.y, q.z, q.w);
        }
        case ValueType::Player: return fmt::format("player#{}", get<PlayerRef>().actorNumber);
    }
    return "?";
}

}  // namespace ft
