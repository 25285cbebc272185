#!/usr/bin/env bash
# A whole month with the keyboard alone, in a real window system at 1366x768 with the program
# scaled to 150 %, and every window it opens heard as a screen reader hears it.
#   scripts/fumaca_teclado.sh PROGRAMA PASTA_DAS_TELAS
# Xvfb + openbox as in fumaca_janela.sh, a private session bus with the accessibility bus
# (at-spi2-core) on it, and the program with its accessibility always on. Only keys are sent
# (xdotool key/type): no mouse event, no window raised from outside. Each step waits for the
# window's state (the active window's title, the control that has the keyboard, a window in
# the accessibility tree) and fails when a key does not reach what it should:
#   1. the confirmation window; "Cadastrar Nova U. Gestora" by Tab and Enter; a unit registered
#      with Alt+N, its fields in tab order, Alt+G, and the window left with Alt+S;
#   2. the unit confirmed and started (Enter on "Confirmar", Tab to "Iniciar", Enter);
#   3. F5 "Incluir Notas": the month typed; three notes through save-and-next (Ctrl+Enter);
#      Alt+N there must not open the disabled "Notas Fiscais" menu; Escape cancels and leaves;
#   4. "Controle Geral" (Alt+N, C): the listing; "Modificar Dados" by Tab: the correction
#      window, one note's value corrected with Alt+A, Tab, Alt+G; "Vizualizar Nota F.": the
#      report's preview, its text heard; the listing left by Escape;
#   5. the history, the import of XML (its file choice given up with Escape), "Sobre", the
#      manual (F1), the restore offer;
#   6. F9 "Finalizar Mês": the questions, the format box (Alt+I), the messages; the two
#      diskette tables read back by pxlib (tests/acessibilidade/le_paradox.c);
#   7. "Gerar Novamente" (Alt+N, G): the closed month chosen, the format box, the tables again.
# At every window the accessibility tree is walked (tests/acessibilidade/caminha_atspi.py):
# a control that takes the keyboard without a name, two such controls of one window with one
# name, or a window with the role "filler" fails the script. Each window leaves a screenshot
# in PASTA_DAS_TELAS.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "uso: $0 PROGRAMA PASTA_DAS_TELAS" >&2
  exit 2
fi
if [ ! -f "$1" ] || [ ! -x "$1" ]; then
  echo "teclado: programa não encontrado: $1" >&2
  exit 2
fi
# A private session bus for this run (the accessibility bus is started on it on demand).
if [ -z "${ORVE_BARRAMENTO_PROPRIO:-}" ]; then
  exec env ORVE_BARRAMENTO_PROPRIO=1 dbus-run-session -- "$0" "$@" \
    2> >(grep -v --line-buffered 'dbus-daemon\|SpiRegistry' >&2)
fi

raiz=$(cd "$(dirname "$0")/.." && pwd)
programa=$(readlink -f -- "$1")
telas=$2
espera_max=${FUMACA_ESPERA:-30}
caminhador=$raiz/tests/acessibilidade/caminha_atspi.py
nome_app=VisualOrve

for ferramenta in Xvfb openbox xdotool xprop xwininfo import sqlite3 cc pkg-config /usr/bin/python3; do
  if ! command -v "$ferramenta" >/dev/null 2>&1; then
    echo "teclado: falta a ferramenta '$ferramenta'" >&2
    exit 2
  fi
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "teclado: falta o python3-pyatspi" >&2; exit 2; }

