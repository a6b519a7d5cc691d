/* SPDX-License-Identifier: MIT */
// Runs a piece of a test in a child process without privileges: as user and group 65534
// (nobody) when the test runs as root, else as the test's own user. The child's answer comes
// back as text, so the parent's assertions see exactly what the unprivileged code saw.
#ifndef ZELK_TESTS_SYSFS_UNPRIVILEGED_H
#define ZELK_TESTS_SYSFS_UNPRIVILEGED_H

#include <functional>
#include <string>

std::string run_unprivileged(const std::function<std::string()> &work);

#endif
