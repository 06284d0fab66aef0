#!/usr/bin/env bash
# Ctrl-C (SIGINT) in the console. A file or -e run ends with status 130 once the modules' exit
# handlers have run; the REPL reports "% Interrupt encountered." and goes on with its variables,
# during WAIT and during a long loop alike.
# usage: interrupt.sh DLMHOST TEST_MODULE_DIR
set -u
dlmhost=$1 modules=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CONSOLETEST_EXIT_LINE=1 IDL_DLM_PATH=
failed=0

# Starts dlmhost with ARGS (input from $work/in), waits for MARK in its output, sends SIGINT
# and leaves the status in $status and the output in $out.
interrupt_after() {
  local mark=$1; shift
  "$dlmhost" "$@" < "$work/in" > "$work/out" 2>&1 &
  local pid=$! tries=0
  until grep -q -- "$mark" "$work/out" 2>/dev/null; do
    sleep 0.05; tries=$((tries + 1))
    if [ $tries -gt 400 ]; then echo "no '$mark' within 20 s"; kill -9 $pid; failed=1; break; fi
  done
  sleep 0.2
  kill -INT $pid
  wait $pid; status=$?
  out=$(cat "$work/out")
}

expect() {  # expect NAME STATUS EXPECTED_OUTPUT
  if [ "$status" != "$2" ] || [ "$out" != "$3" ]; then
    echo "$1: status $status (expected $2)"; echo "-- got:"; echo "$out"; echo "-- expected:"; echo "$3"
    failed=1
  fi
}

: > "$work/in"
printf "ct_hello\nprint, 'waiting'\nwait, 30\nprint, 'not reached'\n" > "$work/run.pro"
interrupt_after waiting --dlm-path "$modules" "$work/run.pro"
expect "file run" 130 "$(printf '%% Loaded DLM: CONSOLETEST.\n%% CT_HELLO: hello from the test module\nwaiting\nconsoletest: exit handler ran')"

interrupt_after waiting --dlm-path "$modules" -e "ct_hello & print, 'waiting' & for i = 0L, 2000000000L do j = i"
expect "-e loop" 130 "$(printf '%% Loaded DLM: CONSOLETEST.\n%% CT_HELLO: hello from the test module\nwaiting\nconsoletest: exit handler ran')"

printf "x = 42\nprint, 'waiting'\nwait, 30\nprint, x\n" > "$work/in"
interrupt_after waiting
expect "REPL wait" 0 "$(printf 'waiting\n%% Interrupt encountered.\n      42')"

printf "x = 7\nprint, 'waiting'\nfor i = 0L, 2000000000L do j = i\nprint, x, i lt 2000000000L\n" > "$work/in"
interrupt_after waiting
expect "REPL loop" 0 "$(printf 'waiting\n%% Interrupt encountered.\n       7   1')"
exit $failed
