# SPDX-License-Identifier: MIT
# cmake -D PAGE=FILE -P exit-status.cmake: the table that closes every `zelk ... --help`, which
# help2man sets as a subsection of OPTIONS, becomes the page's EXIT STATUS section: the manual
# says what --help says, from the tool's one table of exit codes.
file(READ ${PAGE} text)
set(heading ".SS \"Exit status, the same for every command:\"")
string(FIND "${text}" "${heading}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE}: no exit status table from --help")
endif()
string(REPLACE "${heading}" ".SH \"EXIT STATUS\"\nThe same for every command of \\fBzelk\\fR(1):"
       text "${text}")
file(WRITE ${PAGE} "${text}")
