#!/usr/bin/env bash
# Smoke test of the real program in a real (virtual) window system:
#   scripts/fumaca_janela.sh BINARY OUT.png
# Starts the program under Xvfb from a temporary copy of its folder (a fresh database, so no
# user's data is touched), waits for the unit confirmation window, types a CNPJ into it and
# saves a screenshot of the whole screen. Fails with a message when the window doesn't come.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "uso: $0 PROGRAMA SAIDA.png" >&2
  exit 2
fi
if [ ! -f "$1" ] || [ ! -x "$1" ]; then
  echo "fumaça: programa não encontrado: $1" >&2
  exit 2
fi
programa=$(readlink -f -- "$1")
saida=$2
espera_max=${FUMACA_ESPERA:-30}            # seconds for the confirmation window (start-up pause + splash = 7 s)
titulo='Confirma.*o de Unidade Gestora'    # "Confirmação de Unidade Gestora"
cnpj=40718265000144

for ferramenta in Xvfb xdotool import; do
  if ! command -v "$ferramenta" >/dev/null 2>&1; then
    echo "fumaça: falta a ferramenta '$ferramenta'" >&2
    exit 2
  fi
done

temp=$(mktemp -d "${TMPDIR:-/tmp}/orve-fumaca-XXXXXX")
pid_xvfb=
pid_programa=
encerra() {
  # Only the processes this script started, by their ids.
  if [ -n "$pid_programa" ] && kill -0 "$pid_programa" 2>/dev/null; then
    kill "$pid_programa" 2>/dev/null || true
    wait "$pid_programa" 2>/dev/null || true
  fi
  if [ -n "$pid_xvfb" ] && kill -0 "$pid_xvfb" 2>/dev/null; then
    kill "$pid_xvfb" 2>/dev/null || true
    wait "$pid_xvfb" 2>/dev/null || true
  fi
  rm -rf "$temp"
}
trap encerra EXIT
trap 'exit 130' INT TERM

# The program and its templates; the database is created afresh beside the copy.
pasta=$(dirname "$programa")
mkdir -p "$temp/programa"
cp "$programa" "$temp/programa/"
if [ -d "$pasta/saida" ]; then
  cp -r "$pasta/saida" "$temp/programa/"
fi
copia="$temp/programa/$(basename "$programa")"

# A free display number: no lock file, no socket, and a server that stays up.
tela=
for n in 91 92 93 94 95 96 97 98 99; do
  if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then
    continue
  fi
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >"$temp/xvfb.log" 2>&1 &
  pid_xvfb=$!
  for _ in $(seq 50); do
    if [ -e "/tmp/.X11-unix/X$n" ] || ! kill -0 "$pid_xvfb" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  if kill -0 "$pid_xvfb" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
    tela=":$n"
    break
  fi
  wait "$pid_xvfb" 2>/dev/null || true
  pid_xvfb=
done
if [ -z "$tela" ]; then
  echo "fumaça: nenhuma tela livre entre :91 e :99 para o Xvfb" >&2
  cat "$temp/xvfb.log" >&2 || true
  exit 1
fi
export DISPLAY=$tela
# The engine's configuration and user data of this run stay in the temporary folder too.
export XDG_CONFIG_HOME="$temp/config" XDG_DATA_HOME="$temp/dados"

(cd "$temp/programa" && env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$copia") \
  >"$temp/programa.log" 2>&1 &
pid_programa=$!

janela=
inicio=$SECONDS
while [ $((SECONDS - inicio)) -lt "$espera_max" ]; do
  if ! kill -0 "$pid_programa" 2>/dev/null; then
    echo "fumaça: o programa terminou antes de abrir a janela de confirmação" >&2
    cat "$temp/programa.log" >&2 || true
    exit 1
  fi
  janela=$(xdotool search --onlyvisible --name "$titulo" 2>/dev/null | head -n 1 || true)
  if [ -n "$janela" ]; then
    break
  fi
  sleep 0.5
done
if [ -z "$janela" ]; then
  import -window root "$saida" 2>/dev/null || true
  echo "fumaça: a janela \"Confirmação de Unidade Gestora\" não apareceu em ${espera_max} s" \
       "(tela salva em $saida)" >&2
  cat "$temp/programa.log" >&2 || true
  exit 1
fi

# No window manager runs here: stand in for it, filling the screen with the maximised main
# frame, keeping the confirmation window above it and giving it the keyboard; then type.
sleep 0.5
for quadro in $(xdotool search --onlyvisible --name '^ORVE - Orvenal$' 2>/dev/null || true); do
  xdotool windowmove "$quadro" 0 0 windowsize "$quadro" 100% 100% 2>/dev/null || true
done
xdotool windowraise "$janela" 2>/dev/null || true
xdotool windowfocus --sync "$janela" 2>/dev/null || xdotool windowfocus "$janela" || true
sleep 0.3
xdotool type --delay 40 "$cnpj"
sleep 0.7

mkdir -p "$(dirname "$saida")"
import -window root "$saida"
if ! kill -0 "$pid_programa" 2>/dev/null; then
  echo "fumaça: o programa terminou depois de abrir a janela" >&2
  cat "$temp/programa.log" >&2 || true
  exit 1
fi
echo "fumaça: janela de confirmação aberta (${SECONDS}s), CNPJ digitado, tela em $saida"

# From the confirmation to one note typed and stored.
. "$(dirname "$0")/fumaca_notas.sh"
fumaca_notas
