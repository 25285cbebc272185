# Steps of the real-window smoke test from the unit confirmation to one stored note.
# Sourced by fumaca_janela.sh once the confirmation window is up; uses its variables
# ($temp, $pid_programa, $saida, $cnpj) and needs sqlite3, xdotool and import.
#
# A unit is registered straight into the fresh database, confirmed and started; "Incluir
# Notas" asks for the month, which is typed; one note is typed through the keyboard in tab
# order (Enter moves on, Enter on "&Gravar N.F." saves), and the stored row is read back from
# the database file. The entry window with its grid is kept as "<saida>_notas.png".

# Waits for a visible window whose name matches $1 and prints its id.
fumaca_espera_janela() {
  local padrao=$1 janela= inicio=$SECONDS
  while [ $((SECONDS - inicio)) -lt 15 ]; do
    if ! kill -0 "$pid_programa" 2>/dev/null; then
      echo "fumaça: o programa terminou esperando \"$padrao\"" >&2
      cat "$temp/programa.log" >&2 || true
      return 1
    fi
    janela=$(xdotool search --onlyvisible --name "$padrao" 2>/dev/null | tail -n 1 || true)
    if [ -n "$janela" ]; then
      echo "$janela"
      return 0
    fi
    sleep 0.3
  done
  echo "fumaça: a janela \"$padrao\" não apareceu" >&2
  import -window root "${saida%.png}_falha.png" 2>/dev/null || true
  return 1
}

# Gives the keyboard to a window (stands in for the window manager when there is none).
fumaca_foca() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null \
    || xdotool windowfocus "$1" 2>/dev/null || true
  sleep 0.3
}

fumaca_tecla() {
  xdotool key --delay 60 "$@"
  sleep 0.3
}

fumaca_digita() {
  xdotool type --delay 40 "$1"
  sleep 0.2
}

fumaca_notas() {
  local banco="$temp/programa/based/orve.sqlite"
  local emitente=40718265000306 janela menu linha esperado
  if [ ! -f "$banco" ]; then
    echo "fumaça: banco de dados não encontrado em $banco" >&2
    return 1
  fi
  sqlite3 "$banco" "INSERT INTO CADASTRO (cad_dc_unidade, cad_dc_endereco, cad_dc_bairro, cad_sg_uf, \
    \"cad_nm_responsável\", cad_nr_fone, cad_cd_municipio, cad_cd_cnpj, cad_status) VALUES \
    ('Secretaria de Teste', 'Rua A, 1', 'Centro', 'SP', 'Fulano', '1133334444', '3550308', '$cnpj', 'N');"

  # Confirm the unit and start: "Confirmar", "Iniciar", Yes.
  janela=$(fumaca_espera_janela 'Confirma.*o de Unidade Gestora') || return 1
  fumaca_foca "$janela"
  fumaca_tecla ctrl+a BackSpace
  fumaca_digita "$cnpj"
  fumaca_tecla Return
  fumaca_tecla Return
  janela=$(fumaca_espera_janela '^Aviso$') || return 1
  fumaca_foca "$janela"
  fumaca_tecla Return
  sleep 0.5

  # "Incluir Notas" (the first tool bar button, under the menu bar).
  menu=$(xdotool search --onlyvisible --name '^ORVE - Orvenal' 2>/dev/null | head -n 1)
  fumaca_foca "$menu"
  xdotool mousemove --window "$menu" 80 45 click 1
  janela=$(fumaca_espera_janela 'Digite o M.*s de Refer.*ncia') || return 1
  fumaca_foca "$janela"
  fumaca_digita 012001
  fumaca_tecla Return
  sleep 0.5

  # The note, field by field in tab order; Enter after the list's frame reaches "&Gravar
  # N.F." and the next Enter saves.
  fumaca_foca "$menu"
  fumaca_tecla alt+i
  for campo in "$emitente" 12345678901231 PROC-1 1001 1234,56 05012001 10012001; do
    fumaca_digita "$campo"
    fumaca_tecla Return
  done
  fumaca_tecla Return Return Return
  sleep 0.5

  linha=$(sqlite3 "$banco" "SELECT mov_nr_nf || '|' || mov_cd_cnpj || '|' || mov_nr_inscricao || '|' || \
    mov_nr_processo || '|' || mov_vl_valor || '|' || mov_dt_notaf || '|' || mov_dt_processo || '|' || \
    mov_dt_referencia || '|' || cad_cd_cnpj || '|' || mov_tp_gerado || '|' || mov_tp_retificadora || '|' || \
    Mov_cd_validade FROM MOVIMENTO")
  esperado="1001|$emitente|12345678901231|PROC-1|1234.56|2001-01-05|2001-01-10|012001|$cnpj|N|N|"
  import -window root "${saida%.png}_notas.png"
  if [ "$linha" != "$esperado" ]; then
    echo "fumaça: a nota gravada não é a digitada" >&2
    echo "  esperado: $esperado" >&2
    echo "  gravado:  $linha" >&2
    cat "$temp/programa.log" >&2 || true
    return 1
  fi
  echo "fumaça: nota digitada e gravada, tela em ${saida%.png}_notas.png"
}
