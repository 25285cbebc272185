#!/usr/bin/env bash
# Smoke test of the updater in a real (virtual) window system:
#   scripts/fumaca_setup.sh SETUP SAIDA.png
# Builds a temporary installation (an old VisualOrve in a folder that stands for /opt), puts
# the updater beside a new VisualOrve, starts it under Xvfb (with openbox when installed) and
# keeps a screenshot of its window in SAIDA.png. A window kept on top (as the main program keeps
# some of its windows) is open before the updater starts and lies where the updater appears: the
# script checks that the updater's window, and later its message box, are stacked above it. Where a private mount namespace can be had
# (unshare), the temporary folder is mounted on /opt for the updater alone: the script then
# presses "Atualizar", keeps the message box in SAIDA-mensagem.png and checks that the
# temporary installation holds the new copy and that the updater ended. The real /opt is
# never touched.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "uso: $0 SETUP SAIDA.png" >&2
  exit 2
fi
if [ ! -f "$1" ] || [ ! -x "$1" ]; then
  echo "fumaça setup: programa não encontrado: $1" >&2
  exit 2
fi
setup=$(readlink -f -- "$1")
saida=$2
saida_mensagem="${saida%.png}-mensagem.png"
espera_max=${FUMACA_ESPERA:-20}
titulo_janela='^ORVE - Atualiza.*o de Datas e Valores Monet.*rios\.$'
titulo_caixa='^Atualiza.*o de Datas e Valores$'

for ferramenta in Xvfb xprop xdotool import; do
  if ! command -v "$ferramenta" >/dev/null 2>&1; then
    echo "fumaça setup: falta a ferramenta '$ferramenta'" >&2
    exit 2
  fi
done

temp=$(mktemp -d "${TMPDIR:-/tmp}/orve-fumaca-setup-XXXXXX")
pid_xvfb=
pid_wm=
pid_setup=
pid_topo=
encerra() {
  # Only the processes this script started, by their ids.
  for pid in "$pid_setup" "$pid_topo" "$pid_wm" "$pid_xvfb"; do
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$temp"
}
trap encerra EXIT
trap 'exit 130' INT TERM

# The temporary installation and the updater's folder with the new copy.
mkdir -p "$temp/opt/VisualOrve" "$temp/atualizador"
printf '#!/bin/sh\necho antigo\n' >"$temp/opt/VisualOrve/VisualOrve"
chmod 755 "$temp/opt/VisualOrve/VisualOrve"
printf '#!/bin/sh\necho novo\n' >"$temp/atualizador/VisualOrve"
cp "$setup" "$temp/atualizador/Setup"

# The updater sees the temporary folder as /opt when a private mount namespace is allowed.
isolado=()
if [ "$(id -u)" -eq 0 ]; then
  isolado=(unshare --mount --propagation private)
else
  isolado=(unshare --user --map-root-user --mount --propagation private)
fi
if ! "${isolado[@]}" mount --bind "$temp/opt" /opt 2>/dev/null; then
  echo "fumaça setup: sem namespace de montagem (unshare); só a janela será fotografada" >&2
  isolado=()
fi

. "$(dirname "$0")/tela_virtual.sh"
prefixo="fumaça setup"
inicia_tela 81 89 1024x600x24 "$temp"
com_gerenciador=0
if command -v openbox >/dev/null 2>&1; then
  # The stand-in for a stay-on-top window of the main program: openbox keeps xmessage in its
  # "above" layer, the layer where a window that asks to stay on top is kept.
  mkdir -p "$temp/.config/openbox"
  cat >"$temp/.config/openbox/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application name="xmessage">
      <layer>above</layer>
    </application>
  </applications>
</openbox_config>
XML
  inicia_openbox "$temp"
  com_gerenciador=1
fi

titulo_topo='Janela do ORVE sempre no topo'
id_topo=
if [ "$com_gerenciador" -eq 1 ] && command -v xmessage >/dev/null 2>&1; then
  # Over the middle of the screen, where the updater's window is centred.
  xmessage -title "$titulo_topo" -geometry 560x260+232+170 -bg '#ffe080' \
    "O atualizador deve abrir acima desta janela." >"$temp/xmessage.log" 2>&1 &
  pid_topo=$!
  for _ in $(seq 100); do
    id_topo=$(xdotool search --onlyvisible --name "^$titulo_topo\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id_topo" ] && break
    sleep 0.1
  done
  if [ -z "$id_topo" ]; then
    echo "fumaça setup: a janela sempre no topo (xmessage) não apareceu" >&2
    exit 1
  fi
  if ! xprop -id "$id_topo" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; then
    echo "fumaça setup: o openbox não pôs a janela de teste no topo" >&2
    exit 1
  fi
