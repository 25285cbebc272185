#include "locale_orve.h"

#include <QCoreApplication>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QTranslator>

namespace orve {

namespace {

// Qt 6 asks for the file dialog's type names under the context QAbstractFileIconProvider;
// its pt_BR translation has them under QFileDialog, where Qt 5 asked for them. Only that
// context is answered here, from the same translation.
class ComplementoTraducaoQt final : public QTranslator {
public:
    ComplementoTraducaoQt(const QTranslator& base, QObject* pai) : QTranslator(pai), base_(base) {}

    QString translate(const char* contexto, const char* texto, const char* desambiguacao, int n) const override
    {
        if (qstrcmp(contexto, "QAbstractFileIconProvider") != 0)
            return {};
        return base_.translate("QFileDialog", texto, desambiguacao, n);
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator& base_;
};

// The columns of QFileSystemModel: name, size, type, date modified.
class ModeloArquivosNoLocale final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& indice, int papel) const override
    {
        const auto* arquivos = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (papel != Qt::DisplayRole || !arquivos || (indice.column() != 1 && indice.column() != 3))
            return QIdentityProxyModel::data(indice, papel);
        const QModelIndex origem = mapToSource(indice);
        if (indice.column() == 3)
            return locale_orve().toString(arquivos->lastModified(origem), QLocale::ShortFormat);
        if (arquivos->isDir(origem))
            return QIdentityProxyModel::data(indice, papel);
        return locale_orve().formattedDataSize(arquivos->size(origem));
    }
};

} // namespace

QAbstractProxyModel* modelo_arquivos_no_locale(QObject* pai)
{
    return new ModeloArquivosNoLocale(pai);
}

void instala_complemento_traducao_qt(QCoreApplication& app, const QTranslator& qtbase)
{
    QCoreApplication::installTranslator(new ComplementoTraducaoQt(qtbase, &app));
}

QLocale locale_orve()
{
    const QLocale sistema = QLocale::system();
    if (sistema.language() == QLocale::Portuguese)
        return sistema;
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

QString texto_data(const QDate& data)
{
    return locale_orve().toString(data, QLocale::ShortFormat);
}

QString texto_hora(const QTime& hora)
{
    // The locale's long time format carries the time zone ("t"); a clock shows the time only.
    const QString formato = locale_orve().timeFormat(QLocale::LongFormat);
    QString sem_fuso;
    bool entre_aspas = false;
    for (const QChar c : formato) {
        if (c == QLatin1Char('\''))
            entre_aspas = !entre_aspas;
        if (!entre_aspas && c == QLatin1Char('t'))
            continue;
        sem_fuso += c;
    }
    return locale_orve().toString(hora, sem_fuso.trimmed());
}

QString texto_moeda(double valor)
{
    return locale_orve().toCurrencyString(valor);
}

} // namespace orve
