// "&Gerar Novamente" and its window, offscreen through the real main window: a real database
// in a temporary folder, a temporary folder as drive A:, scripted dialogs, and the diskette
// read back by pxlib.
#include "cenario_menu.h"
#include "edit_mascara.h"
#include "fechamento.h"
#include "un_frm_historico.h"
#include "un_mesref_nov.h"
#include "../store/tst_paradox_pxlib.h"

#include <QComboBox>
#include <QGroupBox>
#include <QTableWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace orve;
using namespace orve::teste;
using namespace Qt::StringLiterals;

namespace {

const QString invalida = QStringLiteral("Referencia Invalida!");
const QString sem_dados = QStringLiteral("Nao Existem Dados a Serem Enviados!");
const QString formatado = QStringLiteral("Disco formatado com sucesso.");
const QString cancelada = QString::fromUtf16(u"A formatação foi cancelada.");
const QString erro_gravar = QStringLiteral("Erro ao gravar no disco, Consulte o Manual do Usuario");
const QString sucesso = QStringLiteral("Dados Gerados com Sucesso!");
// The open month of the fixture, February 2005, holds one unsent note (104).
const QString fecha_fevereiro = QString::fromUtf16(u"O mês aberto 02/2005 tem 1 nota não enviada e será fechado. Deseja continuar?");

const QString S = QStringLiteral("S");
const QString N = QStringLiteral("N");

// The first unit is the confirmed one.
const std::vector<Unidade> unidades{
    {QString::fromUtf16(u"Secretaria de Educação"), QStringLiteral("40718265000144"), N, QString()},
    {QStringLiteral("Prefeitura \"Sede\""), QStringLiteral("11444777000161"), S, QStringLiteral("7932110001")},
    {QStringLiteral("Fundo Extinto"), QStringLiteral("33000167000101"), QStringLiteral("C"), QString()},
};

// January 2005 holds notes of two units, one unsent and two sent; the other months hold
// unsent notes only, February being the open month.
const std::vector<Nota> notas{
    {unidades[0].cnpj, QStringLiteral("101"), QStringLiteral("012005"), N, QString::fromUtf16(u"Proc. nº 7 \"ação\""),
     QDate(2005, 1, 10), QDate(2005, 1, 7), -12.5, QStringLiteral("ISENTO"), QString()},
    {unidades[1].cnpj, QStringLiteral("102"), QStringLiteral("012005"), S, QString(), QDate(), QDate(2005, 1, 31), 0.1,
     QString(), S},
    {unidades[0].cnpj, QStringLiteral("103"), QStringLiteral("012005"), S, QStringLiteral("P-3"), QDate(2005, 1, 3),
     QDate(2005, 1, 3), 10.0, QStringLiteral("271234563"), QString()},
    {unidades[0].cnpj, QStringLiteral("104"), QStringLiteral("022005"), N, QStringLiteral("P-4"), QDate(2005, 2, 1),
     QDate(2005, 2, 2), 1234.56, QStringLiteral("271234563"), QString()},
    {unidades[1].cnpj, QStringLiteral("105"), QStringLiteral("122004"), N, QStringLiteral("P-5"), QDate(2004, 12, 1),
     QDate(2004, 12, 2), 7.0, QString(), QString()},
};

QStringList gerado() { return coluna(QStringLiteral("MOVIMENTO"), QStringLiteral("mov_tp_gerado")); }
QStringList status() { return coluna(QStringLiteral("CADASTRO"), QStringLiteral("cad_status")); }

} // namespace

class TesteRegeneracao : public QObject {
    Q_OBJECT

    std::unique_ptr<CenarioMenu> m_;

    DialogosRoteirizados& d() { return m_->d; }
    CenarioFechamento& c() { return m_->c; }

    // "&Gerar Novamente": the regeneration window, active.
    Tfrm_mesref_nov* abre()
    {
        frm_menu->GerarNovamente1->trigger();
        Tfrm_mesref_nov* j = frm_mesref_nov;
        if (j) {
            j->activateWindow();
            if (!QTest::qWaitForWindowActive(j))
                qWarning("a janela de regeneração não ficou ativa");
            j->MaskEdit1->setFocus();
        }
        return j;
    }

