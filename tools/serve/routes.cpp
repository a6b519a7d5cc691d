// SPDX-License-Identifier: MIT
#include "serve/routes.h"

#include "serve/served_text.h"
#include "serve/web_page.h"

namespace zelk_tool {

namespace {

constexpr const char *PATHS = "/, /metrics and /api/readings";

http_answer figures(std::string content_type, std::string body) {
    http_answer answer;
    answer.content_type = std::move(content_type);
    answer.body = std::move(body);
    // Figures of this moment: a cache would show old ones.
    answer.headers.emplace_back("Cache-Control", "no-store");
    return answer;
}

http_answer page() {
    http_answer answer;
    answer.content_type = "text/html; charset=utf-8";
    answer.body = web_page();
    // The page is whole in itself: the browser is told to load nothing from elsewhere, and to
    // send its requests for figures to this server only.
    answer.headers.emplace_back("Content-Security-Policy",
                                "default-src 'none'; script-src 'unsafe-inline'; "
                                "style-src 'unsafe-inline'; connect-src 'self'; "
                                "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
    answer.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return answer;
}

http_answer refusal(unsigned status, const std::string &why) {
    http_answer answer;
    answer.status = status;
    answer.body = why + "\n";
    return answer;
}

} // namespace

http_answer answer_request(const std::string &method, const std::string &target,
                           const snapshot_source &snapshot) {
    if (method != "GET" && method != "HEAD") {
        http_answer answer = refusal(405, "zelk serve is read-only: it answers GET and HEAD");
        answer.headers.emplace_back("Allow", "GET, HEAD");
        return answer;
    }
    const std::string path = target.substr(0, target.find('?'));
    if (path == "/metrics") {
        return figures("text/plain; version=0.0.4; charset=utf-8", metrics_text(snapshot(false)));
    }
    if (path == "/api/readings") {
        return figures("application/json", readings_json(snapshot(true)));
    }
    if (path == "/") {
        return page();
    }
    return refusal(404, "not found: zelk serve answers " + std::string(PATHS));
}

} // namespace zelk_tool
