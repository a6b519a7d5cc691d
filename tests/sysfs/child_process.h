/* SPDX-License-Identifier: MIT */
// Runs a piece of a test in a child process forked from the test, without exec: the child's
// answer comes back as text, so the parent's assertions see exactly what the child saw, and the
// child may do what the test process must not (close its standard streams, give up root).
#ifndef ZELK_TESTS_SYSFS_CHILD_PROCESS_H
#define ZELK_TESTS_SYSFS_CHILD_PROCESS_H

#include <functional>
#include <string>

std::string run_in_child(const std::function<std::string()> &work);

#endif