    static void digita(Tfrm_mesref_nov* j, int posicao, const QString& teclas)
    {
        j->MaskEdit1->setCursorPosition(posicao);
        QTest::keyClicks(j->MaskEdit1, teclas);
    }

    // Every row of both live tables and the files of the diskette folder.
    QStringList tudo() const
    {
        QStringList t = coluna(QStringLiteral("MOVIMENTO"), QStringLiteral("mov_nr_nf || mov_tp_gerado"));
        t << coluna(QStringLiteral("CADASTRO"), QStringLiteral("cad_cd_cnpj || cad_status"))
          << coluna(QStringLiteral("REFERENCIAS"), QStringLiteral("ref_mesreferencia"))
          << QDir(m_->c.disquete).entryList(QDir::Files | QDir::Hidden);
        return t;
    }

private slots:
    void init()
    {
        m_ = std::make_unique<CenarioMenu>(unidades[0].cnpj);
        for (const Unidade& u : unidades)
            insere(u);
        for (const Nota& n : notas)
            insere(n);
        abre_mes(QStringLiteral("022005"));
    }

    void cleanup() { m_.reset(); }

    // One window at a time, top-level, with the month window's layout and its own caption;
    // a closed one is freed and the next is new and empty.
    void uma_janela_por_vez()
    {
        QPointer<Tfrm_mesref_nov> j = abre();
        QVERIFY(j && j->isVisible());
        QCOMPARE(j->windowTitle(), QStringLiteral("Gerar Disquete Novamente"));
        QCOMPARE(j->GroupBox1->title(), QString::fromUtf16(u"Digite o Mês de Referência"));
        QCOMPARE(j->MaskEdit1->mascara(), QStringLiteral("!99/9999;0;_"));
        QCOMPARE(j->MaskEdit1->maxLength(), 7);
        QVERIFY(j->isWindow());
        QVERIFY(frm_menu->mdi->subWindowList().isEmpty());
        QVERIFY(!frm_mesref); // not the month window of "Incluir Notas"
        digita(j, 0, QStringLiteral("01"));

        QCOMPARE(abre(), j.data());
        QCOMPARE(frm_menu->findChildren<Tfrm_mesref_nov*>().size(), 1);
        QCOMPARE(j->MaskEdit1->texto_mascara(), QStringLiteral("01    "));

        j->close();
        CenarioMenu::apaga_pendentes();
        QVERIFY(!j);
        Tfrm_mesref_nov* nova = abre();
        QVERIFY(nova && nova->isVisible());
        QCOMPARE(nova->MaskEdit1->texto_mascara(), QString());
    }

    void mes_vazio_data()
    {
        QTest::addColumn<QString>("teclas");
        QTest::addColumn<bool>("enter");
        QTest::newRow("intocado") << QString() << false;
        QTest::newRow("intocado, Enter") << QString() << true;
        QTest::newRow("so espacos") << QStringLiteral("   ") << false;
        QTest::newRow("mes sem o zero") << QStringLiteral("1/2026") << true;
    }

    // An empty month, or one that is not six digits, is refused with the message without
    // accent; nothing is written and the window stays open.
    void mes_vazio()
    {
        QFETCH(QString, teclas);
        QFETCH(bool, enter);
        const QStringList antes = tudo();
        Tfrm_mesref_nov* j = abre();
        digita(j, 0, teclas);
        d().espera_mensagem(invalida);
        if (enter)
            QTest::keyClick(j->MaskEdit1, Qt::Key_Return);
        else
            QTest::mouseClick(j->btb_confirmar, Qt::LeftButton);
        CenarioMenu::apaga_pendentes();
        QCOMPARE(d().mostrados().size(), 1);
        QCOMPARE(d().mostrados().first().dono.data(), j);
        QVERIFY(frm_mesref_nov && frm_mesref_nov->isVisible());
        QCOMPARE(tudo(), antes);
    }

