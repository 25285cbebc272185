// "&Limpar Banco de Dados", offscreen through the real main window, on a real database in a
// temporary folder, with scripted dialogs.
#include "cenario_menu.h"
#include "modelo_grade.h"
#include "un_mesref.h"
#include "un_frm_restaura.h"
#include "un_frm_notas.h"
#include "trava_fechamento.h"

#include <QPushButton>
#include <QTableWidget>

#include <QSqlRecord>
#include <QtTest>

#include <tuple>

#include <memory>

using namespace orve;
using namespace orve::teste;

namespace {

const QString aviso = QString::fromUtf16(u"Todos os dados que foram digitados serão apagados. Continuar?");
const QString fechado = QString::fromUtf16(u"O sistema será fechado.");
const QString unidade = QStringLiteral("40718265000144");

QStringList conteudo(const QString& tabela)
{
    QSqlQuery q = executa(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(tabela));
    QStringList linhas;
    while (q.next()) {
        QStringList campos;
        for (int i = 0; i < q.record().count(); ++i)
            campos << q.value(i).toString();
        linhas << campos.join(QLatin1Char('|'));
    }
    return linhas;
}

struct Tabelas {
    QStringList cadastro, movimento, referencias, municipios;
    bool operator==(const Tabelas&) const = default;
};

Tabelas tabelas()
{
    return {conteudo(QStringLiteral("CADASTRO")), conteudo(QStringLiteral("MOVIMENTO")),
            conteudo(QStringLiteral("REFERENCIAS")), conteudo(QStringLiteral("MUNICIPIOS"))};
}

} // namespace

class TesteLimpeza : public QObject {
    Q_OBJECT

    std::unique_ptr<CenarioMenu> m_;
    Tabelas antes_;

    DialogosRoteirizados& d() { return m_->d; }

private slots:
    void init()
    {
        m_ = std::make_unique<CenarioMenu>(unidade);
        insere(Unidade{QString::fromUtf16(u"Secretaria de Educação"), unidade, QStringLiteral("S"), QString()});
        insere(Unidade{QStringLiteral("Fundo Extinto"), QStringLiteral("33000167000101"), QStringLiteral("C"), QString()});
        for (const auto& [nf, mes, gerado] : {std::tuple{"101", "012005", "S"}, {"102", "022005", "N"}, {"103", "022005", "N"}})
            insere(Nota{unidade, QString::fromLatin1(nf), QString::fromLatin1(mes), QString::fromLatin1(gerado),
                        QStringLiteral("P-1"), QDate(2005, 2, 1), QDate(2005, 2, 1), 10.0, QString(), QString()});
        abre_mes(QStringLiteral("022005"));
        antes_ = tabelas();
        QVERIFY(!antes_.municipios.isEmpty());
    }

    void cleanup() { m_.reset(); }

    // "No" to the warning leaves every table as it was; "No" is what Enter answers.
    void nao_muda_nada()
    {
        d().responde_aviso(aviso, false, BotaoPadrao::Nao);
        frm_menu->LimparBancodeDados1->trigger();
        QCOMPARE(tabelas(), antes_);
        QVERIFY(frm_menu);
        QCOMPARE(m_->c.copias(), QStringList());
    }

    // Without a safety copy nothing is emptied and the program goes on.
    void sem_copia_nao_limpa()
    {
        m_->c.impede_copias();
        d().responde_aviso(aviso, true).espera(TipoDialogo::Mensagem);
        frm_menu->LimparBancodeDados1->trigger();
        CenarioMenu::apaga_pendentes();
        QVERIFY(d().mostrados().last().texto.startsWith(
            QStringLiteral("Não foi possível fazer a cópia de segurança do banco de dados antes da limpeza")));
        QCOMPARE(tabelas(), antes_);
        QVERIFY(frm_menu);
    }

    // While a close runs elsewhere the cleaning says so and empties nothing.
    void fechamento_em_andamento()
    {
        TravaFechamento outro(c_dm(), EtapaExclusiva::Fechamento);
        d().responde_aviso(aviso, true).espera(TipoDialogo::Mensagem);
        frm_menu->LimparBancodeDados1->trigger();
        CenarioMenu::apaga_pendentes();
        const QString texto = d().mostrados().last().texto;
        QVERIFY2(texto.startsWith(QStringLiteral("A limpeza do banco de dados não foi feita: ")), qPrintable(texto));
        QVERIFY2(texto.contains(nome_estacao()), qPrintable(texto));
        QCOMPARE(tabelas(), antes_);
        QCOMPARE(m_->c.copias(), QStringList());
        QVERIFY(frm_menu);
    }

    // The notes emptied by "Sim" come back, exactly, from the copy made before.
    void notas_voltam_da_copia()
    {
        d().responde_aviso(aviso, true);
        frm_menu->LimparBancodeDados1->trigger();
        QVERIFY(tabelas().movimento.isEmpty());
        QCOMPARE(m_->c.copias(), QStringList{QStringLiteral("limpeza")});
        restaura_copia(c_dm(), lista_copias(c_dm().pasta_banco()).front().arquivo);
        QCOMPARE(tabelas(), antes_);
    }

