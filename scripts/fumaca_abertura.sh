# Steps of the real-window smoke test about the start-up over one database folder, sourced by
# fumaca_janela.sh once the month is closed (the program runs, no window but the main one open,
# a safety copy of the close in based/copias). Uses its helpers and variables (espera_janela,
# espera_sumir, confere_caixa, geometria, falha, tela, para, encerra, $pid_programa,
# $principal, $copia, $temp) and needs sqlite3. Sets $pid_programa to the program it leaves
# running.
#
#   1. The same program started again on the same folder is refused at once: its message box,
#      above the running program's windows, names the database folder (read back from the
#      standard error, where the program says it too); Enter ends that second program; the
#      first goes on and its database is as it was (13-segundo-programa.png).
#   2. The first program killed with SIGKILL and its database file overwritten with rubbish:
#      a new start offers the copy ("Aviso"). The question stays up alone for 30 s of real
#      time, long past the splash's 6 s: no confirmation window, no other box (14-oferta.png,
#      15-oferta-apos-30s.png). Enter ("Sim") then sets the file aside, puts the copy in its
#      place and the program goes on to the confirmation window (16-restaurado.png).

# The first visible dialog window (a message box) of the program PID, waiting up to SECONDS.
dialogo_de() { # PID SECONDS
  local inicio=$SECONDS id
  while [ $((SECONDS - inicio)) -lt "$2" ]; do
    for id in $(xdotool search --all --onlyvisible --pid "$1" --name '.' 2>/dev/null || true); do
      if xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG; then
        echo "$id"
        return 0
      fi
    done
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

fumaca_abertura() {
  local banco="$temp/programa/based/orve.sqlite" pasta_banco="$temp/programa/based"
  local soma antes caixa notas pergunta inicio w nome l a primeiro splash=0 pid_segundo=
  # The second program, should a step fail while it waits, goes with the others.
  trap 'para "$pid_segundo"; encerra' EXIT

  # 1. A second program on the same folder.
  soma=$(sha256sum "$banco" | cut -d' ' -f1)
  antes=$(ls -A "$pasta_banco")
  (cd "$temp/programa" && exec env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$copia") \
    >"$temp/segundo.log" 2>&1 &
  pid_segundo=$!
  caixa=$(dialogo_de "$pid_segundo" 20) ||
    falha "o segundo programa no mesmo banco não mostrou a recusa ($(cat "$temp/segundo.log"))"
  confere_caixa "$caixa" "$principal" "segundo programa no mesmo banco"
  tela 17-segundo-programa
  grep -qF "O banco de dados da pasta \"$pasta_banco\" já está aberto em outro programa ORVE" "$temp/segundo.log" ||
    falha "a recusa do segundo programa não nomeia a pasta do banco: $(cat "$temp/segundo.log")"
  xdotool key Return
  for _ in $(seq 50); do
    kill -0 "$pid_segundo" 2>/dev/null || break
    sleep 0.2
  done
  ! kill -0 "$pid_segundo" 2>/dev/null || falha "o segundo programa não terminou depois da recusa"
  wait "$pid_segundo" 2>/dev/null && falha "o segundo programa terminou sem erro depois da recusa"
  pid_segundo=
  kill -0 "$pid_programa" 2>/dev/null || falha "o primeiro programa terminou com a recusa do segundo"
  [ "$(sha256sum "$banco" | cut -d' ' -f1)" = "$soma" ] || falha "o banco do primeiro programa mudou"
  [ "$(ls -A "$pasta_banco")" = "$antes" ] ||
    falha "a pasta do banco mudou: antes [$antes], depois [$(ls -A "$pasta_banco")]"

  # 2. Killed, its file damaged, started again: the offer of the copy waits for its answer.
  notas=$(sqlite3 "$banco" "SELECT count(*) FROM MOVIMENTO")
  # The program itself, by the id its window gives (the one started may be a shell around it).
  primeiro=$(xdotool getwindowpid "$principal")
  disown "$pid_programa" 2>/dev/null || true # no job notice for the kill
  kill -KILL "$primeiro"
  for _ in $(seq 50); do
    kill -0 "$primeiro" 2>/dev/null || break
    sleep 0.2
  done
  ! kill -0 "$primeiro" 2>/dev/null || falha "o primeiro programa não terminou com SIGKILL"
  head -c 5000 /dev/zero | tr '\0' 'x' >"$banco"
  (cd "$temp/programa" && exec env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$copia") \
    >"$temp/programa.log" 2>&1 &
  pid_programa=$!
  pergunta=$(espera_janela '^Aviso$' 20) || falha "a oferta da cópia de segurança não apareceu"
  inicio=$SECONDS
  sleep 1
  tela 18-oferta
  while [ $((SECONDS - inicio)) -lt 30 ]; do
    kill -0 "$pid_programa" 2>/dev/null || falha "o programa terminou com a oferta da cópia aberta"
    # Up: the question and the splash, nothing else.
    for w in $(xdotool search --all --onlyvisible --pid "$pid_programa" --name '.' 2>/dev/null || true); do
      [ "$w" = "$pergunta" ] && continue
      read -r _ _ l a < <(geometria "$w")
      if [ "$l" = 364 ] && [ "$a" = 226 ]; then
        splash=1
        continue
      fi
      nome=$(xdotool getwindowname "$w" 2>/dev/null || true)
      falha "com a oferta da cópia aberta apareceu a janela \"$nome\" ($((SECONDS - inicio)) s)"
    done
    xdotool search --onlyvisible --name '^Aviso$' 2>/dev/null | grep -qx "$pergunta" ||
      falha "a oferta da cópia sumiu sem resposta ($((SECONDS - inicio)) s)"
    sleep 1
  done
  [ "$splash" = 1 ] || falha "o splash não ficou com a oferta da cópia"
  tela 19-oferta-apos-30s
  [ "$(sha256sum "$banco" | cut -d' ' -f1)" = "$(head -c 5000 /dev/zero | tr '\0' 'x' | sha256sum | cut -d' ' -f1)" ] ||
    falha "o arquivo danificado mudou antes da resposta"
  xdotool windowactivate --sync "$pergunta" 2>/dev/null || true
  sleep 0.3
  [ "$(xdotool getactivewindow)" = "$pergunta" ] || falha "a oferta da cópia não tem o teclado"
  xdotool key Return # "Sim", the button Enter presses on this question
  espera_sumir "$pergunta" || falha "a oferta da cópia não fechou com Enter"

  confirmacao=$(espera_janela 'Confirma.*o de Unidade Gestora' 20) ||
    falha "depois da restauração a janela \"Confirmação de Unidade Gestora\" não apareceu"
  principal=$(espera_janela '^ORVE - Orvenal$' 5) || falha "a janela principal não apareceu depois da restauração"
  sleep 1
  tela 20-restaurado
  [ "$(sqlite3 "$banco" "SELECT count(*) FROM MOVIMENTO")" = "$notas" ] ||
    falha "o banco restaurado não tem as $notas notas da cópia"
  compgen -G "$banco.danificado-*" >/dev/null || falha "o arquivo danificado não foi guardado ao lado"
  cmp -s <(head -c 5000 /dev/zero | tr '\0' 'x') "$(compgen -G "$banco.danificado-*" | head -n 1)" ||
    falha "o arquivo guardado não é o danificado"
  trap encerra EXIT
}
