#!/usr/bin/env bash
# Checks the reference pages against the modules they describe:
#   1. every routine a module's .dlm lists has its page (SONAREL::PLAY: sonarel__play.md), and
#      the index (README.md) links every page;
#   2. each page's example (the ```idl block under "## Example") prints exactly the block after
#      "Prints:", run by dlmhost in a folder holding the two sounds the package ships;
#   3. each message an "## Errors" table quotes (`% ...`) is printed by the statement that
#      error_cases.txt gives for it, and every case's message is quoted by its page.
# usage: reference_pages.sh DLMHOST MODULE_DIR FIXTURE_DIR PAGES_DIR CASES_FILE SCRATCH_DIR
set -u
dlmhost=$1 modules=$2 fixtures=$3 pages=$4 cases=$5 scratch=$6
export AUDIERE_DEVICE=null IDL_DLM_PATH= AUDIERE_PARAMETERS=
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$scratch" && mkdir -p "$scratch/sounds"
for sound in chord.ogg tone.wav; do ln -s "$fixtures/$sound" "$scratch/sounds/$sound"; done

# 1. A page per routine, each in the index.
routines=$(sed -n -E 's/^(FUNCTION|PROCEDURE)[[:space:]]+([A-Z0-9_:]+).*/\2/p' "$modules"/*.dlm)
[ -n "$routines" ] || fail "no routine found in $modules/*.dlm"
for routine in $routines; do
  page=$(echo "$routine" | tr 'A-Z' 'a-z' | sed 's/::/__/').md
  [ -f "$pages/$page" ] || fail "$routine has no page $page"
done
for page in "$pages"/*.md; do
  name=$(basename "$page")
  [ "$name" = README.md ] && continue
  grep -q "($name)" "$pages/README.md" || fail "the index does not link $name"
done

# The block of kind $2 (```idl, or the plain ``` after "Prints:") of section $3 in page $1.
block() {
  awk -v kind="$2" -v section="$3" '
    /^## / { in_section = ($0 == "## " section); next }
    !in_section { next }
    kind == "prints" && /^Prints:/ { armed = 1; next }
    !inside && /^```/ {
      if ((kind == "idl" && $0 == "```idl") || (kind == "prints" && armed && $0 == "```")) { inside = 1; next }
    }
    inside && /^```$/ { exit }
    inside { print }'  "$1"
}

# 2. Examples print what their pages say.
for page in "$pages"/*.md; do
  name=$(basename "$page")
  example=$(block "$page" idl Example)
  [ -z "$example" ] && continue
  expected=$(block "$page" prints Example)
  printf '%s\n' "$example" > "$scratch/example.pro"
  actual=$(cd "$scratch/sounds" && timeout 60 "$dlmhost" "$scratch/example.pro" 2>&1)
  if [ "$actual" != "$expected" ]; then
    fail "$name: its example prints something else"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | sed 's/^/    /'
  fi
done

# 3. Quoted error messages, each produced by its case. Cases: PAGE<TAB>STATEMENTS<TAB>MESSAGE.
while IFS=$'\t' read -r name statements message; do
  [[ -z $name || $name == \#* ]] && continue
  [ -f "$pages/$name" ] || { fail "error_cases.txt names a missing page $name"; continue; }
  grep -qF -- "\`$message\`" "$pages/$name" || fail "$name does not quote: $message"
  actual=$(cd "$scratch/sounds" && timeout 60 "$dlmhost" -e "$statements" 2>&1)
  grep -qxF -- "$message" <<< "$actual" || { fail "$name: '$statements' does not print: $message"; sed 's/^/    /' <<< "$actual"; }
done < "$cases"
for page in "$pages"/*.md; do
  name=$(basename "$page")
  awk '/^## /{s=($0=="## Errors")} s' "$page" | grep -o '`% [^`]*`' | tr -d '`' |
    while IFS= read -r message; do
      grep -qF -- "$(printf '%s\t' "$name")" "$cases" &&
        awk -F'\t' -v p="$name" -v m="$message" '$1==p && $3==m {found=1} END {exit !found}' "$cases" ||
        echo "FAIL: $name quotes a message no case checks: $message"
    done
done | tee "$scratch/unchecked"
[ -s "$scratch/unchecked" ] && failures=$((failures + 1))

[ $failures -eq 0 ] && { echo "reference pages: all checks passed"; exit 0; }
echo "reference pages: $failures failed"
exit 1
