// What the desktop tests that start other programs share: starting them
// without a shell, and waiting for the watcher's notices about them.
#pragma once

#include <poll.h>
#include <spawn.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "win16/desktop.h"

extern char **environ;

// Starts argv[0] found on PATH; the pid, or -1.
inline pid_t Spawn(std::vector<std::string> argv) {
    std::vector<char *> p;
    for (auto &s : argv) p.push_back(s.data());
    p.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, p[0], nullptr, nullptr, p.data(), environ) == 0 ? pid : -1;
}

// Collects notices into seen until one satisfies wanted or the time is up.
inline bool AwaitNotice(std::vector<win16::desktop::Notice> &seen,
                        const std::function<bool(const win16::desktop::Notice &)> &wanted,
                        std::chrono::milliseconds patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < end) {
        for (const win16::desktop::Notice &n : win16::desktop::TakeNotices()) seen.push_back(n);
        if (std::any_of(seen.begin(), seen.end(), wanted)) return true;
        std::vector<pollfd> p;
        for (int fd : win16::desktop::Descriptors()) p.push_back({fd, POLLIN, 0});
        poll(p.data(), p.size(), 50);
    }
    return false;
}