mkdir -p "$telas"
rm -f "$telas"/*.png "$telas"/acessibilidade.txt "$telas"/arvore.txt
temp=$(mktemp -d "${TMPDIR:-/tmp}/orve-teclado-XXXXXX")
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
  para "$pid_programa"
  para "$pid_wm"
  para "$pid_xvfb"
  rm -rf "$temp"
}
trap encerra EXIT
trap 'exit 130' INT TERM

falha() {
  echo "teclado: $*" >&2
  import -window root "$telas/falha.png" 2>/dev/null || true
  echo "teclado: tela no momento da falha em $telas/falha.png" >&2
  if [ -s "$temp/programa.log" ]; then
    echo "--- saída do programa ---" >&2
    tail -n 40 "$temp/programa.log" >&2
  fi
  exit 1
}

tela() { import -window root "$telas/$1.png"; }

vivo() { kill -0 "$pid_programa" 2>/dev/null || falha "o programa terminou ($1)"; }

# The title of the window that has the keyboard.
ativa() { xdotool getactivewindow getwindowname 2>/dev/null || true; }

# Waits up to $2 s (5) for the active window's title to match $1.
espera_ativa() {
  local padrao=$1 segundos=${2:-5} inicio=$SECONDS
  while [ $((SECONDS - inicio)) -lt "$segundos" ]; do
    vivo "esperando a janela \"$padrao\""
    [[ "$(ativa)" =~ $padrao ]] && return 0
    sleep 0.1
  done
  falha "a janela \"$padrao\" não ficou ativa em ${segundos} s (ativa: \"$(ativa)\")"
}

# Waits until no window of the title $1 is active.
espera_sair() {
  local padrao=$1 segundos=${2:-5} inicio=$SECONDS
  while [ $((SECONDS - inicio)) -lt "$segundos" ]; do
    vivo "esperando sair \"$padrao\""
    [[ "$(ativa)" =~ $padrao ]] || return 0
    sleep 0.1
  done
  falha "a janela \"$padrao\" não saiu em ${segundos} s"
}

# "papel|nome" of the control that has the keyboard, as the screen reader says it.
foco() { /usr/bin/python3 "$caminhador" "$nome_app" --foco 2>/dev/null || true; }

# Waits up to $2 s (5) for the focused control to match $1 ("papel|nome").
espera_foco() {
  local padrao=$1 segundos=${2:-5} inicio=$SECONDS f=
  while [ $((SECONDS - inicio)) -lt "$segundos" ]; do
    vivo "esperando o foco em \"$padrao\""
    f=$(foco)
    [[ "$f" =~ $padrao ]] && return 0
    sleep 0.1
  done
  falha "o foco não chegou a \"$padrao\" em ${segundos} s (está em \"$f\")"
}

# Waits up to 5 s for the keyboard to leave the control matching $1 (its window gone).
espera_foco_sair() {
  local padrao=$1 inicio=$SECONDS f=
  while [ $((SECONDS - inicio)) -lt 5 ]; do
    vivo "esperando o foco sair de \"$padrao\""
    f=$(foco)
    [[ "$f" =~ $padrao ]] || return 0
    sleep 0.1
  done
  falha "o foco não saiu de \"$padrao\" em 5 s"
}

# Presses $2 (Tab) until the focused control matches $1; fails after 30 presses.
tecla_ate() {
  local padrao=$1 tecla=${2:-Tab} f
  for _ in $(seq 30); do
    f=$(foco)
    [[ "$f" =~ $padrao ]] && return 0
    xdotool key "$tecla"
  done
  falha "\"$padrao\" não se alcança com $tecla (o foco ficou em \"$(foco)\")"
}

# Walks the accessibility tree of every window the program shows, after waiting for a window
# named $2 in it (the frame's own windows have no title of their own on the screen).
problemas=0
caminha() {
  local rotulo=$1 janela=${2:-} saida
  if saida=$(/usr/bin/python3 "$caminhador" "$nome_app" "$rotulo" --espera 10 ${janela:+--janela "$janela"} 2>&1); then
    echo "$saida" >>"$telas/arvore.txt"
  else
    echo "$saida" >>"$telas/acessibilidade.txt"
    echo "$saida" >>"$telas/arvore.txt"
    echo "$saida" | grep -v '^ *'"$rotulo"': janela\|controles que tomam' >&2 || true
    problemas=$((problemas + 1))
  fi
}

# The diskette's tables read back, the notes' numbers and values.
le_disquete() {
  local tabela
  for tabela in cadastro.DB movimento.DB; do
    [ -s "$temp/disquete/$tabela" ] || falha "$1: a tabela $tabela não está na pasta do disquete"
  done
  "$temp/le_paradox" "$temp/disquete/movimento.DB" >"$temp/movimento.txt" ||
    falha "$1: o pxlib não leu a tabela movimento.DB"
  "$temp/le_paradox" "$temp/disquete/cadastro.DB" >"$temp/cadastro.txt" ||
    falha "$1: o pxlib não leu a tabela cadastro.DB"
  grep -q "$unidade" "$temp/cadastro.txt" || falha "$1: a unidade não está em cadastro.DB"
  # Each row holds the note's value and, further on, its number.
  for esperado in '|77.70|.*|3001|' '|25.00|.*|3002|' '|25.00|.*|3003|'; do
    grep -q "$esperado" "$temp/movimento.txt" ||
      falha "$1: movimento.DB não tem a nota /$esperado/: $(tr '\n' ' ' <"$temp/movimento.txt")"
  done
  [ "$(wc -l <"$temp/movimento.txt")" -eq 3 ] || falha "$1: movimento.DB não tem 3 notas"
}

# ---------------------------------------------------------------------------------------------
pasta=$(dirname "$programa")
mkdir -p "$temp/programa"
cp "$programa" "$temp/programa/$nome_app"
if [ -d "$pasta/saida" ]; then
  cp -r "$pasta/saida" "$temp/programa/"
fi
cc -O1 -o "$temp/le_paradox" "$raiz/tests/acessibilidade/le_paradox.c" $(pkg-config --cflags --libs pxlib) ||
  falha "o leitor de tabelas Paradox não compilou"
banco="$temp/programa/based/orve.sqlite"
unidade=11444777000161

. "$raiz/scripts/tela_virtual.sh"
prefixo=teclado
inicia_tela 81 89 1366x768x24 "$temp"
export XDG_CONFIG_HOME="$temp/config" XDG_DATA_HOME="$temp/dados" XDG_CACHE_HOME="$temp/cache"
mkdir -p "$temp/config/ORVE" "$temp/disquete"
printf '[unidades]\nA=%s\n' "$temp/disquete" >>"$temp/config/ORVE/motor.ini"
inicia_openbox "$temp"

(cd "$temp/programa" && env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_SCALE_FACTOR=1.5 QT_ACCESSIBILITY=1 "./$nome_app") \
  >"$temp/programa.log" 2>&1 &
pid_programa=$!

# 1. The confirmation window; a new unit registered from it.
espera_ativa 'Confirma.*o de Unidade Gestora' "$espera_max"
espera_foco 'CGC/CNPJ|CNPJ' 10
tela 01-confirmacao
caminha confirmacao 'Confirma.*o de Unidade Gestora'
tecla_ate 'Cadastrar Nova U\. Gestora'
xdotool key Return
espera_ativa '^Controle de Unidades Gestoras$'
tela 02-cadastro
caminha cadastro '^Controle de Unidades Gestoras$'
xdotool key alt+n
espera_foco 'Cnpj'
xdotool type --delay 30 "$unidade"
for campo in "Secretaria do Teclado" "Rua das Teclas, 10" "Centro" "01001000" "SP" "1133334444" "" \
  "teclado@exemplo.gov.br" "Maria Teclado"; do
  xdotool key Tab
  [ -n "$campo" ] && xdotool type --delay 20 "$campo"
done
xdotool key Tab
espera_foco 'Munic'
xdotool type --delay 60 Santos
tela 03-cadastro-preenchido
xdotool key alt+g
sleep 0.2
[ "$(sqlite3 "$banco" "SELECT count(*) FROM CADASTRO WHERE cad_cd_cnpj = '$unidade'")" = 1 ] ||
  { sleep 1; [ "$(sqlite3 "$banco" "SELECT count(*) FROM CADASTRO WHERE cad_cd_cnpj = '$unidade'")" = 1 ]; } ||
  falha "Alt+G não gravou a unidade"
xdotool key alt+s
espera_ativa 'Confirma.*o de Unidade Gestora'

# 2. The unit confirmed and started.
espera_foco 'CGC/CNPJ|CNPJ'
xdotool type --delay 30 "$unidade"
xdotool key Return
tecla_ate '^push button\|Iniciar\|'
xdotool key Return
espera_ativa '^Aviso$'
tela 04-iniciar
caminha aviso '^Aviso$'
xdotool key Return
espera_ativa '^ORVE - Orvenal \(Unidade'
tela 05-principal
caminha principal

# 3. F5: the month, then three notes with save-and-next.
xdotool key F5
espera_ativa 'Digite o M.*s de Refer.*ncia'
tela 06-mes
caminha mes 'Digite o M.*s de Refer.*ncia'
xdotool type --delay 30 012001
xdotool key Return
espera_ativa '^ORVE - Orvenal \(Unidade'
caminha notas 'Inclus'
tela 07-notas
espera_foco 'CGC Emitente'
xdotool type --delay 20 11222333000181
xdotool key Return
for campo in 12345678901231 PROC-9 3001 15,00 06012001 11012001; do
  xdotool type --delay 20 "$campo"
  [ "$campo" = 11012001 ] && break
  xdotool key Return
done
xdotool key ctrl+Return
espera_foco 'N.*Nota Fiscal'
for n in 3002 3003; do
  xdotool type --delay 20 "$n"
  xdotool key Return
  xdotool type --delay 20 25,00
  xdotool key Return
  xdotool type --delay 20 07012001
  xdotool key ctrl+Return
  espera_foco 'N.*Nota Fiscal'
done
[ "$(sqlite3 "$banco" "SELECT count(*) FROM MOVIMENTO")" = 3 ] || falha "as três notas não foram gravadas com Ctrl+Enter"
tela 08-gravar-e-proxima
# Alt+N with the note window open: "Notas Fiscais" is disabled and must neither open nor take
# the keyboard: the next digit goes to the note's number.
xdotool key alt+n
xdotool type 9
espera_foco '^text\|N.*Nota Fiscal\|9$'
tela 09-alt-n
xdotool key Escape   # cancels the fourth note begun
espera_foco '^text\|N.*Nota Fiscal\|3003$'   # back on the last note stored
[ "$(sqlite3 "$banco" "SELECT count(*) FROM MOVIMENTO")" = 3 ] || falha "Escape gravou a nota começada"
xdotool key Escape   # leaves, in browse state
espera_foco_sair 'Nota Fiscal'

# 4. The listing, the correction of one note, the report's preview.
xdotool key alt+n c
caminha listagem 'Listagem de Notas Fiscais'
tela 10-listagem
tecla_ate 'Modificar Dados'
xdotool key Return
caminha correcao 'Corre.*o de Notas N.*o Enviadas'
tela 11-correcao
xdotool key alt+a
tecla_ate 'Valor da N\.F\.'
xdotool key ctrl+a
xdotool type --delay 20 77,70
xdotool key alt+g
espera_foco '^text\|Valor da N\.F\.\|R\$.77,70$'
[ "$(sqlite3 "$banco" "SELECT mov_vl_valor FROM MOVIMENTO WHERE mov_nr_nf = '3001'")" = 77.7 ] ||
  falha "a correção do valor não foi gravada"
tela 12-corrigida
xdotool key Escape
espera_foco_sair 'Valor da N'
# The listing, hidden while its correction window was open, comes back as it was.
xdotool key alt+n c
caminha listagem-de-novo 'Listagem de Notas Fiscais'
tecla_ate 'Vizualizar Nota F\.'
xdotool key Return
espera_ativa 'Relat.*rio Sint.*tico de Notas do Sistema' 15
tela 13-previa
caminha previa 'Relat.*rio Sint.*tico'
xdotool key Escape
espera_sair 'Relat.*rio Sint.*tico'
xdotool key Escape
sleep 0.3

# 5. History, import of XML, about, manual, restore offer.
xdotool key alt+n h
caminha historico 'Hist.*rico'
tela 14-historico
xdotool key Escape
sleep 0.3
xdotool key alt+n x
espera_ativa 'Importar XML de Notas'
caminha escolha-xml 'Importar XML de Notas'
tela 15-escolha-xml
xdotool key Escape
espera_ativa '^ORVE - Orvenal \(Unidade'
xdotool key alt+s Return
espera_ativa '^Sobre$'
tela 16-sobre
caminha sobre '^Sobre$'
xdotool key Escape
espera_ativa '^ORVE - Orvenal \(Unidade'
xdotool key F1
espera_ativa '^Manual do Usu'
tela 17-manual
caminha manual '^Manual do Usu'
xdotool key alt+f
espera_ativa '^ORVE - Orvenal \(Unidade'
xdotool key alt+u
sleep 0.2
tecla_ate 'Restaurar' Down
xdotool key Return
espera_ativa 'Restaura|C.*pia'
tela 18-restaura
caminha restaura
xdotool key Escape
espera_ativa '^ORVE - Orvenal \(Unidade'

# 6. F9: the month closed onto the diskette.
xdotool key F9
espera_ativa '^Confirma.*o$'
tela 19-fechar
caminha pergunta-fechamento '^Confirma.*o$'
xdotool key Return
espera_ativa '^Confirma.*o$'
xdotool key Return
espera_ativa '^Formatar Disquete'
tela 20-formatar
caminha formatar '^Formatar Disquete'
xdotool key alt+i
espera_ativa '^ORVE - Orvenal\.$'
tela 21-formatado
xdotool key Return
espera_ativa '^ORVE - Orvenal\.$' 20
tela 22-gerado
caminha gerado '^ORVE - Orvenal\.$'
xdotool key Return
espera_ativa '^ORVE - Orvenal \(Unidade'
le_disquete fechamento

# 7. The diskette made again for the closed month.
rm -f "$temp/disquete"/*
xdotool key alt+n g
espera_ativa '^Gerar Disquete Novamente$'
caminha regeneracao 'Gerar Disquete Novamente'
tela 23-regeneracao
tecla_ate 'combo box'
xdotool key Down Return   # the month chosen fills the month's field, which has the keyboard
sleep 0.3
[[ "$(ativa)" =~ ^Formatar\ Disquete ]] || xdotool key Return   # Enter there confirms
espera_ativa '^Formatar Disquete'
caminha formatar-de-novo '^Formatar Disquete'
xdotool key alt+i
espera_ativa '^ORVE - Orvenal\.$'
xdotool key Return
espera_ativa '^ORVE - Orvenal\.$' 20
tela 24-regerado
xdotool key Return
le_disquete regeneracao

vivo "no fim do roteiro"
[ "$problemas" -eq 0 ] || falha "$problemas janelas com falhas de acessibilidade (em $telas/acessibilidade.txt)"
echo "teclado: um mês inteiro só com o teclado, o disquete lido de volta e gerado de novo; árvores de acessibilidade sem falhas; telas em $telas (${SECONDS}s)"
