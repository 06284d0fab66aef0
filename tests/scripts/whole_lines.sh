#!/usr/bin/env bash
# Stop lines from the module's event thread and the console's own lines (PRINT of a scalar, of
# an array that wraps over two lines) share standard output: 30 000 of each must come out as
# whole lines, none broken or joined with another.
# usage: whole_lines.sh DLMHOST MODULE_DIR FIXTURE_DIR
set -u
dlmhost=$1 modules=$2 fixtures=$3
if [ ! -f "$modules/sonarel.dlm" ]; then echo "skipped: the sonarel module is not built"; exit 77; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count=30000
cat > "$work/lines.pro" <<PRO
o = obj_new('sonarel', '$fixtures/tone.wav', callbackobject=1, method='m')
a = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]
for i = 1L, $count do begin
  o->play
  o->stop
  print, 'line', i
  print, a
endfor
PRO
AUDIERE_DEVICE=null IDL_DLM_PATH= "$dlmhost" --dlm-path "$modules" "$work/lines.pro" > "$work/out" 2>&1
status=$?
# Every line is one of the four kinds; each kind comes $count times (the device delivers its
# last stop lines before the module's exit handler returns).
awk -v count="$count" '
  $0 == "Stopped!  Reason: Stop Called" { stops++; next }
  $0 == "       0       1       2       3       4       5       6       7       8       9" { first++; next }
  $0 == "      10      11      12      13      14" { second++; next }
  /^line +[0-9]+$/ { lines++; next }
  $0 == "% Loaded DLM: SONAREL." { next }
  { bad++; if (bad <= 5) print "garbled line " NR ": [" $0 "]" }
  END {
    if (stops != count || first != count || second != count || lines != count) {
      printf "counts: %d stop, %d print, %d+%d array lines (expected %d each)\n", stops, lines, first, second, count
      bad++
    }
    exit bad > 0
  }' "$work/out" || { echo "exit status $status"; exit 1; }
if [ $status -ne 0 ]; then echo "exit status $status"; tail -5 "$work/out"; exit 1; fi
echo "$count stop lines and $((3 * count)) console lines, all whole"
