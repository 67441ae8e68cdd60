#!/usr/bin/env bash
# End to end: the demo bus of the simulator answers trivalonctl over a
# pseudo-terminal, exactly as Trivalon's link reaches it.
set -u
SIM="$1"; CTL="$2"; BUS="$3"
work=$(mktemp -d)
link="$work/vcom1"
"$SIM" --config "$BUS" --link "$link" --no-control >"$work/sim.log" 2>&1 &
sim=$!
cleanup() { kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
[ -e "$link" ] || { echo "simulator did not publish $link"; cat "$work/sim.log"; exit 1; }

failed=0
expect() {  # expect ADDR COMMAND PATTERN
  local out
  out=$("$CTL" --port "$link" --baud 9600 --connection 2 query "$1" "$2" 2>&1)
  if ! grep -Eq "$3" <<<"$out"; then
    echo "FAIL: address $1 \"$2\": expected /$3/, got: $out"
    failed=1
  else
    echo "ok: address $1 \"$2\": $(head -c 80 <<<"$out" | head -1)"
  fi
}
probe() {
  if ! "$CTL" --port "$link" --baud 9600 --connection 2 probe "$1" >/dev/null 2>&1; then
    echo "FAIL: address $1 does not answer the probe"
    failed=1
  fi
}

for a in 1 2 3; do probe "$a"; done
expect 1 id "OKTAVIS"
expect 2 id "OKTAVIS"
expect 3 id "LEVANTIS"
expect 1 id "SN: ?58203"
expect 1 rp "^[0-9]+"
if "$CTL" --port "$link" --baud 9600 --connection 2 probe 4 >/dev/null 2>&1; then
  echo "FAIL: address 4 answered, but the demo bus has no instrument there"
  failed=1
fi

# The search registers the three instruments into a new device list, and
# the verification tells the right instrument from a wrong one.
list="$work/devices.inf"
found=$("$CTL" --port "$link" --baud 9600 --connection 2 search --list "$list" 2>&1)
if [ "$(grep -Ec $'^[0-9]+\t' <<<"$found")" != 3 ] || ! grep -q $'^3\t77001\tLEVANTIS 2875' <<<"$found"; then
  echo "FAIL: search found: $found"
  failed=1
else
  echo "ok: search found three instruments"
fi
if [ "$(grep -c '^\[' "$list" 2>/dev/null)" != 3 ] || ! grep -q '^Caption=Station 41877' "$list"; then
  echo "FAIL: device list after the search:"; cat "$list"
  failed=1
fi
"$CTL" --port "$link" --baud 9600 --connection 2 verify 2 41877 >/dev/null 2>&1 ||
  { echo "FAIL: verify of the right instrument"; failed=1; }
"$CTL" --port "$link" --baud 9600 --connection 2 verify 2 58203 >/dev/null 2>&1
[ $? = 11 ] || { echo "FAIL: verify of a wrong instrument did not end with 11"; failed=1; }
exit $failed
