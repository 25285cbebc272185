// Safety copies of a database on a server: copy, restore, damaged copies, failures and the
// pruning, against a real PostgreSQL server (the private one ./test starts; its socket folder
// comes in ORVE_PG_HOST). Each test works on a database of its own, dropped at the end.
#include "apoio_testes.h"
#include "copias_dados.h"
#include "copias_servidor.h"
#include "un_dm_dados.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>
#include <optional>

using namespace orve;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString conexao = u"teste_copias_servidor"_s;

QDateTime as(int dia, int hora, int minuto = 0)
{
    return QDateTime(QDate(2026, 3, dia), QTime(hora, minuto));
}

RelogioCopias relogio(const QDateTime& quando)
{
    return [quando] { return quando; };
}

void executa(const QString& sql, const QString& nome = conexao)
{
    QSqlQuery q(QSqlDatabase::database(nome));
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// Every row of the tables, as the server writes them as text, in a fixed order.
QStringList conteudo()
{
    QStringList linhas;
    QSqlQuery q(QSqlDatabase::database(conexao));
    for (const QString& sql :
         {u"SELECT 'M', mov_nr_nf, cad_cd_cnpj, mov_vl_valor::text, mov_dt_nf::text, mov_nr_processo FROM movimento "
          "ORDER BY mov_nr_nf"_s,
          u"SELECT 'C', cad_cd_cnpj, cad_dc_unidade, '', '', '' FROM cadastro ORDER BY cad_cd_cnpj"_s,
          u"SELECT 'V', versao::text, '', '', '', '' FROM versao_esquema"_s}) {
        if (!q.exec(sql))
            qFatal("%s", qPrintable(q.lastError().text()));
        while (q.next()) {
            QStringList campos;
            for (int i = 0; i < 6; ++i)
                campos << q.value(i).toString();
            linhas << campos.join(u'|');
        }
    }
    return linhas;
}

QStringList arquivos(const QString& pasta)
{
    return QDir(pasta).entryList(QDir::Files, QDir::Name);
}

// The key the sequence gives a note inserted now.
int chave_de_uma_nota_nova()
{
    executa(u"INSERT INTO movimento (mov_nr_nf) VALUES ('NF-nova')"_s);
    QSqlQuery q(QSqlDatabase::database(conexao));
    if (!q.exec(u"SELECT mov_cd FROM movimento WHERE mov_nr_nf = 'NF-nova'"_s) || !q.next())
        qFatal("%s", qPrintable(q.lastError().text()));
    return q.value(0).toInt();
}

void cria_arquivo(const QString& caminho, const QByteArray& dados = "x")
{
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(dados), dados.size());
}

} // namespace

class TesteCopiasServidor : public QObject {
    Q_OBJECT

    QString host_;
    QString banco_;
    std::unique_ptr<QTemporaryDir> pasta_; // the desk's folder; copies go in its copias/

    ConfiguracaoServidor servidor(const QString& extra = {}, const QString& banco = {})
    {
        return *le_alias_servidor(u"postgresql:host='"_s + host_ + u"' user=orve dbname="_s
                                  + (banco.isEmpty() ? banco_ : banco) + u' ' + extra);
    }
    QString copias() const { return pasta_copias(pasta_->path()); }

private slots:
    void initTestCase() { host_ = qEnvironmentVariable("ORVE_PG_HOST"); }

