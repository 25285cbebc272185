#pragma once
// The safety copies of the database the data module has open: what a copy is taken of, and
// the restore that ends the module's readings before and re-reads its tables after.
#include "copias.h"

namespace orve {

class Tdm_dados;

// The database open in `dm`: its file, or its server and the desk's folder.
OrigemCopia origem_copia(const Tdm_dados& dm);

inline QString faz_copia(Tdm_dados& dm, EtapaCopia etapa, const RelogioCopias& relogio = {})
{
    return faz_copia(origem_copia(dm), etapa, relogio);
}

// Replaces the whole database open in `dm` by `copia` (restaura_copia_arquivo, or on a server
// restaura_copia_servidor), then every open dataset re-reads its rows, also when the restore
// failed. Throws ErroCopia; the database is then as it was.
void restaura_copia(Tdm_dados& dm, const QString& copia, const RelogioCopias& relogio = {});

} // namespace orve