    // The month is written again after one question, since the open month (with an unsent
    // note) will be closed: every note of the month, sent or not, of every unit, and only the
    // confirmed unit's row. Only the unsent notes of that month become sent; the open month is
    // closed, but its notes and those of other months stay unsent. A second "Confirmar" is a second complete
    // regeneration onto fresh tables; the window stays open throughout.
    void regenera_o_mes()
    {
        Tfrm_mesref_nov* j = abre();
        digita(j, 0, QStringLiteral("012005"));
        for (int vez = 1; vez <= 2; ++vez) {
            // The open month is closed by the first run: the second has none to ask about.
            if (vez == 1)
                d().responde_sim_nao(fecha_fevereiro, true, BotaoPadrao::Nao);
            d().responde_formatacao(c().disquete, c().disquete).espera_mensagem(formatado).espera_mensagem(sucesso);
            QTest::mouseClick(j->btb_confirmar, Qt::LeftButton);
            QCOMPARE(d().pendentes(), 0);
            QCOMPARE(d().mostrados().at(vez == 1 ? 1 : 0).tipo, TipoDialogo::Formatacao);

            // On the diskette the rows are as they were when written.
            const QString status_unidade = vez == 1 ? N : S;
            const QString gerado_101 = vez == 1 ? N : S;
            Nota n0 = notas[0];
            n0.gerado = gerado_101;
            Unidade u0 = unidades[0];
            u0.status = status_unidade;
            const TabelaPx mov = ler_com_pxlib(c().no_disquete(QStringLiteral("movimento.DB")));
            QVERIFY2(mov.aberta, qPrintable(mov.erros));
            QCOMPARE(mov.linhas, (std::vector<QVariantList>{no_disquete(n0, 1), no_disquete(notas[1], 2),
                                                            no_disquete(notas[2], 3)}));
            const TabelaPx cad = ler_com_pxlib(c().no_disquete(QStringLiteral("cadastro.DB")));
            QVERIFY2(cad.aberta, qPrintable(cad.erros));
            QCOMPARE(cad.linhas, (std::vector<QVariantList>{no_disquete(u0, 1)}));

            QCOMPARE(gerado(), (QStringList{S, S, S, N, N}));
            QCOMPARE(status(), (QStringList{S, S, QStringLiteral("C")}));
            QCOMPARE(linhas(QStringLiteral("REFERENCIAS")), 0);
            CenarioMenu::apaga_pendentes();
            QVERIFY(frm_mesref_nov && frm_mesref_nov->isVisible());
            d().esquece();
        }
        // The notes left unsent go out at the next month close.
        FechamentoMes fechamento(c().dm(), d(), c().disquete, unidades[0].cnpj);
        d().responde_formatacao(c().disquete, c().disquete).espera_mensagem(formatado).espera_mensagem(sucesso);
        fechamento.gera_disquete(QStringLiteral("NULL"), false);
        QCOMPARE(ler_com_pxlib(c().no_disquete(QStringLiteral("movimento.DB"))).registros, 2);
        QCOMPARE(gerado(), (QStringList{S, S, S, S, S}));
        // One safety copy before each run.
        QCOMPARE(c().copias(), (QStringList{QStringLiteral("fechamento"), QStringLiteral("regeneracao"),
                                            QStringLiteral("regeneracao")}));
    }

    void pergunta_antes_de_fechar_o_mes_aberto_data()
    {
        QTest::addColumn<QString>("mes");      // the month written again
        QTest::addColumn<int>("acrescidas");   // unsent notes added to the open month
        QTest::addColumn<QString>("estado");   // "sem mês": none open; "enviada": 104 sent
        QTest::addColumn<QString>("pergunta"); // empty: no question
        QTest::addColumn<bool>("sim");
        const QString duas = QString::fromUtf16(u"O mês aberto 02/2005 tem 2 notas não enviadas e será fechado. Deseja continuar?");
        QTest::newRow("Não") << u"012005"_s << 1 << QString() << duas << false;
        QTest::newRow("Sim") << u"012005"_s << 1 << QString() << duas << true;
        QTest::newRow("uma nota, Não") << u"012005"_s << 0 << QString() << fecha_fevereiro << false;
        QTest::newRow("o próprio mês aberto, Não") << u"022005"_s << 0 << QString() << fecha_fevereiro << false;
        QTest::newRow("o próprio mês aberto, Sim") << u"022005"_s << 0 << QString() << fecha_fevereiro << true;
        QTest::newRow("nenhum mês aberto") << u"012005"_s << 0 << u"sem mês"_s << QString() << true;
        QTest::newRow("mês aberto sem nota a enviar") << u"012005"_s << 0 << u"enviada"_s << QString() << true;
    }