    // A database of this test's own with a few rows: money exact to the cent, dates, text
    // with accents, quotes and a line break.
    void init()
    {
        if (host_.isEmpty())
            QSKIP("sem servidor de teste (ORVE_PG_HOST): ./test inicia um");
        pasta_ = std::make_unique<QTemporaryDir>();
        banco_ = u"orve_copia_"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
        abre_conexao_servidor(servidor({}, u"postgres"_s), u"teste_admin"_s);
        executa(u"CREATE DATABASE "_s + banco_, u"teste_admin"_s);
        abre_conexao_servidor(servidor(), conexao);
        executa(u"CREATE TABLE cadastro (cad_cd_cnpj varchar(28) PRIMARY KEY, cad_dc_unidade varchar(70))"_s);
        executa(u"CREATE TABLE movimento (mov_cd serial PRIMARY KEY, cad_cd_cnpj varchar(28) REFERENCES cadastro, "
                "mov_nr_nf varchar(20), mov_vl_valor numeric(15,2), mov_dt_nf date, mov_nr_processo varchar(30))"_s);
        executa(u"CREATE TABLE referencias (ref_mesreferencia varchar(12))"_s);
        executa(u"CREATE TABLE municipios (ar_codnovo varchar(12), ar_nome varchar(70))"_s);
        executa(u"CREATE TABLE versao_esquema (versao integer)"_s);
        executa(u"INSERT INTO versao_esquema VALUES (4)"_s);
        executa(u"INSERT INTO cadastro VALUES ('40718265000144', 'Secretaria de São João'), "
                "('11222333000181', 'Câmara d''Oeste')"_s);
        executa(u"INSERT INTO movimento (cad_cd_cnpj, mov_nr_nf, mov_vl_valor, mov_dt_nf, mov_nr_processo) VALUES "
                "('40718265000144', 'NF-1', 1234.56, '2026-02-27', 'Proc. nº 1'), "
                "('40718265000144', 'NF-2', 0.10, '2026-02-28', E'linha\\nquebrada'), "
                "('11222333000181', 'NF-3', 9999999999999.99, '2025-12-31', 'a\\b')"_s);
    }

    void cleanup()
    {
        QSqlDatabase::removeDatabase(conexao);
        if (QSqlDatabase::contains(u"teste_admin"_s)) {
            executa(u"DROP DATABASE IF EXISTS "_s + banco_ + u" WITH (FORCE)"_s, u"teste_admin"_s);
            QSqlDatabase::removeDatabase(u"teste_admin"_s);
        }
        pasta_.reset();
    }

    void copia_e_restauracao_data()
    {
        QTest::addColumn<QString>("extra"); // more keywords of the connection
        QTest::addColumn<bool>("por_servico"); // the server named by a service file only

        QTest::newRow("palavras") << QString() << false;
        QTest::newRow("nome da mesa com brancos e aspas") << u"application_name='mesa d\\'Ana 2' connect_timeout=5"_s
                                                          << false;
        QTest::newRow("arquivo de serviços") << QString() << true;
    }

    // A copy holds every row exactly; after the rows were changed, the restore brings them all
    // back, and the database as it was before the restore is itself copied first.
    void copia_e_restauracao()
    {
        QFETCH(QString, extra);
        QFETCH(bool, por_servico);
        ConfiguracaoServidor s = servidor(extra);
        if (por_servico) {
            // The client library finds the server (and, in use, the password) by itself.
            const QString arquivo = pasta_->filePath(u"servicos.conf"_s);
            cria_arquivo(arquivo, (u"[orve_teste]\nhost="_s + host_ + u"\nuser=orve\ndbname="_s + banco_ + u'\n').toUtf8());
            qputenv("PGSERVICEFILE", QFile::encodeName(arquivo));
            s = *le_alias_servidor(u"postgresql:service=orve_teste"_s);
        }
        const auto sem_servico = qScopeGuard([] { qunsetenv("PGSERVICEFILE"); });
        const QStringList antes = conteudo();

        const QString copia = faz_copia_servidor(s, pasta_->path(), EtapaCopia::Fechamento, relogio(as(1, 10)));
        QCOMPARE(copia, copias() + u"/orve-2026-03-01-1000-fechamento.dump"_s);
        QCOMPARE(arquivos(copias()), QStringList{u"orve-2026-03-01-1000-fechamento.dump"_s});

        std::vector<Copia> lista = lista_copias(pasta_->path());
        QCOMPARE(lista.size(), size_t(1));
        le_detalhes(lista[0], 4);
        QVERIFY2(!lista[0].danificada, qPrintable(lista[0].problema));
        QCOMPARE(lista[0].etapa, u"fechamento"_s);
        QCOMPARE(lista[0].quando, as(1, 10));
        QCOMPARE(lista[0].notas, 3);
        QCOMPARE(lista[0].unidades, 2);

        executa(u"UPDATE movimento SET mov_vl_valor = 1234.55 WHERE mov_nr_nf = 'NF-1'"_s);
        executa(u"DELETE FROM movimento WHERE mov_nr_nf <> 'NF-1'"_s);
        executa(u"DELETE FROM cadastro WHERE cad_cd_cnpj = '11222333000181'"_s);
        executa(u"UPDATE versao_esquema SET versao = 5"_s);
        executa(u"CREATE TABLE depois (x integer)"_s);
        const QStringList mudado = conteudo();
        QVERIFY(mudado != antes);

        restaura_copia_servidor(s, pasta_->path(), copia, relogio(as(1, 10, 5)));
        const QStringList restaurado = conteudo();
        QCOMPARE(restaurado, antes);
        QVERIFY(restaurado.contains(u"M|NF-1|40718265000144|1234.56|2026-02-27|Proc. nº 1"_s));
        QVERIFY(restaurado.contains(u"M|NF-2|40718265000144|0.10|2026-02-28|linha\nquebrada"_s));
        QVERIFY(restaurado.contains(u"M|NF-3|11222333000181|9999999999999.99|2025-12-31|a\\b"_s));
        // The sequence of the key came back with the rows.
        QCOMPARE(chave_de_uma_nota_nova(), 4);

        // The changed rows were copied before they were replaced.
        QCOMPARE(arquivos(copias()), (QStringList{u"orve-2026-03-01-1000-fechamento.dump"_s,
                                                  u"orve-2026-03-01-1005-antes-da-restauracao.dump"_s}));
        lista = lista_copias(pasta_->path());
        le_detalhes(lista[0], 4);
        QCOMPARE(lista[0].etapa, u"antes-da-restauracao"_s);
        QCOMPARE(lista[0].notas, 1);
        QCOMPARE(lista[0].unidades, 1);
        restaura_copia_servidor(s, pasta_->path(), lista[0].arquivo, relogio(as(1, 10, 6)));
        QCOMPARE(conteudo(), mudado);
    }

