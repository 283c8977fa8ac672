// TestMain.cpp -- the main of every test program: quiet logs unless asked for.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/Log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!std::getenv("FIRETEAM_LOG_LEVEL")) ft::Log::SetLevel(ft::LogLevel::Error);
    return RUN_ALL_TESTS();
}
