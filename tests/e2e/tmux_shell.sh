#!/bin/sh
# shellcheck disable=SC2119  # the helpers take optional arguments
# The shell escape of the real binary in a real terminal (tmux, 80x25):
#   tests/e2e/tmux_shell.sh /path/to/quire
# Loads the sample file, pages on, presses F10, types a command in the real
# shell (which records the terminal modes it sees), leaves it with exit and
# checks that the viewer is back at position 1 and that the shell saw the
# modes the terminal had before quire started.
set -eu
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

e2e_setup "$@"
copy_sample

# The shell that F10 starts: a plain POSIX one, whatever the caller uses.
unset COMSPEC
SHELL=/bin/sh
PS1='shell-prompt> '
export SHELL PS1

start_app
wait_for_row 25 "DATA File to Load ?"
send_keys Enter
wait_for_row 25 "Search Record No. 1"
send_keys PgDn
wait_for_row 25 "Search Record No. 2"
expect_row 3 "Bramble & Finch Plumbing"
pass "loaded, paged to record 2"

send_keys F10
# The status line stays; the shell's prompt comes below it.
wait_for "shell-prompt>"
expect_row 1 "ADDR.DB"
type_text "stty -g > ../stty.shell; echo shell-was-here"
send_keys Enter
wait_for "shell-was-here"
pass "F10 gives a working shell under the status line"

type_text "exit"
send_keys Enter
wait_for_row 25 "Search Record No. 1"
expect_row 3 "Abernathy, Clara"
expect_row 1 "Total Records =  30"
[ -s "$E2E_TMP/stty.shell" ] || fail "the shell recorded no terminal modes"
cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.shell" ||
  fail "the shell saw other modes: $(cat "$E2E_TMP/stty.shell"), before: $(cat "$E2E_TMP/stty.before")"
pass "exit returns to the viewer at position 1; the shell saw the terminal's own modes"

# Keys typed in the shell stayed there: F3 there started no search.
send_keys PgDn
wait_for_row 25 "Search Record No. 2"
leave_with_esc_esc
pass "quire still answers its keys and exits with the terminal restored"
