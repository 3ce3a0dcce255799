# Shell functions the scripts share. Sourced, not run: a script sets `root`
# (the checkout) and then
#
#   . "$root/scripts/lib.sh"
#
# POSIX sh, like the scripts. Nothing here exits the caller: each function
# returns non-zero with a line on stderr, and the caller decides.

# The packages of scripts/bootstrap, once per run of scripts/test: that
# script runs it first and exports MIRAVO_BOOTSTRAPPED=1, and the stages it
# starts then skip it. A stage started by hand runs it. Arguments go to
# bootstrap (a subset of its packages).
bootstrap_once() {
  [ "${MIRAVO_BOOTSTRAPPED:-}" = 1 ] && return 0
  "$root/scripts/bootstrap" "$@"
}

# start_xvfb WORK SCREEN: a virtual X server on a display it picks itself
# (SCREEN as WIDTHxHEIGHTxDEPTH), its log in WORK/xvfb.log. Sets xvfb_pid
# (the caller ends it by that id) and exports DISPLAY. Waits up to 10 s for
# the server to be ready.
#
# -noreset: by default the server resets itself whenever its last client
# leaves, and a client that connects during that reset may never get its
# set-up answered. The stages start one client after another (OBS once
# more after the first has ended, a dialog per case), and a heavy client's
# reset on a loaded machine is long enough for the next to fall into it.
start_xvfb() {
  # The server writes the display it took to descriptor 3 once it is ready.
  Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp -noreset 3>"$1/display" >"$1/xvfb.log" 2>&1 &
  xvfb_pid=$!
  xvfb_tries=0
  until [ -s "$1/display" ]; do
    xvfb_tries=$((xvfb_tries + 1))
    if [ "$xvfb_tries" -gt 100 ]; then
      echo "Xvfb did not start in 10 s: $(cat "$1/xvfb.log")" >&2
      return 1
    fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb ended: $(cat "$1/xvfb.log")" >&2
      return 1
    fi
    sleep 0.1
  done
  DISPLAY=":$(head -n 1 "$1/display")"
  export DISPLAY
}

# stop_process PID...: asks each process to end (SIGTERM), gives each up to
# 10 s, then SIGKILL, and reaps it. Empty arguments are passed over.
stop_process() {
  for stop_pid in "$@"; do
    if [ -n "$stop_pid" ]; then kill "$stop_pid" 2>/dev/null || true; fi
  done
  for stop_pid in "$@"; do
    [ -n "$stop_pid" ] || continue
    stop_tries=0
    while kill -0 "$stop_pid" 2>/dev/null && [ "$stop_tries" -lt 100 ]; do
      stop_tries=$((stop_tries + 1))
      sleep 0.1
    done
    kill -9 "$stop_pid" 2>/dev/null || true
    wait "$stop_pid" 2>/dev/null || true
  done
}

# The sanitizer builds' compilers: Debian's clang unless told otherwise.
sanitizer_cc=${MIRAVO_SANITIZER_CC:-clang-14}
sanitizer_cxx=${MIRAVO_SANITIZER_CXX:-clang++-14}

# configure_sanitizer_build BUILD KIND FUZZ: configures BUILD with clang for
# KIND (address or thread), FUZZ (ON or OFF) the libFuzzer targets.
configure_sanitizer_build() {
  CC="$sanitizer_cc" CXX="$sanitizer_cxx" cmake -S "$root" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$sanitizer_cc" -DCMAKE_CXX_COMPILER="$sanitizer_cxx" \
    -DMIRAVO_SANITIZE="$2" -DMIRAVO_FUZZ="$3"
}

# Exports the sanitizer runtimes' options for whatever runs next: every
# report fails and leaks are looked for, with the suppressions of
# tests/sanitizers (uninstrumented system libraries only). The builds also
# compile those suppressions in as their defaults, so a test run without
# these options is judged alike.
export_sanitizer_options() {
  sanitizer_supp="$root/tests/sanitizers"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:detect_odr_violation=2:suppressions=$sanitizer_supp/asan.supp"
  LSAN_OPTIONS="suppressions=$sanitizer_supp/lsan.supp:print_suppressions=0"
  UBSAN_OPTIONS="suppressions=$sanitizer_supp/ubsan.supp:print_stacktrace=1:halt_on_error=1"
  TSAN_OPTIONS="suppressions=$sanitizer_supp/tsan.supp:print_suppressions=0:halt_on_error=1:second_deadlock_stack=1"
  export ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS
}
