# Steps of the real-window smoke test that close the month onto the diskette folder, sourced
# by fumaca_janela.sh after the listing steps (unsent notes stored, no window but the main
# one open). Uses its helpers and variables (espera_janela, espera_sumir, confere_caixa,
# falha, tela, $principal, $temp) and needs sqlite3.
#
# "Finalizar Mês" asks twice; the format dialog shows the folder that stands for drive A:
# (set in the engine's configuration before the program started) and empties it; the
# success message follows; the two diskette tables lie in the folder and every note is marked
# sent. Screenshots 11-formatar.png and 12-gerado.png.

fumaca_fechamento() {
  local banco="$temp/programa/based/orve.sqlite" caixa formatar px py estado
  xdotool windowactivate --sync "$principal" 2>/dev/null || true
  sleep 0.3
  # "Finalizar Mês" is the second tool button.
  read -r px py _ _ < <(geometria "$principal")
  xdotool mousemove "$((px + 240))" "$((py + 40))" click 1

  caixa=$(espera_janela '^Confirma.*o$' 5) || falha "a pergunta de fechamento do mês não apareceu"
  confere_caixa "$caixa" "$principal" "fechamento do mês"
  xdotool key Return
  espera_sumir "$caixa" || falha "a pergunta de fechamento do mês não fechou com Enter"

  caixa=$(espera_janela '^Confirma.*o$' 5) || falha "o pedido do disco formatado não apareceu"
  xdotool key Return
  espera_sumir "$caixa" || falha "o pedido do disco formatado não fechou com Enter"

  formatar=$(espera_janela '^Formatar Disquete' 5) || falha "o diálogo de formatação não apareceu"
  espera_ativa_id "$formatar" || true
  [ "$(xdotool getactivewindow)" = "$formatar" ] || falha "o diálogo de formatação não tem o teclado"
  tela 11-formatar
  xdotool key alt+i
  espera_sumir "$formatar" || falha "o diálogo de formatação não fechou com \"Iniciar\""

  # "Disco formatado com sucesso." and then "Dados Gerados com Sucesso!".
  caixa=$(espera_janela '^ORVE - Orvenal\.$' 5) || falha "a mensagem da formatação não apareceu"
  xdotool key Return
  espera_sumir "$caixa" || falha "a mensagem da formatação não fechou com Enter"
  caixa=$(espera_janela '^ORVE - Orvenal\.$' 20) || falha "a mensagem de dados gerados não apareceu"
  tela 12-gerado
  xdotool key Return
  espera_sumir "$caixa" || falha "a mensagem de dados gerados não fechou com Enter"

  for tabela in cadastro.DB movimento.DB; do
    [ -s "$temp/disquete/$tabela" ] || falha "a tabela $tabela não foi gravada na pasta do disquete"
  done
  estado=$(sqlite3 "$banco" "SELECT count(*) FROM MOVIMENTO WHERE mov_tp_gerado <> 'S'; SELECT count(*) FROM REFERENCIAS;" | tr '\n' ' ')
  [ "$estado" = "0 0 " ] || falha "depois do fechamento: notas não enviadas/referências '$estado' (esperado '0 0')"
}
