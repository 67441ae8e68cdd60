#!/usr/bin/env bash
# End to end: trivalonctl backs the demo bus up and restores it over a
# pseudo-terminal. A backup restores into its own instrument cleanly, into
# the older OKTAVIS with warnings (it refuses "es") and not at all into the
# LEVANTIS; the active instruments of a list go into a new dated folder;
# spoilt files, the security level and Ctrl-C are seen on the simulator's
# transcript.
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
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
[ -e "$link" ] || { echo "simulator did not publish $link"; cat "$work/sim.log"; exit 1; }

failed=0
fail() { echo "FAIL: $*"; failed=1; }
# A settings file that does not exist gives the defaults (security level 2);
# "backup.log" goes beside it. Nobody is at a terminal: stdin is empty.
ctl() {
  "$CTL" --settings "$work/Trivalon.ini" --port "$link" --baud 9600 --connection 1 "$@" </dev/null
}
requests() { sed -n 's/.*request to \([0-9]*\): "\(.*\)"$/\1 \2/p' "$transcript"; }
mark() { requests | wc -l; }
since() { requests | tail -n +$(($1 + 1)); }

f="$work/f.txt"
start=$(date +%s)
ctl backup 1 "$f" >"$work/log" 2>"$work/err" || fail "backup 1 ended with $?: $(tail -3 "$work/err")"
echo "ok: backup 1 took $(( $(date +%s) - start )) s"
grep -q '^Datensicherung beendet:' "$work/log" || fail "no log on standard output: $(tail -3 "$work/log")"
grep -q '^Signature=' "$f" && grep -q '^\[PROGRAM 31\]' "$f" || fail "f.txt is no whole backup"
grep -q 'Datensicherung gestartet:' "$work/backup.log" 2>/dev/null || fail "no backup.log beside the settings"

contrast=$(ctl query 1 rc)
ctl send 1 "sc $(( contrast == 42 ? 43 : 42 ))" || fail "cannot change the contrast"
ctl restore 1 "$f" --yes >"$work/log" 2>"$work/err" || fail "restore 1 --yes ended with $?: $(tail -3 "$work/err")"
[ "$(ctl query 1 rc)" = "$contrast" ] || fail "the restore did not bring the contrast back"
grep -q '^Datenwiederherstellung beendet:' "$work/log" || fail "restore log: $(tail -3 "$work/log")"
echo "ok: backup 1, restore 1"

# Nobody to ask and no --yes: refused after the identification.
before=$(mark)
ctl restore 1 "$f" >/dev/null 2>"$work/err"; status=$?
[ $status = 22 ] || fail "restore without a terminal and without --yes ended with $status"
extra=$(since "$before" | grep -v '^01 id$')
[ -z "$extra" ] || fail "the unconfirmed restore sent: $extra"

# Instrument 2 refuses "es": done, with warnings.
before=$(mark)
ctl restore 2 "$f" --yes >/dev/null 2>"$work/err"; status=$?
[ $status = 20 ] || fail "restore into 2 ended with $status, not the warnings status: $(tail -3 "$work/err")"
since "$before" | grep -q '^02 es ' || fail "limit2 was not tried on 2"
since "$before" | grep -q '^02 em 1$' || fail "restore into 2 did not end with em 1"

# The LEVANTIS hears its identification only.
before=$(mark)
ctl restore 3 "$f" --yes >/dev/null 2>"$work/err"; status=$?
[ $status = 16 ] || fail "restore into 3 ended with $status, not the family mismatch"
extra=$(since "$before" | grep -v '^03 id$')
[ -z "$extra" ] || fail "the refused family restore sent: $extra"
echo "ok: into 2 warnings, into 3 family mismatch"

# One value edited: the signature refuses the file before anything is sent.
e="$work/edited.txt"
sed "s/^contrast=\([0-9]*\)/contrast=1\1/" "$f" >"$e"
before=$(mark)
ctl restore 1 "$e" --yes >/dev/null 2>"$work/err"; status=$?
[ $status = 15 ] || fail "an edited backup ended with $status"
grep -q 'Signatur ungültig!' "$work/err" || fail "no verdict for the edited file: $(cat "$work/err")"
[ "$(mark)" = "$before" ] || fail "the edited backup sent: $(since "$before")"

