#!/usr/bin/env bash
# Crash safety of the saved arena profile, tried on a real `hordetown simulate`:
#  1. kill sweep: for two saves (the very first one, which also unlocks a skin by rank, and one
#     over an existing profile) the game is killed at each of the save's system calls in turn
#     (strace fault injection). Every file must then be a whole old or a whole new file; the next
#     run must load one whole save (old or new, never teams from two), unlock no skin that both
#     had locked, leave no temporary file or commit record, and play on as a run from that save.
#  2. a full disk (a tiny tmpfs, filled to several levels) and a read-only folder (a tmpfs
#     remounted read-only): the profile stays whole, the game still exits 0.
#  3. the navigation mesh cache: a cold start is killed at each system call on the cache folder,
#     and four games start at once on one fresh folder. No file under the cache's name may be
#     torn (the next run reports none damaged, plays the same round, and a run after it reads
#     the mesh back), and no temporary file outlives the next start.
# Usage: tools/crash-test.sh [path/to/hordetown]        (default: build/release/hordetown)
# Skips with a message when strace cannot trace; without mount rights the disk checks shrink.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=$(realpath "${1:-build/release/hordetown}")
jobs=${CRASH_TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
started=$SECONDS

if [[ ! -x "$bin" ]]; then
  echo "crash-test: $bin is not built" >&2
  exit 1
fi
if ! command -v strace >/dev/null 2>&1; then
  echo "crash-test: SKIPPED: strace is not installed (tools/install-deps.sh installs it)"
  exit 0
fi
if ! strace -o /dev/null -e trace=none true 2>/dev/null; then
  echo "crash-test: SKIPPED: strace cannot trace here (ptrace is not permitted)"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/hordetown-crash.XXXXXX")
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  [[ -n "${CRASH_TEST_KEEP:-}" ]] && echo "crash-test: kept $work" || rm -rf "$work"
}
trap cleanup EXIT

# One short round: the saves are what is tried, not the game.
run_args=(simulate --rounds 1 --round-seconds 1 --json)
next_seed=7 # the run after a kill
export ALSOFT_DRIVERS=null

# --- helpers -------------------------------------------------------------------------------

# The profile files of a data folder, one "name hex" line each, sorted (the stored form).
profile_of() {
  local dir=$1 f
  for f in "$dir"/TeamSettingsData* "$dir"/ZombieLock*; do
    [[ -f "$f" && ! -L "$f" ]] || continue
    case "${f##*/}" in *.corrupt-*) continue ;; esac
    printf '%s %s\n' "${f##*/}" "$(od -An -v -tx1 "$f" | tr -d ' \n')"
  done | LC_ALL=C sort
}

