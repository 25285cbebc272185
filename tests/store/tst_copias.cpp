// Safety copies, the check of a database file at opening, the restore and the pruning, on
// real database files in temporary folders.
#include "apoio_testes.h"
#include "copias_dados.h"
#include "copias_servidor.h"
#include "dataset.h"
#include "massa_dados.h"
#include "un_dm_dados.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace orve;
using namespace orve::teste;

namespace {

QSqlQuery executa(const QString& sql, const QString& conexao = QString::fromLatin1(nome_banco))
{
    QSqlQuery q(QSqlDatabase::database(conexao));
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

// Unsent notes NF-de..NF-(ate-1) of month 022005, value 1.25 x the number, the columns the
// test does not read left empty.
void insere_notas(int de, int ate)
{
    const QString erro = guarda_notas(ate - de, [de](int i) {
        NotaTeste nota = NotaTeste::vazia();
        nota.unidade = QStringLiteral("40718265000144");
        nota.nf = QStringLiteral("NF-%1").arg(de + i);
        nota.mes = QStringLiteral("022005");
        nota.gerado = QStringLiteral("N");
        nota.valor = (de + i) * 1.25;
        nota.processo = QStringLiteral("Proc. nº %1 São João").arg(de + i);
        return nota;
    });
    if (!erro.isEmpty())
        qFatal("%s", qPrintable(erro));
}

// Every row of the live tables, as text, in a fixed order.
QStringList conteudo()
{
    QStringList linhas;
    for (const char* tabela : {"CADASTRO", "MOVIMENTO", "REFERENCIAS", "MUNICIPIOS"}) {
        QSqlQuery q = executa(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(tabela)));
        while (q.next()) {
            QStringList campos{QLatin1String(tabela)};
            for (int i = 0; i < q.record().count(); ++i)
                campos << q.value(i).toString();
            linhas << campos.join(QLatin1Char('|'));
        }
    }
    return linhas;
}

QByteArray le(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void grava(const QString& arquivo, const QByteArray& dados)
{
    QFile f(arquivo);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(dados), dados.size());
}

QStringList nomes(const std::vector<Copia>& copias)
{
    QStringList n;
    for (const Copia& c : copias)
        n << QFileInfo(c.arquivo).fileName();
    return n;
}

// Runs SQL on a database file through a connection of its own.
void no_arquivo(const QString& arquivo, const QStringList& comandos)
{
    espera_verificacoes_copias(); // a copy just made is still being read by its check
    const QString nome = QStringLiteral("arquivo_avulso");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        db.setDatabaseName(arquivo);
        QVERIFY(db.open());
        for (const QString& c : comandos)
            executa(c, nome);
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
}

} // namespace

