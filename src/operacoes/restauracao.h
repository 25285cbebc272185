#pragma once
// Restoring a safety copy: the whole database replaced by the copy the user chose, after a
// question, with a copy of the current data made first (restaura_copia).
#include <QString>

namespace orve {

class Interlocutor;
class Tdm_dados;
struct Copia;

enum class ResultadoRestauracao {
    Desistiu,   // any answer but "Sim" (or a damaged copy): nothing changed
    Restaurada, // the database holds the copy; told
    Falhou,     // the database is as it was; the reason was told
};

// The question, "Não" the default; then the restore, telling how it ended. A damaged copy is
// never restored.
ResultadoRestauracao restaura(Tdm_dados& dm, Interlocutor& interlocutor, const Copia& copia);

} // namespace orve
