#pragma once
// The engine's configuration (~/.config/ORVE/motor.ini): the folder the alias ORVEDBPX names
// and the folder that stands for drive A:. The program keeps no configuration of its own.
#include <QString>

namespace orve {

// The folder the alias ORVEDBPX names: the ORVEDBPX setting of the engine's configuration
// when present, else based/ beneath the program folder (or the user's data folder when the
// program folder is not writable).
QString pasta_alias_orvedbpx(const QString& pasta_programa);
// The folder the configuration itself names for the alias; empty when it names none.
QString pasta_configurada_orvedbpx();

// The folder that stands for drive A:: the A setting of the engine's configuration (group
// "unidades") when present, else "disquete" in the user's home folder.
QString pasta_disquete();
// Remembers `pasta` as drive A: in the engine's configuration.
void guarda_pasta_disquete(const QString& pasta);
// A path on drive A: (a:\cadastro.DB) as the same file inside `pasta`; any other path is
// returned as it is.
QString caminho_no_disquete(const QString& caminho, const QString& pasta);

} // namespace orve
