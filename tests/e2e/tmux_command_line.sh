#!/bin/sh
# shellcheck disable=SC2119  # the helpers take optional arguments
# The command line of the real binary in a real terminal (tmux, 80x25):
#   tests/e2e/tmux_command_line.sh /path/to/quire
# `quire cards/ADDR.DB` loads the file with no question and runs in its
# directory (F10's shell starts there); `quire cards` asks the question
# there; `quire nosuch` says why on standard error, exits with 1 and leaves
# the terminal as it was. A UTF-8 file with line feeds, made with printf,
# shows its letters on an 80x24 terminal, is searched with what is typed,
# and F7 writes it back byte for byte.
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
stop_app
pass "quire NOSUCH says why on standard error and exits with 1"

# --- a UTF-8 file with line feeds, on 80 x 24 ------------------------------------

printf 'M\303\274ller, J\303\274rgen\n\346\227\245\346\234\254 Tokyo\n{friend\n~\nSchulz, Anna\n~\n}\n\n' \
  > "$E2E_DIR/cards/UTF8.DB"
E2E_ROWS=24
start_app cards/UTF8.DB
wait_for_row 24 "Search Record No. 1"
expect_row 3 "Müller, Jürgen"
expect_row 4 "日本 Tokyo"
expect_row 1 "Total Records =  2"
pass "a UTF-8 line-feed file shows its letters on 80 x 24"

press_escape
wait_for_row 24 "Command ?"
send_keys F3
wait_for_row 24 "Search String"
type_text "müller"
send_keys Enter
wait_for_row 1 "Search Records Found  1"
expect_row 3 "Müller, Jürgen"
pass "F3 finds what is typed in UTF-8"

press_escape
wait_for_row 24 "Command ?"
send_keys F7
wait_for_row 24 "NEW FILENAME"
type_text "copy.db"
send_keys Enter
poll "$E2E_TIMEOUT" test -s "$E2E_DIR/cards/COPY.DB" || fail "F7 wrote no COPY.DB"
press_escape
wait_for_row 24 "Command ?"
press_escape
wait_exit
expect_status 0
printf 'M\303\274ller, J\303\274rgen\n\346\227\245\346\234\254 Tokyo\n{friend\n~\n}\n\n' \
  > "$E2E_TMP/expected.db"
cmp "$E2E_TMP/expected.db" "$E2E_DIR/cards/COPY.DB" || fail "COPY.DB is not the hit, byte for byte"
stop_app
pass "F7 writes the hit back in UTF-8 with line feeds"