    // A regeneration closes the open month: when that month holds unsent notes, it first asks
    // whether to go on, with their count ("Não" the default, as Enter answers). "Não" changes
    // nothing: no safety copy, no format step, nothing on the diskette, the month still open,
    // the window still there. "Sim", and no question at all without an open month or without
    // unsent notes in it, writes the month again and closes the open one; the open month's
    // notes go out only if it is the month written.
    void pergunta_antes_de_fechar_o_mes_aberto()
    {
        QFETCH(QString, mes);
        QFETCH(int, acrescidas);
        QFETCH(QString, estado);
        QFETCH(QString, pergunta);
        QFETCH(bool, sim);
        for (int i = 0; i < acrescidas; ++i)
            insere(Nota{unidades[0].cnpj, QStringLiteral("2%1").arg(i), QStringLiteral("022005"), N, QStringLiteral("P-6"),
                        QDate(2005, 2, 3), QDate(2005, 2, 3), 1.0, QString(), QString()});
        if (estado == u"sem mês")
            executa(QStringLiteral("DELETE FROM REFERENCIAS"));
        if (estado == u"enviada")
            executa(QStringLiteral("UPDATE MOVIMENTO SET mov_tp_gerado = 'S' WHERE mov_nr_nf = '104'"));
        const QStringList antes = tudo();

        Tfrm_mesref_nov* j = abre();
        digita(j, 0, mes);
        if (!pergunta.isEmpty())
            d().responde_sim_nao(pergunta, sim, BotaoPadrao::Nao);
        if (sim)
            d().responde_formatacao(c().disquete, c().disquete).espera_mensagem(formatado).espera_mensagem(sucesso);
        QTest::keyClick(j->MaskEdit1, Qt::Key_Return);
        QCOMPARE(d().pendentes(), 0);
        CenarioMenu::apaga_pendentes();
        QVERIFY(frm_mesref_nov && frm_mesref_nov->isVisible());

        if (!sim) {
            QCOMPARE(d().mostrados().size(), 1);
            QCOMPARE(tudo(), antes);
            QCOMPARE(c().copias(), QStringList());
            QCOMPARE(QDir(c().disquete).entryList(QDir::Files | QDir::Hidden), QStringList());
            return;
        }
        QCOMPARE(d().mostrados().size(), pergunta.isEmpty() ? 3 : 4);
        QCOMPARE(c().copias(), QStringList{QStringLiteral("regeneracao")});
        QCOMPARE(linhas(QStringLiteral("REFERENCIAS")), 0);
        QStringList fevereiro;
        QSqlQuery q = executa(QStringLiteral("SELECT mov_tp_gerado FROM MOVIMENTO WHERE mov_dt_referencia = ?"),
                              {QStringLiteral("022005")});
        while (q.next())
            fevereiro << q.value(0).toString();
        const QString esperado = mes == u"022005" || estado == u"enviada" ? S : N;
        QCOMPARE(fevereiro, QStringList(1 + acrescidas, esperado));
        const int no_disquete = mes == u"022005" ? 1 : 3;
        QCOMPARE(ler_com_pxlib(c().no_disquete(QStringLiteral("movimento.DB"))).registros, no_disquete);
    }