class TesteCopias : public QObject {
    Q_OBJECT

private slots:
    // A copy, the data emptied, the copy restored: every row as it was, and the open
    // datasets show it at once. The database as it was before the restore is copied too.
    void copia_e_restauracao()
    {
        BancoTemporario b;
        executa(QStringLiteral("INSERT INTO CADASTRO (cad_dc_unidade, cad_cd_cnpj, cad_status) VALUES ('Secretaria de "
                               "Educação', '40718265000144', 'S')"));
        executa(QStringLiteral("INSERT INTO REFERENCIAS (ref_mesreferencia) VALUES ('022005')"));
        insere_notas(0, 500);
        const QStringList antes = conteudo();
        const QDateTime quando(QDate(2026, 12, 15), QTime(14, 30));
        const QString copia = faz_copia(*b.dm, EtapaCopia::Limpeza, [&] { return quando; });
        QCOMPARE(copia, b.dm->pasta_banco() + QStringLiteral("/copias/orve-2026-12-15-1430-limpeza.sqlite"));
        QVERIFY(QFileInfo(copia).isFile());
        QCOMPARE(QDir(pasta_copias(b.dm->pasta_banco())).entryList(QDir::Files), QStringList{QFileInfo(copia).fileName()});

        b.dm->em_transacao([&] {
            b.dm->EmptyTable(*b.dm->apaga_mov);
            b.dm->EmptyTable(*b.dm->apaga_ref);
        });
        b.dm->qry_referencias->Refresh();
        QCOMPARE(b.dm->qry_referencias->RecordCount(), 0);

        std::vector<Copia> copias = lista_copias(b.dm->pasta_banco());
        QCOMPARE(copias.size(), size_t(1));
        le_detalhes(copias[0], versao_esquema_atual());
        QVERIFY(!copias[0].danificada);
        QCOMPARE(copias[0].notas, 500);
        QCOMPARE(copias[0].unidades, 1);
        QCOMPARE(copias[0].etapa, QStringLiteral("limpeza"));
        QCOMPARE(copias[0].quando, quando);

        restaura_copia(*b.dm, copia, [&] { return quando.addSecs(60); });
        QCOMPARE(conteudo(), antes);
        QCOMPARE(b.dm->qry_referencias->RecordCount(), 1);
        QCOMPARE(nomes(lista_copias(b.dm->pasta_banco())),
                 (QStringList{QStringLiteral("orve-2026-12-15-1431-antes-da-restauracao.sqlite"),
                              QStringLiteral("orve-2026-12-15-1430-limpeza.sqlite")}));

        // And the module reopens the restored file as it is.
        b.fecha();
        b.abre();
        QCOMPARE(conteudo(), antes);
    }

