// The store's rooms, read from its sources: each room (a folder of src/store, and the folder
// itself for what is not in a room) stays small enough to read as one concern, and no room
// includes a header of a room that includes one of its own, directly or through others. The
// build already refuses an include of a room that is not below (its folder is not on the
// include path); this also catches two rooms made to see each other in the CMake lines.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <functional>

namespace {

// Beyond this a room holds more than one concern; split it.
constexpr int linhas_por_comodo = 1100;

QString pasta_store()
{
    return QFINDTESTDATA("../../src/store");
}

// Each room's name and the files in it (.cpp and .h, not in a folder below it).
QHash<QString, QStringList> comodos()
{
    QHash<QString, QStringList> c;
    const QDir raiz(pasta_store());
    const QStringList filtros{QStringLiteral("*.cpp"), QStringLiteral("*.h")};
    for (const QFileInfo& f : raiz.entryInfoList(filtros, QDir::Files))
        c[QStringLiteral(".")] << f.absoluteFilePath();
    for (const QString& sub : raiz.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir pasta(raiz.filePath(sub));
        for (const QFileInfo& f : pasta.entryInfoList(filtros, QDir::Files))
            c[sub] << f.absoluteFilePath();
    }
    return c;
}

int linhas(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return static_cast<int>(f.readAll().count('\n'));
}

QStringList inclusoes(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression re(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                       QRegularExpression::MultilineOption);
    QStringList nomes;
    auto it = re.globalMatch(QString::fromUtf8(f.readAll()));
    while (it.hasNext())
        nomes << it.next().captured(1);
    return nomes;
}

} // namespace

class TesteComodos : public QObject {
    Q_OBJECT

private slots:
    void tamanho_data()
    {
        QTest::addColumn<QStringList>("arquivos");
        const auto c = comodos();
        QVERIFY2(c.size() > 1, qPrintable(QStringLiteral("the store's rooms were not found under %1").arg(pasta_store())));
        for (auto it = c.cbegin(); it != c.cend(); ++it)
            QTest::newRow(qPrintable(it.key())) << it.value();
    }

    void tamanho()
    {
        QFETCH(QStringList, arquivos);
        int total = 0;
        QStringList partes;
        for (const QString& a : arquivos) {
            const int n = linhas(a);
            QVERIFY2(n >= 0, qPrintable(a));
            total += n;
            partes << QStringLiteral("%1 %2").arg(QFileInfo(a).fileName()).arg(n);
        }
        // Still to be split: the dataset class itself (its pages and walks are to leave it for a
        // room below), the copies (the server's copies to a room of their own, below an interface
        // room), and the Paradox format since the reader of other installations' tables joined it.
        // A mark here fails as soon as its room fits, so it is removed with the split.
        QEXPECT_FAIL("dataset", "the dataset class is larger than a room", Continue);
        QEXPECT_FAIL("copias", "the file and server copies are still one room", Continue);
        QEXPECT_FAIL("paradox", "the format's header grew with the reader of live tables", Continue);
        QVERIFY2(total <= linhas_por_comodo, qPrintable(QStringLiteral("%1 lines (%2)").arg(total).arg(partes.join(QStringLiteral(", ")))));
    }

    // The rooms and the rooms whose headers they include make a graph with no cycle.
    void sem_idas_e_voltas()
    {
        const auto c = comodos();
        QHash<QString, QString> comodo_do_cabecalho;
        for (auto it = c.cbegin(); it != c.cend(); ++it)
            for (const QString& a : it.value())
                if (a.endsWith(QStringLiteral(".h")))
                    comodo_do_cabecalho.insert(QFileInfo(a).fileName(), it.key());
        QHash<QString, QSet<QString>> usa;
        for (auto it = c.cbegin(); it != c.cend(); ++it)
            for (const QString& a : it.value())
                for (const QString& inc : inclusoes(a)) {
                    const QString outro = comodo_do_cabecalho.value(inc);
                    if (!outro.isEmpty() && outro != it.key())
                        usa[it.key()].insert(outro);
                }
        QVERIFY2(!usa.isEmpty(), "no include between rooms was found");
        // A walk from each room; meeting a room still on the path is a cycle.
        QHash<QString, int> estado; // 1 on the path, 2 done
        QStringList caminho;
        std::function<bool(const QString&)> visita = [&](const QString& comodo) {
            estado[comodo] = 1;
            caminho << comodo;
            for (const QString& proximo : usa.value(comodo)) {
                if (estado.value(proximo) == 1) {
                    caminho << proximo;
                    return false;
                }
                if (estado.value(proximo) == 0 && !visita(proximo))
                    return false;
            }
            caminho.removeLast();
            estado[comodo] = 2;
            return true;
        };
        for (auto it = c.cbegin(); it != c.cend(); ++it)
            if (estado.value(it.key()) == 0)
                QVERIFY2(visita(it.key()), qPrintable(caminho.join(QStringLiteral(" -> "))));
    }
};

QTEST_GUILESS_MAIN(TesteComodos)
#include "tst_comodos.moc"
