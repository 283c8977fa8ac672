// SaveProcessTest.cpp -- the save file against process ends: a kill after a purchase, two games on one profile.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "EconomyFixture.h"
#include "engine/platform/ProfileLock.h"

namespace ft::test {
namespace {

using SaveProcess = EconomyTest;

// Runs `child` in a forked process that then reports on a pipe and waits to be killed.
pid_t RunChild(const std::function<void()>& child, int& readEnd) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        child();
        char ok = 'k';
        (void)!write(fds[1], &ok, 1);
        for (;;) pause();
    }
    close(fds[1]);
    readEnd = fds[0];
    return pid;
}

bool WaitReady(int fd) {
    char c = 0;
    bool ok = read(fd, &c, 1) == 1;
    close(fd);
    return ok;
}

TEST_F(SaveProcess, APurchaseSurvivesSigkillWithoutAnyQuitOrPause) {
    int fd = -1;
    pid_t pid = RunChild([&] {
        Inventory* inv = MakeLoadedInventory();
        inv->AddMoney(300);
        inv->BuyCase(1);
        ctx->RunFrames(60, 0.02f);  // a second of play after the purchase, no quit, no pause
    }, fd);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitReady(fd));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadSave(), R"({"cases":[1],"skins":[],"allowedSkins":[],"money":50})");
}

TEST_F(SaveProcess, ASecondGameOnTheProfileIsRefusedAndAKilledOneLeavesNoLockBehind) {
    int fd = -1;
    pid_t pid = RunChild([] {
        static ProfileLock held;
        std::string error;
        if (!held.Acquire(&error)) _exit(3);
    }, fd);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitReady(fd));
    ProfileLock second;
    std::string error;
    EXPECT_FALSE(second.Acquire(&error));
    EXPECT_NE(error.find("another game is running"), std::string::npos) << error;
    EXPECT_NE(error.find("--profile"), std::string::npos) << error;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(second.Acquire(&error)) << error;
}

}  // namespace
}  // namespace ft::test
