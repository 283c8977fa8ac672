// AvatarRig.cpp -- the weapons builder hook of the avatar templates.
#include "content/player/AvatarRig.h"

namespace ft {

namespace {
AvatarWeaponsBuilder& Builder() {
    static AvatarWeaponsBuilder b;
    return b;
}
}  // namespace

void SetAvatarWeaponsBuilder(AvatarWeaponsBuilder builder) { Builder() = std::move(builder); }
const AvatarWeaponsBuilder& GetAvatarWeaponsBuilder() { return Builder(); }

}  // namespace ft
