#!/usr/bin/env bash
# The import of a unit's Paradox tables through the real program in a real window system
# (Xvfb with openbox), driven with xdotool:
#   scripts/fumaca_tabelas.sh PROGRAMA GERADOR_DE_TABELAS PASTA_DAS_TELAS
# GERADOR_DE_TABELAS (built with the tests: build/tests/gera_tabelas_unidade) writes the unit's
# tables (pxlib, level 5, code page 850) into a folder of this run. Steps:
#   1. the confirmation window comes up; the main window's "&Unidades Gestoras" >
#      "Importar Tabelas Paradox..." through the keyboard;
#   2. the file dialog: a table of the folder typed, Enter;
#   3. the review: nothing stored yet (read with sqlite3);
#   4. "&Importar" (Alt+I): the message of the import, Enter; the notes and the open month are
#      in the database;
#   5. the unit confirmed and started from the confirmation window;
#      "&Notas Fiscais" > "&Controle Geral": the listing shows the imported notes.
# Each step leaves a screenshot in PASTA_DAS_TELAS. Fails with a message at the first step that
# does not hold.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "uso: $0 PROGRAMA GERADOR_DE_TABELAS PASTA_DAS_TELAS" >&2
  exit 2
fi
for executavel in "$1" "$2"; do
  if [ ! -f "$executavel" ] || [ ! -x "$executavel" ]; then
    echo "fumaça: programa não encontrado: $executavel" >&2
    exit 2
  fi
done
programa=$(readlink -f -- "$1")
gerador=$(readlink -f -- "$2")
telas=$3
espera_max=${FUMACA_ESPERA:-30}
unidade=40718265000144

for ferramenta in Xvfb openbox xdotool xprop xwininfo import sqlite3; do
  if ! command -v "$ferramenta" >/dev/null 2>&1; then
    echo "fumaça: falta a ferramenta '$ferramenta'" >&2
    exit 2
  fi
done

