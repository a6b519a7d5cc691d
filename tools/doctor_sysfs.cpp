// SPDX-License-Identifier: MIT
// zelk doctor over the sysfs backend: the backend's own view of the bus, judged by the rules of
// discovery, then the library's answer for comparison.
#include "command.h"
#include "doctor.h"
#include "doctor_findings.h"
#include "sdk_provider.h"
#include "zelk.h"

#include <iostream>
#include <memory>

namespace zelk_tool {

int run_doctor() {
    const auto diagnosis = std::make_unique<sysfs_diagnosis>();
    diagnose_sysfs(diagnosis.get());
    const doctor_findings findings = judge_diagnosis(*diagnosis);
    std::cout << "zelk doctor: the PCI bus as the sysfs backend sees it\n";
    print_doctor_report(*diagnosis, findings, std::cout);

    const int32_t found = zelk_available_boards();
    std::cout << "zelk_available_boards() answers " << found << "\n";
    const sdk_provider provider = find_sdk_provider();
    if (provider.kind != provider_kind::linux_pci_files) {
        std::cout << "note: the library's provider here is not the Linux PCI files but "
                  << (provider.kind == provider_kind::simulator ? "the simulator" : "a vendor SDK")
                  << (provider.library.empty() ? "" : " (" + provider.library + ")")
                  << ": the bus above is not the one the library sees\n";
    } else if (found != findings.boards) {
        std::cout << "note: that differs from the finding above; the bus changed meanwhile, or "
                     "another program holds every open slot\n";
    }
    return found > 0 ? EXIT_OK : EXIT_FAILED;
}

} // namespace zelk_tool
