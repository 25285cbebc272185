# Steps of the real-window smoke test from the stored note to the note report, sourced by
# fumaca_janela.sh after the note steps (the note entry window is open, with its notes stored).
# Uses its helpers and variables (espera_janela, espera_sumir, confere_caixa, falha, tela,
# geometria, $principal, $temp) and needs sqlite3.
#
# The entry window is closed; "&Controle Geral" opens the listing, which shows the note and is
# kept as 09-listagem.png; a search by a note number that is not there empties the grid
# (09c-procura.png), "Limpar" brings the note back and a click on the title "Nº. Nota F."
# orders by it (09d-ordem.png); "Excluir Nota F." asks its question (kept as 09b-excluir-enter.png)
# and one Enter answers "Não": the note stays in the database; "Vizualizar Nota F." opens the
# print preview of the report, whose first page is kept as 10-relatorio.png; the preview and
# the listing are closed again.

fumaca_listagem() {
  local listagem previa caixa notas antes lx ly px py pl pa
  # The note entry window goes through its "&Sair". The window lies centred in the main
  # window's work area (below the menu and tool bars, above the status bar), so its "&Sair"
  # sits at a fixed offset from the middle of the main window.
  read -r px py pl pa < <(geometria "$principal")
  xdotool windowactivate --sync "$principal" 2>/dev/null || true
  xdotool mousemove "$((px + pl / 2 + 249))" "$((py + pa / 2 + 178))" click 1
  sleep 0.7

  # "&Notas Fiscais" > "&Controle Geral".
  xdotool key alt+n
  sleep 0.4
  xdotool key c
  listagem=$(espera_janela '^Listagem de Notas Fiscais$' 5) || falha "a listagem de notas não apareceu"
  espera_ativa_id "$listagem" || true
  [ "$(xdotool getactivewindow)" = "$listagem" ] || falha "a listagem de notas não tem o teclado"
  tela 09-listagem

  read -r lx ly _ _ < <(geometria "$listagem")

  # A search through the keyboard: Alt+N goes to "Nº Nota F.", Enter applies it. No note has
  # that number: the grid and the status line below it change.
  xdotool key alt+n
  xdotool type --delay 40 9999
  xdotool key Return
  sleep 0.5
  tela 09c-procura
  convert "$telas/09-listagem.png" -crop "669x374+$lx+$ly" +repage "$temp/listagem-antes.png"
  convert "$telas/09c-procura.png" -crop "669x374+$lx+$ly" +repage "$temp/listagem-procura.png"
  diferentes=$(compare -metric AE "$temp/listagem-antes.png" "$temp/listagem-procura.png" null: 2>&1 || true)
  [ "${diferentes%%.*}" -ge 50 ] || falha "a procura por número não mudou a listagem ($diferentes pixels)"
  # "Limpar" (Alt+L), then a click on the title "Nº. Nota F." (the grid's second column, after
  # the row indicator and the CNPJ's 14 characters): the note comes back, ordered by its
  # number, with the order's mark on that title.
  xdotool key alt+l
  sleep 0.4
  xdotool mousemove "$((lx + 245))" "$((ly + 27))" click 1
  espera_ativa_id "$listagem" || true
  tela 09d-ordem
  [ "$(xdotool getactivewindow)" = "$listagem" ] || falha "a listagem perdeu o teclado ao ordenar"

  # "Excluir Nota F." (the second button of "Controle de Notas"): its question, whose default
  # button is "Não", so one Enter deletes nothing.
  antes=$(sqlite3 "$temp/programa/based/orve.sqlite" "SELECT count(*) FROM MOVIMENTO")
  xdotool mousemove "$((lx + 588))" "$((ly + 140))" click 1
  caixa=$(espera_janela '^Confirma.*o$' 5) || falha "a pergunta de exclusão da nota não apareceu"
  confere_caixa "$caixa" "$listagem" "exclusão da nota"
  tela 09b-excluir-enter
  xdotool key Return
  espera_sumir "$caixa" || falha "a pergunta de exclusão da nota não fechou com Enter"
  notas=$(sqlite3 "$temp/programa/based/orve.sqlite" "SELECT count(*) FROM MOVIMENTO")
  [ "$notas" = "$antes" ] || falha "um Enter na pergunta de exclusão apagou a nota ($notas notas, eram $antes)"

  # "Vizualizar Nota F.": the third button of "Controle de Notas".
  xdotool mousemove "$((lx + 588))" "$((ly + 172))" click 1
  previa=$(espera_janela '^Relat.*rio Sint.*tico de Notas do Sistema$' 10) ||
    falha "a visualização do relatório não apareceu"
  espera_ativa_id "$previa" || true
  [ "$(xdotool getactivewindow)" = "$previa" ] || falha "a visualização do relatório não é a janela ativa"
  tela 10-relatorio
  xdotool key Escape
  espera_sumir "$previa" || falha "a visualização do relatório não fechou com Esc"

  # "&Sair" of the listing.
  sleep 0.3
  xdotool mousemove "$((lx + 588))" "$((ly + 236))" click 1
  espera_sumir "$listagem" || falha "a listagem não fechou com \"Sair\""
}
