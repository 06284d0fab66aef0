#!/usr/bin/env bash
# Checks that each case bench/README.md describes ("### N. Title — `sonarel-bench-NAME`") is
# built in BINARY_DIR and listed in bench/run's cases, and that bench/run names no other case.
# usage: check_cases.sh README RUN_SCRIPT BINARY_DIR
set -u
readme=$1 run=$2 binary=$3
documented=$(sed -n -E 's/^### [0-9]+\. .*`sonarel-bench-([a-z]+)`.*$/\1/p' "$readme" | sort)
listed=$(sed -n -E 's/^all_cases=\((.*)\)$/\1/p' "$run" | tr ' ' '\n' | sort)
failures=0
[ -n "$documented" ] || { echo "FAIL: no case found in $readme"; exit 1; }
for c in $documented; do
  [ -x "$binary/sonarel-bench-$c" ] || { echo "FAIL: case $c is described in bench/README.md but sonarel-bench-$c is not built"; failures=$((failures + 1)); }
done
if [ "$documented" != "$listed" ]; then
  echo "FAIL: bench/run's cases ($(echo $listed)) differ from bench/README.md's ($(echo $documented))"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ] && echo "bench: $(echo $documented | wc -w) cases described, built and run by bench/run: $(echo $documented)"
exit $((failures > 0))
