#!/usr/bin/env bash
# Runs one program of the Windows build under Wine: ctest starts every Windows test program through this
# script (the build's CMAKE_CROSSCOMPILING_EMULATOR), and it serves by hand too:
#   tools/wine-run.sh [--prefix DIR] PROGRAM.exe [ARGUMENTS...]
# WINEPREFIX, when set, wins over --prefix. WINEDEBUG defaults to -all: none of Wine's own diagnostics.
#
# All programs of one build share one prefix. Wine's first start in a new prefix takes tens of seconds, and
# tests start in parallel, so the first caller creates it under a lock while the others wait, instead of
# each of them racing Wine's own set-up.
#
# The exit status is the program's, untouched (Unix keeps its low 8 bits). Standard output loses the
# carriage return of each line end: the C runtime writes text mode, and readers of the output line by
# line (GoogleTest's test listing for ctest) would keep it in every name.
set -euo pipefail

wine=/usr/lib/wine/wine64
prefix=
if [[ ${1-} == --prefix ]]; then
  prefix=${2:?--prefix needs a folder}
  shift 2
fi
if [[ $# -eq 0 ]]; then
  echo "usage: $0 [--prefix DIR] PROGRAM.exe [ARGUMENTS...]" >&2
  exit 2
fi
WINEPREFIX=${WINEPREFIX:-${prefix:?set WINEPREFIX or pass --prefix}}
# Wine wants an absolute prefix.
[[ $WINEPREFIX == /* ]] || WINEPREFIX=$PWD/$WINEPREFIX
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all}

# The stamp is written only after wineboot finished, so a creation that was interrupted is run again.
ready=$WINEPREFIX/.quorv-prefix-ready
if [[ ! -e $ready ]]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec {lock}>"$WINEPREFIX.lock"
  flock "$lock"
  if [[ ! -e $ready ]]; then
    # Nothing here needs .NET or the HTML engine; not looking for their installers saves seconds. The lock
    # stays out of Wine: the wineserver it starts outlives wineboot and would hold the lock until it exits.
    if ! WINEDLLOVERRIDES="mscoree,mshtml=" "$wine" wineboot --init >"$WINEPREFIX.log" 2>&1 {lock}>&-; then
      echo "$0: creating the Wine prefix $WINEPREFIX failed:" >&2
      cat "$WINEPREFIX.log" >&2
      exit 1
    fi
    touch "$ready"
  fi
  exec {lock}>&-
fi

# Wine's server and the system processes it starts with (services, the desktop) outlive the program that
# happens to start them and hold that program's output open: ctest, waiting for the output to end, timed
# passed tests out after 120 s. So a session starts here, under the lock, apart from any program's output,
# and lingers 60 s after its last program, which also spares each program the start of a new session.
# The server refuses to start (status 2) while one already serves the prefix.
exec {lock}>"$WINEPREFIX.lock"
flock "$lock"
if /usr/lib/wine/wineserver64 -p60 </dev/null >/dev/null 2>&1 {lock}>&-; then
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 {lock}>&- || true
fi
exec {lock}>&-

exec "$wine" "$@" > >(exec sed -u 's/\r$//')