# What a traced run read from the profile files ("name hex" lines), from strace -xx output.
# A committed save that could not be finished is read from its temporary files: those count
# under the name they replace.
loaded_from_trace() {
  awk '
    BEGIN { for (i = 32; i < 127; ++i) chr[sprintf("%02x", i)] = sprintf("%c", i) }
    /^read\(/ {
      if (!match($0, /<[^>]*>/)) next
      hex = substr($0, RSTART + 1, RLENGTH - 2)
      gsub(/\\x/, "", hex)
      path = ""
      for (i = 1; i < length(hex); i += 2) path = path chr[substr(hex, i, 2)]
      n = split(path, parts, "/"); name = parts[n]
      sub(/^\./, "", name); sub(/\.tmp-.*$/, "", name)
      if (name !~ /^(TeamSettingsData|ZombieLock)[0-9]+$/) next
      if (!match($0, /"[^"]*"/)) next
      bytes = substr($0, RSTART + 1, RLENGTH - 2)
      gsub(/\\x/, "", bytes)
      data[name] = data[name] bytes
    }
    END { for (k in data) print k, data[k] }' "$1" | LC_ALL=C sort
}

leftovers() { find "$1" \( -name '.*.tmp-*' -o -name '.save-commit' \) -print 2>/dev/null | wc -l; }

payout_of() { grep '"event":"payout"' "$1" || true; }

# The syscall of trace line text, and the line with run-specific details blanked out.
normalise() {
  sed -E -e "s#$2#J#g" -e 's/tmp-[0-9]+(-[0-9a-f]+)*/tmp-X/g' \
    -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/T/g' \
    -e 's/0x[0-9a-f]+/0xA/g' -e '/^write\(/ s/"([^"\\]|\\.)*"(\.\.\.)?, [0-9]+/"S"/' -e 's/ += [^=]*$//' -e 's/ *<unfinished \.\.\.>\)?$//'
}

# Runs the game on data folder $1 with seed $2; stdout to $3. Extra arguments go to strace
# (none: no strace). Returns the exit code.
run_game() {
  local dir=$1 seed=$2 out=$3
  shift 3
  local rc=0
  if [[ $# -gt 0 ]]; then
    # The braces keep the shell's own "Killed" notice out of the output.
    { strace "$@" "$bin" "${run_args[@]}" --seed "$seed" --data-dir "$dir" >"$out" 2>"$out.err"; } \
      2>/dev/null || rc=$?
  else
    "$bin" "${run_args[@]}" --seed "$seed" --data-dir "$dir" >"$out" 2>"$out.err" || rc=$?
  fi
  return $rc
}

fail_count=0
fail() {
  echo "crash-test: FAIL: $*"
  fail_count=$((fail_count + 1))
}

# --- the kill sweep ------------------------------------------------------------------------

# Plans a sweep over save number $3 of a run from folder $2 with seed $4, in $work/$1.
# Writes points (line name ordinal expected-text), before/after profiles and the expected
# continuations.
plan_sweep() {
  local name=$1 init=$2 save=$3 seed=$4
  local s=$work/$name
  mkdir -p "$s/base"
  cp -a "$init" "$s/base/d"
  run_game "$s/base/d" "$seed" "$s/base/out" -o "$s/base.tr" -yy -s 256 ||
    { fail "$name: the untouched run failed"; return 1; }
  local dir=$s/base/d
  # A save ends with the log line "Data Saved"; the payout's saves follow the round's end, whose
  # last log lines are "RemoveFromList <team>".
  mapfile -t ends < <(grep -nE "^write\([0-9]+<$dir/hordetown\.log>, \".*Data Saved" "$s/base.tr" |
    cut -d: -f1)
  if [[ ${#ends[@]} -lt $save ]]; then
    fail "$name: the run made ${#ends[@]} saves, fewer than $save"
    return 1
  fi
  local end=${ends[$((save - 1))]} after_line
  if [[ $save -gt 1 ]]; then
    after_line=${ends[$((save - 2))]}
  else
    after_line=$(awk -v e="$end" 'NR < e && /RemoveFromList/ {l = NR} END {print l + 0}' "$s/base.tr")
  fi
  # From the save's first system call on its folder or files to its last.
  local first last
  read -r first last < <(awk -v a="$after_line" -v b="$end" -v d="$dir" '
    NR > a && NR < b && (index($0, d "/") || index($0, d ">")) &&
      !index($0, d "/hordetown.log") && !index($0, d "/prefs.sqlite3") {
      if (!f) f = NR
      l = NR
    }
    END { print f + 0, l + 0 }' "$s/base.tr")
  if [[ $first -eq 0 ]]; then
    fail "$name: save $save touched no file"
    return 1
  fi
  # Every syscall from the first to the last, numbered per syscall as strace counts them.
  awk -v a="$first" -v b="$last" '
    match($0, /^[a-z0-9_]+\(/) {
      sc = substr($0, 1, RLENGTH - 1); count[sc]++
      if (NR >= a && NR <= b) print NR, sc, count[sc]
    }' "$s/base.tr" >"$s/points"
  while read -r line sc ord; do
    sed -n "${line}p" "$s/base.tr" | normalise /dev/stdin "$s/base" >"$s/expect.$line"
  done <"$s/points"

  profile_of "$init" >"$s/before"
  # The save's own result: the run killed as it logs "Data Saved".
  local ord
  ord=$(awk -v e="$end" 'NR <= e && /^write\(/ {n++} END {print n}' "$s/base.tr")
  mkdir -p "$s/ref"
  cp -a "$init" "$s/ref/d"
  local rc=0
  run_game "$s/ref/d" "$seed" "$s/ref/out" -o /dev/null -e trace=write \
    -e inject="write:signal=KILL:when=$ord" || rc=$?
  [[ $rc -ne 0 ]] || { fail "$name: the reference kill missed"; return 1; }
  profile_of "$s/ref/d" >"$s/after"
  profile_of "$dir" >"$s/final"  # after the whole run
  # What the next run gives from either whole save.
  local which
  for which in before after; do
    mkdir -p "$s/cont-$which"
    cp -a "$init" "$s/cont-$which/d"
    find "$s/cont-$which/d" \( -name 'TeamSettingsData*' -o -name 'ZombieLock*' \) -delete
    while read -r f hex; do
      printf '%s' "$hex" | sed 's/../\\x&/g' | xargs -0 printf '%b' >"$s/cont-$which/d/$f"
    done <"$s/$which"
    [[ "$(profile_of "$s/cont-$which/d")" == "$(cat "$s/$which")" ]] ||
      { fail "$name: cannot rebuild the $which profile"; return 1; }
    run_game "$s/cont-$which/d" "$next_seed" "$s/cont-$which/out" ||
      { fail "$name: the run after a whole $which save failed"; return 1; }
    payout_of "$s/cont-$which/out" >"$s/cont-$which.payout"
    profile_of "$s/cont-$which/d" >"$s/cont-$which.final"
  done
  echo "crash-test: $name: save $save spans $(wc -l <"$s/points") system calls" \
    "($(cut -d' ' -f2 "$s/points" | sort | uniq -c | sort -rn | awk '{printf "%s%s %s", sep, $1, $2; sep=", "}'))"
}

# What a killed run left, as a key: the profile, and every other entry of ours (temporaries by
# their per-run number, with size and content). Two kills with the same key leave the same disk.
state_key() {
  local dir=$1 f
  {
    profile_of "$dir"
    for f in "$dir"/.[!.]* "$dir"/..?*; do
      [[ -e "$f" || -L "$f" ]] || continue
      printf '%s %s %s\n' "$(sed -E 's/tmp-[0-9]+-([0-9]+)-[0-9a-f]+$/tmp-\1/' <<<"${f##*/}")" \
        "$(stat -c %s "$f")" "$(md5sum <"$f" | cut -c1-32)"
    done | LC_ALL=C sort
  } | md5sum | cut -c1-32
}

# Kills the game at one system call. Prints "kill <line> <sc#ord> <hit|miss> <record> <key> <problem>".
kill_point() {
  local name=$1 line=$2 sc=$3 ord=$4 init=$5 seed=$6
  local s=$work/$name p=$work/$name/p$line
  mkdir -p "$p"
  cp -a "$init" "$p/d"
  local rc=0
  run_game "$p/d" "$seed" "$p/out" -o "$p/kill.tr" -yy -s 256 -e trace="$sc" \
    -e inject="$sc:signal=KILL:when=$ord" || rc=$?
  local hit=miss
  if [[ $rc -ne 0 ]] && grep -q 'killed by SIGKILL' "$p/kill.tr"; then
    # Arguments the kernel would have filled in are not printed for a killed call.
    local got expected
    got=$(grep -E "^$sc\(" "$p/kill.tr" | tail -1 | normalise /dev/stdin "$p")
    expected=$(cat "$s/expect.$line")
    [[ -n "$got" && "$expected" == "$got"* ]] && hit=hit
  fi
  local problems=()
  # Each file on the disk is a whole old or a whole new one.
  while read -r f hex; do
    grep -qxF "$f $hex" "$s/before" || grep -qxF "$f $hex" "$s/after" ||
      problems+=("$f is neither the old nor the new file")
  done < <(profile_of "$p/d")
  local record=no
  [[ -e "$p/d/.save-commit" ]] && record=yes
  local verdict=ok
  [[ ${#problems[@]} -gt 0 ]] && verdict=$(IFS=';'; echo "${problems[*]}" | tr ' ' '_')
  echo "kill $line $sc#$ord $hit $record $(state_key "$p/d") $verdict"
}

# The run after a kill, on what point $2 left. Prints "next <key> <old|new|mixed> <finished>
# <removed> <problem>".
next_run() {
  local name=$1 line=$2 key=$3
  local s=$work/$name p=$work/$name/p$line
  local problems=()
  local log_size=0
  [[ -f "$p/d/hordetown.log" ]] && log_size=$(stat -c %s "$p/d/hordetown.log")
  local rc=0
  run_game "$p/d" "$next_seed" "$p/cont" -o "$p/cont.tr" -yy -xx -s 65536 -e trace=openat,read ||
    rc=$?
  [[ $rc -eq 0 ]] || problems+=("the next run exited with $rc")
  loaded_from_trace "$p/cont.tr" >"$p/loaded"
  local outcome=mixed
  if cmp -s "$p/loaded" "$s/before"; then
    outcome=old
  elif cmp -s "$p/loaded" "$s/after"; then
    outcome=new
  else
    problems+=("the next run read a profile that is neither save")
  fi
  # No skin that both saves keep locked reads as unlocked.
  while read -r f hex; do
    [[ $f == ZombieLock* && $hex == 0101 ]] || continue
    grep -qxF "$f 0101" "$s/after" || continue
    grep -qxF "$f 0101" "$p/loaded" || problems+=("$f reads unlocked")
  done <"$s/before"
  if [[ $outcome != mixed ]]; then
    local which=before
    [[ $outcome == new ]] && which=after
    [[ "$(payout_of "$p/cont")" == "$(cat "$s/cont-$which.payout")" ]] ||
      problems+=("the next run paid out otherwise than a run from the $outcome save")
    [[ "$(profile_of "$p/d")" == "$(cat "$s/cont-$which.final")" ]] ||
      problems+=("the next run saved otherwise than a run from the $outcome save")
  fi
  [[ $(leftovers "$p/d") -eq 0 ]] || problems+=("temporary files or a record are left")
  local finished=0 removed=0 after_log
  after_log=$(tail -c +"$((log_size + 1))" "$p/d/hordetown.log" 2>/dev/null || true)
  grep -qE 'unreadable|cannot' <<<"$after_log" && problems+=("the next run logged a storage problem")
  grep -q 'finished a save that was interrupted' <<<"$after_log" && finished=1
  removed=$(grep -o 'removed [0-9]* temporary files' <<<"$after_log" | awk '{s += $2} END {print s + 0}')
  local verdict=ok
  if [[ ${#problems[@]} -gt 0 ]]; then
    verdict=$(IFS=';'; echo "${problems[*]}" | tr ' ' '_')
  elif [[ -z "${CRASH_TEST_KEEP:-}" ]]; then
    rm -rf "$p"
  fi
  echo "next $key $outcome $finished $removed $verdict"
}
export -f kill_point next_run state_key run_game profile_of loaded_from_trace leftovers payout_of normalise
export bin work next_seed
export run_args_text="${run_args[*]}"

# Runs "$@" once per input line of arguments, $jobs at a time.
parallel() {
  xargs -P "$jobs" -L 1 bash -c 'read -ra run_args <<<"$run_args_text"; "$@"' _ "$@"
}

sweep() {
  local name=$1 init=$2 save=$3 seed=$4
  local t0=$SECONDS
  plan_sweep "$name" "$init" "$save" "$seed" || return 0
  local s=$work/$name
  awk -v n="$name" -v i="$init" -v e="$seed" '{print n, $1, $2, $3, i, e}' "$s/points" |
    parallel kill_point >"$s/kills"
  # One next run per distinct state left on the disk; kills that left the same state share it.
  awk '!seen[$6]++ {print $2, $6}' "$s/kills" | while read -r line key; do
    echo "$name $line $key"
  done | parallel next_run >"$s/nexts"
  # Every kill with the outcome of the next run from its state.
  awk 'NR == FNR {next_of[$2] = $3 " " $4 " " $5 " " $6; next} {print $0, "|", next_of[$6]}' \
    "$s/nexts" "$s/kills" >"$s/results"
  [[ -n "${CRASH_TEST_KEEP:-}" ]] || awk '$7 == "ok" && $12 == "ok" {print $2}' "$s/results" |
    while read -r line; do rm -rf "$s/p$line"; done
  local total hits states old new mixed records finished removed bad
  total=$(wc -l <"$s/kills")
  hits=$(awk '$4 == "hit"' "$s/kills" | wc -l)
  states=$(wc -l <"$s/nexts")
  old=$(awk '$9 == "old"' "$s/results" | wc -l)
  new=$(awk '$9 == "new"' "$s/results" | wc -l)
  mixed=$(awk '$9 != "old" && $9 != "new"' "$s/results" | wc -l)
  records=$(awk '$5 == "yes"' "$s/kills" | wc -l)
  finished=$(awk '{s += $10} END {print s + 0}' "$s/results")
  removed=$(awk '{s += $11} END {print s + 0}' "$s/results")
  bad=$(awk '$7 != "ok" || $12 != "ok"' "$s/results" | wc -l)
  echo "crash-test: $name: $total kills ($hits at the planned system call), $states distinct" \
    "states left on the disk; the next run read the old save after $old kills, the new one" \
    "after $new, anything else after $mixed; $records kills left a commit record ($finished" \
    "finished on the next start), $removed temporary files removed; $bad kills failed" \
    "($((SECONDS - t0)) s)"
  if [[ $bad -gt 0 ]]; then
    awk '$7 != "ok" || $12 != "ok" {print "crash-test:   line " $2 " (" $3 "): " $7 " / " $12}' \
      "$s/results" | tr '_' ' ' | head -20 || true
    fail_count=$((fail_count + bad))
  fi
  if [[ $hits -lt $total ]]; then
    awk '$4 != "hit" {print "crash-test:   missed: line " $2 " (" $3 ")"}' "$s/kills" | head -5 || true
    fail "$name: $((total - hits)) kills did not land on the planned system call"
  fi
}

mkdir -p "$work/empty"
sweep first-save "$work/empty" 1 1
# A profile from a finished first run, then the first save of the next one over it.
mkdir -p "$work/profile"
"$bin" "${run_args[@]}" --seed 1 --data-dir "$work/profile/d" >/dev/null 2>&1 ||
  fail "cannot make a profile"
sweep over-a-profile "$work/profile/d" 1 3

# --- a full disk and a read-only folder ----------------------------------------------------

tiny=$work/tiny
mkdir -p "$tiny"
if mount -t tmpfs -o size=1m,mode=0755 tmpfs "$tiny" 2>/dev/null; then
  mounts+=("$tiny")
  page=$(getconf PAGESIZE)
  full_runs=0 full_kept=0 full_saved=0
  for spare in 0 1 3 8 16 40; do
    for start in empty profile; do
      # The same start and seed as a sweep, whose whole saves are known.
      scenario=first-save seed=1
      [[ $start == profile ]] && scenario=over-a-profile seed=3
      s=$work/$scenario
      rm -rf "${tiny:?}"/*
      if [[ $start == empty ]]; then mkdir "$tiny/d"; else cp -a "$work/profile/d" "$tiny/d"; fi
      # Fill the disk so that about `spare` pages are left for the save.
      dd if=/dev/zero of="$tiny/filler" bs="$page" count=1000000 2>/dev/null || true
      for ((k = 0; k < spare; ++k)); do truncate -s -"$page" "$tiny/filler" 2>/dev/null || true; done
      rc=0
      run_game "$tiny/d" "$seed" "$work/full.out" || rc=$?
      full_runs=$((full_runs + 1))
      [[ $rc -eq 0 ]] || fail "full disk ($start, $spare pages): the run exited with $rc"
      profile_of "$tiny/d" >"$work/full.after"
      if cmp -s "$s/before" "$work/full.after"; then
        full_kept=$((full_kept + 1))
        grep -q 'cannot save' "$work/full.out.err" ||
          fail "full disk ($start, $spare pages): the failed save was not reported"
        # The next run, with room again, goes on from the untouched profile.
        rm -f "$tiny/filler"
        run_game "$tiny/d" "$next_seed" "$work/full.next" ||
          fail "full disk ($start, $spare pages): the next run failed"
        [[ "$(payout_of "$work/full.next")" == "$(cat "$s/cont-before.payout")" ]] ||
          fail "full disk ($start, $spare pages): the next run did not go on from the old profile"
      elif cmp -s "$s/after" "$work/full.after" || cmp -s "$s/final" "$work/full.after"; then
        full_saved=$((full_saved + 1))
      else
        fail "full disk ($start, $spare pages): the profile left is not one whole save"
      fi
      [[ $(leftovers "$tiny/d") -eq 0 ]] || fail "full disk ($start, $spare pages): temporary files left"
      rm -f "$tiny/filler"
    done
  done
  echo "crash-test: full disk: $full_runs runs on a 1 MiB tmpfs with 0 to 40 pages free:" \
    "$full_kept kept the old profile whole (each reported, the next run went on from it)," \
    "$full_saved saved a whole new one"

  # Read-only: a profile, and a save that was committed but not finished.
  rm -rf "${tiny:?}"/*
  cp -a "$work/profile/d" "$tiny/d"
  profile_of "$tiny/d" >"$work/ro.before"
  mount -o remount,ro "$tiny"
  rc=0
  run_game "$tiny/d" 3 "$work/ro.out" || rc=$?
  [[ $rc -eq 0 ]] || fail "read-only folder: the run exited with $rc"
  [[ "$(profile_of "$tiny/d")" == "$(cat "$work/ro.before")" ]] || fail "read-only folder: profile changed"
  # Said once, at start-up ("cannot be written"), or at the first failed save.
  grep -qE 'cannot be written|cannot save' "$work/ro.out.err" ||
    fail "read-only folder: the failed save was not reported"
  [[ $(grep -cE 'cannot be written|cannot save' "$work/ro.out.err") -le 1 ]] ||
    fail "read-only folder: reported more than once"
  mount -o remount,rw "$tiny"
  ro_pending=skipped
  # A kill between commit and renames, replayed on a read-only folder: the new save is read.
  s=$work/over-a-profile
  if [[ -f "$s/points" ]]; then
    line=$(awk '$2 == "rename"' "$s/points" | sed -n 2p | cut -d' ' -f1)
    ord=$(awk '$2 == "rename"' "$s/points" | sed -n 2p | cut -d' ' -f3)
    if [[ -n "$line" ]]; then
      rm -rf "${tiny:?}"/*
      cp -a "$work/profile/d" "$tiny/d"
      run_game "$tiny/d" 3 "$work/ro2.out" -o /dev/null -e trace=rename \
        -e inject="rename:signal=KILL:when=$((ord + 1))" || true
      if [[ -e "$tiny/d/.save-commit" ]]; then
        mount -o remount,ro "$tiny"
        rc=0
        run_game "$tiny/d" "$next_seed" "$work/ro2.next" -o "$work/ro2.tr" -yy -xx -s 65536 \
          -e trace=openat,read || rc=$?
        loaded_from_trace "$work/ro2.tr" >"$work/ro2.loaded"
        [[ $rc -eq 0 ]] || fail "read-only folder with an unfinished save: the run exited with $rc"
        cmp -s "$work/ro2.loaded" "$s/after" ||
          fail "read-only folder with an unfinished save: the committed save was not read whole"
        mount -o remount,rw "$tiny"
        ro_pending=ok
      else
        fail "read-only folder: the planned kill left no commit record"
      fi
    fi
  fi
  echo "crash-test: read-only folder: profile kept, save reported; unfinished save read whole: $ro_pending"
else
  # Without mount rights: writes refused by a file size limit of 0 stand in for a full disk.
  echo "crash-test: cannot mount a tmpfs (needs root): full disk stood in by a file size limit;" \
    "read-only check skipped"
  rm -rf "$work/fsize"
  cp -a "$work/profile/d" "$work/fsize"
  profile_of "$work/fsize" >"$work/fsize.before"
  rc=0
  (trap '' XFSZ; ulimit -f 0; run_game "$work/fsize" 3 "$work/fsize.out") || rc=$?
  [[ $rc -eq 0 ]] || fail "refused writes: the run exited with $rc"
  [[ "$(profile_of "$work/fsize")" == "$(cat "$work/fsize.before")" ]] ||
    fail "refused writes: the profile changed"
  [[ $(leftovers "$work/fsize") -eq 0 ]] || fail "refused writes: temporary files left"
fi

# --- the navigation mesh cache -------------------------------------------------------------

# The round and payout lines of a run's output (timings differ from run to run).
rounds_of() { grep -E '"event":"(round_end|payout)"' "$1" || true; }
cache_files() { find "$1/navmesh-cache" -name '*.navmesh' 2>/dev/null | wc -l; }

# Checks the folder $1 left by a killed or concurrent start: the next run ($2: a name for the
# messages) plays as a run from nothing would, reports no damaged cache and removes every
# temporary; the run after that reads the mesh back.
check_after_cache_write() {
  local dir=$1 what=$2 rc=0
  run_game "$dir" "$next_seed" "$dir.next" || rc=$?
  [[ $rc -eq 0 ]] || { fail "navmesh cache, $what: the next run exited with $rc"; return; }
  [[ "$(rounds_of "$dir.next")" == "$(cat "$work/navcache/reference.rounds")" ]] ||
    fail "navmesh cache, $what: the next run played another round"
  ! grep -q 'is damaged' "$dir.next.err" "$dir/hordetown.log" ||
    fail "navmesh cache, $what: a torn cache file was found"
  [[ $(leftovers "$dir") -eq 0 ]] || fail "navmesh cache, $what: temporary files are left"
  [[ $(cache_files "$dir") -eq 1 ]] || fail "navmesh cache, $what: not one cache file"
  local lines
  lines=$(grep -c 'navigation mesh read from' "$dir/hordetown.log" || true)
  run_game "$dir" "$next_seed" "$dir.third" || true
  [[ $(grep -c 'navigation mesh read from' "$dir/hordetown.log" || true) -gt $lines ]] ||
    fail "navmesh cache, $what: the run after the next did not read the mesh back"
}

navcache_test() {
  local s=$work/navcache t0=$SECONDS
  mkdir -p "$s"
  run_game "$s/reference" "$next_seed" "$s/reference.out" ||
    { fail "navmesh cache: the reference run failed"; return; }
  rounds_of "$s/reference.out" >"$s/reference.rounds"
  run_game "$s/base" 1 "$s/base.out" -o "$s/base.tr" -yy -s 64 ||
    { fail "navmesh cache: the traced cold run failed"; return; }
  # Every system call on the cache folder, numbered per system call as strace counts them.
  awk 'match($0, /^[a-z0-9_]+\(/) {
         sc = substr($0, 1, RLENGTH - 1); count[sc]++
         if (index($0, "navmesh-cache")) print NR, sc, count[sc]
       }' "$s/base.tr" >"$s/points"
  grep -q ' write ' "$s/points" || { fail "navmesh cache: the cold run kept no mesh"; return; }
  local line sc ord kills=0 missed=0
  while read -r line sc ord; do
    local p=$s/p$line rc=0
    run_game "$p" 1 "$p.out" -o /dev/null -e trace="$sc" -e inject="$sc:signal=KILL:when=$ord" ||
      rc=$?
    kills=$((kills + 1))
    [[ $rc -ne 0 ]] || { missed=$((missed + 1)); continue; }
    check_after_cache_write "$p" "killed at $sc#$ord"
  done <"$s/points"
  [[ $missed -eq 0 ]] || fail "navmesh cache: $missed of $kills kills did not land"
  # Four cold starts at once on one folder: one of them holds the folder, all keep the mesh.
  local pids=() i
  for i in 1 2 3 4; do
    run_game "$s/together" 1 "$s/together.$i" & pids+=($!)
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || fail "navmesh cache: game $((i + 1)) of four started at once failed"
  done
  for i in 2 3 4; do
    [[ "$(rounds_of "$s/together.$i")" == "$(rounds_of "$s/together.1")" ]] ||
      fail "navmesh cache: games started at once played different rounds"
  done
  ! grep -q 'is damaged' "$s"/together.*.err || fail "navmesh cache: a game started at once saw a torn file"
  # The game that held the folder saved its round: from nothing again, the cache left as it is.
  find "$s/together" -maxdepth 1 \( -name 'TeamSettingsData*' -o -name 'ZombieLock*' \
    -o -name 'prefs.sqlite3*' \) -delete
  check_after_cache_write "$s/together" "four games at once"
  echo "crash-test: navmesh cache: $kills kills at the cache's system calls" \
    "($(cut -d' ' -f2 "$s/points" | sort | uniq -c | sort -rn | awk '{printf "%s%s %s", sep, $1, $2; sep=", "}'))," \
    "four games at once; $((SECONDS - t0)) s"
}
navcache_test

echo "crash-test: $((SECONDS - started)) s in all, $fail_count failures"
[[ $fail_count -eq 0 ]]
