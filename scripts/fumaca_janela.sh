#!/usr/bin/env bash
# The real program in a real window system: Xvfb with the openbox window manager, so stacking,
# activation and focus are the ones a user gets.
#   scripts/fumaca_janela.sh PROGRAMA PASTA_DAS_TELAS
# Starts the program from a temporary copy of its folder (a fresh database, so no user's data
# is touched) and drives it with xdotool:
#   1. the confirmation window comes up after the splash;
#   2. "Confirmar" with a CNPJ that is not registered: the message box is the active window,
#      visible, stacked above the stay-on-top confirmation window and wide enough for its title;
#   3. the tool bar's "&Sair" while the confirmation window is open: its question too; No;
#   4. "Cadastrar Nova U. Gestora": the registration window, centred on the main window;
#   5. its "Sair" with nothing pending and an empty CNPJ: the window goes without a question and
#      the unit commands of the main window are enabled (the tool bar changes from how it
#      looked while they were disabled); then the way out with a record pending
#      (fumaca_saida_do_cadastro): the window again, "Nova Unidade", Alt+F4 with nothing typed
#      asks "Deseja salvar as operações?" on top, "Não" closes it, nothing is stored and the
#      commands stay as the window left them;
#   6. Alt+S on the main window opens the "&Sobre" menu at the first press and Enter "Sobre";
#      F1 opens the manual;
#   7. a unit confirmed and started, "Incluir Notas", a month typed, one note typed through
#      the keyboard in tab order and saved, its row read back from the database file; three
#      more of one issuer through Ctrl+Enter (save and next), their keys counted
#      (scripts/fumaca_notas.sh);
#   8. "&Controle Geral": the listing with those notes, and the preview of the note report
#      (scripts/fumaca_listagem.sh);
#   9. the month closed onto the diskette folder (scripts/fumaca_fechamento.sh);
#  10. months that exist (fumaca_mes_inexistente): "Incluir Notas" with 13/2026 typed says
#      "Referencia Inválida!" on top and stores nothing; 02/2026 opens the month; "Alterar Mês
#      Aberto..." in "&Notas Fiscais" changes it to 03/2026, and the main window shows it;
#  11. a second program on the same database refused; the first killed, its file damaged, and
#      the offer of the copy at the next start answered after 30 s (scripts/fumaca_abertura.sh).
# Each step leaves a screenshot in PASTA_DAS_TELAS. Fails with a message at the first step that
# does not hold.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "uso: $0 PROGRAMA PASTA_DAS_TELAS" >&2
  exit 2
fi
if [ ! -f "$1" ] || [ ! -x "$1" ]; then
  echo "fumaça: programa não encontrado: $1" >&2
  exit 2
fi
programa=$(readlink -f -- "$1")
telas=$2
espera_max=${FUMACA_ESPERA:-30}   # seconds for the confirmation window (start-up pause + splash = 7 s)
cnpj_ausente=40718265000144       # valid, and not registered in a fresh database

for ferramenta in Xvfb openbox xdotool xprop xwininfo import convert compare sqlite3; do
  if ! command -v "$ferramenta" >/dev/null 2>&1; then
    echo "fumaça: falta a ferramenta '$ferramenta'" >&2
    exit 2
  fi
done

