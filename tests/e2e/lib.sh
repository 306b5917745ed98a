# shellcheck shell=sh
# End-to-end harness: runs the real quire binary in a private tmux server,
# types at it and reads its screen. Sourced by the test scripts in this
# directory; it defines functions only, the scripts hold the steps.
#
#   . tests/e2e/lib.sh
#   e2e_setup /path/to/quire     # temp dir, private tmux server, cleanup trap
#   copy_sample                  # examples/ADDR.DB into the working directory
#   start_app [args...]          # quire in an 80x25 pane, in the working dir
#   wait_for "text"              # poll the screen until the text shows
#   type_text "hello"; send_keys Enter
#   wait_exit; expect_status 0; expect_modes_restored
#   leave_with_esc_esc           # the two Escapes and those three checks
#   pass "what was shown"
#
# Rows are numbered from 1 (top) to 25 (bottom). Every wait is bounded:
# E2E_TIMEOUT seconds (default 10) unless a timeout is passed.
#
# Environment knobs:
#   E2E_TIMEOUT  default wait in seconds (10)
#   E2E_TERM     TERM inside the pane and tmux's default-terminal
#                (default tmux-256color); never left to tmux: set but
#                empty, TERM is unset in the pane
#   E2E_LOCALE   locale inside the pane (default C.UTF-8)
#   E2E_KEEP=1   keep the temp directory afterwards

E2E_TIMEOUT=${E2E_TIMEOUT:-10}
E2E_TERM=${E2E_TERM-tmux-256color}
E2E_COLS=80
E2E_ROWS=25

# The caller may be inside tmux itself; never talk to its server.
unset TMUX TMUX_PANE

# --- reporting -----------------------------------------------------------

note() {
  printf 'e2e: %s\n' "$*"
}

# Prints the current screen with row numbers, and what the wrapper recorded.
dump_screen() {
  if [ -n "${E2E_SOCK:-}" ] && tmx has-session -t e2e 2>/dev/null; then
    echo "---- screen (${E2E_COLS}x${E2E_ROWS}) ----"
    capture | awk '{ printf "%2d|%s\n", NR, $0 }'
    echo "-------------------------"
  else
    echo "(no tmux session to show)"
  fi
  if [ -n "${E2E_TMP:-}" ]; then
    [ -f "$E2E_TMP/status" ] && echo "exit status: $(cat "$E2E_TMP/status")"
    echo "TERM: ${E2E_TERM:-(unset)}"
    [ -f "$E2E_TMP/stty.before" ] && echo "stty before: $(cat "$E2E_TMP/stty.before")"
    [ -f "$E2E_TMP/stty.after" ] && echo "stty after:  $(cat "$E2E_TMP/stty.after")"
  fi
  return 0
}

# fail MESSAGE: prints the message and the screen, exits non-zero.
fail() {
  printf 'e2e: FAIL: %s\n' "$*" >&2
  dump_screen >&2
  exit 1
}

pass() {
  printf 'e2e: ok: %s\n' "$*"
}

# --- setup and cleanup ---------------------------------------------------

e2e_cleanup() {
  if [ -n "${E2E_SOCK:-}" ]; then
    tmx kill-server >/dev/null 2>&1 || true
  fi
  if [ -n "${E2E_TMP:-}" ] && [ -d "$E2E_TMP" ]; then
    if [ "${E2E_KEEP:-0}" = 1 ]; then
      note "kept $E2E_TMP"
    else
      rm -rf "$E2E_TMP"
    fi
  fi
}

