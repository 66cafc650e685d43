#!/bin/sh
# Window figures of the SDL 2 build (default build-bench) beside the SDL 1.2
# build (default build-bench-sdl12), all playing the same demo of the demo
# game (bench/make_demo's game60.dem: menus, then a minute of fighting at
# 17 ms a frame) with -playdemo in one Xvfb, sound on through SDL's dummy
# audio output. The SDL 1.2 build plays on the system's SDL 1.2 (on Debian
# 12 the compatibility layer over SDL 2) and, where bench/fetch-peer.sh has
# unpacked it into SDL12/peer/lib, also on the classic SDL 1.2.15 library.
# - processor use of the game over its wall time, and of the X server over
#   the same interval, at -res 960 720 (the size `make run` opens), 320 240
#   and 1280 960; the players take turns, and each cell is the median of
#   RUNS runs (default 3, SCRAPWICK_WINDOW_RUNS; the sizes: SCRAPWICK_WINDOW_SIZES,
#   which must hold 960x720). The classic library plays
#   at the sizes of SCRAPWICK_CLASSIC_SIZES (default 960x720);
# - peak resident memory of the 960x720 runs (/usr/bin/time's %M);
# - start-up from exec to the first frame presented (the game's
#   SCRAPWICK_FIRST_FRAME_CLOCK note against bench/exec_clock's reading),
#   headless (dummy video) and in the 960x720 window, median of STARTS runs
#   (default 7, SCRAPWICK_START_RUNS).
# Every run's statistics (-statdump) must equal the first run's, whoever
# played it: the builds are timed playing the same game.
BUILD=$(cd "${1:-build-bench}" && pwd) || exit 1
SDL12=${2:-$BUILD-sdl12}
if [ -x "$SDL12/scrapwick" ]; then SDL12=$(cd "$SDL12" && pwd); else SDL12=; fi
RUNS=${SCRAPWICK_WINDOW_RUNS:-3}
STARTS=${SCRAPWICK_START_RUNS:-7}
SIZES=${SCRAPWICK_WINDOW_SIZES:-960x720 320x240 1280x960}
CLASSIC_SIZES=${SCRAPWICK_CLASSIC_SIZES:-960x720}
PAK="$BUILD/pmx.pak"
LAUNCH="$BUILD/exec_clock"
SUMMARY="${SCRAPWICK_BENCH_SUMMARY:-/dev/null}"
say() { echo "$1"; echo "$1" >> "$SUMMARY"; }
line() { say "  $(printf '%-80s' "$1") $2"; }

if ! command -v Xvfb > /dev/null 2>&1; then
  say "  window figures: no Xvfb here"
  exit 0
fi

# The players: sdl2, sdl12 (the system's SDL 1.2) and sdl12c (SDL 1.2.15).
CLASSIC=
if [ -n "$SDL12" ] && [ -e "$SDL12/peer/lib/libSDL-1.2.so.0" ] &&
  LD_LIBRARY_PATH="$SDL12/peer/lib" ldd "$SDL12/scrapwick" | grep -q "$SDL12/peer/lib/libSDL-1.2.so.0"; then
  CLASSIC="$SDL12/peer/lib"
fi
PLAYERS=sdl2
[ -n "$SDL12" ] && PLAYERS="$PLAYERS sdl12"
[ -n "$CLASSIC" ] && PLAYERS="$PLAYERS sdl12c"
label() {
  case $1 in
    sdl2) echo "SDL 2 build" ;;
    sdl12) echo "SDL 1.2 build, system SDL $(pkg-config --modversion sdl 2> /dev/null)" ;;
    sdl12c) echo "SDL 1.2 build, SDL 1.2.15" ;;
  esac
}
# run_as PLAYER COMMAND...: the command with that player's game and library.
game_of() { case $1 in sdl2) echo "$BUILD/scrapwick" ;; *) echo "$SDL12/scrapwick" ;; esac; }
run_once() {
  player=$1
  shift
  if [ "$player" = sdl12c ]; then
    LD_LIBRARY_PATH="$CLASSIC${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$@"
  else
    "$@"
  fi
}
# SDL 1.2.15 now and then fails to open the X display at SDL_Init (a few
# starts in a hundred, under Xvfb): such a start, which never reaches the
# game, is made again, up to three times, and counted. OUT is the run's
# standard output.
init_failed() {
  [ "$1" -ne 0 ] && [ "$2" -lt 3 ] && grep -q '^Error on SDL_Init!' "$OUT" 2> /dev/null || return 1
  label "$3" >> "$WORK/retries.txt"
  echo "    ($(label "$3"): SDL_Init failed, started again)" >&2
}
run_as() {
  tries=0
  while :; do
    run_once "$@"
    status=$?
    init_failed $status $tries "$1" || return $status
    tries=$((tries + 1))
  done
}

