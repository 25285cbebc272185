// No window folder writes to the store itself: a save, a delete, a statement, a transaction
// are the operations' (src/operacoes), which hold the rules of each. This reads the window
// folders' sources and fails on any call of a write path of the store.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The write paths of the store as a window would call them: a dataset's Post or Delete, a
// fixed statement's ExecSQL, a transaction, the emptying of a table, the store's own writes of
// notes and months, and SQL that changes rows written into a string.
const QRegularExpression& escrita()
{
    static const QRegularExpression re(
        QStringLiteral("(?:\\.|->)\\s*(?:Post|Delete|ExecSQL|EmptyTable)\\s*\\("
                       "|\\b(?:em_transacao|exclui_nota_nao_enviada|troca_mes_aberto|insere_nota|restaura_copia)\\s*\\("
                       "|\"[^\"]*\\b(?:INSERT\\s+INTO|UPDATE\\s+\\w+\\s+SET|DELETE\\s+FROM)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The line without its comment (a "//" outside a string).
QString sem_comentario(const QString& linha)
{
    bool em_texto = false;
    for (qsizetype i = 0; i + 1 < linha.size(); ++i) {
        const QChar c = linha[i];
        if (c == u'\\' && em_texto) {
            ++i;
            continue;
        }
        if (c == u'"')
            em_texto = !em_texto;
        else if (!em_texto && c == u'/' && linha[i + 1] == u'/')
            return linha.left(i);
    }
    return linha;
}

// "file:line: text" of every line of `texto` that calls a write path.
QStringList escritas(const QString& nome, const QString& texto)
{
    QStringList achadas;
    const QStringList linhas = texto.split(u'\n');
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        const QString codigo = sem_comentario(linhas[i]);
        if (escrita().match(codigo).hasMatch())
            achadas << QStringLiteral("%1:%2: %3").arg(nome).arg(i + 1).arg(linhas[i].trimmed());
    }
    return achadas;
}

} // namespace

class TesteJanelasSemEscrita : public QObject {
    Q_OBJECT

private slots:
    // What the scan takes for a write, and what it leaves alone.
    void reconhece_escrita_data()
    {
        QTest::addColumn<QString>("linha");
        QTest::addColumn<bool>("escreve");
        QTest::newRow("Post") << QStringLiteral("    movimento.Post();") << true;
        QTest::newRow("Post por ponteiro") << QStringLiteral("dm_.qry_cadastro->Post ();") << true;
        QTest::newRow("Delete") << QStringLiteral("referencias.Delete();") << true;
        QTest::newRow("ExecSQL") << QStringLiteral("dm_.qry_mov_tornagerado.ExecSQL(campo, chaves);") << true;
        QTest::newRow("transação") << QStringLiteral("dm_.em_transacao([&] {") << true;
        QTest::newRow("EmptyTable") << QStringLiteral("dm.EmptyTable(*dm.apaga_mov);") << true;
        QTest::newRow("exclusão do store") << QStringLiteral("dm_.exclui_nota_nao_enviada(*tab);") << true;
        QTest::newRow("troca do mês") << QStringLiteral("const TrocaMes r = troca_mes_aberto(dm_, a, b);") << true;
        QTest::newRow("INSERT") << QStringLiteral("executa(QStringLiteral(\"insert into movimento (a) values (?)\"));")
                                << true;
        QTest::newRow("UPDATE") << QStringLiteral("q.prepare(QStringLiteral(\"UPDATE cadastro SET cad_status = ?\"));")
                                << true;
        QTest::newRow("DELETE") << QStringLiteral("const char* sql = \"DELETE FROM referencias\";") << true;
        QTest::newRow("comentário") << QStringLiteral("    // the Post() runs in the operation") << false;
        QTest::newRow("comentário depois do código") << QStringLiteral("x = 1; // movimento.Post();") << false;
        QTest::newRow("mensagem com a palavra") << QStringLiteral("m(QStringLiteral(\"Deseja atualizar o cadastro?\"));")
                                                << false;
        QTest::newRow("nome parecido") << QStringLiteral("dm_.tab_movimento_atual->PostarDepois();") << false;
        QTest::newRow("operação") << QStringLiteral("grava_nota(dm_, *dm_.tab_movimento_atual, pedido);") << false;
        QTest::newRow("barra dupla num texto") << QStringLiteral("abre(QStringLiteral(\"http://x\")); mov.Post();")
                                               << true;
    }

    void reconhece_escrita()
    {
        QFETCH(QString, linha);
        QFETCH(bool, escreve);
        QCOMPARE(!escritas(QStringLiteral("x.cpp"), linha).isEmpty(), escreve);
    }

    // Every source of every window folder.
    void nenhuma_janela_escreve()
    {
        const QDir fontes(QStringLiteral(ORVE_FONTES));
        QStringList achadas;
        int lidos = 0;
        for (const char* pasta : {"units", "notes", "diskette", "shell", "widgets"}) {
            QDirIterator it(fontes.filePath(QLatin1String(pasta)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString arquivo = it.next();
                QFile f(arquivo);
                QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(arquivo));
                achadas << escritas(fontes.relativeFilePath(arquivo), QString::fromUtf8(f.readAll()));
                ++lidos;
            }
        }
        QVERIFY2(lidos > 0, "nenhum fonte das janelas foi encontrado");
        QVERIFY2(achadas.isEmpty(), qPrintable(QStringLiteral("uma janela escreve no banco sem passar por uma operação:\n")
                                              + achadas.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TesteJanelasSemEscrita)
#include "tst_janelas_sem_escrita.moc"
