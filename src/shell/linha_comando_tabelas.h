#pragma once
// "VisualOrve --importar-tabelas PASTA [--confirmar]": the import of a unit's Paradox tables
// from the command line, for whoever installs the program on many desks. It opens no window,
// needs no display and asks no question: the review (or the import's) goes to the standard
// output in UTF-8, one line per group, errors to the standard error.
//
// Exit status: 0 the folder can be imported (review) or the import committed, even when it
// added nothing; 1 refused (bad or foreign tables, a different open month, the database in
// use by the program on this computer or by a close at another desk); 2 wrong arguments, or
// the database can't be opened (damaged, no server).
#include <QString>
#include <QStringList>

#include <cstdio>

namespace orve {

inline constexpr const char* opcao_importar_tabelas = "--importar-tabelas";
inline constexpr const char* opcao_confirmar = "--confirmar";

// Whether the command line asks for the import of tables (the option anywhere after the
// program's name).
bool pede_importacao_tabelas(int argc, char** argv);

// Runs the command: `argumentos` without the program's name, `pasta_programa` the folder
// whose engine configuration (motor.ini) names the database. Returns the exit status.
int importa_tabelas_linha_de_comando(const QStringList& argumentos, const QString& pasta_programa,
                                     std::FILE* saida = stdout, std::FILE* erros = stderr);

} // namespace orve
