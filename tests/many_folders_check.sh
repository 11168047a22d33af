#!/usr/bin/env bash
# Runs the commands that the manual page's "Many folders" shows, exactly as they stand there,
# over a tree of 20 generated folders: a check pass, then a run, two folders at a time; or, for
# the Windows build (way "cmd"), the batch file that its text shows, under Wine's cmd, over five
# folders (one of whose runs fails) below the Wine user's %USERPROFILE%\tracks.
#
# tests/many_folders_check.sh xargs|parallel <manual page> <tool> <examples folder> <work folder> \
#   <console_line>
# tests/many_folders_check.sh cmd <manual page> <tool .exe> <examples folder> <work folder> \
#   <console_line> <launcher: the build's wine-run>
#
# The console lines it expects are printed by console_line (tests/support/console_line.cpp), from
# the tests' one statement of their forms; the texts of failures, traps and findings are this
# script's own.
#
# The commands are taken from the manual page's source, between the markers
# "many-folders-<way>-begin" and "many-folders-<way>-end", with the page's escapes undone and
# the "$ " prompts taken off, and run by sh with HOME set to a scratch folder that holds the tree
# under tracks/ and the tool alone on the PATH's first folder. Then every file of every folder
# (the inputs, the joined files, the files a run created, check.log and run.log) must be what
# this script expects, byte for byte, and every folder's exit status, for the check and the run,
# must be the one it expects: in the status files (xargs) or the job logs (GNU parallel), and in
# what the commands print about the folders that did not end with 0.
#
# For cmd, the lines are saved as %USERPROFILE%\tracks-all.cmd with CR LF line ends and run as the
# page says, "tracks-all --check" then "tracks-all", by Wine's cmd in %USERPROFILE%, with the
# folder of the .exe on the PATH (WINEPATH); the folders' names are then Windows names.
#
# Without GNU parallel the parallel way says "GNU parallel is not installed", which the test's
# registration turns into a skip.
set -euo pipefail

way=$1 man_page=$2 tool=$3 examples=$4 work=$5 console_line=$6 launcher=${7:-}

if [ "$way" = parallel ] && ! parallel --version 2>/dev/null | grep -q 'GNU parallel'; then
  echo "GNU parallel is not installed: the parallel commands of the manual page were not run"
  exit 0
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -x "$console_line" ] || fail "no console_line program: '$console_line'"

# --- the commands, as the manual page shows them
begin=".\\\" many-folders-$way-begin"
end=".\\\" many-folders-$way-end"
# (awk -v would read the backslash of the markers as an escape: they go through the environment)
shown=$(begin=$begin end=$end awk '
  $0 == ENVIRON["end"] { on = 0 } on { print } $0 == ENVIRON["begin"] { on = 1 }' "$man_page")
[ -n "$shown" ] || fail "no lines between '$begin' and '$end' in $man_page"
# \e is a backslash; it is set aside first, so that no other escape is read into it.
script=$(printf '%s\n' "$shown" | sed -e 's/\\e/\x01/g' -e 's/\\(ti/~/g' -e "s/\\\\(aq/'/g" \
  -e 's/\\(dq/"/g' -e 's/\\-/-/g' -e 's/\\&//g')
if printf '%s\n' "$script" | grep -q '\\'; then
  fail "an escape this script does not know is left in the commands:
$(printf '%s\n' "$script" | grep '\\')"
fi
script=$(printf '%s\n' "$script" | sed -e 's/\x01/\\/g')
if [ "$way" != cmd ]; then
  case "$script" in '$ '*) ;; *) fail "the commands do not start with a '\$ ' prompt" ;; esac
  script=$(printf '%s\n' "$script" | sed -e 's/^\$ //')
fi