# e2e_setup BINARY: checks the binary and tmux, makes the temp directory
# (E2E_TMP, with the working directory E2E_DIR inside) and arms the cleanup.
e2e_setup() {
  [ $# -eq 1 ] || { echo "usage: $0 /path/to/quire" >&2; exit 2; }
  command -v tmux >/dev/null 2>&1 || { echo "e2e: tmux is not installed" >&2; exit 2; }
  case $1 in
    /*) E2E_BIN=$1 ;;
    *) E2E_BIN=$(pwd)/$1 ;;
  esac
  if [ ! -f "$E2E_BIN" ] || [ ! -x "$E2E_BIN" ]; then
    echo "e2e: not an executable: $1" >&2
    exit 2
  fi
  # The project root: the test scripts live in tests/e2e.
  E2E_ROOT=${E2E_ROOT:-$(cd "$(dirname "$0")/../.." && pwd)}

  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/quire-e2e.XXXXXX") || { echo "e2e: mktemp failed" >&2; exit 2; }
  trap e2e_cleanup EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 141' PIPE
  E2E_DIR=$E2E_TMP/work
  mkdir "$E2E_DIR"
  # A private server: its own socket in the temp dir, no user config.
  E2E_SOCK=$E2E_TMP/tmux.sock
}

# tmx ARGS...: tmux on the private server.
tmx() {
  tmux -S "$E2E_SOCK" -f /dev/null "$@"
}

# copy_sample [NAME]: copies examples/NAME (default ADDR.DB) into E2E_DIR.
copy_sample() {
  cp "$E2E_ROOT/examples/${1:-ADDR.DB}" "$E2E_DIR/" || fail "cannot copy examples/${1:-ADDR.DB}"
}

# Quotes a word for sh.
shquote() {
  printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}

# start_app [ARGS...]: runs the binary in E2E_DIR in a fresh 80x25 pane.
# A wrapper records `stty -g` before and after, the program's process id
# (see app_pid) and the exit status; after the program exits the pane stays
# open (sleeping) so its last screen can still be read.
start_app() {
  tmx has-session -t e2e 2>/dev/null && fail "start_app: a session is already running"
  rm -f "$E2E_TMP/status" "$E2E_TMP/done" "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" \
    "$E2E_TMP/pid"
  cmd=$(shquote "$E2E_BIN")
  for arg in "$@"; do cmd="$cmd $(shquote "$arg")"; done
  locale=${E2E_LOCALE-C.UTF-8}
  {
    echo "cd $(shquote "$E2E_DIR") || exit 1"
    [ -n "$locale" ] && echo "LANG=$(shquote "$locale") LC_ALL=$(shquote "$locale"); export LANG LC_ALL"
    if [ -n "$E2E_TERM" ]; then
      echo "TERM=$(shquote "$E2E_TERM"); export TERM"
    else
      echo "unset TERM"
    fi
    echo "stty -g > ../stty.before"
    # The program runs as the process whose id is recorded.
    echo "sh -c 'echo \$\$ > ../pid; exec \"\$@\"' quire $cmd"
    echo "echo \$? > ../status.tmp"
    echo "stty -g > ../stty.after"
    echo "mv ../status.tmp ../status"
    echo ": > ../done"
    echo "exec sleep 120"
  } > "$E2E_TMP/run.sh"
  # Status line off so the pane is the whole 80x25 window.
  tmx set-option -g status off \; \
      set-option -g escape-time 0 \; \
      set-option -g default-terminal "${E2E_TERM:-tmux-256color}" \; \
      new-session -d -s e2e -x "$E2E_COLS" -y "$E2E_ROWS" "sh $(shquote "$E2E_TMP/run.sh")" \
    || fail "cannot start tmux"
  size=$(tmx display-message -p -t e2e '#{pane_width}x#{pane_height}')
  [ "$size" = "${E2E_COLS}x${E2E_ROWS}" ] || fail "pane is $size, not ${E2E_COLS}x${E2E_ROWS}"
}

# app_pid: the running program's process id.
app_pid() {
  poll "$E2E_TIMEOUT" test -s "$E2E_TMP/pid" || fail "no process id recorded"
  cat "$E2E_TMP/pid"
}

# resize_pane COLUMNS ROWS: the terminal takes that size (the program gets
# SIGWINCH).
resize_pane() {
  tmx resize-window -t e2e -x "$1" -y "$2" || fail "resize-window $1 x $2"
  size=$(tmx display-message -p -t e2e '#{pane_width}x#{pane_height}')
  [ "$size" = "${1}x${2}" ] || fail "pane is $size, not ${1}x${2}"
}

# pane_flag NAME: a tmux pane format flag, e.g. cursor_flag (1 when the
# cursor is shown) or alternate_on (1 on the alternate screen).
pane_flag() {
  tmx display-message -p -t e2e "#{$1}"
}

# --- keys ------------------------------------------------------------------

# send_keys KEY...: tmux key names (Enter, Escape, Up, F1, C-a, ...).
send_keys() {
  tmx send-keys -t e2e "$@" || fail "send-keys $*"
}

# type_text TEXT: types the text literally.
type_text() {
  tmx send-keys -t e2e -l "$1" || fail "send-keys -l $1"
}

# press_escape: a lone Escape. The program tells it from the start of an
# escape sequence by a short pause, so wait a little before any further key.
press_escape() {
  send_keys Escape
  sleep 0.1
}

# --- screen --------------------------------------------------------------

# capture: the whole screen, one line per row, trailing blanks trimmed.
capture() {
  tmx capture-pane -p -t e2e
}

# screen_row N: row N of the screen (1 = top).
screen_row() {
  capture | sed -n "${1}p"
}

# Runs a test command every 0.1 s until it succeeds or TIMEOUT seconds pass.
poll() {
  timeout=$1
  shift
  tries=$((timeout * 10))
  while [ "$tries" -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  "$@"
}

screen_has() {
  capture | grep -F -q -- "$1"
}

row_has() {
  case $(screen_row "$1") in
    *"$2"*) return 0 ;;
  esac
  return 1
}

row_is() {
  [ "$(screen_row "$1")" = "$(printf '%s' "$2" | sed 's/[[:space:]]*$//')" ]
}

# wait_for TEXT [TIMEOUT]: until TEXT shows anywhere on the screen.
wait_for() {
  poll "${2:-$E2E_TIMEOUT}" screen_has "$1" || fail "timed out waiting for \"$1\""
}

# wait_for_row N TEXT [TIMEOUT]: until row N contains TEXT.
wait_for_row() {
  poll "${3:-$E2E_TIMEOUT}" row_has "$1" "$2" || fail "timed out waiting for \"$2\" on row $1"
}

# expect_row N TEXT: row N contains TEXT now.
expect_row() {
  row_has "$1" "$2" || fail "row $1 does not contain \"$2\""
}

# expect_row_exact N TEXT: row N is exactly TEXT (trailing blanks aside).
expect_row_exact() {
  row_is "$1" "$2" || fail "row $1 is not \"$2\""
}

# expect_absent TEXT: TEXT is nowhere on the screen.
expect_absent() {
  screen_has "$1" && fail "\"$1\" is on the screen"
  return 0
}

# --- exit ------------------------------------------------------------------

exited() {
  [ -f "$E2E_TMP/done" ]
}

# wait_exit [TIMEOUT]: until the program has exited.
wait_exit() {
  poll "${1:-$E2E_TIMEOUT}" exited || fail "the program did not exit"
}

# expect_status N: the program exited with status N.
expect_status() {
  exited || fail "expect_status: the program has not exited"
  status=$(cat "$E2E_TMP/status")
  [ "$status" = "$1" ] || fail "exit status $status, expected $1"
}

# expect_modes_restored: the terminal modes after the program are those
# from before it.
expect_modes_restored() {
  exited || fail "expect_modes_restored: the program has not exited"
  [ -s "$E2E_TMP/stty.before" ] || fail "no terminal modes recorded before the program"
  cmp -s "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" || fail "terminal modes not restored"
}

# leave_with_esc_esc: Esc from a record to the command prompt, Esc again
# there; the program exits with status 0 and the terminal modes restored.
leave_with_esc_esc() {
  press_escape
  wait_for_row 25 "Command ?"
  press_escape
  wait_exit "$E2E_TIMEOUT"
  expect_status 0
  expect_modes_restored
}

# stop_app: ends the session (the program, if still running, gets SIGHUP).
stop_app() {
  tmx kill-session -t e2e >/dev/null 2>&1 || true
}

# --- the sample file (examples/ADDR.DB) -------------------------------------

# expect_start_up: the start-up question, with ADDR.DB named on row 1 and
# listed among the data files.
expect_start_up() {
  wait_for_row 25 "DATA File to Load ?"
  expect_row 1 "ADDR.DB"
  wait_for "ADDR    .DB"
}

# expect_first_record: ADDR.DB loaded, its first record shown whole.
expect_first_record() {
  wait_for_row 8 "Birthday: 3 March"
  expect_row 3 "Abernathy, Clara"
  expect_row 1 "Total Records =  30"
  wait_for_row 25 "Search Record No. 1"
}

# page_to_record_5 N: PgDn from record N-1 on to record 5, whose code page
# 437 letters are checked. One key at a time: keys typed ahead while a
# record is drawn may be dropped.
page_to_record_5() {
  n=$1
  while [ "$n" -le 5 ]; do
    send_keys PgDn
    wait_for_row 25 "Search Record No. $n"
    n=$((n + 1))
  done
  wait_for_row 9 "Silver wedding anniversary: 18 June"
  expect_row 3 "Müller, Jürgen und Hannelore"
  expect_row 4 "Lindenstraße 41"
}