    // Copies made in one minute keep their order in their names.
    void mesmo_minuto()
    {
        BancoTemporario b;
        const auto relogio = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4)); };
        faz_copia(*b.dm, EtapaCopia::Fechamento, relogio);
        faz_copia(*b.dm, EtapaCopia::Regeneracao, relogio);
        faz_copia(*b.dm, EtapaCopia::Fechamento, relogio);
        QCOMPARE(nomes(lista_copias(b.dm->pasta_banco())),
                 (QStringList{QStringLiteral("orve-2026-01-02-0304-fechamento-3.sqlite"),
                              QStringLiteral("orve-2026-01-02-0304-regeneracao-2.sqlite"),
                              QStringLiteral("orve-2026-01-02-0304-fechamento.sqlite")}));
    }

    // A copy that can't be written says why and leaves no file behind; the database is as it
    // was.
    void copia_impossivel()
    {
        BancoTemporario b;
        insere_notas(0, 10);
        const QStringList antes = conteudo();
        // A file where the folder of the copies should be (the tests run as any user, so no
        // permission is relied on).
        grava(pasta_copias(b.dm->pasta_banco()), "não é uma pasta");
        try {
            faz_copia(*b.dm, EtapaCopia::Fechamento);
            QFAIL("a cópia foi feita");
        } catch (const ErroCopia& e) {
            QVERIFY2(e.mensagem().contains(QStringLiteral("cópias de segurança")), qPrintable(e.mensagem()));
        }
        QCOMPARE(conteudo(), antes);
    }

    // A damaged database's copy never passes for a good one nor takes a good copy's place: it
    // is set aside by its check (never listed, never offered), and the full group keeps every
    // copy it had, the oldest good one included. A step that waits for the check (before a
    // migration or a restore) is refused.
    void banco_danificado_nao_toma_o_lugar_de_copia_boa()
    {
        BancoTemporario b;
        insere_notas(0, 3000);
        const QDateTime quando(QDate(2026, 3, 1), QTime(9, 0));
        const QString boa = faz_copia(*b.dm, EtapaCopia::Fechamento, [&] { return quando; });
        espera_verificacoes_copias();
        for (int i = 1; i <= 23; ++i)
            grava(QDir(pasta_copias(b.dm->pasta_banco()))
                      .filePath(QStringLiteral("orve-%1-fechamento.sqlite")
                                    .arg(quando.addSecs(i * 60).toString(QStringLiteral("yyyy-MM-dd-HHmm")))),
                  "x");
        const QString arquivo = b.dm->arquivo_banco();
        b.fecha();
        QByteArray dados = le(arquivo);
        const int pagina = 4096;
        const qsizetype meio = (dados.size() / pagina / 2) * pagina;
        dados.replace(meio, pagina, QByteArray(pagina, '\0'));
        grava(arquivo, dados);
        b.abre(); // the cheap check at opening does not read every page
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("posta de lado")));
        const QString danificada = faz_copia(*b.dm, EtapaCopia::Fechamento, [&] { return quando.addSecs(3600); });
        espera_verificacoes_copias();
        QVERIFY(!QFileInfo::exists(danificada));
        QVERIFY(QFileInfo::exists(danificada + QStringLiteral(".danificada")));
        const QStringList ficaram = nomes(lista_copias(b.dm->pasta_banco()));
        QCOMPARE(ficaram.size(), 24);
        QVERIFY(ficaram.contains(QFileInfo(boa).fileName()));
        QCOMPARE(copia_boa_mais_recente(b.dm->pasta_banco(), versao_esquema_atual()).arquivo, boa);

        QVERIFY_THROWS_EXCEPTION(ErroCopia, faz_copia_verificada(arquivo, EtapaCopia::Atualizacao));
        QVERIFY_THROWS_EXCEPTION(ErroCopia, restaura_copia(*b.dm, boa));
        QCOMPARE(nomes(lista_copias(b.dm->pasta_banco())), ficaram);
    }

    // Restoring the oldest copy of a full group: the copy taken first would push it out of
    // the group, but it is pruned only once it has been restored.
    void restaura_a_mais_antiga_do_grupo()
    {
        BancoTemporario b;
        insere_notas(0, 20);
        const QStringList antes = conteudo();
        const QDateTime quando(QDate(2026, 3, 1), QTime(9, 0));
        const QString antiga = faz_copia(*b.dm, EtapaCopia::Limpeza, [&] { return quando; });
        for (int i = 1; i <= 9; ++i)
            grava(QDir(pasta_copias(b.dm->pasta_banco()))
                      .filePath(QStringLiteral("orve-%1-limpeza.sqlite")
                                    .arg(quando.addSecs(i * 60).toString(QStringLiteral("yyyy-MM-dd-HHmm")))),
                  "x");
        executa(QStringLiteral("DELETE FROM MOVIMENTO"));

        restaura_copia(*b.dm, antiga, [&] { return quando.addSecs(3600); });
        QCOMPARE(conteudo(), antes);
        const QStringList ficaram = nomes(lista_copias(b.dm->pasta_banco()));
        QCOMPARE(ficaram.size(), 10);
        QVERIFY(!ficaram.contains(QFileInfo(antiga).fileName()));
        QCOMPARE(ficaram.front(), QStringLiteral("orve-2026-03-01-1000-antes-da-restauracao.sqlite"));
    }

    // A copy of a server's database made without its tools is an SQLite file too, but never
    // takes the place of this computer's database: not offered at opening, not restored.
    void copia_do_servidor_nao_restaurada_aqui()
    {
        BancoTemporario b;
        insere_notas(0, 5);
        const QString copia = faz_copia(*b.dm, EtapaCopia::Fechamento);
        no_arquivo(copia, {QStringLiteral("PRAGMA application_id = %1").arg(marca_copia_servidor)});
        QVERIFY(exportacao_do_servidor(copia));
        QVERIFY(copia_boa_mais_recente(b.dm->pasta_banco(), versao_esquema_atual()).arquivo.isEmpty());
        executa(QStringLiteral("DELETE FROM MOVIMENTO"));
        try {
            restaura_copia(*b.dm, copia);
            QFAIL("a cópia do servidor foi restaurada");
        } catch (const ErroCopia& e) {
            QVERIFY2(e.mensagem().contains(QStringLiteral("é de um banco de dados no servidor")), qPrintable(e.mensagem()));
        }
        QCOMPARE(conteudo().filter(QStringLiteral("MOVIMENTO")).size(), 0);
    }

    // The newest copies of each group, and the newest copy of every step whatever its age.
    void poda()
    {
        PastaTemporaria p;
        const QString pasta = pasta_copias(p.caminho());
        QVERIFY(QDir().mkpath(pasta));
        const QDateTime base(QDate(2026, 1, 1), QTime(8, 0));
        auto cria = [&](int minuto, const QString& etapa) {
            const QString nome = QStringLiteral("orve-%1-%2.sqlite")
                                     .arg(base.addSecs(minuto * 60).toString(QStringLiteral("yyyy-MM-dd-HHmm")), etapa);
            grava(QDir(pasta).filePath(nome), "x");
            return nome;
        };
        QStringList esperadas;
        esperadas << cria(0, QStringLiteral("regeneracao"));          // old, but the only one of its step
        esperadas << cria(1, QStringLiteral("antes-da-restauracao")); // likewise
        esperadas << cria(2, QStringLiteral("antes-da-atualizacao"));
        for (int i = 0; i < 30; ++i) {
            const QString n = cria(100 + i, QStringLiteral("fechamento"));
            if (i >= 6)
                esperadas << n;
        }
        for (int i = 0; i < 12; ++i) {
            const QString n = cria(200 + i, QStringLiteral("limpeza"));
            if (i >= 2)
                esperadas << n;
        }
        grava(QDir(pasta).filePath(QStringLiteral("anotacoes.txt")), "de outra pessoa");
        const QStringList removidas = poda_copias(p.caminho());
        QCOMPARE(removidas.size(), 8);
        QStringList ficaram = nomes(lista_copias(p.caminho()));
        ficaram.sort();
        esperadas.sort();
        QCOMPARE(ficaram, esperadas);
        QVERIFY(QFileInfo::exists(QDir(pasta).filePath(QStringLiteral("anotacoes.txt"))));
    }

    void arquivo_que_nao_abre_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("estado");
        QTest::addColumn<bool>("so_com_verificacao");
        QTest::newRow("truncado") << QStringLiteral("truncado") << int(EstadoBanco::Danificado) << false;
        QTest::newRow("pagina zerada") << QStringLiteral("zerada") << int(EstadoBanco::Danificado) << true;
        QTest::newRow("bytes aleatorios") << QStringLiteral("aleatorio") << int(EstadoBanco::NaoEBanco) << false;
        QTest::newRow("outro programa") << QStringLiteral("alheio") << int(EstadoBanco::Alheio) << false;
        QTest::newRow("versao mais nova") << QStringLiteral("nova") << int(EstadoBanco::MaisNovo) << false;
        QTest::newRow("arquivo vazio") << QStringLiteral("vazio") << int(EstadoBanco::Vazio) << false;
    }

    // A file that is not a database of ours this program can open is refused when the data
    // module opens it, before anything is written to it; the message names the file.
    // A zeroed page is found by the quick check, which the opening runs after a run that did
    // not end cleanly.
    void arquivo_que_nao_abre()
    {
        QFETCH(QString, caso);
        QFETCH(int, estado);
        QFETCH(bool, so_com_verificacao);
        BancoTemporario b;
        insere_notas(0, 3000);
        const QString arquivo = b.dm->arquivo_banco();
        b.fecha();
        QByteArray dados = le(arquivo);
        if (caso == QLatin1String("truncado")) {
            dados.truncate(dados.size() / 2);
        } else if (caso == QLatin1String("zerada")) {
            const qsizetype meio = (dados.size() / 4096 / 2) * 4096;
            dados.replace(meio, 4096, QByteArray(4096, '\0'));
        } else if (caso == QLatin1String("aleatorio")) {
            QRandomGenerator gerador(20261215);
            for (char& c : dados)
                c = static_cast<char>(gerador.bounded(256));
        } else if (caso == QLatin1String("alheio")) {
            QFile::remove(arquivo);
            no_arquivo(arquivo, {QStringLiteral("CREATE TABLE clientes (id INTEGER PRIMARY KEY, nome TEXT)"),
                                 QStringLiteral("INSERT INTO clientes (nome) VALUES ('Maria')")});
            dados = le(arquivo);
        } else if (caso == QLatin1String("nova")) {
            no_arquivo(arquivo, {QStringLiteral("PRAGMA user_version = %1").arg(versao_esquema_atual() + 1)});
            dados = le(arquivo);
        } else if (caso == QLatin1String("vazio")) {
            dados.clear();
        }
        grava(arquivo, dados);

        QCOMPARE(int(diagnostica_banco(arquivo, true, versao_esquema_atual()).estado), estado);
        if (so_com_verificacao) {
            QCOMPARE(int(diagnostica_banco(arquivo, false, versao_esquema_atual()).estado), int(EstadoBanco::Bom));
            grava(arquivo + QStringLiteral(".em-uso"), QByteArray()); // the last run did not end cleanly
        }
        try {
            b.abre();
            QFAIL("o banco foi aberto");
        } catch (const ErroBancoDanificado& e) {
            QCOMPARE(int(e.diagnostico().estado), estado);
            QCOMPARE(e.arquivo(), arquivo);
            QVERIFY2(e.mensagem().contains(arquivo), qPrintable(e.mensagem()));
        }
        QCOMPARE(le(arquivo), dados);
        QVERIFY(!QFileInfo::exists(arquivo + QStringLiteral("-journal")));
    }

    // A database of an older schema is copied before its migration.
    void versao_anterior_copiada_antes_da_migracao()
    {
        BancoTemporario b;
        insere_notas(0, 20);
        const QString arquivo = b.dm->arquivo_banco();
        const QString pasta = b.dm->pasta_banco();
        b.fecha();
        no_arquivo(arquivo, {QStringLiteral("PRAGMA user_version = 1")});
        const QByteArray antiga = le(arquivo);
        b.abre();
        QCOMPARE(executa(QStringLiteral("PRAGMA user_version")).next(), true);
        QSqlQuery v = executa(QStringLiteral("PRAGMA user_version"));
        QVERIFY(v.next());
        QCOMPARE(v.value(0).toInt(), versao_esquema_atual());
        const std::vector<Copia> copias = lista_copias(pasta);
        QCOMPARE(copias.size(), size_t(1));
        QCOMPARE(copias[0].etapa, QStringLiteral("antes-da-atualizacao"));
        const Diagnostico d = diagnostica_banco(copias[0].arquivo, true, versao_esquema_atual());
        QCOMPARE(int(d.estado), int(EstadoBanco::MaisAntigo));
        QCOMPARE(d.versao, 1);
        Q_UNUSED(antiga);
    }

    // A copy of an older schema (no access-key column, no record of closes) is restored and
    // brought up to date: its notes come back and every dataset reads them.
    void copia_de_versao_anterior_restaurada()
    {
        BancoTemporario b;
        insere_notas(0, 20);
        const QString copia = faz_copia(*b.dm, EtapaCopia::Fechamento);
        no_arquivo(copia, {QStringLiteral("DROP INDEX mov_chave"), QStringLiteral("ALTER TABLE MOVIMENTO DROP COLUMN mov_cd_chave"),
                           QStringLiteral("DROP TABLE FECHAMENTOS"), QStringLiteral("PRAGMA user_version = 2")});
        insere_notas(20, 30);
        std::vector<Copia> copias = lista_copias(b.dm->pasta_banco());
        le_detalhes(copias[0], versao_esquema_atual());
        QVERIFY2(!copias[0].danificada, qPrintable(copias[0].problema));
        QCOMPARE(copias[0].notas, 20);

        restaura_copia(*b.dm, copia);
        QSqlQuery v = executa(QStringLiteral("PRAGMA user_version"));
        QVERIFY(v.next());
        QCOMPARE(v.value(0).toInt(), versao_esquema_atual());
        QSqlQuery n = executa(QStringLiteral("SELECT count(*), count(mov_cd_chave) FROM MOVIMENTO"));
        QVERIFY(n.next());
        QCOMPARE(n.value(0).toInt(), 20);
        QCOMPARE(n.value(1).toInt(), 20);
        b.dm->tab_movimento_atual->Refresh();
        QCOMPARE(b.dm->tab_movimento_atual->RecordCount(), 20);
    }

    // The mark of a run in progress: the quick check runs at opening only when the last run
    // left it behind.
    void marca_de_execucao()
    {
        BancoTemporario b;
        const QString marca = b.dm->arquivo_banco() + QStringLiteral(".em-uso");
        QVERIFY(!b.dm->verificado_na_abertura());
        QVERIFY(QFileInfo::exists(marca));
        b.fecha();
        QVERIFY(!QFileInfo::exists(marca));
        b.abre();
        QVERIFY(!b.dm->verificado_na_abertura());
        b.dm->verificar_na_proxima_abertura();
        b.fecha();
        QVERIFY(QFileInfo::exists(marca));
        b.abre();
        QVERIFY(b.dm->verificado_na_abertura());
    }

    // A damaged file is renamed aside with its journal, never deleted, and a good copy put in
    // its place.
    void danificado_separado_e_copia_instalada()
    {
        BancoTemporario b;
        insere_notas(0, 50);
        const QString copia = faz_copia(*b.dm, EtapaCopia::Fechamento);
        const QStringList antes = conteudo();
        const QString arquivo = b.dm->arquivo_banco();
        b.fecha();
        grava(arquivo, "lixo");
        grava(arquivo + QStringLiteral("-journal"), "diário");
        const QDateTime hoje(QDate(2026, 12, 15), QTime(10, 0));
        const QString separado = separa_danificado(arquivo, hoje);
        QCOMPARE(separado, arquivo + QStringLiteral(".danificado-2026-12-15"));
        QCOMPARE(le(separado), QByteArray("lixo"));
        QCOMPARE(le(separado + QStringLiteral("-journal")), QByteArray("diário"));
        QVERIFY(!QFileInfo::exists(arquivo) && !QFileInfo::exists(arquivo + QStringLiteral("-journal")));
        // A second one the same day keeps the first.
        grava(arquivo, "mais lixo");
        QCOMPARE(separa_danificado(arquivo, hoje), arquivo + QStringLiteral(".danificado-2026-12-15-2"));
        QCOMPARE(le(separado), QByteArray("lixo"));

        QCOMPARE(copia_boa_mais_recente(b.pasta.caminho() + QStringLiteral("/based"), versao_esquema_atual()).arquivo, copia);
        instala_copia(copia, arquivo);
        b.abre();
        QCOMPARE(conteudo(), antes);
    }

    // A damaged copy is listed as such and refused by the restore; the database stays.
    void copia_danificada_nao_restaura()
    {
        BancoTemporario b;
        insere_notas(0, 10);
        const QString copia = faz_copia(*b.dm, EtapaCopia::Fechamento);
        espera_verificacoes_copias();
        grava(copia, le(copia).left(1024));
        insere_notas(10, 20);
        const QStringList antes = conteudo();
        std::vector<Copia> copias = lista_copias(b.dm->pasta_banco());
        le_detalhes(copias[0], versao_esquema_atual());
        QVERIFY(copias[0].danificada);
        QVERIFY_THROWS_EXCEPTION(ErroCopia, restaura_copia(*b.dm, copia));
        QCOMPARE(conteudo(), antes);
        QCOMPARE(lista_copias(b.dm->pasta_banco()).size(), size_t(1)); // no copy "antes da restauração"
    }
};

QTEST_GUILESS_MAIN(TesteCopias)
#include "tst_copias.moc"