WORK=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null && wait "$xvfb" 2> /dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
"$BUILD/make_demo" "$WORK" || exit 1
cd "$WORK" || exit 1
export SDL_AUDIODRIVER=dummy

# One X server for every run, big enough for the largest window; it says
# its display number on descriptor 3 once it takes connections.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x1200x24 3> display.txt > /dev/null 2>&1 &
xvfb=$!
waited=0
while [ ! -s display.txt ] && [ $waited -lt 100 ]; do
  sleep 0.1
  waited=$((waited + 1))
done
[ -s display.txt ] || { say "  window figures: Xvfb did not start"; exit 1; }
DISPLAY=:$(head -n 1 display.txt)
export DISPLAY
HZ=$(getconf CLK_TCK)

now() { date +%s.%N; }
xvfb_ticks() { awk '{print $14 + $15}' "/proc/$xvfb/stat"; }
median() { tr ' ' '\n' | grep . | sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Every run must play the same game: the same statistics as the first.
check_stats() {
  if [ ! -s stats-first.txt ]; then
    cp stats.txt stats-first.txt
  elif ! cmp -s stats.txt stats-first.txt; then
    say "  window figures: $1 played another game (statistics differ):"
    diff stats-first.txt stats.txt | head -n 5
    exit 1
  fi
}

# play PLAYER WIDTH HEIGHT: one -playdemo run in the window; appends
# "player size game% x% rss_kb fps" to runs.txt.
play() {
  OUT=out.txt
  tries=0
  while :; do
    x0=$(xvfb_ticks)
    t0=$(now)
    run_once "$1" /usr/bin/time -f "%e %U %S %M" -o time.txt "$(game_of "$1")" -pak "$PAK" -res "$2" "$3" \
      -statdump stats.txt -playdemo game60.dem > out.txt 2>&1
    status=$?
    t1=$(now)
    x1=$(xvfb_ticks)
    init_failed $status $tries "$1" || break
    tries=$((tries + 1))
  done
  if [ $status -ne 0 ]; then
    say "  window figures: $(label "$1") failed at $2x$3 (status $status)"
    tail -n 5 out.txt
    exit 1
  fi
  check_stats "$(label "$1") at $2x$3"
  frames=$(sed -n 's/^exit frames=\([0-9]*\) .*/\1/p' stats.txt)
  read -r wall user sys rss < time.txt
  awk -v n="$1" -v s="$2x$3" -v w="$wall" -v u="$user" -v k="$sys" -v r="$rss" \
    -v x0="$x0" -v x1="$x1" -v t0="$t0" -v t1="$t1" -v hz="$HZ" -v f="$frames" \
    'BEGIN {printf "%s %s %.2f %.2f %d %.1f\n", n, s, 100 * (u + k) / w,
            100 * (x1 - x0) / hz / (t1 - t0), r, f / w}' >> runs.txt
  tail -n 1 runs.txt | awk '{printf "    %-7s %-9s game %5.2f %%  X server %5.2f %%  %6d KB  %.1f fps\n", $1, $2, $3, $4, $5, $6}'
}

# The runs of one cell (player, size, field), and their median.
cell_runs() { awk -v n="$1" -v s="$2" -v c="$3" '$1 == n && $2 == s {printf "%s ", $c}' runs.txt | sed 's/ $//'; }
cell() { cell_runs "$@" | median; }
plays_at() { [ "$1" != sdl12c ] || case " $CLASSIC_SIZES " in *" $2 "*) true ;; *) false ;; esac; }

echo "  playing game60.dem in Xvfb ($DISPLAY, 1600x1200x24), $RUNS runs a cell, in turn: $PLAYERS"
: > runs.txt
run=1
while [ $run -le "$RUNS" ]; do
  for size in $SIZES; do
    for player in $PLAYERS; do
      plays_at $player $size && play $player "${size%x*}" "${size#*x}"
    done
  done
  run=$((run + 1))
done

