// TestMain.cpp -- the main of every test program: quiet logs unless asked for.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/Log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("FIRETEAM_LOG_LEVEL")) ft::Log::SetLevel(ft::LogLevel::Error);
    // Interface texts follow the locale; the suites expect the English ones wherever they run.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "C.UTF-8", 1);
    return RUN_ALL_TESTS();
}