mkdir -p "$telas"
rm -f "$telas"/*.png
temp=$(mktemp -d "${TMPDIR:-/tmp}/orve-fumaca-XXXXXX")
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

tela() { # NAME: a screenshot of the whole screen
  import -window root "$telas/$1.png"
}

# The first visible window whose title matches the regular expression, waiting up to $2 s.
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

# A message box raised by `acima_de` must have the keyboard, be visible, lie above that window
# in the stacking order and be wide enough for its title.
confere_caixa() {
  local caixa=$1 acima_de=$2 nome=$3 ativa pc pj largura
  espera_ativa_id "$caixa" || true
  ativa=$(xdotool getactivewindow 2>/dev/null || true)
  [ "$ativa" = "$caixa" ] || falha "$nome: a caixa de mensagem não é a janela ativa (ativa: $ativa, caixa: $caixa)"
  pc=$(posicao_na_pilha "$caixa")
  pj=$(posicao_na_pilha "$acima_de")
  [ "$pc" -gt "$pj" ] || falha "$nome: a caixa de mensagem está abaixo da janela que a abriu (pilha $pc <= $pj)"
  read -r _ _ largura _ < <(geometria "$caixa")
  [ "$largura" -ge 250 ] || falha "$nome: caixa estreita demais para o título ($largura px)"
}

# The left end of the main window's menu and tool bars (the unit commands live there).
recorta_barra() { # SCREENSHOT OUT
  convert "$1" -crop "290x70+${principal_x}+${principal_y}" +repage "$2"
}

# The unit registration window with a record pending: opened again from the confirmation
# window, "Nova Unidade", and closed through the window manager (Alt+F4) without typing
# anything. The one question "Deseja salvar as operações?" is on top; "Não" drops the record
# and the window goes; no unit is stored and the main window's commands stay as the window's
# activation left them (only "Sair" gives them back). Screenshots 05a-nova-unidade.png and
# 05b-salvar-operacoes.png.
fumaca_saida_do_cadastro() {
  local banco="$temp/programa/based/orve.sqlite" jx jy cx cy caixa unidades diferentes
  xdotool windowactivate --sync "$confirmacao" 2>/dev/null || true
  read -r jx jy _ _ < <(geometria "$confirmacao")
  xdotool mousemove "$((jx + 365))" "$((jy + 188))" click 1
  cadastro=$(espera_janela '^Controle de Unidades Gestoras$' 5) || falha "a janela de cadastro não abriu de novo"
  sleep 0.7
  read -r cx cy _ _ < <(geometria "$cadastro")
  # "Nova Unidade", the first button of its "Controle " box.
  xdotool mousemove "$((cx + 96))" "$((cy + 215))" click 1
  sleep 0.5
  tela 05a-nova-unidade
  xdotool windowactivate --sync "$cadastro" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
  caixa=$(espera_janela '^Confirma.*o$' 5) || falha "Alt+F4 com a inclusão pendente não perguntou \"Deseja salvar as operações?\""
  confere_caixa "$caixa" "$cadastro" "Deseja salvar as operações?"
  tela 05b-salvar-operacoes
  xdotool key --clearmodifiers alt+n
  espera_sumir "$caixa" || falha "a pergunta \"Deseja salvar as operações?\" não fechou com \"Não\""
  espera_sumir "$cadastro" || falha "a janela de cadastro não fechou depois de \"Não\""
  sleep 0.5
  if caixa=$(espera_janela '^(ORVE - Orvenal\.|Confirma.*o)$' 1); then
    falha "apareceu outra caixa depois de \"Não\""
  fi
  unidades=$(sqlite3 "$banco" "SELECT count(*) FROM CADASTRO;")
  [ "$unidades" = "0" ] || falha "\"Não\" gravou a unidade ($unidades no cadastro)"
  tela 05c-cadastro-fechado
  recorta_barra "$telas/05c-cadastro-fechado.png" "$temp/barra-fechado.png"
  diferentes=$(compare -metric AE "$temp/barra-cadastro.png" "$temp/barra-fechado.png" null: 2>&1 || true)
  [ "${diferentes%%.*}" -lt 50 ] ||
    falha "fechar o cadastro por Alt+F4 devolveu os comandos da unidade (a barra mudou: $diferentes pixels)"
}

# Months that exist, after the close (no month open, the unit started): "Incluir Notas" with
# 13/2026 typed shows "Referencia Inválida!" above the month window and stores nothing; 02/2026
# is stored and opens the note entry, which is left through its "&Sair"; "&Notas Fiscais" >
# "Alterar Mês Aberto..." shows the month window on 02/2026, 03/2026 typed over it becomes the
# open month, in the database and in the main window's summary. Screenshots
# 13a-mes-13-digitado.png, 13-mes-inexistente.png, 14a-menu-notas.png, 14-alterar-mes.png and
# 15-mes-alterado.png.
fumaca_mes_inexistente() {
  local banco="$temp/programa/based/orve.sqlite" janela caixa px py pl pa meses
  xdotool windowactivate --sync "$principal" 2>/dev/null || true
  sleep 0.3
  read -r px py pl pa < <(geometria "$principal")
  xdotool mousemove "$((px + 80))" "$((py + 39))" click 1
  janela=$(espera_janela 'Digite o M.*s de Refer.*ncia' 5) || falha "a janela do mês de referência não apareceu"
  espera_ativa_id "$janela" || true
  [ "$(xdotool getactivewindow)" = "$janela" ] || falha "a janela do mês de referência não tem o teclado"
  xdotool type --delay 40 132026
  sleep 0.3
  tela 13a-mes-13-digitado
  xdotool key Return
  caixa=$(espera_janela '^ORVE - Orvenal\.$' 5) || falha "13/2026 não foi recusado com \"Referencia Inválida!\""
  confere_caixa "$caixa" "$janela" "Referencia Inválida!"
  tela 13-mes-inexistente
  xdotool key Return
  espera_sumir "$caixa" || falha "a mensagem \"Referencia Inválida!\" não fechou com Enter"
  espera_janela 'Digite o M.*s de Refer.*ncia' 1 >/dev/null || falha "a janela do mês fechou depois da recusa"
  meses=$(sqlite3 "$banco" "SELECT count(*) FROM REFERENCIAS;")
  [ "$meses" = "0" ] || falha "13/2026 foi gravado ($meses meses abertos)"

  xdotool windowactivate --sync "$janela" 2>/dev/null || true
  xdotool key ctrl+a BackSpace
  xdotool type --delay 40 022026
  xdotool key Return
  espera_sumir "$janela" || falha "a janela do mês não fechou com 02/2026"
  sleep 0.7
  # The note entry window goes through its "&Sair" (as in fumaca_listagem.sh).
  xdotool mousemove "$((px + pl / 2 + 249))" "$((py + pa / 2 + 178))" click 1
  sleep 0.7

  # "&Notas Fiscais" > "Alterar Mês Aberto...", the item after "&Inclusão de Notas".
  xdotool windowactivate --sync "$principal" 2>/dev/null || true
  xdotool key alt+n
  sleep 0.4
  xdotool key Down
  sleep 0.3
  tela 14a-menu-notas
  xdotool key Return
  janela=$(espera_janela '^Alterar M.*s Aberto$' 5) || falha "\"Alterar Mês Aberto...\" não abriu a janela do mês"
  espera_ativa_id "$janela" || true
  [ "$(xdotool getactivewindow)" = "$janela" ] || falha "a janela \"Alterar Mês Aberto\" não tem o teclado"
  tela 14-alterar-mes
  xdotool type --delay 40 032026
  xdotool key Return
  espera_sumir "$janela" || falha "a janela \"Alterar Mês Aberto\" não fechou depois de \"Confirmar\""
  meses=$(sqlite3 "$banco" "SELECT group_concat(ref_mesreferencia) FROM REFERENCIAS;")
  [ "$meses" = "032026" ] || falha "o mês aberto não mudou para 03/2026 (REFERENCIAS: '$meses')"
  sleep 1.5
  tela 15-mes-alterado
}

# ---------------------------------------------------------------------------------------------
# The program and its templates; the database is created afresh beside the copy.
pasta=$(dirname "$programa")
mkdir -p "$temp/programa"
cp "$programa" "$temp/programa/"
if [ -d "$pasta/saida" ]; then
  cp -r "$pasta/saida" "$temp/programa/"
fi
copia="$temp/programa/$(basename "$programa")"

. "$(dirname "$0")/tela_virtual.sh"
prefixo=fumaça
inicia_tela 91 99 1280x800x24 "$temp"
# The configuration and user data of this run (the program's and openbox's) stay in the
# temporary folder too.
export XDG_CONFIG_HOME="$temp/config" XDG_DATA_HOME="$temp/dados" XDG_CACHE_HOME="$temp/cache"

# Drive A: is a folder of this run, named in the engine's configuration.
mkdir -p "$temp/config/ORVE" "$temp/disquete"
printf '[unidades]\nA=%s\n' "$temp/disquete" >>"$temp/config/ORVE/motor.ini"

inicia_openbox "$temp"

(cd "$temp/programa" && env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$copia") \
  >"$temp/programa.log" 2>&1 &
pid_programa=$!

# 1. The confirmation window, above the maximised main window.
confirmacao=$(espera_janela 'Confirma.*o de Unidade Gestora' "$espera_max") ||
  falha "a janela \"Confirmação de Unidade Gestora\" não apareceu em ${espera_max} s"
principal=$(espera_janela '^ORVE - Orvenal$' 5) || falha "a janela principal não apareceu"
sleep 1
read -r principal_x principal_y principal_l principal_a < <(geometria "$principal")
xdotool windowactivate --sync "$confirmacao" 2>/dev/null || true
sleep 0.3
tela 01-confirmacao
recorta_barra "$telas/01-confirmacao.png" "$temp/barra-desabilitada.png"

# 2. "Confirmar" with a CNPJ that is not registered (Enter presses it).
xdotool type --delay 40 "$cnpj_ausente"
xdotool key Return
caixa=$(espera_janela '^ORVE - Orvenal\.$' 5) || falha "a mensagem de unidade não encontrada não apareceu"
confere_caixa "$caixa" "$confirmacao" "unidade não encontrada"
tela 02-nao-encontrada
xdotool key Return
espera_sumir "$caixa" || falha "a mensagem de unidade não encontrada não fechou com Enter"
espera_ativa_id "$confirmacao" || true
[ "$(xdotool getactivewindow)" = "$confirmacao" ] || falha "a confirmação não voltou a ser a janela ativa"

# 3. The tool bar's "&Sair" (the third button of the bar) while the confirmation window is open.
xdotool mousemove "$((principal_x + 390))" "$((principal_y + 39))" click 1
caixa=$(espera_janela '^Confirma.*o$' 5) || falha "a pergunta \"Deseja Sair do sistema?\" não apareceu"
confere_caixa "$caixa" "$confirmacao" "Deseja Sair do sistema?"
tela 03-sair-do-sistema
xdotool key Escape
espera_sumir "$caixa" || falha "a pergunta de saída não fechou com Esc"
kill -0 "$pid_programa" 2>/dev/null || falha "o programa terminou depois de \"Não\""

# 4. "Cadastrar Nova U. Gestora": the registration window, centred on the main window.
xdotool windowactivate --sync "$confirmacao" 2>/dev/null || true
read -r jx jy _ _ < <(geometria "$confirmacao")
xdotool mousemove "$((jx + 365))" "$((jy + 188))" click 1
cadastro=$(espera_janela '^Controle de Unidades Gestoras$' 5) || falha "a janela de cadastro não apareceu"
sleep 0.7
read -r cx cy cl ca < <(geometria "$cadastro")
dx=$(((cx + cl / 2) - (principal_x + principal_l / 2)))
dy=$(((cy + ca / 2) - (principal_y + principal_a / 2)))
[ "${dx#-}" -le 30 ] && [ "${dy#-}" -le 30 ] ||
  falha "a janela de cadastro não está centrada na janela principal (desvio $dx, $dy)"
tela 04-cadastro
recorta_barra "$telas/04-cadastro.png" "$temp/barra-cadastro.png"

# 5. Its "Sair" with nothing pending (and an empty CNPJ): the window goes without a question and
#    the unit commands are given back. Then the way out with a record pending.
xdotool mousemove "$((cx + 576))" "$((cy + 215))" click 1
espera_sumir "$cadastro" || falha "\"Sair\" sem nada pendente não fechou a janela de cadastro"
sleep 0.5
if caixa=$(espera_janela '^(ORVE - Orvenal\.|Confirma.*o)$' 1); then
  falha "\"Sair\" sem nada pendente mostrou uma caixa"
fi
tela 06-comandos-devolvidos
recorta_barra "$telas/06-comandos-devolvidos.png" "$temp/barra-depois.png"
iguais_antes=$(compare -metric AE "$temp/barra-desabilitada.png" "$temp/barra-cadastro.png" null: 2>&1 || true)
diferentes=$(compare -metric AE "$temp/barra-cadastro.png" "$temp/barra-depois.png" null: 2>&1 || true)
[ "${iguais_antes%%.*}" -lt 50 ] || falha "a barra mudou com a janela de cadastro aberta ($iguais_antes pixels)"
[ "${diferentes%%.*}" -ge 50 ] ||
  falha "\"Sair\" não devolveu os comandos da unidade (a barra não mudou)"
fumaca_saida_do_cadastro

# 6. Alt+S on the main window opens the "&Sobre" menu at the first press, its first item ready:
#    Enter opens "Sobre". F1 opens the manual.
xdotool windowactivate --sync "$principal" 2>/dev/null || true
sleep 0.3
xdotool key alt+s
sleep 0.3
xdotool key Return
sobre=$(espera_janela '^Sobre$' 3) || falha "Alt+S e Enter não abriram a janela \"Sobre\" na primeira vez"
tela 07-sobre
xdotool windowactivate --sync "$sobre" 2>/dev/null || true
xdotool key alt+F4
espera_sumir "$sobre" || falha "a janela \"Sobre\" não fechou"
xdotool windowactivate --sync "$principal" 2>/dev/null || true
sleep 0.3
xdotool key F1
manual=$(espera_janela '^Manual do Usu' 3) || falha "F1 não abriu o manual"
tela 07-manual
xdotool key alt+f
espera_sumir "$manual" || falha "o manual não fechou"

# 7. From the confirmation to one note typed and stored.
. "$(dirname "$0")/fumaca_notas.sh"
fumaca_notas

# 8. The listing of that note and the first page of its report.
. "$(dirname "$0")/fumaca_listagem.sh"
fumaca_listagem

# 9. The month closed onto the diskette folder.
. "$(dirname "$0")/fumaca_fechamento.sh"
fumaca_fechamento

# 10. Months that exist, and the open month changed while it has no note.
fumaca_mes_inexistente

# 11. One program per database; the offer of a copy waits for its answer.
. "$(dirname "$0")/fumaca_abertura.sh"
fumaca_abertura

kill -0 "$pid_programa" 2>/dev/null || falha "o programa terminou durante o roteiro"
echo "fumaça: mensagens por cima das janelas, comandos devolvidos, saída do cadastro com \"Não\", Alt+S, uma nota gravada e três com Ctrl+Enter, listadas, visualizadas e enviadas ao disquete, mês 13 recusado, mês aberto alterado; telas em $telas (${SECONDS}s)"
