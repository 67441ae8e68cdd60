#!/usr/bin/env bash
# End to end: trivalonctl acquire on the demo bus over a pseudo-terminal.
# 41877 is grouped with 58203, 77001 measures alone. Every instrument's
# parts become protocol files, the run ends in order with "sr 0", and the
# device list keeps the run's statistics. Then the run is killed with
# SIGKILL at random moments: what it leaves must be whole.
set -u
SIM="$1"; CTL="$2"; BUS="$3"; CHECK_LIST="$4"
work=$(mktemp -d)
link="$work/vcom1"
transcript="$work/transcript.txt"
"$SIM" --config "$BUS" --link "$link" --no-control --transcript "$transcript" \
  >"$work/sim.log" 2>&1 &
sim=$!
cleanup() { kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -e "$link" ] && [ -S "$link.ctl" ] && break; sleep 0.05; done
[ -e "$link" ] || { echo "simulator did not publish $link"; cat "$work/sim.log"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }
ctl() {
  "$CTL" --settings "$work/Trivalon.ini" --port "$link" --baud 9600 --connection 1 "$@" </dev/null
}
control() {
  python3 - "$link.ctl" "$1" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall((sys.argv[2] + "\n").encode())
data = b""
while not data.endswith(b"\n\n"):
    chunk = s.recv(4096)
    if not chunk: break
    data += chunk
sys.stdout.write(data.decode())
PY
}
requests() { sed -n 's/.*request to \([0-9]*\): "\(.*\)"$/\1 \2/p' "$transcript"; }
value() {
  tr -d '\r' <"$1" | awk -v s="[$2]" -v k="$3" '
    /^\[/ { in_s = ($0 == s); next }
    in_s && index($0, k "=") == 1 { print substr($0, length(k) + 2); exit }'
}

# A brisk rhythm, so that a short run sees parts of every instrument.
for a in 1 2 3; do control "rate $a 30" >/dev/null || fail "cannot set the rhythm of $a"; done

list="$work/devices.inf"
write_list() {
  printf '[58203]\r\nActive=1\r\nAddress=1\r\nCaption=Presse 1\r\nVersion=200901\r\n\r\n' >"$list"
  printf '[41877]\r\nActive=1\r\nAddress=2\r\nCaption=Presse 2\r\nGroup=58203\r\nVersion=200301\r\n\r\n' >>"$list"
  printf '[77001]\r\nActive=1\r\nAddress=3\r\nCaption=Taster\r\nFamily=2875\r\nVersion=200601\r\n\r\n' >>"$list"
}
write_list
data="$work/data"

# --- an orderly run -------------------------------------------------------
ctl acquire --list "$list" --data "$data" --seconds 12 >"$work/out.txt" 2>"$work/err.txt"
status=$?
[ "$status" -eq 0 ] || { fail "acquire ended with $status"; cat "$work/err.txt"; }
for a in 1 2 3; do
  grep -Eq "^$a [0-9]+ [0-9]+ [0-9]+ Sample result\. \".*\.txt\"$" "$work/out.txt" ||
    fail "no protocol line of address $a"
done
count=0
while IFS= read -r line; do
  file=${line#*Sample result. \"}
  file=${file%\"}
  [ -f "$file" ] || { fail "protocol $file is missing"; continue; }
  [ -n "$(value "$file" SECURITY Checksum)" ] || fail "$file is not sealed"
  count=$((count + 1))
done <"$work/out.txt"
[ "$count" -ge 3 ] || fail "only $count protocols"
find "$data" -name '*.txt' -print0 | xargs -0 "$CTL" protocol check >"$work/check.txt" ||
  fail "protocol check: $(cat "$work/check.txt")"
for a in 01 02 03; do
  requests | grep -q "^$a sr 1$" || fail "no ready mode for $a at the start"
  requests | tail -n 12 | grep -q "^$a sr 0$" || fail "no \"sr 0\" for $a at the end"
done
# Today's counters went into the list: the day and at least one IO or NIO part.
day=$(value "$list" 58203 Date)
[ -n "$day" ] && [ "$day" != 0 ] || fail "the device list did not get the day of the statistics"
parts=$(value "$list" 58203 HourCount1),$(value "$list" 58203 HourCount2)
echo "$parts" | tr ',' '\n' | grep -qv '^0*$' || fail "the device list did not get the counters: $parts"
"$CHECK_LIST" "$list" >/dev/null || fail "the device list does not load after the run"

# --- killed at random moments --------------------------------------------
rm -rf "$data"
for i in $(seq 20); do
  # The program itself, not a shell around it, takes the kill.
  "$CTL" --settings "$work/Trivalon.ini" --port "$link" --baud 9600 --connection 1 \
    acquire --list "$list" --data "$data" </dev/null >/dev/null 2>&1 &
  run=$!
  sleep "$(awk -v s="$RANDOM" 'BEGIN { srand(s); printf "%.2f", 0.3 + rand() * 2.5 }')"
  kill -9 "$run" 2>/dev/null
  wait "$run" 2>/dev/null
  kill -0 "$run" 2>/dev/null && fail "the run $i outlived its kill"
done
# Temporary files a kill left behind never end in ".txt".
kept=0
while IFS= read -r -d '' file; do
  kept=$((kept + 1))
  tr -d '\r' <"$file" | grep -q '^\[BASIC\]' && tr -d '\r' <"$file" | grep -q '^Errorcode=' ||
    fail "killed run left a broken protocol $file"
done < <(find "$data" -name '*.txt' -print0 2>/dev/null)
echo "killed runs left $kept protocols"
"$CHECK_LIST" "$list" >/dev/null || fail "the device list does not load after the kills"

[ "$failed" -eq 0 ] && echo "acquire: all checks passed"
exit "$failed"
