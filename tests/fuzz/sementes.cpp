// Writes the fuzz target's seeds into the folder given: the invoices the tests write (NF-e
// authorised and bare, NFC-e, NFS-e, in UTF-8, UTF-16 and Latin-1) and small documents of
// each kind of markup.
#include "xml_notas.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: sementes_xml PASTA\n");
        return 2;
    }
    const QDir pasta(QString::fromLocal8Bit(argv[1]));
    using namespace orve::teste;
    NfeTeste nua;
    nua.autorizada = false;
    NfeTeste nfce;
    nfce.modelo = QStringLiteral("65");
    QByteArray latin = NfeTeste().xml();
    latin.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"").replace("de Teste", "S\xe3o Jo\xe3o");
    const QString utf16 = QString::fromUtf8(NfeTeste().xml()).replace(QStringLiteral("UTF-8"), QStringLiteral("UTF-16"));
    const QList<QByteArray> sementes = {
        NfeTeste().xml(),
        nua.xml(),
        nfce.xml(),
        NfseTeste().xml(),
        latin,
        em_utf16(utf16, true),
        em_utf16(utf16, false),
        "\xEF\xBB\xBF<?xml version='1.0' encoding='windows-1252' standalone='yes'?><a v='\x93'>\x80</a>",
        "<?xml version='1.0'?><!--c--><?pi d?><p:a xmlns:p='urn:x' xmlns='urn:d' xml:lang='pt' p:v=\"1&amp;&#x41;\">"
        "<b>t&lt;u\r\n</b><![CDATA[x<y]]></p:a><!--fim-->",
        "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
    };
    for (qsizetype i = 0; i < sementes.size(); ++i) {
        QFile f(pasta.filePath(QStringLiteral("semente-%1.xml").arg(i)));
        if (!f.open(QIODevice::WriteOnly) || f.write(sementes[i]) != sementes[i].size())
            return 1;
    }
    return 0;
}
