// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/jobs.h"

#include <pthread.h>

#include <csignal>

namespace cli {

void StartWorkers(std::vector<std::thread>& threads, unsigned count,
                  const std::function<void()>& body) {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &blocked, &before);  // a new thread inherits the mask
    try {
        for (unsigned i = 0; i < count; ++i) threads.emplace_back(body);
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        throw;  // the owner joins those started
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace cli