echo
for size in $SIZES; do
  g2=$(cell sdl2 "$size" 3)
  for player in $PLAYERS; do
    plays_at $player $size || continue
    g=$(cell $player "$size" 3)
    text="$g % ($(cell_runs $player "$size" 3)), X server $(cell $player "$size" 4) % ($(cell_runs $player "$size" 4)), $(cell $player "$size" 6) fps"
    if [ $player = sdl2 ] && [ "$size" = 960x720 ]; then
      line "$(label $player), $size window: processor use (goal 4 %)" \
        "$text  $(awk -v g="$g" 'BEGIN{print (g <= 4) ? "met" : "NOT MET"}')"
    else
      line "$(label $player), $size window: processor use" "$text"
    fi
  done
  # SDL 2's share of each SDL 1.2 player's time: the ratio of the medians,
  # and each turn's.
  for player in $PLAYERS; do
    [ $player = sdl2 ] && continue
    plays_at $player $size || continue
    pairs=$(awk -v s="$size" -v p=$player '$2 == s && $1 == "sdl2" {a[++i] = $3} $2 == s && $1 == p {b[++j] = $3}
      END {for (k = 1; k <= i && k <= j; ++k) printf "%.2f ", a[k] / b[k]}' runs.txt | sed 's/ $//')
    ratio=$(awk -v a="$g2" -v b="$(cell $player "$size" 3)" 'BEGIN{printf "%.2f", a / b}')
    what="SDL 2 build over the $(label $player | sed 's/^SDL 1.2 build, /SDL 1.2 build on /'), $size"
    if [ "$size" = 960x720 ]; then
      line "$what (goal 0.33)" "$ratio (each turn: $pairs)  $(awk -v r="$ratio" 'BEGIN{print (r <= 1 / 3) ? "met" : "NOT MET"}')"
    else
      line "$what" "$ratio (each turn: $pairs)"
    fi
  done
done

for player in $PLAYERS; do
  rss=$(cell $player 960x720 5)
  text="$(awk -v r="$rss" 'BEGIN{printf "%.1f MB", r / 1024}') ($(cell_runs $player 960x720 5) KB)"
  if [ $player = sdl2 ]; then
    line "$(label $player), 960x720 window: peak resident memory (goal 16 MB)" \
      "$text  $(awk -v r="$rss" 'BEGIN{print (r < 16 * 1024) ? "met" : "NOT MET"}')"
  else
    line "$(label $player), 960x720 window: peak resident memory" "$text"
  fi
done

# Start-up: exec to the first frame of the game loop presented (the logo;
# the "Loading..." frame just before it is not counted), sound on through
# the dummy output. A demo of one frame, so each run ends at once.
# start PLAYER [ARGUMENTS...]: prints the milliseconds of one run.
start() {
  player=$1
  shift
  OUT=start-out.txt
  SCRAPWICK_FIRST_FRAME_CLOCK=1 run_as "$player" "$LAUNCH" "$(game_of "$player")" -pak "$PAK" "$@" \
    -playdemo one.dem > start-out.txt 2> start.txt
  a=$(sed -n 's/^exec: \([0-9.]*\) s.*/\1/p' start.txt)
  b=$(sed -n 's/^first frame: \([0-9.]*\) s.*/\1/p' start.txt)
  if [ -z "$a" ] || [ -z "$b" ]; then
    { echo "  start-up: no first-frame note from $(label "$player")"; cat start.txt; } >&2
    exit 1
  fi
  awk -v a="$a" -v b="$b" 'BEGIN{printf "%.1f ", 1000 * (b - a)}'
}
starts() {
  i=1
  while [ $i -le "$STARTS" ]; do
    start "$@"
    i=$((i + 1))
  done
}
for where in headless window; do
  for player in $PLAYERS; do
    if [ $where = headless ]; then
      runs=$(export SDL_VIDEODRIVER=dummy; starts $player) || exit 1
      what="$(label $player), start-up to the first frame, headless"
    else
      runs=$(starts $player -res 960 720) || exit 1
      what="$(label $player), start-up to the first frame, 960x720 window"
    fi
    runs=$(echo "$runs" | sed 's/ $//')
    ms=$(echo "$runs" | median)
    if [ $player = sdl2 ]; then
      line "$what (goal 60 ms)" "$ms ms ($runs)  $(awk -v m="$ms" 'BEGIN{print (m < 60) ? "met" : "NOT MET"}')"
    else
      line "$what" "$ms ms ($runs)"
    fi
  done
done
if [ -s "$WORK/retries.txt" ]; then
  sort "$WORK/retries.txt" | uniq -c | while read -r count who; do
    say "  ($who: SDL_Init failed and the game was started again $count times in these figures)"
  done
fi
exit 0
