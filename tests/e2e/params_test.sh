#!/usr/bin/env bash
# End to end: trivalonctl reads a parameter set from the demo bus into a
# file, writes an edited file back and compares; a spoilt signature, the
# dry run and the checks before "em 0" are seen on the simulator's
# transcript.
set -u
SIM="$1"; CTL="$2"; BUS="$3"; SIGN="$4"
work=$(mktemp -d)
link="$work/vcom1"
transcript="$work/transcript.txt"
"$SIM" --config "$BUS" --link "$link" --no-control --transcript "$transcript" \
  >"$work/sim.log" 2>&1 &
sim=$!
cleanup() { kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
[ -e "$link" ] || { echo "simulator did not publish $link"; cat "$work/sim.log"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }
# The user's own settings must not reach the test: a settings file that
# does not exist gives the defaults.
ctl() { "$CTL" --settings "$work/Trivalon.ini" --port "$link" --baud 9600 --connection 2 "$@"; }
# Requests the master sent so far, one "ADDR COMMAND" a line.
requests() { sed -n 's/.*request to \([0-9]*\): "\(.*\)"$/\1 \2/p' "$transcript"; }

a="$work/a.txt"
start=$(date +%s)
ctl params read 1 "$a" || fail "params read 1 ended with $?"
echo "ok: params read 1 took $(( $(date +%s) - start )) s"
grep -q '^name=Lager_6204' "$a" || fail "a.txt lacks program 0: $(head -20 "$a")"
[ "$(grep -c '^\[PROGRAM ' "$a")" = 32 ] || fail "a.txt does not hold 32 programs"
contrast=$(ctl query 1 rc)
[ -n "$contrast" ] || fail "no contrast from the instrument"
new=$(( contrast == 42 ? 43 : 42 ))

sed -i "s/^contrast=[0-9]*/contrast=$new/" "$a"
out=$(ctl params diff @1 "$a"); status=$?
[ $status = 1 ] || fail "params diff after the edit ended with $status"
grep -q "^contrast	$contrast	$new\$" <<<"$out" || fail "params diff printed: $out"

ctl params write 1 "$a" || fail "params write 1 ended with $?"
[ "$(ctl query 1 rc)" = "$new" ] || fail "contrast not written: $(ctl query 1 rc)"
out=$(ctl params diff @1 "$a"); status=$?
[ $status = 0 ] || fail "params diff @1 a.txt after the write ended with $status: $out"
echo "ok: read, edit, write, diff"

# A signed file verifies; one byte changed, it is refused before anything
# but the identification is sent, unless the signature is ignored.
s="$work/signed.txt"
cp "$a" "$s"
"$SIGN" "$s" || fail "cannot sign"
grep -q '^Signature=' "$s" || fail "no signature in the fixture"
before=$(requests | wc -l)
out=$(ctl params write 1 "$s" --dry-run); status=$?
[ $status = 0 ] || fail "dry run of the signed file ended with $status"
grep -Eq '^address 1: [0-9]+ steps, [0-9]+ commands$' <<<"$out" || fail "dry run head: $(head -1 <<<"$out")"
grep -qx 'em 0' <<<"$out" && grep -qx "sc $new" <<<"$out" || fail "dry run commands: $out"
extra=$(requests | tail -n +$((before + 1)) | grep -v '^01 id$')
[ -z "$extra" ] || fail "the dry run sent: $extra"

sed -i "s/^contrast=$new/contrast=$((new + 1))/" "$s"
before=$(requests | wc -l)
ctl params write 1 "$s" 2>"$work/err"; status=$?
[ $status = 15 ] || fail "a spoilt signature was not refused (exit $status)"
[ "$(requests | wc -l)" = "$before" ] || fail "the refused write sent: $(requests | tail -n +$((before + 1)))"
[ "$(ctl query 1 rc)" = "$new" ] || fail "the refused file reached the instrument"
ctl params write 1 "$s" --ignore-signature 2>/dev/null || fail "--ignore-signature ended with $?"
[ "$(ctl query 1 rc)" = "$((new + 1))" ] || fail "--ignore-signature did not write"
echo "ok: signature checks"

# The wrong family is refused after the identification, before "em 0".
before=$(requests | wc -l)
ctl params write 3 "$a" 2>/dev/null; status=$?
[ $status = 16 ] || fail "an OKTAVIS file to the LEVANTIS ended with $status"
extra=$(requests | tail -n +$((before + 1)) | grep -v '^03 id$')
[ -z "$extra" ] || fail "the refused family write sent: $extra"

help=$(ctl --help)
for code in 14 15 16 17 18; do
  grep -q "$code " <<<"$help" || fail "--help does not explain exit code $code"
done
[ $failed = 0 ] && echo "ok: params verbs"
exit $failed
