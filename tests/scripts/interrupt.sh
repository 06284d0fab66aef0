#!/usr/bin/env bash
# Ctrl-C (SIGINT) in the console. A file or -e run ends with status 130 once the modules' exit
# handlers have run; the REPL reports "% Interrupt encountered." and goes on with its variables,
# during WAIT and during a long loop alike.
# WAIT sleeps without waking until its time is up; Ctrl-C during a module routine that waits
# (SONAREL_SOUND, /WAIT) is taken when it returns, at a terminal on a line after the "^C".
# usage: interrupt.sh DLMHOST TEST_MODULE_DIR [SONAREL_MODULE_DIR [WAKEUP_COUNTER]]
set -u
dlmhost=$1 modules=$2 sonarel_modules=${3:-} wakeup_counter=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CONSOLETEST_EXIT_LINE=1 IDL_DLM_PATH= AUDIERE_DEVICE=null
failed=0 skipped=0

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
# WAIT, 2 wakes the process only when its time is up: the waits (sleeps, polls) of the whole
# run, counted by a preloaded library, are a few (a poll every 50 ms would make some 40). That
# Ctrl-C ends such a WAIT at once is the "REPL wait" case above.
if [ -n "$wakeup_counter" ] && [ -f "$wakeup_counter" ]; then
  printf "wait, 2\nprint, 'done'\n" > "$work/in"
  LD_PRELOAD=$wakeup_counter WAKEUP_COUNT_FILE=$work/waits ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
    "$dlmhost" < "$work/in" > "$work/out" 2>&1; status=$?
  waits=$(cat "$work/waits" 2>/dev/null || echo none)
  if [ "$waits" = none ] || [ "$waits" -gt 4 ] || [ $status -ne 0 ] || [ "$(cat "$work/out")" != done ]; then
    echo "WAIT, 2: $waits waits (status $status):"; cat "$work/out"; failed=1
  fi
else
  echo "skipped: the wake-up count needs the wakeup_counter library ($wakeup_counter)"; skipped=1
fi

# SONAREL_SOUND, /WAIT stops the sound at Ctrl-C and returns; the statement is interrupted then.
if [ -n "$sonarel_modules" ] && [ -f "$sonarel_modules/sonarel_sound.dlm" ]; then
  printf "x = 3\nprint, 'waiting'\nsonarel_sound, sin(findgen(160000) / 5), 8000, /wait & print, 'not reached'\nprint, x\n" > "$work/in"
  interrupt_after waiting --dlm-path "$sonarel_modules"
  expect "REPL sound wait" 0 "$(printf 'waiting\n%% Loaded DLM: SONAREL_SOUND.\n%% Interrupt encountered.\n       3')"

  # At a terminal (a pseudo-terminal from script(1)): the ^C the terminal echoes ends its line,
  # the message has a line of its own, then the prompt.
  if command -v script > /dev/null; then
    mkfifo "$work/keys"
    script -qfec "$dlmhost --dlm-path $sonarel_modules" /dev/null < "$work/keys" > "$work/term" 2>&1 &
    pid=$!
    exec 3> "$work/keys"
    printf "sonarel_sound, sin(findgen(160000) / 5), 8000, /wait\n" >&3
    tries=0
    until grep -q "Loaded DLM" "$work/term" 2>/dev/null || [ $tries -gt 400 ]; do sleep 0.05; tries=$((tries + 1)); done
    sleep 0.3
    printf '\003' >&3
    sleep 0.3
    printf "print, 'after'\nexit\n" >&3
    exec 3>&-
    wait $pid
    # The lines as the terminal shows them: a carriage return starts its line again (the relay
    # clears the prompt line before the lines it shows, so "^C" may be cleared with the prompt).
    term=$(sed -e 's/\r$//' -e 's/\x1b\[K//g' "$work/term" | awk -F '\r' '{ print $NF }')
    if ! grep -qx -- '% Interrupt encountered.' <<< "$term" ||
       ! grep -B1 -x -- '% Interrupt encountered.' <<< "$term" | head -n1 | grep -qE '^(.*\^C)?$' ||
       ! grep -A1 -x -- '% Interrupt encountered.' <<< "$term" | tail -n1 | grep -q '^dlmhost> ' || ! grep -qx after <<< "$term"; then
      echo "terminal sound wait:"; cat -A "$work/term"; failed=1
    fi
  else
    echo "skipped: the terminal case needs script(1)"; skipped=1
  fi
else
  echo "skipped: the sound-wait cases need the sonarel_sound module ($sonarel_modules)"; skipped=1
fi
[ $failed -eq 0 ] && [ $skipped -ne 0 ] && exit 77  # the rest passed; a skipped part is not a pass
exit $failed
