# Steps of the real-window smoke test from the unit confirmation to one stored note, sourced by
# fumaca_janela.sh at its end (the confirmation window is still open). Uses its helpers and
# variables (espera_janela, espera_sumir, falha, tela, geometria, $temp, $telas, $principal,
# $confirmacao) and needs sqlite3.
#
# A unit with an alphanumeric CNPJ is registered straight into the database file; it is
# confirmed with its CNPJ typed in lower case and started (the registration window goes with
# the confirmation window); "Incluir
# Notas" asks for the month, which is typed; one note is typed through the keyboard in tab
# order (Enter moves on, Enter on "&Gravar N.F." saves) and its row is read back from the
# database file: the issuer's alphanumeric CNPJ, typed in lower case, is stored in capitals,
# and so is the session's unit. The note is not begun by "&Inserir N.F.": typing the issuer's
# CNPJ into the edit that has the focus when the window opens begins it. Screenshots: 08a-notas-abertas.png
# (browse state, edits shown read-only), 08b-digitado-sem-inserir.png (the note begun by
# typing), 08c-foco-caixa.png and 08d-foco-quadro.png (the focus mark on the check box and on
# the list's frame after Enter, with no Tab or Alt used; the two must differ inside the entry
# window), 08-notas.png (the entry window with its grid after the save). Three more notes of
# one issuer follow through save-and-next (fumaca_gravar_e_proxima).
# Then a barcode reader: Alt+H reaches "Chave de Acesso", the 44 characters come at reader
# speed followed by Enter, which must fill the issuer's CNPJ and the number and save nothing
# (08f-chave-lida.png); the clerk types the rest with Enter and the note is stored with its
# key (08g-nota-da-chave.png) (fumaca_chave_lida).

fumaca_notas() {
  local banco="$temp/programa/based/orve.sqlite"
  # Alphanumeric CNPJs (letters in the base, check digits worked out by the registry's rule),
  # typed in lower case as a barcode reader may send them.
  local unidade=A0000000000032 emitente=12ABC34501DE35 janela caixa px py pl pa cx cy linha esperado campo diferentes
  [ -f "$banco" ] || falha "banco de dados não encontrado em $banco"
  sqlite3 "$banco" "INSERT INTO CADASTRO (cad_dc_unidade, cad_dc_endereco, cad_dc_bairro, cad_sg_uf, \
    \"cad_nm_responsável\", cad_nr_fone, cad_cd_municipio, cad_cd_cnpj, cad_status) VALUES \
    ('Secretaria de Teste', 'Rua A, 1', 'Centro', 'SP', 'Fulano', '1133334444', '3550308', \
    '$unidade', 'N');" || falha "não foi possível registrar a unidade no banco"

  # "Sobre" (left open by the step before) goes; the unit is confirmed and started.
  if janela=$(espera_janela '^Sobre$' 1); then
    xdotool windowactivate --sync "$janela" key --clearmodifiers alt+F4 2>/dev/null || true
    espera_sumir "$janela" || falha "a janela \"Sobre\" não fechou"
  fi
  xdotool windowactivate --sync "$confirmacao" 2>/dev/null || true
  sleep 0.3
  xdotool key ctrl+a BackSpace
  xdotool type --delay 40 "${unidade,,}"
  xdotool key Return
  sleep 0.5
  xdotool key Return
  caixa=$(espera_janela '^Aviso$' 5) || falha "a pergunta de \"Iniciar\" não apareceu"
  sleep 0.3
  xdotool key Return
  espera_sumir "$confirmacao" || falha "a confirmação não fechou depois de \"Iniciar\""

  # "Incluir Notas", the first button of the tool bar.
  read -r px py _ _ < <(geometria "$principal")
  xdotool mousemove "$((px + 80))" "$((py + 39))" click 1
  janela=$(espera_janela 'Digite o M.*s de Refer.*ncia' 5) || falha "a janela do mês de referência não apareceu"
  espera_ativa_id "$janela" || true
  [ "$(xdotool getactivewindow)" = "$janela" ] || falha "a janela do mês de referência não tem o teclado"
  xdotool type --delay 40 012001
  xdotool key Return
  espera_sumir "$janela" || falha "a janela do mês de referência não fechou depois de \"Confirmar\""
  sleep 0.7

  # The note, field by field in tab order, begun by typing into the issuer CNPJ edit (no
  # "&Inserir N.F."); Enter after the list's frame reaches "&Gravar N.F." and the next Enter
  # saves. No key but Enter moves the focus.
  [ "$(xdotool getactivewindow)" = "$principal" ] || falha "a janela principal não tem o teclado com as notas abertas"
  tela 08a-notas-abertas
  # The entry window lies centred in the main window's work area (see fumaca_listagem.sh): its
  # content, 657 x 321, around this point.
  read -r px py pl pa < <(geometria "$principal")
  cx=$((px + pl / 2 - 2))
  cy=$((py + pa / 2 + 29))
  xdotool type --delay 40 "${emitente,,}"
  sleep 0.3
  tela 08b-digitado-sem-inserir
  xdotool key Return
  sleep 0.2
  for campo in 12345678901231 PROC-1 1001 1234,56 05012001 10012001; do
    xdotool type --delay 40 "$campo"
    xdotool key Return
    sleep 0.2
  done
  sleep 0.3
  tela 08c-foco-caixa
  xdotool key Return
  sleep 0.4
  tela 08d-foco-quadro
  convert "$telas/08c-foco-caixa.png" -crop "680x340+$((cx - 340))+$((cy - 170))" +repage "$temp/foco-caixa.png"
  convert "$telas/08d-foco-quadro.png" -crop "680x340+$((cx - 340))+$((cy - 170))" +repage "$temp/foco-quadro.png"
  diferentes=$(compare -metric AE "$temp/foco-caixa.png" "$temp/foco-quadro.png" null: 2>&1 || true)
  [ "${diferentes%%.*}" -ge 20 ] ||
    falha "Enter da caixa \"Inclusão Retificadora\" para o quadro da lista não mudou a marca de foco ($diferentes pixels)"
  xdotool key --delay 150 Return Return
  sleep 1
  tela 08-notas

  linha=$(sqlite3 "$banco" "SELECT mov_nr_nf || '|' || mov_cd_cnpj || '|' || mov_nr_inscricao || '|' || \
    mov_nr_processo || '|' || mov_vl_valor || '|' || mov_dt_notaf || '|' || mov_dt_processo || '|' || \
    mov_dt_referencia || '|' || cad_cd_cnpj || '|' || mov_tp_gerado || '|' || mov_tp_retificadora || '|' || \
    Mov_cd_validade FROM MOVIMENTO")
  esperado="1001|$emitente|12345678901231|PROC-1|1234.56|2001-01-05|2001-01-10|012001|$unidade|N|N|"
  [ "$linha" = "$esperado" ] || falha "a nota gravada não é a digitada (esperado: $esperado; gravado: $linha)"

  fumaca_gravar_e_proxima
  fumaca_chave_lida
}

