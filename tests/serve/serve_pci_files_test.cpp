// SPDX-License-Identifier: MIT
// zelk serve built against the Linux PCI-file provider, over a PCI tree of the sysfs tests: it
// holds the boards while it serves, as any program using them does, and releases them when
// SIGTERM ends it, so that the next program finds them all.
#include "http_client.h"
#include "serve_process.h"

#include "pci_tree.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// `zelk boards` in another process: its exit code and what it said.
std::pair<std::optional<int>, std::string> boards_elsewhere() {
    serve_process boards(ZELK_TOOL_FILE, {"boards"}, {});
    const std::optional<int> code = boards.end_within(10'000);
    return {code, boards.errors()};
}

TEST(served_pci_files, boards_are_held_while_served_and_released_at_sigterm) {
    pci_tree tree;
    tree.add(counter_board("0000:03:00.0", 0xE000));
    tree.add(counter_board("0000:04:00.0", 0xD000));
    ASSERT_EQ(boards_elsewhere().first, 0) << "both boards are free before";
    {
        serve_process served(ZELK_TOOL_FILE, {"serve", "--listen", "127.0.0.1:0"}, {});
        ASSERT_TRUE(served.serving()) << served.errors();
        const std::optional<http_reply> reply = request(served.port(), "GET", "/metrics");
        ASSERT_TRUE(reply);
        EXPECT_NE(reply->body.find("zelk_board_info{board=\"0\",bus=\"4\",slot=\"0\","
                                   "io_base=\"0xD000\",provider=\"Linux PCI files\"} 1\n"),
                  std::string::npos)
            << reply->body;
        const auto [held_code, held_says] = boards_elsewhere();
        EXPECT_EQ(held_code, 1) << "another program finds no free board";
        EXPECT_NE(held_says.find("no boards were found"), std::string::npos) << held_says;
        served.send_signal(SIGTERM);
        ASSERT_EQ(served.end_within(1000), 0) << served.errors();
    }
    const auto [free_code, free_says] = boards_elsewhere();
    EXPECT_EQ(free_code, 0) << free_says;
}

} // namespace
