// Version.cpp -- the --version text.
#include "app/common/Version.h"

#include <fmt/format.h>

#include "BuildInfo.h"
#include "net/wire/UdpConnection.h"
#include "net/wire/WireLimits.h"

namespace ft {

// Fills one format string with the caller's program name and the build's constants; an empty
// FT_BUILD_TYPE prints "no build type" rather than leaving a gap.
std::string VersionText(std::string_view program) {
    return fmt::format("{} {} (protocol {}, transport {}; build {}, {})", program, FT_PROJECT_VERSION, wire::kProtocolVersion,
                       wire::kUdpVersion, FT_BUILD_REVISION, FT_BUILD_TYPE[0] ? FT_BUILD_TYPE : "no build type");
}

}  // namespace ft
