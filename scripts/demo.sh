#!/usr/bin/env bash
# Installs what is needed, builds, and runs Trivalon on the simulated bus.
# With a display the program opens normally; without one (a server, CI) it
# runs under Xvfb for a while and leaves a screenshot behind.
set -euo pipefail
source "$(dirname "$0")/common.sh"
bash "$ROOT/scripts/setup.sh"

BUILD="${BUILD_DIR:-$ROOT/build/demo}"
configure_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIVALON_BUILD_TESTS=OFF -DTRIVALON_BUILD_BENCH=OFF
cmake --build "$BUILD" -j "$JOBS"

APP="$BUILD/src/app/Trivalon"
SIM="$BUILD/sim/oktavis-sim"
OUT="${DEMO_OUT:-$ROOT/build/demo-output}"
mkdir -p "$OUT"
DEMO_SECONDS="${DEMO_SECONDS:-8}"

# The demo keeps its settings and protocols in a home of its own, so it never
# touches a real installation's files.
DEMO_HOME="${DEMO_HOME:-$ROOT/build/demo-home}"
export HOME="$DEMO_HOME"
export XDG_CONFIG_HOME="$DEMO_HOME/.config"
export XDG_DATA_HOME="$DEMO_HOME/.local/share"
APP_FOLDER="$XDG_CONFIG_HOME/Kestrova/Trivalon 6148"
mkdir -p "$APP_FOLDER"
# Trivalon talks to the simulated bus on "Virtual COM-Port 1" (port 11).
if [ ! -f "$APP_FOLDER/Trivalon.ini" ]; then
  printf '[INTERFACE]\r\nPort1=11\r\nBaud1=0\r\nConnection=1\r\n\r\n' >"$APP_FOLDER/Trivalon.ini"
fi

sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# The simulated bus serves "Virtual COM-Port 1", which Trivalon opens like
# any serial port.
if [ -x "$SIM" ] && [ -f "$ROOT/sim/demo-bus.json" ]; then
  # Control lines would come from standard input; the demo has none.
  "$SIM" --config "$ROOT/sim/demo-bus.json" --no-control >"$OUT/oktavis-sim.log" 2>&1 &
  sim_pid=$!
  echo "demo: simulated bus running (log: $OUT/oktavis-sim.log)"
fi

# The demo runs measurement operation: Trivalon starts with "+" on a
# prepared device list of the three simulated instruments (41877 released
# together with 58203, 77001 alone); without a display the measurement
# window is photographed after a while. DEMO_SEARCH=1 shows instead what an
# operator does first: it presses "Geräte suchen ..." (the button sits a
# fixed distance from the window's left and bottom edges), confirms, and
# photographs the list once the search of the 100 addresses is over.
DEMO_SEARCH="${DEMO_SEARCH:-0}"
SEARCH_SECONDS=0
if [ "$DEMO_SEARCH" = 1 ]; then
  SEARCH_SECONDS=60
else
  DEMO_SECONDS="${DEMO_MEASURE_SECONDS:-30}"
  list="$APP_FOLDER/devices.inf"
  {
    printf '[58203]\r\nActive=1\r\nOnline=1\r\nAddress=1\r\nCaption=Presse 1\r\nVersion=200901\r\nHardware=17\r\n\r\n'
    printf '[41877]\r\nActive=1\r\nOnline=1\r\nAddress=2\r\nCaption=Presse 2\r\nGroup=58203\r\nVersion=200301\r\n\r\n'
    printf '[77001]\r\nActive=1\r\nOnline=1\r\nAddress=3\r\nCaption=Taster\r\nFamily=2875\r\nVersion=200601\r\n\r\n'
  } >"$list"
  set -- + "$@"
fi

if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  "$APP" "$@"
  exit 0
fi

echo "demo: no display; running Trivalon under Xvfb (search: $DEMO_SEARCH)"
SHOT="$OUT/trivalon.png"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" "${@:5}" &
  app=$!
  sleep "$2"
  if [ "$4" -gt 0 ]; then
    window=$(xdotool search --onlyvisible --name "OKTAVIS 6148" 2>/dev/null | head -1)
    if [ -n "$window" ]; then
      eval "$(xdotool getwindowgeometry --shell "$window")"
      xdotool mousemove $((X + 261)) $((Y + HEIGHT - 38)) click 1
      sleep 1.5
      xdotool key Return
      echo "demo: searching the simulated bus ..."
      sleep "$4"
    else
      echo "demo: main window not found; no search"
    fi
  fi
  import -window root "$3" || true
  # A searched list counts as changed: the window asks whether to save it
  # on the way out, and the default answer keeps it for the next demo.
  kill $app 2>/dev/null || true
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 $app 2>/dev/null || break
    xdotool key Return 2>/dev/null || true
    sleep 0.5
  done
  kill -9 $app 2>/dev/null || true
  wait $app 2>/dev/null || true
' demo "$APP" "$DEMO_SECONDS" "$SHOT" "$SEARCH_SECONDS" "$@"
echo "demo: screenshot: $SHOT"
echo "demo: settings, device list and logs: $APP_FOLDER/"
echo "demo: protocols and parameters: $HOME/Documents/Kestrova/Trivalon 6148/"