# --- the tree
rm -rf "$work"
home=$work/home
expected=$work/expected
if [ "$way" = cmd ]; then
  # The Wine user's profile folder, as a Windows name and as the Linux folder it lies in.
  windows_name() { "$launcher" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
  profile=$("$launcher" cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r')
  home=$("$launcher" winepath -u "$profile" 2>/dev/null | tr -d '\r')
  [ -n "$profile" ] && [ -d "$home" ] || fail "no profile folder of the Wine user: '$profile'"
  rm -rf "$home/tracks" "$home/tracks-all.cmd" "$home/check-status.txt" "$home/run-status.txt"
fi
mkdir -p "$home/tracks" "$expected" "$work/bin"
ln -s "$tool" "$work/bin/travenlocke_new"

# What the examples' track files hold: tracks, largest point count, chains.
declare -A tracks=([ridge]=5 [valley]=3 [lake]=2 [saddle]=3)
declare -A largest=([ridge]=3 [valley]=2 [lake]=3 [saddle]=3)
declare -A chains=([ridge]=2 [valley]=2 [lake]=1 [saddle]=1)

# Console lines as the tests' statement of their forms writes them, each with its line end.
line() { "$console_line" "$@" || fail "console_line $*"; }

# The console lines of a run for one entry that names an example track file.
run_entry() { # name base
  line run-entry "$1" "${tracks[$2]}" "${largest[$2]}" "${1%%.*}_conn.trk"
}
# The line of a check for one entry that names an example track file.
check_entry() { # number name base [the entry a run stops at, for an entry after it]
  line check-entry "$1" "$2" "${tracks[$3]}" "${largest[$3]}" "${chains[$3]}" \
    "${2%%.*}_conn.trk" ${4:+"$4"}
  # valley.trk's three ends at one point: the only finding of the examples.
  if [ "$3" = valley ]; then
    printf 'junction: entry %d %s: 3 track ends meet at one point: last of 1 (line 7), first of 2 (line 9), first of 3 (line 12); a run joins last of 1 and first of 2, first of 3 starts chain 2\r\n' \
      "$1" "$2"
  fi
  # saddle.trk's waypoint record, the one record of the examples a run does not write.
  if [ "$3" = saddle ]; then
    line ignored "$1" "$2" 1 '"W"' 12
  fi
  # The one track of ridge.trk, lake.trk and saddle.trk that a run writes last to first.
  case $3 in
    ridge | lake) line reversed "$1" "$2" 2 9 ;;
    saddle) line reversed "$1" "$2" 3 14 ;;
  esac
}

# Each folder below tracks/ and what it holds: 20 for the Linux ways, seven kinds in turn; five
# for cmd, with blanks and brackets in their names, one of whose runs fails.
kinds=(all reversed missing blank limit pair single)
relatives=()
folder_kinds=()
if [ "$way" = cmd ]; then
  relatives=("north/day01" "north/day 02" "south side/day03" "south side/day 04 (old)"
    "south side/day05")
  folder_kinds=(all missing single pair reversed)
else
  for i in $(seq 1 20); do
    if [ "$i" -le 10 ]; then region=north; else region="south side"; fi
    if [ $((i % 3)) -eq 0 ]; then day=$(printf 'day %02d' "$i"); else day=$(printf 'day%02d' "$i"); fi
    relatives+=("$region/$day")
    folder_kinds+=("${kinds[$(((i - 1) % ${#kinds[@]}))]}")
  done
