#pragma once
// The format step over the folder that stands for drive A:. "Formatting" empties the folder:
// the regular files directly in it are deleted; sub-folders and everything inside them stay.
// Before anything is deleted the folder is checked, so that a wrong choice can never wipe a
// user's files: the root, a folder that is or holds the home folder, the program, its
// database or its templates, and a folder holding more files than a diskette would, are
// refused and left untouched. The diskette write refuses the same folders.
#include <QString>
#include <QStringList>

namespace orve {

// The four outcomes the format dialog reports.
enum class ResultadoFormatacao {
    Formatado,     // the folder is empty (created when it was missing)
    Cancelado,     // the user closed the dialog without formatting
    NaoFormatavel, // the folder can't be formatted; nothing was deleted
    Erro,          // deleting (or creating the folder) failed part way
};

// The message that reports each outcome.
QString mensagem_formatacao(ResultadoFormatacao resultado);

// More files than this, anywhere beneath a folder, and it is no diskette.
inline constexpr int maximo_arquivos_disquete = 100;

// Why `pasta` can't stand for drive A: at all (neither be emptied nor receive the diskette
// tables): it is the root, or the home folder or one of `protegidas` or a folder above one of
// them. Empty when it can. The folders themselves are compared (device and inode, with every
// folder above the protected ones), so no other name of a folder (a symbolic link, a bind
// mount) passes for another folder; paths are compared too, for folders not there yet.
QString motivo_pasta_protegida(const QString& pasta, const QStringList& protegidas);

// Why `pasta` is refused by the format step and by the diskette write: a reason of
// motivo_pasta_protegida, or it is there but is no folder, can't be read, or holds more files
// than a diskette would. Empty when it may be used; a folder not there yet may.
QString motivo_pasta_recusada(const QString& pasta, const QStringList& protegidas);

struct Formatacao {
    ResultadoFormatacao resultado = ResultadoFormatacao::Formatado;
    QString motivo; // why it could not be formatted or what failed; empty when formatted
};

// Empties `pasta` (see above). A missing folder is created. `protegidas` are the program's
// folder, the database folder and the templates folder.
Formatacao formata_pasta(const QString& pasta, const QStringList& protegidas);

} // namespace orve