    // The months already closed are offered, the latest first; choosing one puts it in the
    // edit, and "Confirmar" writes it again. The record of closes shows the regeneration.
    void meses_fechados_oferecidos()
    {
        Nota antiga = notas[4];
        antiga.nf = QStringLiteral("106");
        antiga.mes = QStringLiteral("112004");
        antiga.gerado = QStringLiteral("G");
        antiga.valor = 42.5;
        insere(antiga);
        Tfrm_mesref_nov* j = abre();
        QStringList oferecidos;
        for (int i = 0; i < j->cb_meses_fechados->count(); ++i)
            oferecidos << j->cb_meses_fechados->itemText(i);
        QCOMPARE(oferecidos, (QStringList{QString(), QStringLiteral("01/2005"), QStringLiteral("11/2004")}));

        j->cb_meses_fechados->setFocus();
        QTest::keyClick(j->cb_meses_fechados, Qt::Key_Down);
        QTest::keyClick(j->cb_meses_fechados, Qt::Key_Down);
        QCOMPARE(j->MaskEdit1->texto_mascara(), QStringLiteral("112004"));
        d().responde_sim_nao(fecha_fevereiro, true);
        d().responde_formatacao(c().disquete, c().disquete).espera_mensagem(formatado).espera_mensagem(sucesso);
        QTest::mouseClick(j->btb_confirmar, Qt::LeftButton);
        QCOMPARE(d().pendentes(), 0);
        QCOMPARE(ler_com_pxlib(c().no_disquete(QStringLiteral("movimento.DB"))).registros, 1);

        frm_menu->mn_historico->trigger();
        QVERIFY(frm_historico && frm_historico->isVisible());
        QCOMPARE(frm_historico->windowTitle(), QString::fromUtf16(u"Histórico de Fechamentos"));
        const QTableWidget* g = frm_historico->grade;
        QCOMPARE(g->rowCount(), 1);
        QStringList linha;
        for (int c = 1; c < g->columnCount(); ++c)
            linha << g->item(0, c)->text().replace(QChar(0xA0), QLatin1Char(' '));
        QCOMPARE(linha, (QStringList{QStringLiteral("Gerar Novamente"), QStringLiteral("11/2004"), QStringLiteral("1"),
                                     QStringLiteral("1"), QStringLiteral("R$ 42,50"), QDir::toNativeSeparators(c().disquete),
                                     sucesso}));
    }

    // A month without notes: only the no-data message, no format step, nothing changed.
    void mes_sem_notas()
    {
        const QStringList antes = tudo();
        Tfrm_mesref_nov* j = abre();
        digita(j, 0, QStringLiteral("072009"));
        d().espera_mensagem(sem_dados);
        QTest::keyClick(j->MaskEdit1, Qt::Key_Return);
        QCOMPARE(tudo(), antes);
        QVERIFY(frm_mesref_nov);
        QCOMPARE(c().copias(), QStringList());
    }

    // Without a safety copy the regeneration does not run.
    void sem_copia_nao_regenera()
    {
        c().impede_copias();
        const QStringList antes = tudo();
        Tfrm_mesref_nov* j = abre();
        digita(j, 0, QStringLiteral("012005"));
        d().responde_sim_nao(fecha_fevereiro, true).espera(TipoDialogo::Mensagem);
        QTest::mouseClick(j->btb_confirmar, Qt::LeftButton);
        QVERIFY(d().mostrados().last().texto.startsWith(
            QStringLiteral("Não foi possível fazer a cópia de segurança do banco de dados antes de gerar o disquete")));
        QCOMPARE(tudo(), antes);
        QCOMPARE(QDir(c().disquete).entryList(QDir::Files), QStringList());
    }

    // A write that fails is reported and changes nothing: no success, the month still open,
    // every note as it was.
    void gravacao_que_falha()
    {
        QVERIFY(QFile::remove(c().banco.pasta.arquivo(QStringLiteral("saida/movimento.DB"))));
        const QStringList antes = tudo();
        Tfrm_mesref_nov* j = abre();
        digita(j, 0, QStringLiteral("012005"));
        d().responde_sim_nao(fecha_fevereiro, true);
        d().responde_formatacao(c().disquete, std::nullopt).espera_mensagem(cancelada);
        d().espera_mensagem(erro_gravar).espera(TipoDialogo::Mensagem);
        QTest::mouseClick(j->btb_confirmar, Qt::LeftButton);
        QVERIFY2(d().textos().last().contains(QString::fromUtf16(u"não foi encontrado")), qPrintable(d().textos().last()));
        QCOMPARE(tudo(), antes);
    }
};

int main(int argc, char** argv)
{
    AplicacaoOrve app(argc, argv);
    TesteRegeneracao teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "tst_regeneracao.moc"
