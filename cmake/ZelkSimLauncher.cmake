# SPDX-License-Identifier: MIT
# zelk-sim in the build tree, build/tools/zelk-sim beside the tool, pointing at the simulator's
# build folder: tests that mean the simulated boards run their programs under it, as users do.
# ZELK_SIM_BUILD_LAUNCHER names it (empty where there is none: Windows, no simulator). Included
# by the top-level CMakeLists.txt once the simulator's target exists, before the tests.
set(ZELK_SIM_BUILD_LAUNCHER "")
# zelk-sim checks --boards against the simulator's most boards and names its default bus:
# ZELK_SIM_MAX_BOARDS and ZELK_SIM_DEFAULT_BOARDS, which cmake/ZelkSimulatorLimits.cmake reads
# from simulator_limits.h, for the launcher of the build tree and the one installed.
if(TARGET PlxApi AND NOT WIN32)
  set(ZELK_SIM_BUILD_LAUNCHER ${PROJECT_BINARY_DIR}/tools/zelk-sim)
  file(RELATIVE_PATH ZELK_SIM_FROM_LAUNCHER ${PROJECT_BINARY_DIR}/tools
       ${PROJECT_BINARY_DIR}/providers/simulator)
  configure_file(${PROJECT_SOURCE_DIR}/scripts/zelk-sim.in ${ZELK_SIM_BUILD_LAUNCHER} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endif()