else
  echo "fumaça setup: sem openbox ou xmessage; o empilhamento não será conferido" >&2
fi

# acima JANELA NOME: fails the script unless window JANELA lies above the stay-on-top window in
# the window manager's stacking order (bottom to top).
acima() {
  [ -n "$id_topo" ] || return 0
  local pos_janela pos_topo
  pos_janela=$(posicao_na_pilha "$(($1))")
  pos_topo=$(posicao_na_pilha "$((id_topo))")
  if [ "$pos_janela" -lt 0 ] || [ "$pos_topo" -lt 0 ] || [ "$pos_janela" -lt "$pos_topo" ]; then
    echo "fumaça setup: $2 está abaixo da janela sempre no topo (pilha: $(xprop -root _NET_CLIENT_LIST_STACKING))" >&2
    return 1
  fi
}

if [ ${#isolado[@]} -gt 0 ]; then
  "${isolado[@]}" sh -c 'mount --bind "$1" /opt && shift && exec "$@"' sh "$temp/opt" \
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$temp/atualizador/Setup" \
    >"$temp/setup.log" 2>&1 &
else
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$temp/atualizador/Setup" \
    >"$temp/setup.log" 2>&1 &
fi
pid_setup=$!

espera_janela() { # title regex -> window id on stdout, or nothing after the wait
  local inicio=$SECONDS id
  while [ $((SECONDS - inicio)) -lt "$espera_max" ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    if ! kill -0 "$pid_setup" 2>/dev/null; then
      return 0
    fi
    sleep 0.3
  done
}

janela=$(espera_janela "$titulo_janela")
mkdir -p "$(dirname "$saida")"
if [ -z "$janela" ]; then
  import -window root "$saida" 2>/dev/null || true
  if kill -0 "$pid_setup" 2>/dev/null; then
    echo "fumaça setup: a janela do atualizador não apareceu em ${espera_max} s (tela salva em $saida)" >&2
  else
    wait "$pid_setup" && rc=0 || rc=$?
    pid_setup=
    echo "fumaça setup: o atualizador terminou (código $rc) sem abrir a janela (tela salva em $saida)" >&2
  fi
  cat "$temp/setup.log" >&2 || true
  exit 1
fi
sleep 0.7
import -window root "$saida"
if ! acima "$janela" "a janela do atualizador"; then
  echo "fumaça setup: tela em $saida" >&2
  exit 1
fi

if [ ${#isolado[@]} -eq 0 ]; then
  echo "fumaça setup: janela aberta, tela em $saida"
  exit 0
fi

# "Atualizar": the button's middle, in the window's own coordinates.
xdotool mousemove --window "$janela" 52 52 click 1
caixa=$(espera_janela "$titulo_caixa")
if [ -z "$caixa" ]; then
  import -window root "$saida_mensagem" 2>/dev/null || true
  echo "fumaça setup: a caixa de mensagem não apareceu (tela em $saida_mensagem)" >&2
  cat "$temp/setup.log" >&2 || true
  exit 1
fi
sleep 0.5
import -window root "$saida_mensagem"
if ! acima "$caixa" "a caixa de mensagem"; then
  echo "fumaça setup: tela em $saida_mensagem" >&2
  exit 1
fi
if ! grep -q novo "$temp/opt/VisualOrve/VisualOrve"; then
  echo "fumaça setup: a instalação temporária não recebeu a nova cópia" >&2
  exit 1
fi

# Closing the message box (Return on its OK button, typed into the focused window) ends the
# updater.
xdotool windowactivate --sync "$caixa" 2>/dev/null || xdotool windowfocus --sync "$caixa" 2>/dev/null || true
sleep 0.3
xdotool key Return 2>/dev/null
for _ in $(seq 50); do
  kill -0 "$pid_setup" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid_setup" 2>/dev/null; then
  echo "fumaça setup: o atualizador não terminou depois da mensagem" >&2
  exit 1
fi
wait "$pid_setup" && rc=0 || rc=$?
pid_setup=
if [ "$rc" -ne 0 ]; then
  echo "fumaça setup: o atualizador terminou com o código $rc" >&2
  cat "$temp/setup.log" >&2 || true
  exit 1
fi
echo "fumaça setup: janela em $saida, mensagem em $saida_mensagem, instalação temporária atualizada"
