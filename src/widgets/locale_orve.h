#pragma once
// Dates, times and currency follow the system's locale when it is a Portuguese one, and
// Brazilian Portuguese otherwise.
#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace orve {

QLocale locale_orve();

QString texto_data(const QDate& data); // short date (dd/MM/yyyy in pt_BR)
QString texto_hora(const QTime& hora); // long time without the time zone (HH:mm:ss in pt_BR)
QString texto_moeda(double valor);     // R$ 1.234,50 in pt_BR

} // namespace orve
