#!/usr/bin/env bash
# End to end: a host drives trivalonctl acquire on the demo bus over the
# auxiliary channel (TCP on the loopback), first with trivalonctl aux, then
# with the example PLC script.
set -u
SIM="$1"; CTL="$2"; BUS="$3"; HOST_PLC="$4"
work=$(mktemp -d)
link="$work/vcom1"
transcript="$work/transcript.txt"
"$SIM" --config "$BUS" --link "$link" --no-control --transcript "$transcript" \
  >"$work/sim.log" 2>&1 &
sim=$!
run=""
cleanup() {
  [ -n "$run" ] && kill "$run" 2>/dev/null
  kill "$sim" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
[ -e "$link" ] || { echo "simulator did not publish $link"; cat "$work/sim.log"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }
requests() { sed -n 's/.*request to \([0-9]*\): "\(.*\)"$/\1 \2/p' "$transcript"; }

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '[INTERFACE]\r\nRemote=1\r\nPort2=0\r\nSlot2=%s\r\nMessages=1\r\n' "$port" >"$work/Trivalon.ini"
# Only this computer may drive the run.
printf '[Manual]\r\nListen=127.0.0.1\r\n' >"$work/user.ini"
list="$work/devices.inf"
printf '[58203]\r\nActive=1\r\nAddress=1\r\nCaption=Presse 1\r\nVersion=200901\r\n\r\n' >"$list"
printf '[41877]\r\nActive=1\r\nAddress=2\r\nCaption=Presse 2\r\nGroup=58203\r\nVersion=200301\r\n\r\n' >>"$list"
printf '[77001]\r\nActive=1\r\nAddress=3\r\nCaption=Taster\r\nFamily=2875\r\nVersion=200601\r\n\r\n' >>"$list"

start_run() {
  "$CTL" --settings "$work/Trivalon.ini" --port "$link" --baud 9600 --connection 1 \
    acquire --list "$list" --data "$work/data" --seconds 120 </dev/null >"$work/out.txt" 2>"$work/err.txt" &
  run=$!
  # Listening once the instruments are verified.
  for _ in $(seq 200); do
    "$CTL" aux "127.0.0.1:$port" GM >"$work/gm.txt" 2>/dev/null && return 0
    kill -0 "$run" 2>/dev/null || break
    sleep 0.1
  done
  fail "the channel did not come up"
  cat "$work/err.txt"
  return 1
}
end_run() {
  for _ in $(seq 100); do kill -0 "$run" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$run" 2>/dev/null; then
    fail "the run did not end after SM 0"
    kill "$run"
  fi
  wait "$run"
  status=$?
  run=""
  [ "$status" -eq 0 ] || { fail "acquire ended with $status"; cat "$work/err.txt"; }
}

# --- trivalonctl aux --------------------------------------------------------
if start_run; then
  grep -qx ':1' "$work/gm.txt" || fail "GM of a running acquire: $(cat "$work/gm.txt")"
  "$CTL" aux "127.0.0.1:$port" 'SS 1' GM 'SM 2' GM 'SM 1' 'CA 2 "A B"' 'sp 3 4' 'SM 0' \
    --listen 3 >"$work/session.txt" 2>"$work/session.err"
  status=$?
  [ "$status" -eq 0 ] || fail "aux ended with $status: $(cat "$work/session.err")"
  replies=$(grep '^:' "$work/session.txt" | tr '\n' ' ')
  [ "$replies" = ":1 :1 :1 :2 :1 :1 :1 :1 " ] || fail "replies: $replies"
  for message in '@5 Sampling paused.' '@6 Sampling active.' '@4 Sampling off.'; do
    grep -qxF "$message" "$work/session.txt" || fail "no \"$message\""
  done
  # The pause message comes before the continue, the end last.
  order=$(grep -E '^@[456] ' "$work/session.txt" | tail -n 3 | cut -c2 | tr -d '\n')
  [ "$order" = "564" ] || fail "messages out of order: $order"
  end_run
  requests | grep -qx '02 qa A_B' || fail "CA with a quoted text did not reach the instrument"
  requests | grep -qx '03 sp 4' || fail "sp in lower case did not select the program"
  echo "--- host session"
  cat "$work/session.txt"
fi

# --- the example PLC --------------------------------------------------------
if start_run; then
  python3 "$HOST_PLC" 127.0.0.1 "$port" 3 30 --address 1 >"$work/plc.txt" 2>"$work/plc.err"
  status=$?
  [ "$status" -eq 0 ] || { fail "host_plc ended with $status"; tail -n 20 "$work/plc.err"; }
  results=$(wc -l <"$work/plc.txt")
  [ "$results" -ge 3 ] || fail "host_plc printed $results results"
  while IFS=$'\t' read -r address _ _ _ file; do
    [ -f "$file" ] || fail "result file $file of address $address is missing"
  done <"$work/plc.txt"
  end_run
  requests | grep -q '^01 qa PART_0001$' || fail "host_plc's CA did not reach the instrument"
fi

[ "$failed" -eq 0 ] && echo "aux: all checks passed"
exit "$failed"
