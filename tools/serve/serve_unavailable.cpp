// SPDX-License-Identifier: MIT
// zelk serve in a build without Boost's headers, which hold its HTTP server (Boost.Beast): the
// command is there, and says why it cannot run.
#include "serve/serve.h"

namespace zelk_tool {

command add_serve_command(CLI::App &tool) {
    command serve;
    serve.app = tool.add_subcommand("serve", "Serve the counts over HTTP (not in this build)");
    serve.app->allow_extras();
    serve.run = [] {
        report("serve is not available in this build: its HTTP server needs Boost's headers "
               "(Debian's libboost-dev) when zelk is built");
        return EXIT_FAILED;
    };
    return serve;
}

} // namespace zelk_tool
