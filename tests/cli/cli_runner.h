#pragma once

// Runs tarvelo-cli as a user does, with no shell in between, and gives back what it printed.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <set>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace tarvelo::test {

struct CliRun {
    int status = -1;  // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Where the program's standard output and error go; error may be a terminal opened read-write.
struct CliStreams {
    std::string out;
    std::string err;
    bool errIsTerminal = false;
    std::string program = TARVELO_CLI_PATH;
};

// Starts the program in `folder`, standard input from /dev/null; the child's pid, or -1.
inline pid_t SpawnCli(const std::string& folder, const std::vector<std::string>& args,
                      const CliStreams& streams) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, streams.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (streams.errIsTerminal)
        posix_spawn_file_actions_addopen(&actions, 2, streams.err.c_str(), O_RDWR | O_NOCTTY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 2, streams.err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> storage = {streams.program};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, streams.program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << streams.program;
        return -1;
    }
    return pid;
}

// Waits for the child; its wait status.
inline int WaitForChild(pid_t pid) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
    }
    return wstatus;
}

// Runs the program to its end. With `stdoutPath` its output goes there and is not read back.
inline CliRun RunCliProgram(const std::string& folder, const std::vector<std::string>& args,
                            const std::string& stdoutPath = {},
                            const std::string& program = TARVELO_CLI_PATH) {
    const TempDir streams;
    const CliStreams paths{stdoutPath.empty() ? streams / "out" : stdoutPath, streams / "err",
                           false, program};
    CliRun run;
    const pid_t pid = SpawnCli(folder, args, paths);
    if (pid < 0) return run;
    const int wstatus = WaitForChild(pid);
    if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
    if (stdoutPath.empty()) {
        const Bytes printed = ReadFile(paths.out);
        run.out.assign(printed.begin(), printed.end());
    }
    const Bytes err = ReadFile(paths.err);
    run.err.assign(err.begin(), err.end());
    return run;
}

}  // namespace tarvelo::test
