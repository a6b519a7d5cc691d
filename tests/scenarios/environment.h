/* SPDX-License-Identifier: MIT */
// Setting and removing environment variables in a test, on either platform.
#ifndef ZELK_TESTS_ENVIRONMENT_H
#define ZELK_TESTS_ENVIRONMENT_H

void set_environment(const char *name, const char *value);
void unset_environment(const char *name);

#endif
