#!/usr/bin/env bash
# End to end: trivalonctl reads one measurement of each instrument of the
# demo bus over a pseudo-terminal into a protocol file: the OKTAVIS at 1
# sends its curve as deltas ("ka"), the older OKTAVIS at 2 as "gv", the
# LEVANTIS at 3 as "qc". The files check, an edited one does not, and the
# curve comes out as one CSV line per point. The running number goes back
# into the device list.
set -u
SIM="$1"; CTL="$2"; BUS="$3"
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
# One command on the simulator's control socket; its answer ends with an
# empty line.
control() {
  if command -v socat >/dev/null; then
    printf '%s\n' "$1" | socat -t 2 - "UNIX-CONNECT:$link.ctl"
  else
    python3 - "$link.ctl" "$1" <<'EOF'
import socket, sys
s = socket.socket(socket.AF_UNIX); s.connect(sys.argv[1]); s.sendall((sys.argv[2] + "\n").encode())
data = b""
while not data.endswith(b"\n\n"):
    chunk = s.recv(4096)
    if not chunk: break
    data += chunk
sys.stdout.write(data.decode())
EOF
  fi
}
requests() { sed -n 's/.*request to \([0-9]*\): "\(.*\)"$/\1 \2/p' "$transcript"; }
mark() { requests | wc -l; }
since() { requests | tail -n +$(($1 + 1)); }
# The value of KEY in SECTION of an INI file (CR LF lines).
value() {
  tr -d '\r' <"$1" | awk -v s="[$2]" -v k="$3" '
    /^\[/ { in_s = ($0 == s); next }
    in_s && index($0, k "=") == 1 { print substr($0, length(k) + 2); exit }'
}

# Parts only when asked for, so that each read takes the part triggered for it.
for a in 1 2 3; do control "rate $a 0" >/dev/null || fail "cannot stop the timer of $a"; done

list="$work/devices.inf"
printf '[58203]\r\nActive=1\r\nAddress=1\r\nCaption=Presse 1\r\nSelection=0,3,2\r\n\r\n' >"$list"
printf '[41877]\r\nActive=1\r\nAddress=2\r\nCaption=Presse 2\r\n\r\n' >>"$list"
printf '[77001]\r\nActive=1\r\nAddress=3\r\nCaption=Taster\r\nFamily=2875\r\n\r\n' >>"$list"
data="$work/data"

declare -A files
read_one() {  # read_one ADDR HEADER: triggers a part, reads it, checks the curve command
  local before out status
  control "trigger $1" | grep -q '^measured' || fail "the simulator did not measure at $1"
  before=$(mark)
  out=$(ctl protocol read "$1" --data "$data" --list "$list" --wait 20 2>"$work/err"); status=$?
  [ $status = 0 ] || { fail "protocol read $1 ended with $status: $(tail -3 "$work/err")"; return; }
  [ -f "$out" ] || { fail "protocol read $1 printed \"$out\", which is no file"; return; }
  files[$1]="$out"
  since "$before" | grep -q "^0$1 $2\$" || fail "address $1 was not asked for \"$2\": $(since "$before" | tr '\n' ,)"
  echo "ok: protocol read $1 ($2): ${out#"$data/"}"
}
start=$(date +%s)
read_one 1 ka
read_one 2 gv
read_one 3 qc
echo "ok: three reads took $(( $(date +%s) - start )) s"

today=$(date +%Y/%m%d)
# Address 1: component from the program name, no batch, number per component.
[[ "${files[1]:-}" == "$data/$today/Lager 6204/0001@58203.txt" ]] ||
  fail "path of address 1: ${files[1]:-none}"
[[ "${files[3]:-}" == *"@77001.txt" ]] || fail "path of address 3: ${files[3]:-none}"
# The curve forms as the files keep them.
[[ "$(value "${files[1]}" CHART Row1)" == "[X]"* ]] || fail "ka file without [X] rows"
[[ " $(value "${files[1]}" CHART Param) " == *" DLT "* ]] || fail "ka file Param: $(value "${files[1]}" CHART Param)"
[[ " $(value "${files[3]}" CHART Param) " == *" B64 "* ]] || fail "qc file Param: $(value "${files[3]}" CHART Param)"
for a in 1 2 3; do
  [ "$(value "${files[$a]}" BASIC Errorcode)" = 0 ] ||
    fail "address $a: Errorcode $(value "${files[$a]}" BASIC Errorcode)"
  [ -n "$(value "${files[$a]}" SECURITY Checksum)" ] || fail "address $a: no checksum"
done
# The running number went back into the list and goes on from there.
[[ "$(value "$list" 58203 Component)" == *"Lager 6204"*",0001" ]] ||
  fail "device list after the first read: $(value "$list" 58203 Component)"
read_one 1 ka
[[ "${files[1]:-}" == *"/0002@58203.txt" ]] || fail "second read of 1: ${files[1]:-none}"
[[ "$(value "$list" 58203 Component)" == *",0002" ]] ||
  fail "device list after the second read: $(value "$list" 58203 Component)"
# --uncompressed: the delta instrument sends "gv".
control "trigger 1" >/dev/null
before=$(mark)
ctl protocol read 1 --data "$data" --list "$list" --uncompressed --wait 20 >/dev/null 2>"$work/err" ||
  fail "protocol read 1 --uncompressed: $(tail -3 "$work/err")"
since "$before" | grep -q '^01 gv$' || fail "--uncompressed asked: $(since "$before" | tr '\n' ,)"
# Nothing pending: the wait ends.
before=$(mark)
ctl protocol read 2 --data "$data" --list "$list" --wait 1 >/dev/null 2>&1; status=$?
[ $status = 23 ] || fail "read without a part ended with $status"
since "$before" | grep -qv '^02 \(ms\|id\)$' && fail "read without a part sent: $(since "$before" | tr '\n' ,)"

# check: 0 on the three, 15 after one edit, 13 without SECURITY.
ctl protocol check "${files[@]}" >"$work/out" 2>&1 || fail "check of the fresh files ended with $?: $(cat "$work/out")"
[ "$(wc -l <"$work/out")" = "${#files[@]}" ] || fail "check printed: $(cat "$work/out")"
edited="$work/edited.txt"
sed 's/^Program=\([0-9]*\)/Program=1\1/' "${files[2]}" >"$edited"
cmp -s "$edited" "${files[2]}" && fail "the edit changed nothing"
ctl protocol check "${files[1]}" "$edited" >"$work/out" 2>&1; status=$?
[ $status = 15 ] || fail "check after an edit ended with $status: $(cat "$work/out")"
grep -q "edited.txt.*geändert" "$work/out" || fail "check said: $(cat "$work/out")"
unsealed="$work/unsealed.txt"
tr -d '\r' <"${files[3]}" | sed '/^\[SECURITY\]/,$d' | sed 's/$/\r/' >"$unsealed"
ctl protocol check "$unsealed" >/dev/null 2>&1; status=$?
[ $status = 13 ] || fail "check without SECURITY ended with $status"
ctl protocol check "$work/none.txt" "$edited" >/dev/null 2>&1; status=$?
[ $status = 16 ] || fail "check of a missing file ended with $status"
echo "ok: protocol check"

# dump --csv: a header and one line per point, as many as the header says.
for a in 1 2 3; do
  f="${files[$a]}"
  ctl protocol dump "$f" >"$work/dump" 2>&1 || fail "dump of $a ended with $?"
  param=($(value "$f" CHART Param))
  expected=${param[6]:-0}
  # "qc": at most the requested pairs; "ka": the points transferred.
  if [ "${param[7]:-}" = B64 ] && [ "${param[9]:-0}" -lt "$expected" ]; then expected=${param[9]}; fi
  [ "${param[7]:-}" = DLT ] && expected=${param[9]:-0}
  ctl protocol dump "$f" --csv >"$work/csv" 2>&1 || fail "dump --csv of $a ended with $?"
  lines=$(( $(wc -l <"$work/csv") - 1 ))
  [ "$lines" -gt 0 ] && [ "$lines" = "$expected" ] ||
    fail "dump --csv of $a: $lines points, the header says $expected"
  grep -q "[[:space:]]$expected\$" "$work/dump" || fail "dump of $a does not show $expected points"
  head -1 "$work/csv" | grep -Eq '^X \[.*\];Y \[.*\]$' || fail "csv header of $a: $(head -1 "$work/csv")"
  bad=$(tail -n +2 "$work/csv" | grep -Evc '^-?[0-9]+(\.[0-9]+)?(e-?[0-9]+)?;-?[0-9]+(\.[0-9]+)?(e-?[0-9]+)?$')
  [ "$bad" = 0 ] || fail "dump --csv of $a has $bad lines that are no number pairs"
done
ctl protocol dump "${files[2]}" --csv --decimal , >"$work/csv" 2>&1 || fail "dump --decimal , ended with $?"
tail -n +2 "$work/csv" | grep -q '\.' && fail "--decimal , left a point: $(grep -m1 '\.' "$work/csv")"
tail -n +2 "$work/csv" | grep -q ',' || fail "--decimal , shows no comma"
echo "ok: protocol dump"

help=$(ctl --help)
for word in "protocol read" "protocol check" "protocol dump"; do
  grep -q "$word" <<<"$help" || fail "--help does not explain $word"
done
[ $failed = 0 ] && echo "ok: protocol verbs"
exit $failed