# Three notes of one issuer and process through save-and-next (Ctrl+Enter), each key counted:
# the first is typed whole, the next two only their number, value and date. Screenshot
# 08e-proxima.png (the fourth note begun, the issuer and process kept, the focus on the number).
fumaca_gravar_e_proxima() {
  local teclas=0 primeira seguintes=() linhas esperado campo n
  digita() { xdotool type --delay 40 "$1"; teclas=$((teclas + ${#1})); }
  tecla() { xdotool key "$@"; teclas=$((teclas + $#)); sleep 0.2; }

  tecla alt+i
  digita 11222333000181
  tecla Return
  for campo in 12345678901231 PROC-2 2001 10,00 06012001; do
    digita "$campo"
    tecla Return
  done
  digita 11012001
  tecla ctrl+Return
  sleep 0.5
  primeira=$teclas
  for n in 2002 2003; do
    teclas=0
    digita "$n"
    tecla Return
    digita 20,00
    tecla Return
    digita 07012001
    tecla ctrl+Return
    sleep 0.5
    seguintes+=("$teclas")
  done
  tela 08e-proxima
  xdotool key Escape
  sleep 0.3

  linhas=$(sqlite3 "$banco" "SELECT group_concat(mov_nr_nf || ':' || mov_cd_cnpj || ':' || mov_nr_inscricao || ':' || \
    mov_nr_processo || ':' || mov_dt_processo, ' ') FROM MOVIMENTO WHERE mov_nr_processo = 'PROC-2'")
  esperado="2001:11222333000181:12345678901231:PROC-2:2001-01-11"
  esperado="$esperado ${esperado/2001:/2002:} ${esperado/2001:/2003:}"
  [ "$linhas" = "$esperado" ] || falha "gravar e próxima: notas gravadas '$linhas' (esperado '$esperado')"
  for n in "${seguintes[@]}"; do
    [ $((n * 2)) -le "$primeira" ] ||
      falha "gravar e próxima: $n teclas numa nota seguinte, mais da metade das $primeira da primeira"
  done
  echo "fumaça: teclas por nota com Ctrl+Enter: primeira $primeira, seguintes ${seguintes[*]}"
}

# The barcode reader: a burst of 44 characters, about 3 ms apart, and Enter, then the rest of
# the note typed. The key is of the open month (01/2001), so no date question comes.
fumaca_chave_lida() {
  local chave=52010133009911002506550120000007800267301615 antes campo linha esperado
  antes=$(sqlite3 "$banco" "SELECT count(*) FROM MOVIMENTO")
  xdotool key --clearmodifiers alt+h
  sleep 0.3
  xdotool type --delay 3 "$chave"
  xdotool key Return
  sleep 0.5
  tela 08f-chave-lida
  [ "$(sqlite3 "$banco" "SELECT count(*) FROM MOVIMENTO")" = "$antes" ] ||
    falha "o Enter do leitor de código de barras gravou uma nota"
  for campo in 12345678901231 PROC-3 "" 99,90 10012001 11012001; do
    [ -n "$campo" ] && xdotool type --delay 40 "$campo"
    xdotool key Return
    sleep 0.2
  done
  xdotool key --delay 150 Return Return Return
  sleep 1
  tela 08g-nota-da-chave
  linha=$(sqlite3 "$banco" "SELECT mov_nr_nf || '|' || mov_cd_cnpj || '|' || mov_cd_chave || '|' || \
    mov_vl_valor || '|' || mov_dt_notaf FROM MOVIMENTO WHERE mov_cd_chave <> ''")
  esperado="780|33009911002506|$chave|99.9|2001-01-10"
  [ "$linha" = "$esperado" ] ||
    falha "a nota da chave lida não é a esperada (esperado: $esperado; gravado: $linha)"
}
