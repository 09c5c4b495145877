# Shared by tools/test.sh and tools/sanitize.sh (sourced, from the repository
# root).

# Configures a build folder: the generator and build type only the first time
# (a folder keeps its own), the given options every time. Warnings in our own
# code are errors.
configure() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -DVK_WERROR=ON "$@" > /dev/null
  else
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_WERROR=ON "$@" > /dev/null
  fi
}

# The editor tests need an X display: start a private Xvfb on the first free
# display number from FIRST to LAST when there is none, and end it (by its
# process id) when the script exits. With a display, the editor tests must
# run: not reaching it fails them.
start_private_display() {
  XVFB_PID=""
  if [ -z "${DISPLAY:-}" ] && command -v Xvfb > /dev/null; then
    for n in $(seq "$1" "$2"); do
      [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
      XVFB_PID=$!
      for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
      export DISPLAY=":$n"
      break
    done
  fi
  if [ -n "${DISPLAY:-}" ]; then export VK_REQUIRE_DISPLAY=1; fi
  trap '[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2> /dev/null || true' EXIT
}
