/* SPDX-License-Identifier: MIT */
// An answer to one HTTP request, as the routes make it and the server sends it.
#ifndef ZELK_TOOLS_HTTP_ANSWER_H
#define ZELK_TOOLS_HTTP_ANSWER_H

#include <string>
#include <utility>
#include <vector>

namespace zelk_tool {

struct http_answer {
    unsigned status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // besides the content's own
};

} // namespace zelk_tool

#endif
