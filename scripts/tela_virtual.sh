# A virtual display and its window manager for the real-window scripts, sourced by them.
# Sets the caller's pid_xvfb and pid_wm (which the caller stops, by id, when it ends) and
# exports DISPLAY. Messages start with $prefixo; logs go into the folder given.

# inicia_tela FIRST LAST GEOMETRY FOLDER: Xvfb on the first free display number between FIRST
# and LAST (no lock file, no socket, and a server that answers). Exits the script when none.
inicia_tela() {
  local primeiro=$1 ultimo=$2 geometria=$3 pasta=$4 n livre=
  for n in $(seq "$primeiro" "$ultimo"); do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
      continue
    fi
    Xvfb ":$n" -screen 0 "$geometria" -nolisten tcp >"$pasta/xvfb.log" 2>&1 &
    pid_xvfb=$!
    # The socket comes before the server answers: wait for an answer too.
    for _ in $(seq 100); do
      if ! kill -0 "$pid_xvfb" 2>/dev/null || DISPLAY=":$n" xprop -root >/dev/null 2>&1; then
        break
      fi
      sleep 0.1
    done
    if kill -0 "$pid_xvfb" 2>/dev/null && DISPLAY=":$n" xprop -root >/dev/null 2>&1; then
      livre=":$n"
      break
    fi
    wait "$pid_xvfb" 2>/dev/null || true
    pid_xvfb=
  done
  if [ -z "$livre" ]; then
    echo "$prefixo: nenhuma tela livre entre :$primeiro e :$ultimo para o Xvfb" >&2
    cat "$pasta/xvfb.log" >&2 || true
    exit 1
  fi
  export DISPLAY=$livre
}

# inicia_openbox FOLDER: openbox on $DISPLAY, waited for until it manages windows (it runs its
# startup command only then; a window mapped before may never be shown). Exits the script
# when it does not come up in 10 s.
inicia_openbox() {
  local pasta=$1
  HOME="$pasta" openbox --sm-disable --startup "touch '$pasta/openbox-pronto'" >"$pasta/openbox.log" 2>&1 &
  pid_wm=$!
  for _ in $(seq 100); do
    [ -e "$pasta/openbox-pronto" ] && return 0
    kill -0 "$pid_wm" 2>/dev/null || break
    sleep 0.1
  done
  echo "$prefixo: o openbox não ficou pronto" >&2
  cat "$pasta/openbox.log" >&2 || true
  exit 1
}
