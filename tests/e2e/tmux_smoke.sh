#!/bin/sh
# shellcheck disable=SC2119  # the helpers take optional arguments
# Smoke test of the real binary in a real terminal (tmux, 80x25):
#   tests/e2e/tmux_smoke.sh /path/to/quire
# Starts it next to a copy of examples/ADDR.DB, loads the file, pages to a
# record with accented letters, opens help, searches, removes a hit, leaves
# with Esc Esc, and checks the exit status and that the terminal modes are
# restored.
#
# Each step first waits for the row that the program writes last on that
# screen (a page's last record line, help's prompt line), so that the rows
# read after it are complete; rows below it, which the terminal receives
# later in the same update, are waited for too.
set -eu
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

e2e_setup "$@"
copy_sample

start_app
expect_start_up
pass "start-up screen asks for the file, lists ADDR.DB"

send_keys Enter
expect_first_record
pass "Enter loads ADDR.DB, shows the first record"

send_keys PgDn
wait_for_row 8 "01632 960418"
expect_row 3 "Bramble & Finch Plumbing"
page_to_record_5 3
expect_absent "{family"
pass "PgDn pages; code page 437 letters shown; keyword line hidden"

send_keys F1
wait_for_row 25 "F1 or Esc to EXIT"
expect_row 7 "HELP    ║ F1 ║   ║ F2 ║    NEW FILE"
expect_row 1 "QUIRE  -  Free-Form Card File Browser"
press_escape
wait_for_row 9 "Silver wedding anniversary: 18 June"
expect_row 3 "Müller, Jürgen und Hannelore"
wait_for_row 25 "Search Record No. 5"
pass "F1 shows help; Esc returns to the record last shown"

send_keys F3
wait_for_row 25 "Search String"
type_text "GoLf"
send_keys Enter
wait_for_row 9 "Membership renews every April"
expect_row 3 "Hartwell Hill Golf Club"
expect_row 1 "Search Records Found  2"
wait_for_row 25 "Show Records -"
send_keys PgDn
wait_for_row 8 "oliver.p@example.net"
expect_row 3 "Pemberton, Oliver"
pass "F3 finds both golf records, case ignored; PgDn pages through the hits"

send_keys F6
wait_for_row 25 "DELETE This Record ?"
type_text "y"
wait_for_row 25 "Record Deleted"
type_text "x"
wait_for_row 1 "Search Records Found  1"
wait_for_row 12 "NO RECORD"
send_keys PgDn
wait_for_row 9 "Membership renews every April"
expect_row 3 "Hartwell Hill Golf Club"
pass "F6 and y remove the last hit; the position past it shows no record; PgDn wraps"

leave_with_esc_esc
pass "Esc Esc exits with status 0, terminal modes restored"