# Security level 0 (a damaged user record counts as the strictest): never
# replaced, whatever --yes says.
strict="$work/strict"
mkdir -p "$strict"
printf '[LICENCE]\r\nUser=damaged\r\n\r\n' >"$strict/Trivalon.ini"
before=$(mark)
"$CTL" --settings "$strict/Trivalon.ini" --port "$link" --baud 9600 --connection 1 \
  restore 1 "$f" --yes </dev/null >/dev/null 2>"$work/err"; status=$?
[ $status = 22 ] || fail "security level 0 ended with $status"
grep -q 'Sicherheitsstufe' "$work/err" || fail "level 0 said: $(cat "$work/err")"
extra=$(since "$before" | grep -v '^01 id$')
[ -z "$extra" ] || fail "security level 0 let through: $extra"
echo "ok: refusals"

# Every active instrument of the list into a new dated folder.
list="$work/devices.inf"
printf '[58203]\r\nActive=1\r\nAddress=1\r\nCaption=Presse 1\r\n\r\n' >"$list"
printf '[41877]\r\nActive=1\r\nAddress=2\r\nCaption=Presse 2\r\n\r\n' >>"$list"
printf '[77001]\r\nActive=1\r\nAddress=3\r\nCaption=Taster/Links\r\n\r\n' >>"$list"
printf '[10000]\r\nActive=0\r\nAddress=4\r\n\r\n' >>"$list"
dir="$work/backups"
start=$(date +%s)
ctl backup --all-active "$dir" --list "$list" >"$work/lines" 2>"$work/err" ||
  fail "backup --all-active ended with $?: $(cat "$work/lines" "$work/err")"
echo "ok: backup --all-active took $(( $(date +%s) - start )) s"
folders=("$dir"/*)
[ ${#folders[@]} = 1 ] && [[ "$(basename "${folders[0]}")" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6}$ ]] ||
  fail "folders made: ${folders[*]}"
[ "$(ls "${folders[0]}"/*.txt 2>/dev/null | wc -l)" = 3 ] || fail "files: $(ls "${folders[0]}")"
[ -f "${folders[0]}/Presse 1 (58203).txt" ] && [ -f "${folders[0]}/Taster_Links (77001).txt" ] ||
  fail "proposed names: $(ls "${folders[0]}")"
[ -f "${folders[0]}/backup.log" ] || fail "no backup.log in ${folders[0]}"
[ "$(grep -c $'\tok$' "$work/lines")" = 3 ] || fail "lines: $(cat "$work/lines")"

# Ctrl-C while the programs are read: cancelled, and what was read is a
# signed file that verifies (the restore says so before it refuses to ask).
c="$work/cut.txt"
before=$(mark)
"$CTL" --settings "$work/Trivalon.ini" --port "$link" --baud 9600 --connection 1 \
  backup 1 "$c" </dev/null >"$work/log" 2>"$work/err" &
ctlpid=$!
for _ in $(seq 600); do
  since "$before" | grep -q '^01 sp 2$' && break
  kill -0 "$ctlpid" 2>/dev/null || break
  sleep 0.05
done
kill -INT "$ctlpid" 2>/dev/null
wait "$ctlpid"; status=$?
[ $status = 21 ] || fail "Ctrl-C ended the backup with $status"
# The instrument left in order; SECURITY asks "id" last.
[ "$(since "$before" | tail -2 | tr '\n' ,)" = "01 em 1,01 id," ] ||
  fail "after Ctrl-C the last requests were $(since "$before" | tail -2)"
ctl restore 1 "$c" >/dev/null 2>"$work/err"
grep -q 'Signatur OK.' "$work/err" || fail "the cut backup does not verify: $(cat "$work/err")"
grep -q '^\[PROGRAM 31\]' "$c" && fail "the cut backup holds every program"
echo "ok: Ctrl-C"

help=$(ctl --help)
for code in 19 20 21 22; do
  grep -q "$code " <<<"$help" || fail "--help does not explain exit code $code"
done
[ $failed = 0 ] && echo "ok: backup verbs"
exit $failed
