#include "configuracao_motor.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace orve {

namespace {

QSettings configuracao_motor()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ORVE"), QStringLiteral("motor"));
}

const QString chave_alias = QStringLiteral("aliases/ORVEDBPX");
const QString chave_drive_a = QStringLiteral("unidades/A");

} // namespace

QString pasta_configurada_orvedbpx()
{
    return configuracao_motor().value(chave_alias).toString();
}

QString pasta_alias_orvedbpx(const QString& pasta_programa)
{
    // The engine's configuration may point the alias at another folder.
    // The server form of the alias names no folder: the desk then keeps its own files (the
    // copies it takes) in the default folder.
    const QString configurada = pasta_configurada_orvedbpx();
    if (!configurada.isEmpty() && !configurada.trimmed().startsWith(QLatin1String("postgresql:"), Qt::CaseInsensitive))
        return configurada;
    // Installed system-wide, the program folder is not writable: each user keeps the data
    // in the user's own data folder.
    const QFileInfo info(pasta_programa);
    if (info.exists() && !info.isWritable()) {
        const QString dados = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        return QDir(dados).filePath(QStringLiteral("ORVE/based"));
    }
    return QDir(pasta_programa).filePath(QStringLiteral("based"));
}

QString pasta_disquete()
{
    const QString configurada = configuracao_motor().value(chave_drive_a).toString();
    if (!configurada.isEmpty())
        return configurada;
    return QDir(QDir::homePath()).filePath(QStringLiteral("disquete"));
}

void guarda_pasta_disquete(const QString& pasta)
{
    QSettings motor = configuracao_motor();
    motor.setValue(chave_drive_a, QDir::cleanPath(pasta));
    motor.sync();
}

QString caminho_no_disquete(const QString& caminho, const QString& pasta)
{
    if (!caminho.startsWith(QLatin1String("a:\\"), Qt::CaseInsensitive))
        return caminho;
    return QDir(pasta).filePath(caminho.mid(3).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

} // namespace orve
