// SPDX-License-Identifier: MIT
#include "unprivileged.h"

#include "child_process.h"

#include <unistd.h>

#include <grp.h>

namespace {

// Forks a child that drops root, runs the work and writes its answer to a pipe; the parent reads
// to end of file, then reaps the child.
constexpr uid_t NOBODY = 65534;

bool drop_privileges() {
    if (geteuid() != 0) {
        return true;
    }
    // The user goes last: once setuid has given up root, changing the groups would be refused.
    return setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0;
}

} // namespace

std::string run_unprivileged(const std::function<std::string()> &work) {
    return run_in_child(
        [&work] { return drop_privileges() ? work() : std::string("could not drop privileges"); });
}
