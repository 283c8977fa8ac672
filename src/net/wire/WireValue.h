// WireValue.h -- encoding of typed values, value lists and property tables.
#pragma once

#include <vector>

#include "engine/core/Value.h"
#include "net/wire/ByteIo.h"
#include "net/wire/PropertyTable.h"

namespace ft::wire {

// A value is one tag byte (the ValueType number) and its payload; see docs/protocol.md.
void PutValue(WireWriter& w, const Value& v);
Value GetValue(WireReader& r);

void PutValues(WireWriter& w, const std::vector<Value>& values);
std::vector<Value> GetValues(WireReader& r, size_t limit);

void PutTable(WireWriter& w, const PropertyTable& t);
PropertyTable GetTable(WireReader& r);

}  // namespace ft::wire
