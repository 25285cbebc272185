// Opening the database at start-up: a file that can't be opened as it is gets one message
// naming it and the offer of the newest good copy, and is set aside, never written over; the
// quick check that start-up runs off the window thread. Real files, scripted dialogs.
#include "abertura_banco.h"
#include "aplicacao_orve.h"
#include "apoio_testes.h"
#include "copias.h"
#include "dialogos_roteirizados.h"
#include "un_dm_dados.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace orve;
using namespace orve::teste;

namespace {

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

int notas()
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    q.exec(QStringLiteral("SELECT count(*) FROM MOVIMENTO"));
    return q.next() ? q.value(0).toInt() : -1;
}

void insere_notas(int n)
{
    QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(nome_banco));
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO MOVIMENTO (mov_nr_nf, mov_tp_gerado) VALUES (?, 'N')"));
    for (int i = 0; i < n; ++i) {
        q.addBindValue(QStringLiteral("NF-%1").arg(i));
        q.exec();
    }
    db.commit();
}

const QDateTime hoje(QDate(2026, 12, 15), QTime(9, 0));

} // namespace

class TesteAbertura : public QObject {
    Q_OBJECT

    DialogosRoteirizados d_;

private slots:
    // A file of random bytes, a good copy in the copy folder: "Sim" sets the file aside as it
    // is and opens the copy.
    void danificado_restaura_copia()
    {
        BancoTemporario b;
        insere_notas(7);
        faz_copia(*b.dm, EtapaCopia::Fechamento, [] { return QDateTime(QDate(2026, 12, 1), QTime(14, 30)); });
        const QString arquivo = b.dm->arquivo_banco();
        b.fecha();
        grava(arquivo, QByteArray(5000, 'x'));

        d_.espera(TipoDialogo::AvisoSimNao, std::nullopt, true);
        std::unique_ptr<Tdm_dados> dm = abre_dados_verificados(b.pasta.caminho(), d_, [] { return hoje; });
        QVERIFY(dm);
        const QString texto = d_.mostrados().last().texto;
        QVERIFY2(texto.contains(arquivo) && texto.contains(QStringLiteral("não é um banco de dados")) &&
                     texto.contains(QStringLiteral("01/12/2026 14:30")) && texto.contains(QStringLiteral("7 nota(s)")),
                 qPrintable(texto));
        QCOMPARE(notas(), 7);
        QCOMPARE(le(arquivo + QStringLiteral(".danificado-2026-12-15")), QByteArray(5000, 'x'));
    }

    void sem_copia_data()
    {
        QTest::addColumn<bool>("sim");
        QTest::newRow("Não") << false;
        QTest::newRow("Sim") << true;
    }

    // No good copy: "Não" (what Enter answers) ends without touching the file; "Sim" sets it
    // aside and starts on a new, empty database.
    void sem_copia()
    {
        QFETCH(bool, sim);
        BancoTemporario b;
        const QString arquivo = b.dm->arquivo_banco();
        b.fecha();
        grava(arquivo, QByteArray());
        d_.espera(TipoDialogo::AvisoSimNao, std::nullopt, sim);
        std::unique_ptr<Tdm_dados> dm = abre_dados_verificados(b.pasta.caminho(), d_, [] { return hoje; });
        QCOMPARE(d_.mostrados().last().padrao, BotaoPadrao::Nao);
        QVERIFY(d_.mostrados().last().texto.contains(QStringLiteral("está vazio")));
        QCOMPARE(bool(dm), sim);
        if (sim) {
            QCOMPARE(notas(), 0);
            QVERIFY(QFileInfo::exists(arquivo + QStringLiteral(".danificado-2026-12-15")));
        } else {
            QCOMPARE(QFileInfo(arquivo).size(), 0);
            QVERIFY(!QFileInfo::exists(arquivo + QStringLiteral(".danificado-2026-12-15")));
        }
    }

    // A database of a newer version is not ours to change: only the message.
    void versao_mais_nova()
    {
        BancoTemporario b;
        faz_copia(*b.dm, EtapaCopia::Fechamento);
        {
            QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
            QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = %1").arg(versao_esquema_atual() + 1)));
        }
        const QString arquivo = b.dm->arquivo_banco();
        b.fecha();
        const QByteArray antes = le(arquivo);
        d_.espera(TipoDialogo::Mensagem);
        QVERIFY(!abre_dados_verificados(b.pasta.caminho(), d_));
        QVERIFY(d_.mostrados().last().texto.contains(QStringLiteral("versão mais nova")));
        QCOMPARE(le(arquivo), antes);
    }

    // Damage the opening does not look for (a zeroed page) is found by the check off the
    // window thread; the next start checks before opening and catches it.
    void verificacao_em_segundo_plano()
    {
        BancoTemporario b;
        insere_notas(3000);
        const QString arquivo = b.dm->arquivo_banco();
        b.fecha();
        QByteArray dados = le(arquivo);
        const qsizetype meio = (dados.size() / 4096 / 2) * 4096;
        dados.replace(meio, 4096, QByteArray(4096, '\0'));
        grava(arquivo, dados);

        b.abre();
        QVERIFY(!b.dm->verificado_na_abertura());
        d_.espera(TipoDialogo::Mensagem);
        std::unique_ptr<VerificacaoFundo> v = verifica_em_segundo_plano(*b.dm, d_, nullptr);
        QVERIFY(v);
        QTRY_VERIFY_WITH_TIMEOUT(v->terminou(), 20000);
        QVERIFY(d_.mostrados().last().texto.contains(arquivo));
        v.reset();
        b.fecha();
        QVERIFY_THROWS_EXCEPTION(ErroBancoDanificado, b.abre());
        QCOMPARE(le(arquivo), dados);
    }

    // A sound database: the check says nothing.
    void banco_bom_sem_mensagem()
    {
        BancoTemporario b;
        insere_notas(100);
        std::unique_ptr<VerificacaoFundo> v = verifica_em_segundo_plano(*b.dm, d_, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(v->terminou(), 20000);
        QCOMPARE(d_.mostrados().size(), qsizetype(0));
    }

    void cleanup() { d_.esquece(); }
};

int main(int argc, char** argv)
{
    AplicacaoOrve app(argc, argv);
    TesteAbertura teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "tst_abertura.moc"