mkdir -p "$telas"
rm -f "$telas"/*.png
temp=$(mktemp -d "${TMPDIR:-/tmp}/orve-fumaca-tabelas-XXXXXX")
pid_xvfb=
pid_wm=
pid_programa=
para() {
  local pid=$1
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
}
encerra() {
  # Only the processes this script started, by their ids.
  para "$pid_programa"
  para "$pid_wm"
  para "$pid_xvfb"
  rm -rf "$temp"
}
trap encerra EXIT
trap 'exit 130' INT TERM

falha() {
  echo "fumaça: $*" >&2
  import -window root "$telas/falha.png" 2>/dev/null || true
  echo "fumaça: tela no momento da falha em $telas/falha.png" >&2
  if [ -s "$temp/programa.log" ]; then
    echo "--- saída do programa ---" >&2
    cat "$temp/programa.log" >&2
  fi
  exit 1
}

tela() { import -window root "$telas/$1.png"; }

espera_janela() {
  local titulo=$1 segundos=${2:-5} id inicio=$SECONDS
  while [ $((SECONDS - inicio)) -lt "$segundos" ]; do
    if [ -n "$pid_programa" ] && ! kill -0 "$pid_programa" 2>/dev/null; then
      falha "o programa terminou (esperando \"$titulo\")"
    fi
    id=$(xdotool search --onlyvisible --name "$titulo" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# The value the database gives for `sql`, waiting up to 5 s for it to become `esperado`.
espera_valor() {
  local sql=$1 esperado=$2 valor inicio=$SECONDS
  while [ $((SECONDS - inicio)) -lt 5 ]; do
    valor=$(sqlite3 "$banco" "$sql" 2>/dev/null || true)
    [ "$valor" = "$esperado" ] && return 0
    sleep 0.2
  done
  echo "$valor"
  return 1
}

# ---------------------------------------------------------------------------------------------
pasta=$(dirname "$programa")
mkdir -p "$temp/programa"
cp "$programa" "$temp/programa/"
if [ -d "$pasta/saida" ]; then
  cp -r "$pasta/saida" "$temp/programa/"
fi
copia="$temp/programa/$(basename "$programa")"
banco="$temp/programa/based/orve.sqlite"
"$gerador" "$temp/tabelas" || falha "o gerador não escreveu as tabelas"

. "$(dirname "$0")/tela_virtual.sh"
prefixo=fumaça
inicia_tela 93 99 1280x800x24 "$temp"
export XDG_CONFIG_HOME="$temp/config" XDG_DATA_HOME="$temp/dados" XDG_CACHE_HOME="$temp/cache"
inicia_openbox "$temp"

(cd "$temp/programa" && env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$copia") \
  >"$temp/programa.log" 2>&1 &
pid_programa=$!

# 1. The confirmation window; then the menu of the main window.
confirmacao=$(espera_janela 'Confirma.*o de Unidade Gestora' "$espera_max") ||
  falha "a janela \"Confirmação de Unidade Gestora\" não apareceu em ${espera_max} s"
principal=$(espera_janela '^ORVE - Orvenal$' 5) || falha "a janela principal não apareceu"
sleep 1
[ "$(sqlite3 "$banco" 'SELECT count(*) FROM MOVIMENTO;')" = "0" ] || falha "o banco novo já tem notas"
xdotool windowactivate --sync "$principal" 2>/dev/null || true
sleep 0.3
# "&Unidades Gestoras": Up from the top wraps to "&Sair", Up again (over the separator) to
# "Importar Tabelas Paradox...".
xdotool key alt+u
sleep 0.4
xdotool key Up
sleep 0.2
xdotool key Up
sleep 0.3
tela 01-menu-unidades
xdotool key Return

# 2. The file dialog: a table of the folder.
dialogo=$(espera_janela '^Importar Tabelas Paradox$' 5) || falha "o diálogo de escolha da pasta não apareceu"
sleep 0.7
xdotool type --delay 20 "$temp/tabelas/CADASTRO.DB"
sleep 0.3
tela 02-escolha-da-pasta
xdotool key Return
sleep 1.5

# 3. The review, nothing stored yet.
tela 03-revisao
[ "$(sqlite3 "$banco" 'SELECT count(*) FROM MOVIMENTO;')" = "0" ] || falha "a revisão gravou notas"

# 4. "&Importar": the message, and the rows in the database.
xdotool windowactivate --sync "$principal" 2>/dev/null || true
xdotool key alt+i
caixa=$(espera_janela '^ORVE - Orvenal\.$' 10) || falha "a mensagem da importação não apareceu"
sleep 0.5
tela 04-importadas
xdotool key Return
sleep 0.5
valor=$(espera_valor "SELECT count(*) FROM MOVIMENTO;" 5) || falha "as notas não foram importadas ($valor no banco)"
valor=$(espera_valor "SELECT group_concat(ref_mesreferencia) FROM REFERENCIAS;" 022005) ||
  falha "o mês aberto não veio das tabelas ('$valor')"
ls "$temp/programa/based/copias/" | grep -q 'antes-da-importacao' || falha "a cópia antes da importação não foi feita"
tela 05-revisao-depois

# 5. The unit confirmed and started (the review stays open below); the listing.
xdotool windowactivate --sync "$confirmacao" 2>/dev/null || true
sleep 0.3
xdotool key ctrl+a BackSpace
xdotool type --delay 40 "$unidade"
xdotool key Return
sleep 0.5
xdotool key Return
caixa=$(espera_janela '^Aviso$' 5) || falha "a pergunta de \"Iniciar\" não apareceu"
sleep 0.3
xdotool key Return
sleep 1
xdotool windowactivate --sync "$principal" 2>/dev/null || true
xdotool key alt+n
sleep 0.4
xdotool key c
listagem=$(espera_janela '^Listagem de Notas Fiscais$' 5) || falha "a listagem de notas não apareceu"
sleep 1
tela 06-listagem
echo "fumaça das tabelas: ok ($telas)"
