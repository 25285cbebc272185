#pragma once
// "&Limpar Banco de Dados", below the windows: after a warning, with the close's lock held
// (trava_fechamento.h) and a safety copy of the whole database (copias.h), the notes
// (MOVIMENTO) and the open month (REFERENCIAS) are emptied in one transaction; the units (CADASTRO) and the
// municipalities stay, and so does the unit confirmed in this run. Every open dataset then
// shows the tables as they are, so the windows that show notes show them empty at once.
namespace orve {

class Interlocutor;
class Tdm_dados;

enum class ResultadoLimpeza {
    Desistiu, // any answer but Yes to the warning: nothing changed
    Limpo,    // both tables are empty; nothing is shown
    Falhou,   // "O sistema será fechado." was shown; the tables are as they were before
    SemCopia, // the safety copy could not be made: the reason was shown, nothing changed
    Recusada, // a close or a cleaning runs elsewhere (trava_fechamento.h): shown, nothing changed
};

// The warning, then the emptying, asked and told through `dialogos`. A failure of the
// emptying is reported, never raised: the caller ends the program on Falhou.
ResultadoLimpeza limpa_banco_dados(Tdm_dados& dm, Interlocutor& dialogos);

} // namespace orve
