#!/usr/bin/env bash
# Runs one console script and compares what dlmhost prints, line by line, and its exit status
# with what the script states in its comments:
#   ; expect: TEXT         the next output line is TEXT exactly
#   ; expect-match: REGEX  the next output line matches the extended regular expression
#   ; expect-exit: N       the exit status (0 when absent)
#   ; args: WORDS          dlmhost options put before the script
#   ; script-args: WORDS   arguments after the script (COMMAND_LINE_ARGS)
#   ; env: NAME=VALUE      set for the run
#   ; mode: stdin          the script is fed to the console's standard input instead
#   ; requires: MODULE     skipped (status 77) when MODULE.dlm is not in the module folder
#   ; skip: REASON         skipped (status 77)
# In all of them @FIXTURES@, @MODULES@, @BINARY@ and @SOURCE@ stand for the fixture folder,
# the module folder, this test's binary folder and the scripts' source folder.
# usage: run_script.sh DLMHOST SCRIPT MODULE_DIR FIXTURE_DIR BINARY_DIR [EXPECTATIONS]
# EXPECTATIONS, when given, is a file that holds these comments instead of the script.
set -u
dlmhost=$1 script=$2 modules=$3 fixtures=$4 binary=$5
source_dir=$(cd "$(dirname "$script")" && pwd)
# Scripts find the sound fixtures through GETENV; nothing is played on a sound card, unless
# SONAREL_SCRIPT_DEVICE names the device (the system output on a test server).
export SONAREL_FIXTURE_DIR=$fixtures AUDIERE_DEVICE=${SONAREL_SCRIPT_DEVICE:-null} IDL_DLM_PATH=
name=$(basename "$script")
rules=$(cd "$(dirname "${6:-$script}")" && pwd)/$(basename "${6:-$script}")

subst() {
  local s=$1
  s=${s//@FIXTURES@/$fixtures}; s=${s//@MODULES@/$modules}
  s=${s//@BINARY@/$binary}; s=${s//@SOURCE@/$source_dir}
  printf '%s' "$s"
}
directive() { sed -n -E "s/^[[:space:]]*;[[:space:]]*$1:[[:space:]]?(.*)$/\\1/p" "$rules"; }

reason=$(directive skip | head -n1)
if [ -n "$reason" ]; then echo "skipped: $reason"; exit 77; fi
for m in $(directive requires); do
  if [ ! -f "$modules/$(echo "$m" | tr 'A-Z' 'a-z').dlm" ]; then
    echo "skipped: module $m is not built ($modules)"; exit 77
  fi
done

expected_status=$(directive expect-exit | head -n1); expected_status=${expected_status:-0}
read -r -a opts <<< "$(subst "$(directive args | head -n1)")"
read -r -a script_args <<< "$(subst "$(directive script-args | head -n1)")"
while IFS= read -r assignment; do
  [ -n "$assignment" ] && export "$(subst "$assignment")"
done < <(directive env)

cd "$source_dir"
if [ "$(directive mode | head -n1)" = stdin ]; then
  actual=$("$dlmhost" "${opts[@]}" < "$name" 2>&1); status=$?
else
  actual=$("$dlmhost" "${opts[@]}" "$name" "${script_args[@]}" 2>&1); status=$?
fi

kinds=() lines=()
while IFS= read -r line; do
  if [[ $line =~ ^[[:space:]]*\;[[:space:]]*expect:\ ?(.*)$ ]]; then
    kinds+=(text); lines+=("$(subst "${BASH_REMATCH[1]}")")
  elif [[ $line =~ ^[[:space:]]*\;[[:space:]]*expect-match:\ ?(.*)$ ]]; then
    kinds+=(regex); lines+=("$(subst "${BASH_REMATCH[1]}")")
  fi
done < "$rules"

mapfile -t got <<< "$actual"
[ -z "$actual" ] && got=()
failed=0
count=${#lines[@]}; [ ${#got[@]} -gt "$count" ] && count=${#got[@]}
for ((i = 0; i < count; i++)); do
  want=${lines[i]-<no more lines>} have=${got[i]-<no more lines>} ok=0
  if [ $i -lt ${#lines[@]} ] && [ $i -lt ${#got[@]} ]; then
    if [ "${kinds[i]}" = text ]; then [ "$have" = "$want" ] && ok=1
    else [[ $have =~ $want ]] && ok=1; fi
  fi
  if [ $ok -eq 0 ]; then
    echo "line $((i + 1)): expected [$want]"
    echo "line $((i + 1)):      got [$have]"
    failed=1
  fi
done
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"; failed=1
fi
if [ $failed -ne 0 ]; then
  echo "---- output of $name ----"; printf '%s\n' "$actual"
  exit 1
fi
echo "$name: ${#lines[@]} lines and exit status $status as expected"
