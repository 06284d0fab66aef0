#!/usr/bin/env bash
# An error report (the routine's message, then where execution halted) is one unit on standard
# output: 100 reports of a SONAREL method's error right after obj->STOP, each one raced by the
# stop line of its STOP from the event thread, and no stop line lands inside a report.
# usage: report_units.sh DLMHOST MODULE_DIR FIXTURE_DIR
set -u
dlmhost=$1 modules=$2 fixtures=$3 count=100
[ -f "$modules/sonarel.dlm" ] || { echo "skipped: the sonarel module is not built"; exit 77; }
work=$(mktemp -d) && trap 'rm -rf "$work"' EXIT
{
  echo "o = obj_new('sonarel', '$fixtures/tone.wav', callbackobject=1, method='m')"
  for ((i = 0; i < count; i++)); do
    echo "o->play"
    echo "o->stop"
    echo "o->play, 1, 2, 3, 4, 5"
  done
} > "$work/reports.pro"
AUDIERE_DEVICE=null IDL_DLM_PATH= "$dlmhost" --keep-going --dlm-path "$modules" "$work/reports.pro" > "$work/out" 2>&1
# A report is its message line and the "Execution halted" line right after it.
awk -v count="$count" '
  $0 == "% SONAREL::PLAY: Incorrect number of arguments." { if (open) bad++; open = 1; reports++; next }
  /^% Execution halted at: \$MAIN\$/ { if (!open) { bad++; print "line " NR ": a halt line without its message" } open = 0; next }
  $0 == "Stopped!  Reason: Stop Called" { stops++; if (open) { bad++; if (bad <= 5) print "line " NR ": a stop line inside a report" } next }
  $0 == "% Loaded DLM: SONAREL." { next }
  { bad++; if (bad <= 5) print "line " NR ": unexpected [" $0 "]" }
  END {
    if (reports != count || stops != count) { printf "%d reports and %d stop lines (expected %d each)\n", reports, stops, count; bad++ }
    exit bad > 0
  }' "$work/out" || exit 1
echo "$count error reports, each whole, and $count stop lines around them"
