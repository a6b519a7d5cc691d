/* SPDX-License-Identifier: MIT */
// The page zelk serve answers at / (page.html, built into the tool).
#ifndef ZELK_TOOLS_WEB_PAGE_H
#define ZELK_TOOLS_WEB_PAGE_H

#include <string>

namespace zelk_tool {

const std::string &web_page();

} // namespace zelk_tool

#endif