    // "Yes": notes and open month gone at once, also from the data module's open selections
    // and a grid over them; units and municipalities as they were; no message; the unit stays
    // confirmed with its commands, and the next "Incluir Notas" asks for a month.
    void esvazia_notas_e_mes()
    {
        Dataset& nao_enviadas = *c_dm().tab_movimento_nao_env;
        nao_enviadas.setFilter(Filtro::igual(QStringLiteral("mov_tp_gerado"), QStringLiteral("N")));
        nao_enviadas.Refresh();
        ColunaGrade nota;
        nota.campo = QStringLiteral("mov_nr_nf");
        ModeloGrade grade(&nao_enviadas, {nota});
        QCOMPARE(grade.rowCount(), 2);
        c_dm().qry_referencias->Refresh();
        QCOMPARE(c_dm().qry_referencias->RecordCount(), 1);

        d().responde_aviso(aviso, true);
        frm_menu->LimparBancodeDados1->trigger();
        QCOMPARE(d().mostrados().size(), 1);
        const Tabelas depois = tabelas();
        QVERIFY(depois.movimento.isEmpty());
        QVERIFY(depois.referencias.isEmpty());
        QCOMPARE(depois.cadastro, antes_.cadastro);
        QCOMPARE(depois.municipios, antes_.municipios);
        QCOMPARE(nao_enviadas.RecordCount(), 0);
        QCOMPARE(grade.rowCount(), 0);
        QCOMPARE(c_dm().qry_referencias->RecordCount(), 0);

        QCOMPARE(frm_menu->sessao().cnpj_unidade, unidade);
        QVERIFY(frm_menu->btb_abremes->isEnabled() && frm_menu->mn_notasfiscais->isEnabled());
        QTest::mouseClick(frm_menu->btb_abremes, Qt::LeftButton);
        QVERIFY(frm_mesref && frm_mesref->isVisible());
    }

    void falha_encerra_data()
    {
        QTest::addColumn<QString>("tabela");
        QTest::newRow("notas") << QStringLiteral("MOVIMENTO");
        QTest::newRow("mes aberto") << QStringLiteral("REFERENCIAS");
    }

    // An emptying that fails: its message, then the main window closes, which ends the
    // program; neither table was emptied.
    void falha_encerra()
    {
        QFETCH(QString, tabela);
        QCOMPARE(teste::falha_no_banco(tabela, QStringLiteral("DELETE")), QString());
        QSignalSpy fim(frm_menu.data(), &QObject::destroyed);
        d().responde_aviso(aviso, true).espera_mensagem(fechado);
        frm_menu->LimparBancodeDados1->trigger();
        CenarioMenu::apaga_pendentes();
        QCOMPARE(fim.size(), 1);
        QVERIFY(!frm_menu);
        QCOMPARE(tabelas(), antes_);
    }

    // After "Sim", the notes come back exactly through "Restaurar Cópia de Segurança...": the
    // question defaults to "Não", the data as they were before the restore are copied too,
    // and a damaged copy can't be chosen.
    void restaura_pela_janela()
    {
        d().responde_aviso(aviso, true);
        frm_menu->LimparBancodeDados1->trigger();
        QVERIFY(tabelas().movimento.isEmpty());

        frm_menu->mn_restaura->trigger();
        QVERIFY(frm_restaura && frm_restaura->isVisible());
        QCOMPARE(frm_restaura->grd_copias->rowCount(), 1);
        QCOMPARE(frm_restaura->grd_copias->item(0, 2)->text(), QStringLiteral("3"));
        d().responde_aviso(QString(), false, BotaoPadrao::Nao);
        d().esquece();
        d().espera(TipoDialogo::AvisoSimNao, std::nullopt, false);
        QTest::mouseClick(frm_restaura->btb_restaurar, Qt::LeftButton);
        QCOMPARE(d().mostrados().last().padrao, BotaoPadrao::Nao);
        QVERIFY(tabelas().movimento.isEmpty());

        d().espera(TipoDialogo::AvisoSimNao, std::nullopt, true).espera_mensagem(u"Cópia de segurança restaurada.");
        QTest::mouseClick(frm_restaura->btb_restaurar, Qt::LeftButton);
        QCOMPARE(tabelas(), antes_);
        QCOMPARE(m_->c.copias(), (QStringList{QStringLiteral("antes-da-restauracao"), QStringLiteral("limpeza")}));
        QCOMPARE(frm_restaura->grd_copias->rowCount(), 2);

        // A copy cut short is shown damaged and can't be restored.
        const QString limpeza = lista_copias(c_dm().pasta_banco()).back().arquivo;
        QVERIFY(QFile::resize(limpeza, 2048));
        QCOMPARE(QFileInfo(limpeza).size(), 2048);
        frm_restaura->le_copias();
        frm_restaura->grd_copias->selectRow(1);
        QVERIFY2(frm_restaura->grd_copias->item(1, 4)->text().startsWith(QStringLiteral("danificada")),
                 qPrintable(frm_restaura->grd_copias->item(1, 4)->text() + QFileInfo(limpeza).fileName()));
        QVERIFY(!frm_restaura->btb_restaurar->isEnabled());
        frm_restaura->close();
    }

    // No restore under a window that edits data.
    void restauracao_recusada_com_janela_aberta()
    {
        QTest::mouseClick(frm_menu->btb_abremes, Qt::LeftButton);
        QVERIFY(frm_notas_inclusao);
        d().espera_mensagem(u"Feche as janelas abertas antes de restaurar uma cópia de segurança.");
        frm_menu->mn_restaura->trigger();
        QVERIFY(!frm_restaura);
    }

private:
    Tdm_dados& c_dm() { return m_->c.dm(); }
};

int main(int argc, char** argv)
{
    AplicacaoOrve app(argc, argv);
    TesteLimpeza teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "tst_limpeza.moc"
