#!/bin/sh
# shellcheck disable=SC2119  # the helpers take optional arguments
# The real binary and the terminal around it, in tmux:
#   tests/e2e/tmux_terminal.sh /path/to/quire
# - under each TERM (unset, dumb, vt100, linux, xterm-256color,
#   tmux-256color, xterm-kitty): the start-up question, the first record,
#   a record with accented letters, the frame's rules, and Esc Esc leaving
#   with the terminal's modes restored;
# - SIGTERM: the program ends by the signal, the modes are those from
#   before, the cursor is shown, no alternate screen was used and the
#   screen keeps its picture;
# - a resize below 80 x 25 and back, while a record is shown, while a
#   search answer is being typed and during a fruitless search's pause: the
#   notice names the size, keys still count, and the picture comes back
#   whole.
# Stops and hang-ups are tried on a pseudo-terminal of the test's own
# (tests/terminal/quire_on_pty_test.cpp): in a tmux pane the program's
# process group is orphaned, and the kernel discards stop signals there.
set -eu
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

e2e_setup "$@"
copy_sample

# load_and_page: Enter loads ADDR.DB; PgDn pages to record 5.
load_and_page() {
  wait_for_row 25 "DATA File to Load ?"
  expect_row 1 "ADDR.DB"
  send_keys Enter
  wait_for_row 25 "Search Record No. 1"
  expect_row 3 "Abernathy, Clara"
  expect_row 2 "════════════════════"
  expect_row 24 "════════════════════"
  page_to_record_5 2
}

# --- every TERM ----------------------------------------------------------------

for term in "" dumb vt100 linux xterm-256color tmux-256color xterm-kitty; do
  E2E_TERM=$term
  start_app
  load_and_page
  leave_with_esc_esc
  [ "$(pane_flag cursor_flag)" = 1 ] || fail "the cursor is hidden after the end"
  stop_app
  pass "TERM=${term:-(unset)}: the screens are right; Esc Esc restores the terminal"
done
E2E_TERM=tmux-256color

# --- SIGTERM ---------------------------------------------------------------------

start_app
load_and_page
[ "$(pane_flag cursor_flag)" = 0 ] || fail "the cursor shows on a record page"
kill -TERM "$(app_pid)"
wait_exit
expect_status 143
expect_modes_restored
[ "$(pane_flag cursor_flag)" = 1 ] || fail "the cursor is hidden after SIGTERM"
[ "$(pane_flag alternate_on)" = 0 ] || fail "the alternate screen is on after SIGTERM"
# The picture stays: the cursor went below it, so it may have scrolled up.
for text in "Müller, Jürgen und Hannelore" "Silver wedding anniversary: 18 June" \
  "Search Record No. 5"; do
  screen_has "$text" || fail "\"$text\" left the screen at SIGTERM"
done
stop_app
pass "SIGTERM: killed by the signal, modes restored, cursor shown, picture kept"

# --- a terminal too small ----------------------------------------------------------

# screen_is FILE: the whole screen is what FILE holds.
screen_is() {
  capture | cmp -s - "$1"
}

# notice_words: the screen's words, its rows joined by single blanks.
notice_words() {
  capture | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'
}

# notice_is COLUMNS ROWS: the whole notice shows, its words wrapped to the
# width, whatever the width.
notice_is() {
  [ "$(notice_words)" = "quire needs a terminal of at least 80 x 24; this one is $1 x $2." ]
}

# too_small COLUMNS ROWS: the terminal shrinks; the notice names the size it
# needs and its own, and nothing of the picture is left.
too_small() {
  resize_pane "$1" "$2"
  poll "$E2E_TIMEOUT" notice_is "$1" "$2" || fail "at $1 x $2 the notice reads \"$(notice_words)\""
  expect_absent "═"
}

start_app
load_and_page
capture > "$E2E_TMP/page5"
for size in "60 20" "80 23" "79 25" "30 8" "20 5"; do
  # shellcheck disable=SC2086  # two numbers
  too_small $size
done
resize_pane 80 25
poll "$E2E_TIMEOUT" screen_is "$E2E_TMP/page5" || fail "the picture did not come back whole"
pass "a record page: the notice for each size below 80 x 24, then the picture whole again"

# At exactly 24 rows: the picture without its lower rule, the prompt line on
# row 24; and back to 25 rows, the whole picture again.
resize_pane 80 24
wait_for_row 24 "Search Record No. 5"
[ "$(capture | head -n 23)" = "$(head -n 23 "$E2E_TMP/page5")" ] ||
  fail "at 80 x 24 rows 1 to 23 differ from the picture's"
[ "$(capture | sed -n 24p)" = "$(sed -n 25p "$E2E_TMP/page5")" ] ||
  fail "at 80 x 24 row 24 is not the prompt line"
send_keys PgUp
wait_for_row 24 "Search Record No. 4"
expect_row 3 "Dr. Miriam Okonkwo-Hale"
send_keys PgDn
wait_for_row 24 "Search Record No. 5"
resize_pane 80 25
poll "$E2E_TIMEOUT" screen_is "$E2E_TMP/page5" || fail "the picture did not come back whole"
pass "at 80 x 24 the picture drops its lower rule and pages as ever; at 25 rows it is whole"

# Keys count while the notice shows; the next picture shows what they did.
too_small 60 20
send_keys PgUp
resize_pane 80 25
wait_for_row 25 "Search Record No. 4"
expect_row 3 "Dr. Miriam Okonkwo-Hale"
pass "a key pressed while the terminal is too small takes effect"

# Half-way through a search's answer.
send_keys F3
wait_for_row 25 "Search String"
type_text "GoL"
wait_for_row 25 "GoL"
capture > "$E2E_TMP/asking"
too_small 50 12
type_text "f"
resize_pane 100 30
# A larger terminal shows the 80 x 25 picture at its top left.
wait_for_row 25 "GoLf"
expect_row 3 "Dr. Miriam Okonkwo-Hale"
resize_pane 80 25
send_keys BSpace
poll "$E2E_TIMEOUT" screen_is "$E2E_TMP/asking" || fail "the search prompt did not come back whole"
type_text "f"
send_keys Enter
wait_for_row 1 "Search Records Found  2"
wait_for_row 25 "Show Records -"
expect_row 3 "Hartwell Hill Golf Club"
pass "a search answer survives the terminal shrinking and growing; the search finds both"

# During the pause of a search that finds nothing. The pause lasts about
# 1.5 s, and a resize after it would pass the same way, so the test proves
# where the resize landed: PgDn, pressed while the terminal is small, is
# an ordinary keystroke during the pause (the viewer's page keys are not on
# yet), which the viewer never acts on. Had the pause already ended, it
# would turn the viewer to the second hit.
send_keys F3
wait_for_row 25 "Search String"
type_text "no such words"
send_keys Enter
wait_for_row 25 "Search Record NOT FOUND"
too_small 60 20
send_keys PgDn
resize_pane 80 25
wait_for_row 25 "Show Records -"
expect_row 1 "Search Records Found  2"
row_has 25 "Search Record No. 1" ||
  fail "PgDn turned the page: the resize came after the pause (a slow machine?)"
expect_row 3 "Hartwell Hill Golf Club"
expect_absent "NOT FOUND"
pass "a resize during the not-found pause: the search ends as usual, the hits shown whole"

leave_with_esc_esc
pass "the program still leaves normally with the terminal restored"
