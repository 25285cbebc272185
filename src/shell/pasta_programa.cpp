#include "pasta_programa.h"

#include <QDir>
#include <QFileInfo>

namespace orve {

QString verifica_pasta_programa(const QString& pasta_programa)
{
    // The month close copies these empty tables to the diskette; without them no month
    // could ever be closed, so the program does not start.
    const QDir saida(QDir(pasta_programa).filePath(QStringLiteral("saida")));
    for (const QString& nome : {QStringLiteral("cadastro.DB"), QStringLiteral("movimento.DB")}) {
        if (!QFileInfo(saida.filePath(nome)).isFile())
            return QStringLiteral("O ORVE não pode ser iniciado: não foi encontrado o modelo das tabelas do "
                                  "disquete %1 (pasta saida da instalação).\nReinstale o ORVE.")
                .arg(QDir::toNativeSeparators(saida.filePath(nome)));
    }
    return {};
}

} // namespace orve
