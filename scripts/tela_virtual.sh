# A virtual display and its window manager for the real-window scripts, sourced by them, and
# the questions they ask about its windows.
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

espera_sumir() { # ID: waits up to 5 s for the window to go
  local inicio=$SECONDS
  while [ $((SECONDS - inicio)) -lt 5 ]; do
    if ! xdotool search --onlyvisible --name '.*' 2>/dev/null | grep -qx "$1"; then
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# Position of a window in the window manager's stacking order (bottom first); -1 when absent.
posicao_na_pilha() {
  local alvo i=0 w
  alvo=$(printf '0x%x' "$1")
  for w in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//; s/,/ /g'); do
    if [ "$((w))" -eq "$((alvo))" ]; then
      echo "$i"
      return
    fi
    i=$((i + 1))
  done
  echo -1
}

geometria() { # ID -> "X Y W H" of the window's client area on the screen (xwininfo: xdotool
  # counts the window manager's frame twice)
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                           /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF} END {print x, y, w, h}'
}

# espera_ativa_id ID [SEGUNDOS]: waits up to SEGUNDOS (5) for the window ID to have the
# keyboard; false when it does not.
espera_ativa_id() {
  local limite=$((SECONDS + ${2:-5}))
  while [ "$SECONDS" -lt "$limite" ]; do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  return 1
}
