#include "locale_orve.h"

namespace orve {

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
