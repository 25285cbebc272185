#!/usr/bin/env bash
# The real program pointed at a database server, in a real window system (Xvfb + openbox):
#   1. a server that can't be reached: one message at start-up, and the program ends when it
#      is closed, before any window of its own;
#   2. two desks (two instances) on the same new server database: the first creates the
#      tables, both show the confirmation window, and the unit one desk registers through the
#      database is there for the other;
#   3. a month closed at the first desk while the second stays open: the unit confirmed by
#      its CNPJ, "Finalizar Mês" answered box by box as a clerk would while the safety copy
#      (pg_dump, made a few seconds slower: ORVE_FUMACA_COPIA_LENTA) is still running, every
#      note marked sent only once it ended, the month closed, the two diskette tables written
#      and the copy in the desk's copy folder. Screenshots: 03-formatar (the format dialog),
#      04-gerado (the success message), 05-depois-do-fechamento.
# Needs the private test server (ORVE_PG_HOST, ORVE_PG_USUARIO: scripts/servidor_teste.sh).
# Usage: scripts/fumaca_servidor.sh PROGRAM SCREENSHOT_FOLDER
set -euo pipefail

programa=$(readlink -f "$1")
telas=$(mkdir -p "$2" && readlink -f "$2")
espera_max=${ORVE_FUMACA_ESPERA:-60}
[ -n "${ORVE_PG_HOST:-}" ] || { echo "fumaça do servidor: sem servidor de teste (ORVE_PG_HOST)" >&2; exit 2; }
usuario=${ORVE_PG_USUARIO:-orve}
for ferramenta in Xvfb openbox xdotool xprop xwininfo import psql python3; do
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

