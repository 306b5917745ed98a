#!/bin/sh
# shellcheck disable=SC2119  # the helpers take optional arguments
# The command line of the real binary in a real terminal (tmux, 80x25):
#   tests/e2e/tmux_command_line.sh /path/to/quire
# `quire cards/ADDR.DB` loads the file with no question and runs in its
# directory (F10's shell starts there); `quire cards` asks the question
# there; `quire nosuch` says why on standard error, exits with 1 and leaves
# the terminal as it was.
set -eu
# shellcheck source=tests/e2e/lib.sh
. "$(dirname "$0")/lib.sh"

e2e_setup "$@"
mkdir "$E2E_DIR/cards"
cp "$E2E_ROOT/examples/ADDR.DB" "$E2E_DIR/cards/" || fail "cannot copy examples/ADDR.DB"

unset COMSPEC
SHELL=/bin/sh
PS1='shell-prompt> '
export SHELL PS1

start_app cards/ADDR.DB
expect_first_record
expect_absent "DATA File to Load"
pass "quire FILE loads the file with no question"

send_keys F10
wait_for "shell-prompt>"
type_text 'echo "in:$(basename "$PWD")"'
send_keys Enter
wait_for "in:cards"
type_text "exit"
send_keys Enter
wait_for_row 25 "Search Record No. 1"
leave_with_esc_esc
stop_app
pass "quire FILE runs in the file's directory (F10's shell starts there)"

start_app cards
expect_start_up
wait_for "/cards"
send_keys Enter
expect_first_record
leave_with_esc_esc
stop_app
pass "quire DIRECTORY asks the question there; Enter loads its ADDR.DB"

start_app nosuch.db
wait_exit
expect_status 1
expect_modes_restored
wait_for "quire: nosuch.db: No such file or directory"
pass "quire NOSUCH says why on standard error and exits with 1"
