// The failure path of the window layer: the top-level handler under AplicacaoOrve, the error
// box's final "." rule, the silent abort, the real Qt dialogs and the scripted ones.
#include "aplicacao_orve.h"
#include "dataset.h"
#include "dialogos_roteirizados.h"
#include "digitos.h"
#include "locale_orve.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <stdexcept>

using namespace orve;

namespace {

struct NaoPadrao {}; // an exception that is no std::exception

// What a real message box showed and which button the test pressed.
struct CaixaVista {
    QString titulo;
    QString texto;
    QStringList botoes;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
};

// Answers the next message box (zero delay: it is found as soon as it runs its loop).
void responde_caixa(CaixaVista& vista, QMessageBox::StandardButton resposta)
{
    QTimer::singleShot(0, [&vista, resposta] {
        auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(caixa);
        vista.titulo = caixa->windowTitle();
        vista.texto = caixa->text();
        vista.icone = caixa->icon();
        for (QAbstractButton* b : caixa->buttons())
            vista.botoes << b->text();
        vista.botoes.sort();
        caixa->button(resposta)->click();
    });
}

} // namespace

class TesteAplicacao : public QObject {
    Q_OBJECT

private slots:
    void ponto_final_data()
    {
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QString>("mostrada");
        QTest::newRow("letra") << QStringLiteral("' ' is not a valid integer value")
                               << QStringLiteral("' ' is not a valid integer value.");
        QTest::newRow("já tem ponto") << QStringLiteral("Arquivo não encontrado.") << QStringLiteral("Arquivo não encontrado.");
        QTest::newRow("dígito") << QStringLiteral("Erro 42") << QStringLiteral("Erro 42.");
        QTest::newRow("barra, depois de '.'") << QStringLiteral("C:/") << QStringLiteral("C:/.");
        QTest::newRow("exclamação, antes de '.'") << QStringLiteral("CNPJ INVÁLIDO!") << QStringLiteral("CNPJ INVÁLIDO!");
        QTest::newRow("hífen, antes de '.'") << QStringLiteral("a-") << QStringLiteral("a-");
        QTest::newRow("parêntese") << QStringLiteral("(x)") << QStringLiteral("(x)");
        QTest::newRow("espaço") << QStringLiteral("fim ") << QStringLiteral("fim ");
        QTest::newRow("acento") << QStringLiteral("operação") << QStringLiteral("operação.");
        QTest::newRow("vazia") << QString() << QString();
    }

    void ponto_final()
    {
        QFETCH(QString, mensagem);
        QFETCH(QString, mostrada);
        QCOMPARE(mensagem_com_ponto(mensagem), mostrada);
    }

    // Each kind of failure that reaches the top-level handler, and what the error box shows.
    void tratamento_de_excecoes()
    {
        DialogosRoteirizados d;
        d.espera_erro(QStringLiteral("' ' is not a valid integer value."))
            .espera_erro(QStringLiteral("Table does not exist: X."))
            .espera_erro(QStringLiteral("Falha na gravação."))
            .espera_erro(QStringLiteral("'é' is not a valid integer value."))
            .espera_erro(QStringLiteral("Erro inesperado."));

        QVERIFY(!executa_tratando(d, [] { valida_cnpj("4071826 000144"); }));
        QVERIFY(!executa_tratando(d, [] { throw ErroBanco(QStringLiteral("Table does not exist: X")); }));
        QVERIFY(!executa_tratando(d, [] { throw std::runtime_error("Falha na gravação"); }));
        // A conversion error that names a single Latin-1 byte.
        QVERIFY(!executa_tratando(d, [] { valida_cnpj("4071826\xE9" "000144"); }));
        QVERIFY(!executa_tratando(d, [] { throw NaoPadrao{}; }));
        // The silent abort shows nothing (any dialog here would be unexpected).
        QVERIFY(!executa_tratando(d, [] { aborta(); }));
        QVERIFY(executa_tratando(d, [] {}));
        QCOMPARE(d.mostrados().size(), 5);
    }

    // Through the real event path: a click whose handler throws is stopped by notify, the
    // error is shown, and the button and the program go on working.
    void notify_para_a_excecao_no_laco()
    {
        auto* app = qobject_cast<AplicacaoOrve*>(QCoreApplication::instance());
        QVERIFY(app);
        DialogosRoteirizados d;
        app->define_dialogos(&d);
        QWidget janela;
        auto* botao = new QPushButton(QStringLiteral("Iniciar"), &janela);
        int cliques = 0;
        bool abortar = false;
        connect(botao, &QPushButton::clicked, [&] {
            ++cliques;
            if (abortar)
                aborta();
            valida_cnpj("4071826 000144");
            QFAIL("a ação devia ter parado na conversão");
        });
        janela.show();
        QVERIFY(QTest::qWaitForWindowExposed(&janela));

        d.espera_erro(QStringLiteral("' ' is not a valid integer value."));
        QTest::mouseClick(botao, Qt::LeftButton);
        QCOMPARE(d.pendentes(), 0);
        abortar = true;
        QTest::mouseClick(botao, Qt::LeftButton);
        QCOMPARE(cliques, 2);
        QCOMPARE(d.mostrados().size(), 1);
        QVERIFY(!botao->isDown());
        app->define_dialogos(nullptr);
    }