    void copia_que_falha_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensagem");

        QTest::newRow("servidor inalcançável") << u"inalcancavel"_s << u"o servidor não pôde ser alcançado"_s;
        QTest::newRow("banco ausente") << u"banco"_s << u"o banco de dados não existe no servidor"_s;
        QTest::newRow("sem pg_dump, servidor inalcançável") << u"programa"_s << u"não pôde ser alcançado"_s;
    }

    // A copy that can't be made says why, names the server, and leaves no file behind.
    void copia_que_falha()
    {
        QFETCH(QString, caso);
        QFETCH(QString, mensagem);
        QTemporaryDir vazia;
        ConfiguracaoServidor s = servidor();
        QString programas;
        if (caso != u"banco")
            s = *le_alias_servidor(u"postgresql:host='"_s + vazia.path() + u"' user=orve dbname="_s + banco_);
        else
            s = servidor({}, u"nao_existe"_s);
        if (caso == u"programa")
            programas = vazia.path();

        const QString erro = teste::erro_de<ErroCopia>(
            [&] { faz_copia_servidor(s, pasta_->path(), EtapaCopia::Limpeza, relogio(as(1, 10)), programas); });
        QVERIFY2(erro.startsWith(u"Não foi possível fazer a cópia de segurança do banco de dados do servidor ("_s
                                 + s.descricao() + u')'),
                 qPrintable(erro));
        QVERIFY2(erro.contains(mensagem), qPrintable(erro));
        QVERIFY2(!erro.contains(u"Detalhe"_s), qPrintable(erro));
        QCOMPARE(arquivos(copias()), QStringList());
    }

    void copia_danificada_data()
    {
        QTest::addColumn<QString>("dano");

        QTest::newRow("cortada ao meio") << u"metade"_s;
        QTest::newRow("sem o fim") << u"fim"_s;
        QTest::newRow("outro conteúdo") << u"lixo"_s;
        QTest::newRow("vazia") << u"vazia"_s;
    }

    // A damaged copy is shown as damaged and refused; nothing is changed, nothing is copied.
    void copia_danificada()
    {
        QFETCH(QString, dano);
        const QString boa = faz_copia_servidor(servidor(), pasta_->path(), EtapaCopia::Fechamento, relogio(as(1, 10)));
        QFile f(boa);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray dados = f.readAll();
        f.close();
        if (dano == u"metade")
            dados.truncate(dados.size() / 2);
        else if (dano == u"fim")
            dados.chop(40);
        else if (dano == u"lixo")
            dados = QByteArray(dados.size(), 'z');
        else
            dados.clear();
        const QString danificada = copias() + u"/orve-2026-03-01-0900-limpeza.dump"_s;
        cria_arquivo(danificada, dados);

        std::vector<Copia> lista = lista_copias(pasta_->path());
        QCOMPARE(lista.size(), size_t(2));
        QCOMPARE(lista[1].arquivo, danificada);
        le_detalhes(lista[1], 4);
        QVERIFY(lista[1].danificada);
        QVERIFY2(lista[1].problema.startsWith(u"está danificada ("_s), qPrintable(lista[1].problema));

        executa(u"DELETE FROM movimento"_s);
        const QStringList antes = conteudo();
        const QString erro = teste::erro_de<ErroCopia>(
            [&] { restaura_copia_servidor(servidor(), pasta_->path(), danificada, relogio(as(1, 11))); });
        QVERIFY2(erro.endsWith(u"e não pode ser restaurada."_s), qPrintable(erro));
        QCOMPARE(conteudo(), antes);
        QCOMPARE(arquivos(copias()), (QStringList{u"orve-2026-03-01-0900-limpeza.dump"_s,
                                                  u"orve-2026-03-01-1000-fechamento.dump"_s}));
    }

    // A restore the server refuses halfway (a view made since the copy holds a table that
    // the copy replaces) changes nothing: not even the tables it had already replaced.
    void restauracao_que_falha_nada_muda()
    {
        const QString copia = faz_copia_servidor(servidor(), pasta_->path(), EtapaCopia::Fechamento, relogio(as(1, 10)));
        executa(u"DELETE FROM movimento WHERE mov_nr_nf = 'NF-2'"_s);
        executa(u"CREATE VIEW unidades_de_outra_mesa AS SELECT cad_cd_cnpj FROM cadastro"_s);
        const QStringList antes = conteudo();

        const QString erro = teste::erro_de<ErroCopia>(
            [&] { restaura_copia_servidor(servidor(), pasta_->path(), copia, relogio(as(1, 11))); });
        QVERIFY2(erro.startsWith(u"Não foi possível restaurar a cópia"_s), qPrintable(erro));
        QVERIFY2(!erro.contains(u"Detalhe"_s), qPrintable(erro));
        QCOMPARE(conteudo(), antes);
        QCOMPARE(arquivos(copias()), (QStringList{u"orve-2026-03-01-1000-fechamento.dump"_s,
                                                  u"orve-2026-03-01-1100-antes-da-restauracao.dump"_s}));
    }

    // Without pg_dump, the program reads every table itself in one snapshot into an SQLite
    // file; that copy is restored as exactly as a dump, keys' sequences included.
    void copia_sem_pg_dump()
    {
        QTemporaryDir sem_programas;
        const QStringList antes = conteudo();
        const QString copia = faz_copia_servidor(servidor(), pasta_->path(), EtapaCopia::Fechamento, relogio(as(1, 10)),
                                                 sem_programas.path());
        QCOMPARE(copia, copias() + u"/orve-2026-03-01-1000-fechamento.sqlite"_s);
        QCOMPARE(arquivos(copias()), QStringList{QFileInfo(copia).fileName()});
        std::vector<Copia> lista = lista_copias(pasta_->path());
        le_detalhes(lista[0], 4);
        QVERIFY2(!lista[0].danificada, qPrintable(lista[0].problema));
        QCOMPARE(lista[0].notas, 3);
        QCOMPARE(lista[0].unidades, 2);

        executa(u"UPDATE movimento SET mov_vl_valor = 0.01, mov_nr_processo = NULL"_s);
        executa(u"DELETE FROM movimento WHERE mov_nr_nf = 'NF-3'"_s);
        executa(u"DELETE FROM cadastro WHERE cad_cd_cnpj = '11222333000181'"_s);
        executa(u"INSERT INTO movimento (mov_nr_nf) VALUES ('NF-9')"_s);
        executa(u"UPDATE versao_esquema SET versao = 5"_s);
        restaura_copia_servidor(servidor(), pasta_->path(), copia, relogio(as(1, 11)));
        QCOMPARE(conteudo(), antes);
        QCOMPARE(chave_de_uma_nota_nova(), 4);
        QCOMPARE(arquivos(copias()), (QStringList{u"orve-2026-03-01-1000-fechamento.sqlite"_s,
                                                  u"orve-2026-03-01-1100-antes-da-restauracao.dump"_s}));
    }

    void copia_local_recusada_data()
    {
        QTest::addColumn<QByteArray>("dados");
        QTest::addColumn<QString>("mensagem");

        QTest::newRow("danificada") << QByteArray("SQLite format 3") << u"e não pode ser restaurada."_s;
        QTest::newRow("outra tabela") << QByteArray("outra") << u"a tabela outra da cópia não existe no banco do servidor"_s;
        QTest::newRow("linha recusada") << QByteArray("linha") << u"o servidor recusou uma linha da tabela movimento"_s;
        QTest::newRow("do banco deste computador") << QByteArray("local")
                                                   << u"é do banco de dados deste computador, não do servidor"_s;
    }

    // A copy without pg_dump that is damaged, holds a table the server has not, or a row the
    // server refuses (after the tables were emptied), is refused, as is a copy of the embedded
    // database; nothing is changed.
    void copia_local_recusada()
    {
        QFETCH(QByteArray, dados);
        QFETCH(QString, mensagem);
        QDir().mkpath(copias());
        const QString local = copias() + u"/orve-2026-03-01-0900-fechamento.sqlite"_s;
        if (dados.startsWith("SQLite")) {
            cria_arquivo(local, dados);
        } else {
            QSqlDatabase l = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"local"_s);
            l.setDatabaseName(local);
            QVERIFY(l.open());
            if (dados != "local")
                executa(u"PRAGMA application_id = %1"_s.arg(marca_copia_servidor), u"local"_s);
            executa(u"CREATE TABLE cadastro (cad_cd_cnpj TEXT)"_s, u"local"_s);
            executa(u"CREATE TABLE movimento (mov_nr_nf TEXT, mov_vl_valor TEXT)"_s, u"local"_s);
            if (dados == "outra")
                executa(u"CREATE TABLE outra (x TEXT)"_s, u"local"_s);
            else if (dados == "linha")
                executa(u"INSERT INTO movimento VALUES ('NF-1', '12,50')"_s, u"local"_s);
            l.close();
        }
        QSqlDatabase::removeDatabase(u"local"_s);
        const QStringList antes = conteudo();
        const QString erro = teste::erro_de<ErroCopia>(
            [&] { restaura_copia_servidor(servidor(), pasta_->path(), local, relogio(as(1, 10))); });
        QVERIFY2(erro.contains(mensagem), qPrintable(erro));
        QCOMPARE(conteudo(), antes);
    }

    void poda_conta_as_copias_do_servidor_data()
    {
        QTest::addColumn<bool>("pelo_modulo");
        QTest::newRow("cópia do servidor") << false;
        QTest::newRow("cópia pelo módulo de dados") << true;
    }

    // The copies of the server count in the pruning with those of the embedded database, by
    // step: the 25th close or regeneration takes the oldest one's place. Also when the copy
    // is the one a step of the data module takes.
    void poda_conta_as_copias_do_servidor()
    {
        QFETCH(bool, pelo_modulo);
        std::optional<teste::BancoTemporario> programa;
        std::optional<teste::BancoServidor> banco;
        std::unique_ptr<Tdm_dados> dm; // closed before its database is dropped
        const auto sem_alias = qScopeGuard([] { teste::aponta_alias({}); });
        QString pasta_banco = pasta_->path();
        if (pelo_modulo) {
            programa.emplace(false);
            banco.emplace();
            teste::aponta_alias(teste::alias_servidor(banco->nome()));
            dm = std::make_unique<Tdm_dados>(programa->pasta.caminho());
            pasta_banco = dm->pasta_banco();
        }
        const QString pasta = pasta_copias(pasta_banco);
        QDir().mkpath(pasta);
        for (int i = 0; i < 12; ++i) {
            cria_arquivo(pasta + u"/orve-2026-02-%1-0900-fechamento.dump"_s.arg(i + 1, 2, 10, QLatin1Char('0')));
            cria_arquivo(pasta + u"/orve-2026-02-%1-0900-regeneracao.sqlite"_s.arg(i + 13, 2, 10, QLatin1Char('0')));
        }
        for (int i = 0; i < 10; ++i)
            cria_arquivo(pasta + u"/orve-2026-01-%1-0900-limpeza.dump"_s.arg(i + 1, 2, 10, QLatin1Char('0')));

        if (pelo_modulo)
            faz_copia(*dm, EtapaCopia::Fechamento, relogio(as(1, 10)));
        else
            faz_copia_servidor(servidor(), pasta_banco, EtapaCopia::Fechamento, relogio(as(1, 10)));
        const QStringList restantes = arquivos(pasta);
        QCOMPARE(restantes.size(), 34);
        QVERIFY(!restantes.contains(u"orve-2026-02-01-0900-fechamento.dump"_s));
        QVERIFY(restantes.contains(u"orve-2026-02-02-0900-fechamento.dump"_s));
        QVERIFY(restantes.contains(u"orve-2026-03-01-1000-fechamento.dump"_s));
        QVERIFY(restantes.contains(u"orve-2026-01-01-0900-limpeza.dump"_s));
    }

    // Restoring the oldest copy of a full group: the copy taken first would push it out of
    // the group, but it is pruned only once it has been restored.
    void restaura_a_mais_antiga_do_grupo()
    {
        const QString antiga = faz_copia_servidor(servidor(), pasta_->path(), EtapaCopia::Limpeza, relogio(as(1, 9)));
        const QStringList antes = conteudo();
        for (int i = 0; i < 9; ++i)
            cria_arquivo(copias() + u"/orve-2026-03-01-%1-limpeza.dump"_s.arg(1000 + i));
        executa(u"DELETE FROM movimento"_s);

        restaura_copia_servidor(servidor(), pasta_->path(), antiga, relogio(as(1, 11)));
        QCOMPARE(conteudo(), antes);
        const QStringList restantes = arquivos(copias());
        QCOMPARE(restantes.size(), 10);
        QVERIFY(!restantes.contains(QFileInfo(antiga).fileName()));
        QVERIFY(restantes.contains(u"orve-2026-03-01-1100-antes-da-restauracao.dump"_s));
    }

    // The data module on the server: the steps' copy goes through pg_dump into the desk's own
    // folder, and the restore window's restore puts the notes back and the open datasets
    // show them.
    void copia_do_modulo_de_dados()
    {
        if (host_.isEmpty())
            QSKIP("sem servidor de teste (ORVE_PG_HOST): ./test inicia um");
        teste::BancoTemporario pasta(false);
        teste::BancoServidor banco;
        teste::aponta_alias(teste::alias_servidor(banco.nome()));
        {
            Tdm_dados dm(pasta.pasta.caminho());
            Dataset& mov = *dm.tab_movimento_atual;
            for (const char* nf : {"1", "2", "3"}) {
                mov.Insert();
                mov.FieldByName(u"mov_nr_nf").setAsString(QString::fromLatin1(nf));
                mov.FieldByName(u"mov_vl_valor").setAsString(u"1234,56"_s);
                mov.Post();
            }
            const QString copia = faz_copia(dm, EtapaCopia::Fechamento, relogio(as(2, 9)));
            QVERIFY2(copia.startsWith(pasta_copias(dm.pasta_banco())) && copia.endsWith(u".dump"_s), qPrintable(copia));
            dm.EmptyTable(mov);
            QCOMPARE(mov.RecordCount(), 0);
            restaura_copia(dm, copia, relogio(as(2, 10)));
            QCOMPARE(dm.tab_movimento_dupli->RecordCount(), 3);
            QCOMPARE(dm.tab_movimento_dupli->soma(u"mov_vl_valor"), 3703.68);
            QCOMPARE(lista_copias(dm.pasta_banco()).size(), size_t(2)); // and the one taken before the restore
        }
        teste::aponta_alias({});
    }
};

QTEST_GUILESS_MAIN(TesteCopiasServidor)
#include "tst_copias_servidor.moc"
