#pragma once
// Dates, times and currency follow the system's locale when it is a Portuguese one, and
// Brazilian Portuguese otherwise.
#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

class QAbstractProxyModel;
class QCoreApplication;
class QObject;
class QTranslator;

namespace orve {

QLocale locale_orve();

QString texto_data(const QDate& data); // short date (dd/MM/yyyy in pt_BR)
QString texto_hora(const QTime& hora); // long time without the time zone (HH:mm:ss in pt_BR)
QString texto_moeda(double valor);     // R$ 1.234,50 in pt_BR

// Installs, beside Qt's own pt_BR translation `qtbase` (already installed), the texts that
// translation leaves out: Qt 6 asks for the type names of its file dialog's files and folders
// ("Folder", "Drive", "Shortcut", "Unknown") under another context than the one the
// translation still has them in. The translator is owned by `app`.
void instala_complemento_traducao_qt(QCoreApplication& app, const QTranslator& qtbase);

// For Qt's file dialog (QFileDialog::setProxyModel): its files' sizes and dates written as the
// program writes them (locale_orve), where Qt writes them in the system's locale, English
// month names and all on a system that is not Portuguese. Everything else as Qt shows it.
QAbstractProxyModel* modelo_arquivos_no_locale(QObject* pai);

} // namespace orve
