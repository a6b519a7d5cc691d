/* SPDX-License-Identifier: MIT */
// A device given by what its configuration registers read: `pci VENDOR DEVICE [subsystem
// REGISTER] [bar2 REGISTER]`, whole 32-bit register values. It decodes what they say, as a
// library reading them concludes: a counter board when it is a 9050 bridge whose subsystem ID
// is the board's and whose BAR2 is an I/O window, its 16 ports at BAR2's base wherever that
// lies, aligned or not, up to the top of port space, where the ports past 0xFFFF do not exist.
// Real configuration spaces hold values no board statement would write.
#ifndef ZELK_SIM_PCI_STATEMENT_H
#define ZELK_SIM_PCI_STATEMENT_H

#include "bus_description.h"

#include <string>
#include <vector>

namespace zelk_sim {

// Throws statement_error.
device_entry parse_pci(const std::vector<std::string> &words);

} // namespace zelk_sim

#endif
