// ChildProcess.h -- a program the test starts, its stdout read line by line, killed with the test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace ft::test {

class Child {
public:
    ~Child() { Kill(SIGKILL); }
    // `out`: the child's stdout goes to a pipe readable with ReadLine; otherwise to /dev/null.
    // `inChild`: runs in the child just before the program starts (its environment, say).
    bool Spawn(const std::string& bin, std::vector<std::string> args, bool out,
               const std::function<void()>& inChild = {}) {
        int fds[2] = {-1, -1};
        if (out && pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            int devnull = open("/dev/null", O_WRONLY);
            dup2(out ? fds[1] : devnull, 1);
            if (!std::getenv("FT_CLUSTER_TEST_LOGS")) dup2(devnull, 2);  // set it to see the child's log
            if (out) close(fds[0]);
            if (inChild) inChild();
            std::vector<char*> argv{const_cast<char*>(bin.c_str())};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            _exit(127);
        }
        if (out) {
            close(fds[1]);
            out_ = fdopen(fds[0], "r");
        }
        return pid_ > 0;
    }
    std::string ReadLine() {
        char line[512] = {};
        if (!out_ || !fgets(line, sizeof line, out_)) return {};
        return line;
    }
    void Kill(int sig) {
        if (pid_ <= 0) return;
        kill(pid_, sig);
        if (sig == SIGKILL || sig == SIGTERM || sig == SIGINT) Wait();
    }
    int Wait() {
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        pid_ = -1;
        if (out_) fclose(out_);
        out_ = nullptr;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

}  // namespace ft::test
