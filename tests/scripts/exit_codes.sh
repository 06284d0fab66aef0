#!/usr/bin/env bash
# The console's exit statuses: 0 success, 1 script error, 2 usage error, 3 unreadable script.
set -u
dlmhost=$1
failed=0
check() {  # check EXPECTED_STATUS EXPECTED_OUTPUT_REGEX ARGS...
  local want=$1 pattern=$2; shift 2
  local out status
  out=$("$dlmhost" "$@" 2>&1 < /dev/null); status=$?
  if [ "$status" != "$want" ] || ! [[ $out =~ $pattern ]]; then
    echo "dlmhost $*: status $status (expected $want), output:"; echo "$out"; failed=1
  fi
}
check 0 '^usage: dlmhost' --help
check 0 '^dlmhost [0-9]+\.[0-9]+' --version
check 2 'unknown option --frobnicate' --frobnicate
check 2 '-e needs a value' -e
check 2 'cannot be combined' -e 'print, 1' file.pro
check 3 '^% Error opening file: /nonexistent/script.pro\.$' /nonexistent/script.pro
check 3 'Error opening file' /
check 1 'Variable is undefined: Y' -e 'print, y'
check 0 '^       3$' -e 'print, 1 + 2'
check 5 '^before$' -e "print, 'before' & exit, status=5 & print, 'after'"
check 0 '^$' -e 'exit'
# The REPL reads standard input when it is not a terminal; an error does not end it.
out=$(printf 'print, undefinedvar\nprint, 7\n' | "$dlmhost" 2>&1); status=$?
if [ "$status" != 0 ] || [[ $out != *"       7"* ]]; then
  echo "REPL: status $status, output:"; echo "$out"; failed=1
fi
exit $failed
