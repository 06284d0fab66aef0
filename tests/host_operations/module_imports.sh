#!/usr/bin/env bash
# What each module needs of the process that loads it: IDL's functions, the C and C++ runtimes
# and the audio library; of dlmhost only its two routine-call operations, and those weakly.
# usage: [SANITIZED=1] module_imports.sh MODULE.so...
set -u
status=0
unexpected() { echo "$(basename "$module"): unexpected import: $kind $symbol"; status=1; }
for module in "$@"; do
  while read -r kind symbol; do
    case "$kind $symbol" in
      "U IDL_"*) ;;                                      # IDL's interface
      "w dlmhost_RoutineFind" | "w dlmhost_RoutineCall") ;;  # ours, weak: absent elsewhere
      "U "*@GLIBC_* | "U "*@GLIBCXX_* | "U "*@CXXABI_* | "U "*@GCC_*) ;;  # the runtimes
      "U "*@AUDIERE_*) ;;                                # the audio library
      "w _ITM_"* | "w __gmon_start__" | "w __cxa_finalize"*) ;;  # toolchain weak references
      # A sanitizer build imports its runtime and the C library it intercepts, unversioned:
      # there only the host's own names are refused.
      *" _ZN3idl"* | *" _ZN4host"* | "U dlmhost_"*) unexpected ;;
      *) [ -n "${SANITIZED:-}" ] || unexpected ;;
    esac
  done < <(nm -D --undefined-only "$module" | awk '{print $(NF-1), $NF}')
  nm -D --undefined-only "$module" | grep -q ' U IDL_SysRtnAdd$' ||
    { echo "$(basename "$module"): does not import IDL_SysRtnAdd"; status=1; }
done
exit $status
