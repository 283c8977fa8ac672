// ProfileLock.h -- one running game per profile: two games writing one save file lose earnings.
//
// An advisory lock (flock) on a file in the profile's data folder. The kernel drops it when the
// process ends in any way, so a crash or a kill never leaves the profile locked.
#pragma once

#include <string>

namespace ft {

class ProfileLock {
public:
    ProfileLock() = default;
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    // False with `error` set when another process holds the profile (or the file cannot be made).
    bool Acquire(std::string* error);
    void Release();
    bool held() const { return fd_ >= 0; }
    static std::string LockPath();

private:
    int fd_ = -1;
};

}  // namespace ft