    // The real dialogs: captions, icons, Portuguese buttons, "\r" as a line break, and only
    // Yes/OK counting as consent.
    void dialogos_qt_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<int>("resposta");
        QTest::addColumn<bool>("resultado");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QStringList>("botoes");
        QTest::addColumn<int>("icone");
        const QString app = QStringLiteral("ORVE - Orvenal.");
        const QString conf = QStringLiteral("Confirmação");
        const QStringList sim_nao{QStringLiteral("&Não"), QStringLiteral("&Sim")};
        QTest::newRow("mensagem") << int(TipoDialogo::Mensagem) << int(QMessageBox::Ok) << true << app
                                  << QStringList{QStringLiteral("OK")} << int(QMessageBox::NoIcon);
        QTest::newRow("sim") << int(TipoDialogo::ConfirmacaoSimNao) << int(QMessageBox::Yes) << true << conf << sim_nao
                             << int(QMessageBox::Question);
        QTest::newRow("não") << int(TipoDialogo::ConfirmacaoSimNao) << int(QMessageBox::No) << false << conf << sim_nao
                             << int(QMessageBox::Question);
        QTest::newRow("cancelar") << int(TipoDialogo::ConfirmacaoOkCancelar) << int(QMessageBox::Cancel) << false << conf
                                  << QStringList{QStringLiteral("Cancelar"), QStringLiteral("OK")}
                                  << int(QMessageBox::Question);
        QTest::newRow("aviso sim") << int(TipoDialogo::AvisoSimNao) << int(QMessageBox::Yes) << true
                                   << QStringLiteral("Aviso") << sim_nao << int(QMessageBox::Warning);
        QTest::newRow("erro") << int(TipoDialogo::Erro) << int(QMessageBox::Ok) << true << app
                              << QStringList{QStringLiteral("OK")} << int(QMessageBox::Critical);
    }

    void dialogos_qt()
    {
        QFETCH(int, tipo);
        QFETCH(int, resposta);
        QFETCH(bool, resultado);
        QFETCH(QString, titulo);
        QFETCH(QStringList, botoes);
        QFETCH(int, icone);

        DialogosQt d;
        CaixaVista vista;
        responde_caixa(vista, QMessageBox::StandardButton(resposta));
        const QString texto = QStringLiteral("Linha um.\rLinha dois");
        bool r = false;
        switch (TipoDialogo(tipo)) {
        case TipoDialogo::Mensagem: d.mensagem(texto); r = true; break;
        case TipoDialogo::ConfirmacaoSimNao: r = d.confirmacao_sim_nao(texto); break;
        case TipoDialogo::ConfirmacaoOkCancelar: r = d.confirmacao_ok_cancelar(texto); break;
        case TipoDialogo::AvisoSimNao: r = d.aviso_sim_nao(texto); break;
        case TipoDialogo::Erro: d.erro(texto); r = true; break;
        case TipoDialogo::Formatacao: break; // not a message box
        }
        QCOMPARE(r, resultado);
        QCOMPARE(vista.titulo, titulo);
        QCOMPARE(vista.texto, QStringLiteral("Linha um.\nLinha dois"));
        QCOMPARE(vista.botoes, botoes);
        QCOMPARE(int(vista.icone), icone);
    }

    // The scripted dialogs catch a dialog that should not have appeared.
    void roteiro_acusa_dialogo_inesperado()
    {
        DialogosRoteirizados d;
        QEXPECT_FAIL("", "nenhum diálogo esperado", Continue);
        d.mensagem(QStringLiteral("sem roteiro"));
        QCOMPARE(d.falhas().size(), 1);

        d.responde_sim_nao(QStringLiteral("Deseja Sair do sistema?"), true);
        QEXPECT_FAIL("", "tipo errado", Continue);
        QVERIFY(!d.aviso_sim_nao(QStringLiteral("Deseja Sair do sistema?")));
        QCOMPARE(d.falhas().size(), 2);

        d.responde_sim_nao(QStringLiteral("Deseja Sair do sistema?"), true);
        QEXPECT_FAIL("", "texto errado", Continue);
        QVERIFY(d.confirmacao_sim_nao(QStringLiteral("Deseja sair do sistema?")));
        QCOMPARE(d.falhas().size(), 3);
        QCOMPARE(d.textos().size(), 3);
    }

    void locale_portugues()
    {
        QCOMPARE(locale_orve().language(), QLocale::Portuguese);
        QCOMPARE(texto_data(QDate(2024, 3, 5)), QStringLiteral("05/03/2024"));
        QCOMPARE(texto_hora(QTime(9, 7, 3)), QStringLiteral("09:07:03"));
        const QString moeda = texto_moeda(1234.5);
        QVERIFY2(moeda.startsWith(QStringLiteral("R$")) && moeda.endsWith(QStringLiteral("1.234,50")), qPrintable(moeda));
    }
};

int main(int argc, char* argv[])
{
    AplicacaoOrve app(argc, argv);
    TesteAplicacao teste;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_aplicacao.moc"
