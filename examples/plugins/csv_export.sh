#!/bin/sh
# Example script plug-in for Trivalon: appends one line per protocol to a CSV
# file, so that a spreadsheet can follow production.
#
# Called as  /bin/sh csv_export.sh "PROTOCOL FILE"  after every measurement
# (setup: /bin/sh csv_export.sh /s). The CSV is "trivalon.csv" in the
# protocol's folder, or the file named by $TRIVALON_CSV. Columns, separated
# by ';': file name, result (0 = IO), program, device, station, component,
# batch, time, error code. Values are taken from the protocol's "BASIC"
# section as they are (Windows-1252).

if [ "$1" = "/s" ]; then
  # Nothing to set up; the output file is chosen by $TRIVALON_CSV.
  exit 0
fi

protocol=$1
[ -f "$protocol" ] || exit 1

case $protocol in
  */*) folder=${protocol%/*} ;;
  *) folder=. ;;
esac
csv=${TRIVALON_CSV:-$folder/trivalon.csv}

# One CSV line from the "BASIC" section; section and key names compare
# without regard to case, as in every protocol reader.
# Through the environment and stdin: awk would read backslashes in -v
# values and a "name=value" operand as an assignment.
line=$(PROTOCOL_NAME=${protocol##*/} awk '
  function field(text) {
    gsub(/"/, "\"\"", text)
    return "\"" text "\""
  }
  {
    sub(/\r$/, "")
    if ($0 ~ /^[ \t]*\[.*\][ \t]*$/) {
      name = $0
      gsub(/^[ \t]*\[|\][ \t]*$/, "", name)
      basic = (toupper(name) == "BASIC")
      next
    }
    if (!basic) next
    eq = index($0, "=")
    if (eq == 0) next
    key = toupper(substr($0, 1, eq - 1))
    gsub(/^[ \t]+|[ \t]+$/, "", key)
    value = substr($0, eq + 1)
    gsub(/^[ \t]+|[ \t]+$/, "", value)
    if (!(key in seen)) { seen[key] = 1; v[key] = value }
  }
  END {
    n = split("RESULT PROGRAM DEVICE CAPTION COMPONENT BATCH TIME ERRORCODE", keys, " ")
    out = field(ENVIRON["PROTOCOL_NAME"])
    for (i = 1; i <= n; i++) out = out ";" field(v[keys[i]])
    print out
  }' <"$protocol") || exit 1

# Up to four runs of this script may go at once: whoever creates the file
# (noclobber) writes the header with its line, the others append theirs, each
# in one write.
header='"File";"Result";"Program";"Device";"Station";"Component";"Batch";"Time";"Errorcode"'
if ! (set -C; printf '%s\r\n%s\r\n' "$header" "$line" >"$csv") 2>/dev/null; then
  printf '%s\r\n' "$line" >>"$csv"
fi