fi
folders=()
check_statuses=()
run_statuses=()
for k in "${!relatives[@]}"; do
  relative=${relatives[$k]}
  kind=${folder_kinds[$k]}
  dir=$home/tracks/$relative
  want=$expected/$relative
  mkdir -p "$dir" "$want"
  if [ "$way" = cmd ]; then
    absolute=$(windows_name "$dir")
    separator='\'
  else
    absolute=$(cd "$dir" && pwd -P)
    separator=/
  fi
  listed=()
  case $kind in
    all) listed=(ridge.trk valley.trk lake.trk saddle.trk) ;;
    reversed) listed=(saddle.trk lake.trk valley.trk) ;;
    missing) listed=(ridge.trk gone.trk lake.trk) ;;
    blank) listed=(valley.trk "" saddle.trk) ;;
    limit) listed=(lake.trk big.trk) ;;
    pair) listed=(ridge.trk ridge.v2.trk) ;;
    single) listed=(valley.trk) ;;
  esac
  printf '%s\n' "${listed[@]}" > "$dir/trklist.txt"
  for name in "${listed[@]}"; do
    case $name in
      "" | gone.trk) ;;
      big.trk) { printf 'TRACKS\n1\n2\n3\n'; seq 1 2000 | sed 's/^/H  T/'; } > "$dir/big.trk" ;;
      ridge.v2.trk) cp "$examples/ridge.trk" "$dir/ridge.v2.trk" ;;
      *) cp "$examples/$name" "$dir/$name" ;;
    esac
  done
  cp -p "$dir"/* "$want/"

  # What the check prints, and what the run prints and writes.
  case $kind in
    all | reversed | single)
      n=0
      for name in "${listed[@]}"; do
        n=$((n + 1))
        check_entry "$n" "$name" "${name%.trk}"
        run_entry "$name" "${name%.trk}" >> "$want/run.log"
        cp "$examples/${name%.trk}_conn.trk" "$want/"
      done > "$want/check.log"
      # saddle.trk's waypoint is not written; ridge, lake and saddle each have a reversed
      # track; lake's chain is a ring.
      saddles=0 reversals=0 rings=0
      for name in "${listed[@]}"; do
        case $name in
          saddle.trk) saddles=$((saddles + 1)) reversals=$((reversals + 1)) ;;
          ridge.trk) reversals=$((reversals + 1)) ;;
          lake.trk) reversals=$((reversals + 1)) rings=$((rings + 1)) ;;
        esac
      done
      line check-summary "$n" 0 0 1 0 0 "$saddles" "$reversals" "$rings" end >> "$want/check.log"
      line run-progress >> "$want/run.log"
      check_status=0 run_status=0 ;;
    missing)
      report="kestro: severe (24): end-of-file during read, unit 20, file $absolute${separator}gone.trk"
      { check_entry 1 ridge.trk ridge
        line check-entry-text 2 gone.trk \
          "does not exist; a run would create it empty, then fail here: $report"
        check_entry 3 lake.trk lake 2
        line trap 'entry 2 gone.trk does not exist: a run would create it empty and fail with 24'
        line check-summary 3 1 1 0 0 0 0 2 1 stop 2 24
      } > "$want/check.log"
      { run_entry ridge.trk ridge
        line run-progress
        line run-name gone.trk
        printf '%s\r\r\n' "$report"
      } > "$want/run.log"
      cp "$examples/ridge_conn.trk" "$want/"
      : > "$want/gone.trk"
      check_status=1 run_status=24 ;;
    blank)
      { check_entry 1 valley.trk valley
        line check-entry-text 2 '(blank)' \
          'a run would fail here: kestro: severe (29): file not found, unit 20, file  (system: No such file or directory)'
        check_entry 3 saddle.trk saddle 2
        line check-summary 3 1 0 1 0 0 1 1 0 stop 2 29
      } > "$want/check.log"
      { run_entry valley.trk valley
        line run-progress
        line run-name ""
        printf 'kestro: No such file or directory\r\n'
        printf 'kestro: severe (29): file not found, unit 20, file \r\r\n'
      } > "$want/run.log"
      cp "$examples/valley_conn.trk" "$want/"
      check_status=1 run_status=29 ;;
    limit)
      { check_entry 1 lake.trk lake
        line check-entry-text 2 big.trk \
          'a run would stop here at the limit of 1999 tracks per file (exit status 3)'
        line check-summary 2 1 0 0 0 0 0 1 1 stop 2 3
      } > "$want/check.log"
      { run_entry lake.trk lake
        line run-progress
        line run-name big.trk
        # After a limit, line 2 holds the name alone, and the limit's report follows.
        printf '\r\nDATA OVER     2000\r\nTHE FILE MUST BE DIVIDED.\r\n'
      } > "$want/run.log"
      cp "$examples/lake_conn.trk" "$want/"
      check_status=1 run_status=3 ;;
    pair)
      { check_entry 1 ridge.trk ridge
        check_entry 2 ridge.v2.trk ridge
        line trap "entries 1 and 2 write the same ridge_conn.trk: a run would keep entry 2's"
        line check-summary 2 0 1 0 0 0 0 2 0 end
      } > "$want/check.log"
      { run_entry ridge.trk ridge
        run_entry ridge.v2.trk ridge
        line run-progress
      } > "$want/run.log"
      cp "$examples/ridge_conn.trk" "$want/"
      check_status=1 run_status=0 ;;
  esac
  if [ "$way" = cmd ]; then
    folders+=("$absolute")
  else
    folders+=("$home/tracks/$relative")
  fi
  check_statuses+=("$check_status")
  run_statuses+=("$run_status")
done

# --- the commands
if [ "$way" = cmd ]; then
  printf '%s\n' "$script" | sed -e 's/$/\r/' > "$home/tracks-all.cmd"
  for pass in --check ""; do
    (cd "$home" && WINEPATH=$(windows_name "$(dirname "$tool")") KESTRO_DISABLE_STACK_TRACE=1 \
      "$launcher" cmd /c "tracks-all $pass" >> "$work/printed" 2>> "$work/errors") ||
      fail "'tracks-all $pass' ended with status $?:
$script
standard error:
$(cat "$work/errors")"
  done
  tr -d '\r' < "$work/printed" > "$work/printed.lf" && mv "$work/printed.lf" "$work/printed"
  for pass in check run; do
    tr -d '\r' < "$home/$pass-status.txt" > "$work/$pass-status.txt"
  done
else
  (cd "$home" && HOME=$home PATH=$work/bin:$PATH KESTRO_DISABLE_STACK_TRACE=1 \
    sh -c "$script" > "$work/printed" 2> "$work/errors") ||
    fail "the commands ended with status $?:
$script
standard error:
$(cat "$work/errors")"
  cp "$home/check-status.txt" "$home/run-status.txt" "$work/" 2>/dev/null || true
fi
[ ! -s "$work/errors" ] || fail "the commands wrote to the standard error:
$(cat "$work/errors")"

# --- every file of the tree, byte for byte
listing() { (cd "$1" && find . | LC_ALL=C sort); }
if [ "$(listing "$home/tracks")" != "$(listing "$expected")" ]; then
  fail "the tree holds other files than expected:
$(diff <(listing "$expected") <(listing "$home/tracks") || true)"
fi
while IFS= read -r file; do
  if [ -f "$expected/$file" ] && ! cmp -s "$expected/$file" "$home/tracks/$file"; then
    fail "$file differs from what was expected. Expected:
$(cat -A "$expected/$file")
Written:
$(cat -A "$home/tracks/$file")"
  fi
done < <(listing "$expected")

# --- every folder's status
expected_lines() { # statuses...
  local k=0
  for status in "$@"; do
    printf '%s %s\n' "$status" "${folders[$k]}"
    k=$((k + 1))
  done | LC_ALL=C sort
}
nonzero() { awk '$1 != 0' | LC_ALL=C sort; }
want_check=$(expected_lines "${check_statuses[@]}")
want_run=$(expected_lines "${run_statuses[@]}")
if [ "$way" = xargs ] || [ "$way" = cmd ]; then
  [ "$(LC_ALL=C sort "$work/check-status.txt")" = "$want_check" ] ||
    fail "check-status.txt is not every folder with its check's status:
$(diff <(echo "$want_check") <(LC_ALL=C sort "$work/check-status.txt") || true)"
  [ "$(LC_ALL=C sort "$work/run-status.txt")" = "$want_run" ] ||
    fail "run-status.txt is not every folder with its run's status:
$(diff <(echo "$want_run") <(LC_ALL=C sort "$work/run-status.txt") || true)"
  want_printed=$( (echo "$want_check"; echo "$want_run") | nonzero)
  [ "$(nonzero < "$work/printed")" = "$want_printed" ] && [ "$(wc -l < "$work/printed")" -eq \
    "$(echo "$want_printed" | wc -l)" ] || fail "the awk commands printed:
$(cat "$work/printed")
and not the folders that did not end with 0:
$want_printed"
else
  # The job log: a header line, then one line per job; column 7 is its exit status, column 9
  # its command, which names the folder.
  for pass in check run; do
    log=$home/$pass.joblog
    declare -n statuses=${pass}_statuses
    for k in "${!folders[@]}"; do
      folder=${folders[$k]}
      status=${statuses[$k]}
      # The command names the folder in the shell's quoting: without its backslashes and
      # apostrophes it reads "travenlocke_new -C <folder> ...".
      got=$(folder=$folder awk -F '\t' '
        NR > 1 { command = $9; gsub(/\\/, "", command); gsub(/\047/, "", command)
                 if (index(command, "-C " ENVIRON["folder"] " ")) print $7 }' "$log")
      [ "$got" = "$status" ] ||
        fail "$pass.joblog gives '$got' as the status of $folder, not $status:
$(cat "$log")"
    done
    [ "$(($(wc -l < "$log") - 1))" -eq 20 ] || fail "$pass.joblog does not hold 20 jobs"
  done
  failed=0
  for status in "${run_statuses[@]}"; do [ "$status" -eq 0 ] || failed=$((failed + 1)); done
  [ "$(wc -l < "$work/printed")" -eq "$failed" ] && [ -z "$(awk '$1 == 0' "$work/printed")" ] ||
    fail "the awk command printed:
$(cat "$work/printed")
and not the $failed folders whose run did not end with 0"
fi

if [ "$way" = cmd ]; then
  rm -rf "$home/tracks" "$home/tracks-all.cmd" "$home/check-status.txt" "$home/run-status.txt"
  echo "the Windows text's cmd batch file ran ${#folders[@]} folders under Wine's cmd: every file and status as expected"
else
  echo "the manual page's $way commands ran 20 folders, two at a time: every file and status as expected"
fi
