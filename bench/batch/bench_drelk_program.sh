#!/bin/sh
# bench/batch/bench_drelk_program.sh [BIN] [FILES]: the Drelk program as a user runs it
# (its own directory, INI, `Drelk -d 1`) on FILES small U-files (default 10), and beside it,
# in the same run, a plain shell loop of Skeldorn and Brenquad on the same files. Prints
# both times and their ratio (Drelk / loop). BIN: the build's bin directory (build/bin).
set -eu
BIN=$(cd "${1:-build/bin}" && pwd)
FILES=${2:-10}
export QT_QPA_PLATFORM=offscreen
ROOT=$(mktemp -d /tmp/benchdrelkXXXXXX)
trap '[ "$PID" -gt 0 ] && kill "$PID" 2>/dev/null; rm -rf "$ROOT"' EXIT
PID=0
now() { date +%s.%N; }

mkdir -p "$ROOT/drelk/in" "$ROOT/drelk/Data" "$ROOT/files" "$ROOT/loop" "$ROOT/lock"
chmod 700 "$ROOT/lock"
cp "$BIN/Drelk" "$ROOT/drelk/Drelk"
ln -s "$BIN/Skeldorn" "$ROOT/drelk/Skeldorn"
ln -s "$BIN/Brenquad" "$ROOT/drelk/Brenquad"
cat > "$ROOT/drelk/Drelk.INI" <<EOF
# This file contains configuration information for DRELK.EXE

[MISC]
JUST_INSTALLED=No
OUTPUT_PATH=$ROOT/drelk/Data
SCRATCH_DIR=$ROOT/drelk/Scratch
SEARCH_DELAY=1

[DIR]
NUM_DIR=1
UFILEDIRS=$ROOT/drelk/in
RINEXDIRS=$ROOT/drelk/out/rnx
BESDIRS=$ROOT/drelk/out/bes
PROCUFILESDIRS=$ROOT/drelk/out/done
EOF

# Small U-files of ten minutes at 30 s, each of its own site; they have stood still for a
# minute, as in an inbox filled before Drelk starts.
i=0
while [ "$i" -lt "$FILES" ]; do
  site=$(printf 'B%03d' "$i")
  (cd "$ROOT/files" && "$BIN/ufilegen" --site "$site" --session A --interval 30 --duration 600 "U${site}A26.349" >/dev/null)
  i=$((i + 1))
done
cp "$ROOT"/files/U* "$ROOT/drelk/in/"
touch -d '1 minute ago' "$ROOT"/drelk/in/U*

# Drelk: from its start to the last U-file filed.
t0=$(now)
DRELK_LOCK_DIR="$ROOT/lock" "$ROOT/drelk/Drelk" -d 1 >/dev/null 2>"$ROOT/drelk.err" &
PID=$!
while [ "$(ls "$ROOT/drelk/out/done" 2>/dev/null | wc -l)" -lt "$FILES" ]; do
  kill -0 "$PID" 2>/dev/null || { echo "Drelk ended early:"; cat "$ROOT/drelk.err"; exit 1; }
  sleep 0.05
done
t1=$(now)
kill "$PID"
wait "$PID" 2>/dev/null || true
PID=0

# The shell loop: the same two children on the same files, one after the other.
t2=$(now)
for u in "$ROOT"/files/U*; do
  n=$(basename "$u")
  rest=${n#U}
  site=$(echo "$rest" | cut -c1-4)
  rx="${site}349A.26"
  "$BIN/Skeldorn" -CM "$u" -N "$rest" -P "$ROOT/loop" >/dev/null 2>&1
  cat > "$ROOT/loop/job.RxH" <<EOF
SITE_NAME                    "$site"
BRENQUAD_PRESNT              Yes
BRENQUAD_MODE                0
BRENQUAD_BFNAME              "$ROOT/loop/B$rest"
BRENQUAD_EFNAME              "$ROOT/loop/E$rest"
BRENQUAD_OBSFNAME            "$ROOT/loop/${rx}O"
BRENQUAD_NAVFNAME            "$ROOT/loop/${rx}N"
--------------------------------------------------
EOF
  "$BIN/Brenquad" -XP "$ROOT/loop/job.RxH" >/dev/null 2>&1
  [ -s "$ROOT/loop/${rx}O" ] || { echo "the loop made no RINEX for $n"; exit 1; }
done
t3=$(now)
echo "$FILES U-files; Drelk $(echo "$t1 - $t0" | bc) s, shell loop $(echo "$t3 - $t2" | bc) s," \
  "ratio $(echo "scale=3; ($t1 - $t0) / ($t3 - $t2)" | bc)"