espera_janela_de() { # PID TITLE_REGEX SECONDS -> that program's first visible window so titled
  local inicio=$SECONDS id
  while [ $((SECONDS - inicio)) -lt "$3" ]; do
    kill -0 "$1" 2>/dev/null || falha "o programa da estação terminou (esperando \"$2\")"
    id=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
# A box raised over `acima_de` must have the keyboard and lie above that window (a box hidden
# under a window leaves the program waiting for an answer nobody sees).
confere_caixa() { # ID ABOVE_ID NAME
  local inicio=$SECONDS
  until [ "$(xdotool getactivewindow 2>/dev/null || true)" = "$1" ]; do
    [ $((SECONDS - inicio)) -lt 3 ] ||
      falha "$3: a caixa não é a janela ativa (ativa: $(xdotool getactivewindow 2>/dev/null || true), caixa: $1)"
    sleep 0.2
  done
  [ "$(posicao_na_pilha "$1")" -gt "$(posicao_na_pilha "$2")" ] || falha "$3: a caixa está abaixo da janela que a abriu"
  confere_descoberta "$1" "$3"
}
# No window shown above ID in the stacking order overlaps it: with two desks on one screen a
# stay-on-top window of the other desk could hide it.
confere_descoberta() { # ID NAME
  local alvo acima=0 w x y l a bx by bl ba
  alvo=$(printf '0x%x' "$1")
  read -r bx by bl ba < <(geometria "$1")
  for w in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*#//; s/,/ /g'); do
    if [ "$((w))" -eq "$((alvo))" ]; then
      acima=1
      continue
    fi
    [ "$acima" = 1 ] || continue
    xwininfo -id "$w" | grep -q 'Map State: IsViewable' || continue
    read -r x y l a < <(geometria "$w")
    if [ "$x" -lt $((bx + bl)) ] && [ "$bx" -lt $((x + l)) ] && [ "$y" -lt $((by + ba)) ] && [ "$by" -lt $((y + a)) ]; then
      falha "$2: a janela \"$(xdotool getwindowname "$((w))")\" está por cima dela"
    fi
  done
}
# The text of an X selection (CLIPBOARD unless named: PRIMARY is what the mouse selected), as
# UTF-8, read straight from the X server: no clipboard tool is needed.
area_de_transferencia() { # [SELECTION]
  SELECAO=${1:-CLIPBOARD} python3 - <<'PY'
import ctypes, ctypes.util, os, sys, time
x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
V, L, A = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p
x.XOpenDisplay.restype, x.XOpenDisplay.argtypes = V, [A]
x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = L, [V]
x.XCreateSimpleWindow.restype = L
x.XCreateSimpleWindow.argtypes = [V, L, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, L, L]
x.XInternAtom.restype, x.XInternAtom.argtypes = L, [V, A, ctypes.c_int]
x.XConvertSelection.argtypes = [V, L, L, L, L, L]
x.XPending.argtypes, x.XNextEvent.argtypes, x.XFlush.argtypes = [V], [V, V], [V]
x.XGetWindowProperty.argtypes = [V, L, L, ctypes.c_long, ctypes.c_long, ctypes.c_int, L, ctypes.POINTER(L),
                                 ctypes.POINTER(ctypes.c_int), ctypes.POINTER(L), ctypes.POINTER(L), ctypes.POINTER(V)]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
w = x.XCreateSimpleWindow(d, x.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
prop = x.XInternAtom(d, b"ORVE_TEXTO", 0)
x.XConvertSelection(d, x.XInternAtom(d, os.environ["SELECAO"].encode(), 0), x.XInternAtom(d, b"UTF8_STRING", 0), prop, w, 0)
x.XFlush(d)
ev = ctypes.create_string_buffer(192)  # an XEvent
fim = time.time() + 3
while time.time() < fim:
    if not x.XPending(d):
        time.sleep(0.02)
        continue
    x.XNextEvent(d, ev)
    if ctypes.c_int.from_buffer(ev, 0).value != 31:  # SelectionNotify
        continue
    if L.from_buffer(ev, 56).value == 0:  # no owner, or no text
        sys.exit(0)
    tipo, formato, n, resto, dados = L(), ctypes.c_int(), L(), L(), V()
    x.XGetWindowProperty(d, w, prop, 0, 1 << 20, 0, 0, ctypes.byref(tipo), ctypes.byref(formato),
                         ctypes.byref(n), ctypes.byref(resto), ctypes.byref(dados))
    if dados.value:
        sys.stdout.write(ctypes.string_at(dados.value, n.value).decode("utf-8", "replace"))
    sys.exit(0)
sys.exit(1)
PY
}
# What the focused widget copies (KEYS: Ctrl+C, after Ctrl+A in an edit) must hold TEXT.
confere_texto() { # KEYS TEXT NAME
  local inicio=$SECONDS copiado=
  xdotool key $1
  while [ $((SECONDS - inicio)) -lt 3 ]; do
    copiado=$(area_de_transferencia || true)
    [[ "$copiado" == *"$2"* ]] && return 0
    sleep 0.2
  done
  falha "$3: esperado o texto \"$2\"; a janela mostra: ${copiado:-(nada copiado)}"
}
# A message box says TEXT (its first line, or all of a one-line text): its text can be selected
# with the mouse, and three clicks on the first line select that line.
confere_mensagem() { # ID TEXT NAME
  local inicio=$SECONDS selecionado= x y l
  read -r x y l _ < <(geometria "$1")
  while [ $((SECONDS - inicio)) -lt 3 ]; do
    xdotool mousemove "$((x + l / 2))" "$((y + 20))" click --repeat 3 --delay 60 1
    sleep 0.2
    selecionado=$(area_de_transferencia PRIMARY || true)
    [ "$selecionado" = "$2" ] && return 0
  done
  falha "$3: esperado \"$2\"; a caixa diz: ${selecionado:-(nada selecionado)}"
}

. "$(dirname "$0")/tela_virtual.sh"
prefixo="fumaça do servidor"
inicia_tela 91 99 1280x800x24 "$temp"
inicia_openbox "$temp"

# The desks' pg_dump takes a few seconds more than the real one (which a database this small
# lets finish at once), as a large database's would: the month close then runs its dialogs
# while the copy is still under way, and must wait for it before the notes are marked.
pg_dump_real=$(ls -d /usr/lib/postgresql/*/bin/pg_dump 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$pg_dump_real" ] || pg_dump_real=$(command -v pg_dump) || { echo "fumaça do servidor: falta 'pg_dump'" >&2; exit 2; }
mkdir -p "$temp/lento"
printf '#!/bin/sh\nsleep %s\nexec "%s" "$@"\n' "${ORVE_FUMACA_COPIA_LENTA:-6}" "$pg_dump_real" >"$temp/lento/pg_dump"
chmod +x "$temp/lento/pg_dump"

# A desk: its own program folder and configuration, the alias naming the server.
mesa() { # NAME ALIAS
  local pasta="$temp/$1"
  mkdir -p "$pasta/programa" "$pasta/config/ORVE" "$pasta/disquete"
  cp "$programa" "$pasta/programa/"
  [ -d "$(dirname "$programa")/saida" ] && cp -r "$(dirname "$programa")/saida" "$pasta/programa/"
  printf '[aliases]\nORVEDBPX=%s\n[unidades]\nA=%s\n' "$2" "$pasta/disquete" >"$pasta/config/ORVE/motor.ini"
  (cd "$pasta/programa" && exec env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
    PATH="$temp/lento:$PATH" XDG_CONFIG_HOME="$pasta/config" XDG_DATA_HOME="$pasta/dados" "./$(basename "$programa")") >"$temp/$1.log" 2>&1 &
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

# 3. A month closed at desk 1 while desk 2 stays open at its confirmation window. The unit, the
#    open month and three unsent notes go straight into the tables; the desks read them when
#    they use them (the confirmation when the CNPJ is typed, the close when it selects).
cnpj_unidade=40718265000144
mes=012001
psql_ -d "$banco" -v ON_ERROR_STOP=1 >/dev/null <<SQL || falha "não foi possível gravar a unidade, o mês e as notas no servidor"
BEGIN;
INSERT INTO cadastro (cad_dc_unidade, cad_dc_endereco, cad_dc_bairro, cad_nr_cep, cad_sg_uf, "cad_nm_responsável",
                      cad_nr_fone, cad_cd_municipio, cad_cd_cnpj, cad_status)
  VALUES ('Secretaria de Teste', 'Rua A, 1', 'Centro', '01001000', 'SP', 'Fulano', '1133334444', '3550308',
          '$cnpj_unidade', 'N');
INSERT INTO referencias (ref_mesreferencia) VALUES ('$mes');
INSERT INTO movimento (cad_cd_cnpj, mov_nr_processo, mov_dt_processo, mov_dt_notaf, mov_vl_valor, mov_cd_cnpj,
                       mov_nr_inscricao, mov_dt_referencia, mov_tp_retificadora, mov_tp_gerado, mov_nr_nf)
  VALUES ('$cnpj_unidade', 'PROC-1', '2001-01-10', '2001-01-05', 1234.56, '11222333000181', '12345678901231',
          '$mes', 'N', 'N', '1001'),
         ('$cnpj_unidade', 'PROC-1', '2001-01-10', '2001-01-06', 10.00, '11222333000181', '12345678901231',
          '$mes', 'N', 'N', '1002'),
         ('$cnpj_unidade', 'PROC-2', '2001-01-11', '2001-01-07', 20.50, '33009911002506', '12345678901231',
          '$mes', 'N', 'N', '77');
COMMIT;
SQL
mesa1=${pids[1]} mesa2=${pids[2]}
unidade_confirmada() { # MAIN_WINDOW: waits up to 10 s for its caption to name the unit found
  local inicio=$SECONDS
  until [[ "$(xdotool getwindowname "$1")" == *"(Unidade: Secretaria de Teste)"* ]]; do
    [ $((SECONDS - inicio)) -lt 10 ] || return 1
    sleep 0.2
  done
}
disquete1="$temp/mesa1/disquete"
copias1="$temp/mesa1/programa/based/copias"

# Desk 2's confirmation window stays on top of every window on the screen, desk 1's boxes too
# (two desks share one screen only here): it goes to the lower left corner, clear of them.
confirmacao2=$(espera_janela_de "$mesa2" 'Confirma.*o de Unidade Gestora' 5) || falha "a estação 2 não mostra a janela de confirmação"
xdotool windowmove --sync "$confirmacao2" 0 540 2>/dev/null || true
read -r x2 y2 _ _ < <(geometria "$confirmacao2")
[ "$x2" -lt 20 ] && [ "$y2" -ge 540 ] || falha "a janela de confirmação da estação 2 não saiu do meio da tela ($x2, $y2)"

# The unit confirmed at desk 1: its CNPJ typed, Enter ("Confirmar", which finds it and moves
# to "Iniciar"), Enter ("Iniciar"), and "Sim" to its question.
confirmacao1=$(espera_janela_de "$mesa1" 'Confirma.*o de Unidade Gestora' 5) || falha "a estação 1 não mostra a janela de confirmação"
principal1=$(espera_janela_de "$mesa1" '^ORVE - Orvenal$' 5) || falha "a janela principal da estação 1 não apareceu"
xdotool windowactivate --sync "$confirmacao1" 2>/dev/null || true
confere_caixa "$confirmacao1" "$principal1" "confirmação da unidade"
xdotool key ctrl+a BackSpace
xdotool type --delay 40 "$cnpj_unidade"
xdotool key Return
unidade_confirmada "$principal1" ||
  falha "a estação 1 não achou no servidor a unidade $cnpj_unidade (título: $(xdotool getwindowname "$principal1"))"
xdotool key Return
caixa=$(espera_janela_de "$mesa1" '^Aviso$' 5) || falha "a pergunta de \"Iniciar\" não apareceu"
confere_caixa "$caixa" "$confirmacao1" "pergunta de \"Iniciar\""
xdotool key Return
espera_sumir "$confirmacao1" || falha "a confirmação da estação 1 não fechou depois de \"Iniciar\""

# "Finalizar Mês" is a button of the tool bar (no menu item, no shortcut): it is clicked, and
# every box after it is answered from the keyboard.
xdotool windowactivate --sync "$principal1" 2>/dev/null || true
read -r px py _ _ < <(geometria "$principal1")
xdotool mousemove "$((px + 240))" "$((py + 40))" click 1
caixa=$(espera_janela_de "$mesa1" '^Confirma.*o$' 5) || falha "a pergunta de fechamento do mês não apareceu"
confere_caixa "$caixa" "$principal1" "pergunta de fechamento"
confere_mensagem "$caixa" "Deseja Continuar com o processo de fechamento de mês?" "pergunta de fechamento"
xdotool key Return
espera_sumir "$caixa" || falha "a pergunta de fechamento do mês não fechou com Enter (Sim)"

caixa=$(espera_janela_de "$mesa1" '^Confirma.*o$' 5) || falha "o pedido do disco formatado não apareceu"
confere_caixa "$caixa" "$principal1" "pedido do disco"
confere_mensagem "$caixa" "Insira um disco formatado no drive A: e presione OK" "pedido do disco"
xdotool key Return
espera_sumir "$caixa" || falha "o pedido do disco formatado não fechou com Enter (OK)"

# The copy is under way from here; the format dialog shows the folder motor.ini names for A:.
formatar=$(espera_janela_de "$mesa1" '^Formatar Disquete \(A:\)$' 10) || falha "o diálogo de formatação não apareceu"
confere_caixa "$formatar" "$principal1" "diálogo de formatação"
tela 03-formatar
confere_texto "ctrl+a ctrl+c" "$disquete1" "pasta do disquete no diálogo de formatação"
pgrep -P "$mesa1" -x pg_dump >/dev/null || falha "a cópia de segurança (pg_dump) não está em curso durante a formatação"
xdotool key alt+i
espera_sumir "$formatar" || falha "o diálogo de formatação não fechou com \"Iniciar\""

caixa=$(espera_janela_de "$mesa1" '^ORVE - Orvenal\.$' 10) || falha "a mensagem da formatação não apareceu"
confere_caixa "$caixa" "$principal1" "mensagem da formatação"
confere_mensagem "$caixa" "Disco formatado com sucesso." "mensagem da formatação"
xdotool key Return
espera_sumir "$caixa" || falha "a mensagem da formatação não fechou com Enter"

# The diskette is written and the marking waits for pg_dump: the notes read before pg_dump is
# seen still running can't be marked yet; the next box is the success.
a_enviar=$(psql_ -d "$banco" -c "SELECT count(*) FROM movimento WHERE mov_tp_gerado = 'N'")
pgrep -P "$mesa1" -x pg_dump >/dev/null || falha "a cópia de segurança (pg_dump) terminou antes da gravação do disquete; aumente ORVE_FUMACA_COPIA_LENTA"
[ "$a_enviar" = 3 ] || falha "notas marcadas como enviadas com a cópia de segurança (pg_dump) ainda em curso ($a_enviar de 3 por enviar)"
caixa=$(espera_janela_de "$mesa1" '^ORVE - Orvenal\.$' "$espera_max") || falha "a mensagem de dados gerados não apareceu"
confere_caixa "$caixa" "$principal1" "mensagem de dados gerados"
tela 04-gerado
confere_mensagem "$caixa" "Dados Gerados com Sucesso!" "mensagem de dados gerados"
! pgrep -P "$mesa1" -x pg_dump >/dev/null || falha "dados gerados com a cópia de segurança (pg_dump) ainda em curso"
xdotool key Return
espera_sumir "$caixa" || falha "a mensagem de dados gerados não fechou com Enter"
sleep 0.5
tela 05-depois-do-fechamento
resta=$(xdotool search --onlyvisible --pid "$mesa1" 2>/dev/null | grep -vx "$principal1" || true)
[ -z "$resta" ] || falha "a estação 1 ainda mostra janelas depois do fechamento: $(for w in $resta; do xdotool getwindowname "$w"; done | paste -sd '|')"

# What the close left: on the server, on the diskette folder and in the copy folder.
estado=$(psql_ -d "$banco" -F ' ' -c "SELECT (SELECT count(*) FROM movimento), \
  (SELECT count(*) FROM movimento WHERE mov_tp_gerado <> 'S'), (SELECT count(*) FROM referencias), \
  (SELECT count(*) FROM cadastro WHERE cad_status <> 'S')")
[ "$estado" = "3 0 0 0" ] ||
  falha "depois do fechamento: notas/notas não enviadas/referências/unidades não enviadas '$estado' (esperado '3 0 0 0')"
registros() { od -An -tu4 -j6 -N4 "$1" | tr -d ' '; } # the record count in a Paradox table's header
for tabela in movimento.DB:3 cadastro.DB:1; do
  arquivo="$disquete1/${tabela%%:*}"
  [ -s "$arquivo" ] || falha "a tabela ${tabela%%:*} não foi gravada na pasta do disquete da estação 1"
  [ "$(registros "$arquivo")" = "${tabela#*:}" ] ||
    falha "a tabela ${tabela%%:*} do disquete tem $(registros "$arquivo") registros (esperado ${tabela#*:})"
done
copia=$(ls "$copias1"/orve-*-fechamento*.dump 2>/dev/null | head -n 1 || true)
[ -n "$copia" ] && [ -s "$copia" ] || falha "nenhuma cópia orve-*-fechamento.dump em $copias1: $(ls -A "$copias1" 2>&1 | paste -sd ' ')"
if command -v pg_restore >/dev/null 2>&1; then
  conteudo=$(pg_restore -l "$copia") || falha "a cópia $copia não pôde ser lida pelo pg_restore"
  grep -q 'TABLE DATA .* movimento ' <<<"$conteudo" || falha "a cópia $copia não tem os dados da tabela movimento"
fi

# Desk 2 stayed open through the close, blocked by nothing: it still confirms the unit.
kill -0 "$mesa2" 2>/dev/null || falha "a estação 2 terminou durante o fechamento"
principal2=$(espera_janela_de "$mesa2" '^ORVE - Orvenal$' 1) || falha "a janela principal da estação 2 não está mais lá"
espera_janela_de "$mesa2" 'Confirma.*o de Unidade Gestora' 1 >/dev/null || falha "a estação 2 não mostra mais a janela de confirmação"
xdotool windowactivate --sync "$confirmacao2" 2>/dev/null || true
confere_caixa "$confirmacao2" "$principal2" "confirmação da estação 2"
xdotool key ctrl+a BackSpace
xdotool type --delay 40 "$cnpj_unidade"
xdotool key Return
unidade_confirmada "$principal2" ||
  falha "a estação 2 não achou a unidade depois do fechamento (título: $(xdotool getwindowname "$principal2"))"
kill -0 "$mesa1" 2>/dev/null || falha "a estação 1 terminou depois do fechamento"
echo "fumaça do servidor: ok (telas em $telas)"
