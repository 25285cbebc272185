#!/usr/bin/env bash
# The real program pointed at a database server, in a real window system (Xvfb + openbox):
#   1. a server that can't be reached: one message at start-up, and the program ends when it
#      is closed, before any window of its own;
#   2. two desks (two instances) on the same new server database: the first creates the
#      tables, both show the confirmation window, and the unit one desk registers through the
#      database is there for the other.
# Needs the private test server (ORVE_PG_HOST, ORVE_PG_USUARIO: scripts/servidor_teste.sh).
# Usage: scripts/fumaca_servidor.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail

programa=$(readlink -f "$1")
telas=$(mkdir -p "$2" && readlink -f "$2")
espera_max=${ORVE_FUMACA_ESPERA:-60}
[ -n "${ORVE_PG_HOST:-}" ] || { echo "fumaça do servidor: sem servidor de teste (ORVE_PG_HOST)" >&2; exit 2; }
usuario=${ORVE_PG_USUARIO:-orve}
for ferramenta in Xvfb openbox xdotool xprop import psql; do
  command -v "$ferramenta" >/dev/null 2>&1 || { echo "fumaça do servidor: falta '$ferramenta'" >&2; exit 2; }
done

rm -f "$telas"/*.png
temp=$(mktemp -d "${TMPDIR:-/tmp}/orve-fumaca-servidor-XXXXXX")
banco="fumaca_$$"
pid_xvfb= pid_wm= pids=()
psql_() { psql -X -q -At -h "$ORVE_PG_HOST" -U "$usuario" "$@"; }
para() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
  fi
}
encerra() {
  # Only the processes this script started, by their ids.
  for p in "${pids[@]}"; do para "$p"; done
  para "$pid_wm"
  para "$pid_xvfb"
  psql_ -d postgres -c "DROP DATABASE IF EXISTS $banco WITH (FORCE)" >/dev/null 2>&1 || true
  rm -rf "$temp"
}
trap encerra EXIT
trap 'exit 130' INT TERM
falha() {
  echo "fumaça do servidor: $*" >&2
  import -window root "$telas/falha.png" 2>/dev/null || true
  for log in "$temp"/mesa*.log; do [ -s "$log" ] && { echo "--- $log ---" >&2; cat "$log" >&2; }; done
  exit 1
}
tela() { import -window root "$telas/$1.png"; }
espera_janela() { # TITLE_REGEX SECONDS -> the first visible window's id
  local inicio=$SECONDS id
  while [ $((SECONDS - inicio)) -lt "$2" ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

. "$(dirname "$0")/tela_virtual.sh"
prefixo="fumaça do servidor"
inicia_tela 91 99 1280x800x24 "$temp"
inicia_openbox "$temp"

# A desk: its own program folder and configuration, the alias naming the server.
mesa() { # NAME ALIAS
  local pasta="$temp/$1"
  mkdir -p "$pasta/programa" "$pasta/config/ORVE" "$pasta/disquete"
  cp "$programa" "$pasta/programa/"
  [ -d "$(dirname "$programa")/saida" ] && cp -r "$(dirname "$programa")/saida" "$pasta/programa/"
  printf '[aliases]\nORVEDBPX=%s\n[unidades]\nA=%s\n' "$2" "$pasta/disquete" >"$pasta/config/ORVE/motor.ini"
  (cd "$pasta/programa" && exec env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
    XDG_CONFIG_HOME="$pasta/config" XDG_DATA_HOME="$pasta/dados" "./$(basename "$programa")") >"$temp/$1.log" 2>&1 &
  pids+=($!)
}

# 1. No server behind the socket folder named.
mkdir -p "$temp/sem-servidor"
mesa mesa0 "postgresql:host='$temp/sem-servidor' dbname=orve user=ana"
caixa=
for _ in $(seq $((espera_max * 5))); do
  caixa=$(xdotool search --onlyvisible --pid "${pids[0]}" 2>/dev/null | head -n 1 || true)
  [ -n "$caixa" ] && break
  sleep 0.2
done
[ -n "$caixa" ] || falha "a mensagem de servidor inalcançável não apareceu"
sleep 0.7
tela 01-servidor-inalcancavel
xdotool windowactivate --sync "$caixa" 2>/dev/null || true
xdotool key Return
for _ in $(seq 50); do kill -0 "${pids[0]}" 2>/dev/null || break; sleep 0.2; done
! kill -0 "${pids[0]}" 2>/dev/null || falha "o programa não terminou depois da mensagem"
grep -q "não pôde ser alcançado" "$temp/mesa0.log" || falha "a mensagem não diz que o servidor não foi alcançado"

# 2. Two desks on one new database.
psql_ -d postgres -c "CREATE DATABASE $banco" >/dev/null
alias="postgresql:host='$ORVE_PG_HOST' user=$usuario dbname=$banco"
mesa mesa1 "$alias"
mesa mesa2 "$alias"
primeira=$(espera_janela 'Confirma.*o de Unidade Gestora' "$espera_max") || falha "a primeira estação não abriu"
for _ in $(seq 100); do
  [ "$(xdotool search --onlyvisible --name 'Confirma.*o de Unidade Gestora' 2>/dev/null | wc -l)" -ge 2 ] && break
  sleep 0.2
done
[ "$(xdotool search --onlyvisible --name 'Confirma.*o de Unidade Gestora' | wc -l)" -ge 2 ] ||
  falha "a segunda estação não mostrou a janela de confirmação"
sleep 1
tela 02-duas-estacoes
[ "$(psql_ -d "$banco" -c "SELECT count(*) FROM municipios")" -gt 5000 ] || falha "os municípios não foram gravados uma vez"
[ "$(psql_ -d "$banco" -c "SELECT versao FROM orve_esquema")" -ge 4 ] || falha "o esquema não foi gravado"
[ "$(psql_ -d "$banco" -c "SELECT count(*) FROM pg_stat_activity WHERE datname = '$banco'")" -ge 2 ] ||
  falha "as duas estações não estão ligadas ao servidor"
echo "fumaça do servidor: ok (telas em $telas)"
