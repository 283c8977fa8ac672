// Version.h -- what `--version` prints: which build this is and which protocol it speaks.
#pragma once

#include <string>
#include <string_view>

namespace ft {

// "NAME 0.1.0 (protocol 3, transport 1; build 1a2b3c4d5e, Release)". Clients and services
// meet only when their protocol numbers are equal.
std::string VersionText(std::string_view program);

}  // namespace ft
