// The failure path of the window layer: the guard every handler runs through, the top-level
// handler under AplicacaoOrve, the error box's final "." rule, the silent abort, the real Qt
// dialogs (their owner, stacking and width) and the scripted ones.
#include "apoio_testes.h"
#include "aplicacao_orve.h"
#include "controles_vinculados.h"
#include "dialogo_formatacao.h"
#include "dataset.h"
#include "dialogos_roteirizados.h"
#include "digitos.h"
#include "locale_orve.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QAccessible>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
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
    QPointer<QWidget> pai;
    bool no_topo = false;
    int largura = 0;
};

// Runs `acao` on the next real modal dialog of type T once it is up (polling, so the dialog
// has been shown and laid out).
template <class T, class F>
void quando_aparecer(F acao)
{
    auto* espera = new QTimer(qApp);
    espera->setInterval(5);
    QObject::connect(espera, &QTimer::timeout, [espera, acao] {
        auto* dialogo = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialogo || !dialogo->isVisible())
            return;
        espera->stop();
        espera->deleteLater();
        acao(dialogo);
    });
    espera->start();
}

// Answers the next message box, noting what it showed.
void responde_caixa(CaixaVista& vista, QMessageBox::StandardButton resposta)
{
    quando_aparecer<QMessageBox>([&vista, resposta](QMessageBox* caixa) {
        vista.titulo = caixa->windowTitle();
        vista.texto = caixa->text();
        vista.icone = caixa->icon();
        vista.pai = caixa->parentWidget();
        vista.no_topo = caixa->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        vista.largura = caixa->width();
        for (QAbstractButton* b : caixa->buttons())
            vista.botoes << b->text();
        vista.botoes.sort();
        caixa->button(resposta)->click();
    });
}

// The width a caption needs beside the window manager's icon and buttons.
int largura_do_titulo(const QString& titulo)
{
    QFont fonte = QApplication::font();
    fonte.setBold(true);
    return QFontMetrics(fonte).horizontalAdvance(titulo) + 100;
}

// Pages for the print tests: one text line on each.
void desenha_paginas(QPrinter& impressora, int paginas)
{
    QPainter p(&impressora);
    for (int i = 1; i <= paginas; ++i) {
        if (i > 1)
            impressora.newPage();
        p.drawText(100, 100, QStringLiteral("Página %1").arg(i));
    }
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

    // The last net: a click whose handler throws without its guard is stopped by notify, which
    // counts it; the error is shown, and the button and the program go on working.
    void notify_para_a_excecao_no_laco()
    {
        auto* app = qobject_cast<AplicacaoOrve*>(QCoreApplication::instance());
        QVERIFY(app);
        const int na_rede = app->excecoes_na_rede();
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
        QCOMPARE(app->excecoes_na_rede(), na_rede + 2);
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
        QWidget janela;
        janela.show();
        CaixaVista vista;
        responde_caixa(vista, QMessageBox::StandardButton(resposta));
        const QString texto = QStringLiteral("Linha um.\rLinha dois");
        bool r = false;
        switch (TipoDialogo(tipo)) {
        case TipoDialogo::Mensagem: d.mensagem(texto, &janela); r = true; break;
        case TipoDialogo::ConfirmacaoSimNao: r = d.confirmacao_sim_nao(texto, &janela); break;
        case TipoDialogo::ConfirmacaoOkCancelar: r = d.confirmacao_ok_cancelar(texto, &janela); break;
        case TipoDialogo::AvisoSimNao: r = d.aviso_sim_nao(texto, &janela); break;
        case TipoDialogo::Erro: d.erro(texto, &janela); r = true; break;
        default: QFAIL("não é caixa de mensagem");
        }
        QCOMPARE(r, resultado);
        QCOMPARE(vista.titulo, titulo);
        QCOMPARE(vista.texto, QStringLiteral("Linha um.\nLinha dois"));
        QCOMPARE(vista.botoes, botoes);
        QCOMPARE(int(vista.icone), icone);
        QCOMPARE(vista.pai.data(), &janela);
    }

    // Enter presses the default button the question was asked with: a question whose "Sim"
    // destroys data answers "Não" to one Enter. The key goes where the keyboard sends it, to
    // the widget of the box that has the focus.
    void enter_aperta_o_botao_padrao_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<int>("padrao");
        QTest::addColumn<int>("botao");
        QTest::addColumn<bool>("resultado");
        const int sim = int(BotaoPadrao::Sim), nao = int(BotaoPadrao::Nao);
        QTest::newRow("sim/não, Sim") << int(TipoDialogo::ConfirmacaoSimNao) << sim << int(QMessageBox::Yes) << true;
        QTest::newRow("sim/não, Não") << int(TipoDialogo::ConfirmacaoSimNao) << nao << int(QMessageBox::No) << false;
        QTest::newRow("aviso, Sim") << int(TipoDialogo::AvisoSimNao) << sim << int(QMessageBox::Yes) << true;
        QTest::newRow("aviso, Não") << int(TipoDialogo::AvisoSimNao) << nao << int(QMessageBox::No) << false;
        QTest::newRow("ok/cancelar, OK") << int(TipoDialogo::ConfirmacaoOkCancelar) << sim << int(QMessageBox::Ok)
                                         << true;
        QTest::newRow("ok/cancelar, Cancelar")
            << int(TipoDialogo::ConfirmacaoOkCancelar) << nao << int(QMessageBox::Cancel) << false;
    }

    void enter_aperta_o_botao_padrao()
    {
        QFETCH(int, tipo);
        QFETCH(int, padrao);
        QFETCH(int, botao);
        QFETCH(bool, resultado);

        DialogosQt d;
        QWidget janela;
        janela.show();
        QVERIFY(QTest::qWaitForWindowActive(&janela));
        QString padrao_da_caixa;
        QString esperado;
        quando_aparecer<QMessageBox>([&](QMessageBox* caixa) {
            padrao_da_caixa = caixa->defaultButton() ? caixa->defaultButton()->text() : QString();
            esperado = caixa->button(QMessageBox::StandardButton(botao))->text();
            QWidget* foco = QApplication::focusWidget();
            QTest::keyClick(foco && foco->window() == caixa ? foco : caixa, Qt::Key_Return);
        });
        const QString texto = QStringLiteral("Todos os dados serão apagados. Continuar?");
        const auto b = BotaoPadrao(padrao);
        bool r = !resultado;
        switch (TipoDialogo(tipo)) {
        case TipoDialogo::ConfirmacaoSimNao: r = d.confirmacao_sim_nao(texto, &janela, b); break;
        case TipoDialogo::ConfirmacaoOkCancelar: r = d.confirmacao_ok_cancelar(texto, &janela, b); break;
        case TipoDialogo::AvisoSimNao: r = d.aviso_sim_nao(texto, &janela, b); break;
        default: QFAIL("não é pergunta");
        }
        QCOMPARE(r, resultado);
        QCOMPARE(padrao_da_caixa, esperado);
    }

    // The box is owned by the window that asked (any widget of it), or by the active window
    // when none did; it stays on top when its owner or any other visible window does, and is
    // wide enough for its whole caption even with a one-word text.
    void dono_e_empilhamento_da_caixa_data()
    {
        QTest::addColumn<bool>("pedinte_no_topo");
        QTest::addColumn<bool>("outra_no_topo");
        QTest::addColumn<bool>("com_dono");
        QTest::addColumn<bool>("no_topo");
        QTest::newRow("sobre janela que fica no topo") << true << false << true << true;
        QTest::newRow("outra janela fica no topo") << false << true << true << true;
        QTest::newRow("nenhuma fica no topo") << false << false << true << false;
        QTest::newRow("sem dono: a janela ativa") << false << true << false << true;
    }

    void dono_e_empilhamento_da_caixa()
    {
        QFETCH(bool, pedinte_no_topo);
        QFETCH(bool, outra_no_topo);
        QFETCH(bool, com_dono);
        QFETCH(bool, no_topo);
        const auto tipo = [](bool topo) { return topo ? Qt::Window | Qt::WindowStaysOnTopHint : Qt::Window; };
        QWidget outra(nullptr, tipo(outra_no_topo));
        outra.show();
        QWidget pedinte(nullptr, tipo(pedinte_no_topo));
        auto* botao = new QPushButton(QStringLiteral("Gravar"), &pedinte);
        pedinte.show();
        pedinte.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pedinte));

        DialogosQt d;
        CaixaVista vista;
        responde_caixa(vista, QMessageBox::Ok);
        d.mensagem(QStringLiteral("CNPJ INVÁLIDO!"), com_dono ? botao : nullptr);
        QCOMPARE(vista.pai.data(), &pedinte);
        QCOMPARE(vista.no_topo, no_topo);
        QVERIFY2(vista.largura >= largura_do_titulo(vista.titulo), qPrintable(QString::number(vista.largura)));
    }

    // The real print preview and file choice: owned by the asking window, kept above a
    // stay-on-top one, drawing through the given painter and answering the chosen path.
    void impressao_e_arquivo_reais()
    {
        QWidget janela(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        janela.show();
        DialogosQt d;

        int desenhos = 0;
        QPointer<QWidget> pai_previa;
        bool previa_no_topo = false;
        QString titulo_previa;
        QString texto_lido;
        QStringList sem_nome;
        quando_aparecer<QPrintPreviewDialog>([&](QPrintPreviewDialog* previa) {
            pai_previa = previa->parentWidget();
            previa_no_topo = previa->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            titulo_previa = previa->windowTitle();
            // What a screen reader gets: the report's text, and a name for every control
            // that takes the keyboard.
            if (auto* texto = previa->findChild<QPlainTextEdit*>(QStringLiteral("texto_relatorio")))
                texto_lido = texto->toPlainText();
            for (QWidget* w : previa->findChildren<QWidget*>())
                if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus)
                    && QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name).isEmpty())
                    sem_nome << QString::fromLatin1(w->metaObject()->className());
            previa->reject();
        });
        d.visualiza_impressao(QStringLiteral("Notas Fiscais"), [&](QPrinter& impressora) {
            ++desenhos;
            desenha_paginas(impressora, 2);
        }, &janela);
        QVERIFY(desenhos > 0);
        QCOMPARE(texto_lido, QStringLiteral("Página 1\nPágina 1\n\nPágina 2\nPágina 2"));
        QVERIFY2(sem_nome.isEmpty(), qPrintable(sem_nome.join(QLatin1Char(' '))));
        QCOMPARE(pai_previa.data(), &janela);
        QVERIFY(previa_no_topo);
        QCOMPARE(titulo_previa, QStringLiteral("Notas Fiscais"));

        teste::PastaTemporaria pasta;
        const QString caminho = pasta.arquivo(QStringLiteral("notas.DB"));
        QPointer<QWidget> pai_escolha;
        quando_aparecer<QFileDialog>([&](QFileDialog* escolha) {
            pai_escolha = escolha->parentWidget();
            QCOMPARE(escolha->acceptMode(), QFileDialog::AcceptSave);
            QCOMPARE(escolha->windowTitle(), QStringLiteral("Salvar como"));
            QVERIFY(escolha->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            escolha->selectFile(caminho);
            static_cast<QDialog*>(escolha)->accept();
        });
        QCOMPARE(d.arquivo_para_salvar(QStringLiteral("Salvar como"), pasta.arquivo(QStringLiteral("x.DB")),
                                       QStringLiteral("Tabelas (*.DB)"), &janela),
                 caminho);
        QCOMPARE(pai_escolha.data(), &janela);

        quando_aparecer<QFileDialog>([](QFileDialog* escolha) { escolha->reject(); });
        QCOMPARE(d.arquivo_para_salvar(QStringLiteral("Salvar como"), caminho, QString(), &janela), QString());
    }

    // The text of the pages, as the preview gives it to a screen reader: page by page, each
    // line once, its pieces from left to right whatever order they were drawn in; nothing
    // else drawn (lines, boxes) and nothing printed.
    void texto_das_paginas_por_linha()
    {
        QPrinter modelo;
        const QString texto = texto_das_paginas([](QPrinter& impressora) {
            QPainter p(&impressora);
            p.drawText(400, 100, QStringLiteral("R$ 10,00"));
            p.drawText(100, 100, QStringLiteral("Nota 1"));
            p.drawRect(50, 50, 600, 300);
            p.drawText(100, 140, QStringLiteral("Total"));
            impressora.newPage();
            p.translate(0, 20);
            p.drawText(100, 100, QStringLiteral("Fim"));
        }, modelo);
        QCOMPARE(texto, QStringLiteral("Página 1\nNota 1   R$ 10,00\nTotal\n\nPágina 2\nFim"));
    }

    // The real format step: owned by the asking window and kept above a stay-on-top one, its
    // folder named by its label; "Iniciar" answers the folder shown, "Fechar" nothing.
    void formatacao_real_sobre_a_janela()
    {
        QWidget janela(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        janela.show();
        DialogosQt d;
        const QString pasta = QStringLiteral("/tmp/disquete");
        for (const bool iniciar : {true, false}) {
            QPointer<QWidget> pai;
            bool no_topo = false;
            QString nome_da_pasta;
            quando_aparecer<DialogoFormatacao>([&](DialogoFormatacao* dialogo) {
                pai = dialogo->parentWidget();
                no_topo = dialogo->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                nome_da_pasta = QAccessible::queryAccessibleInterface(dialogo->edt_pasta)->text(QAccessible::Name);
                (iniciar ? dialogo->btn_iniciar : dialogo->btn_fechar)->click();
            });
            const std::optional<QString> resposta = d.formatacao_disquete(pasta, &janela);
            QCOMPARE(pai.data(), &janela);
            QVERIFY(no_topo);
            QCOMPARE(nome_da_pasta, QStringLiteral("Pasta que faz as vezes do drive A:"));
            QCOMPARE(resposta, iniciar ? std::optional<QString>(pasta) : std::nullopt);
        }
    }

    // The scripted forms: the preview draws into a PDF that can be read back, a failure while
    // drawing goes to the error box as in the real one; the file choice answers from the queue
    // and keeps what was asked.
    void impressao_e_arquivo_roteirizados()
    {
        DialogosRoteirizados d;
        QWidget janela;
        d.espera_impressao(QStringLiteral("Notas Fiscais"))
            .espera_impressao()
            .espera_erro(QStringLiteral("Falha no relatório."))
            .responde_arquivo(QStringLiteral("Salvar como"), QStringLiteral("/tmp/a.DB"))
            .responde_arquivo(std::nullopt, QString());
        d.visualiza_impressao(QStringLiteral("Notas Fiscais"), [](QPrinter& p) { desenha_paginas(p, 3); }, &janela);
        d.visualiza_impressao(QStringLiteral("Outro"), [](QPrinter&) { throw std::runtime_error("Falha no relatório"); });
        QCOMPARE(d.arquivo_para_salvar(QStringLiteral("Salvar como"), QStringLiteral("notas.DB"),
                                       QStringLiteral("Tabelas (*.DB)"), &janela),
                 QStringLiteral("/tmp/a.DB"));
        QCOMPARE(d.arquivo_para_salvar(QStringLiteral("Outra"), QString(), QString()), QString());

        const auto& m = d.mostrados();
        QCOMPARE(m.size(), 5);
        QCOMPARE(m[0].tipo, TipoDialogo::VisualizacaoImpressao);
        QCOMPARE(m[0].dono.data(), &janela);
        QFile pdf(m[0].impressao);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QByteArray conteudo = pdf.readAll();
        QVERIFY(conteudo.startsWith("%PDF"));
        QCOMPARE(conteudo.count("/Type /Page\n"), 3);
        QCOMPARE(m[2].tipo, TipoDialogo::Erro);
        QCOMPARE(m[3].nome_sugerido, QStringLiteral("notas.DB"));
        QCOMPARE(m[3].filtro, QStringLiteral("Tabelas (*.DB)"));
        QVERIFY(!m[4].com_dono);
    }

    // A handler that throws from a click, from leaving a field and from a timer: each failure
    // shows in the error box over its window, the action stops, nothing reaches Qt's frames
    // (the last net counts nothing) and the program goes on: the second click acts and the
    // button is not left pressed.
    void manipuladores_que_falham()
    {
        auto* app = qobject_cast<AplicacaoOrve*>(QCoreApplication::instance());
        const int na_rede = app->excecoes_na_rede();
        teste::BancoTemporario banco;
        Dataset& movimento = *banco.dm->tab_movimento_atual;
        movimento.FieldByName(u"mov_dt_notaf").setEditMask(QStringLiteral("!99/99/9999;1;_"));
        DialogosRoteirizados d;
        app->define_dialogos(&d); // the controls report through the top-level handler

        QWidget janela;
        auto* botao = new QPushButton(QStringLiteral("Gravar"), &janela);
        auto* data = new EditVinculado(&movimento, QStringLiteral("mov_dt_notaf"), &janela);
        auto* numero = new EditVinculado(&movimento, QStringLiteral("mov_nr_nf"), &janela);
        data->move(0, 40);
        numero->move(0, 80);
        int cliques = 0;
        conecta_tratando(botao, &QPushButton::clicked, &janela, d, [&] {
            if (++cliques == 1)
                throw ErroBanco(QStringLiteral("Falha na gravação"));
        });
        janela.show();
        QVERIFY(QTest::qWaitForWindowActive(&janela));

        d.espera_erro(QStringLiteral("Falha na gravação."));
        QTest::mouseClick(botao, Qt::LeftButton);
        QVERIFY(!botao->isDown());
        QTest::mouseClick(botao, Qt::LeftButton);
        QCOMPARE(cliques, 2);

        movimento.Insert();
        data->setFocus();
        data->home(false);
        QTest::keyClicks(data, QStringLiteral("31022024"));
        d.espera_erro(QStringLiteral("'31/02/2024' não é uma data válida."));
        numero->setFocus();
        QCOMPARE(d.pendentes(), 0);
        QCOMPARE(d.mostrados().last().dono.data(), data);
        QTRY_COMPARE(janela.focusWidget(), data); // back for the correction, the text kept
        QCOMPARE(data->texto(), QStringLiteral("31/02/2024"));

        QTimer relogio;
        int disparos = 0;
        conecta_tratando(&relogio, &QTimer::timeout, &janela, d, [&] {
            if (++disparos == 1)
                throw std::runtime_error("Falha no relógio");
        });
        d.espera_erro(QStringLiteral("Falha no relógio."));
        relogio.start(0);
        QTRY_VERIFY(disparos >= 2);
        relogio.stop();

        QCOMPARE(d.pendentes(), 0);
        QCOMPARE(app->excecoes_na_rede(), na_rede);
        movimento.Cancel();
        app->define_dialogos(nullptr);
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

        // The default button is recorded, and one other than expected is caught.
        const QString apagar = QStringLiteral("Apagar tudo?");
        d.responde_aviso(apagar, true, BotaoPadrao::Nao);
        QEXPECT_FAIL("", "botão padrão errado", Continue);
        QVERIFY(!d.aviso_sim_nao(apagar));
        QCOMPARE(d.falhas().size(), 4);
        QCOMPARE(d.mostrados().last().padrao, BotaoPadrao::Sim);
        d.responde_aviso(apagar, true, BotaoPadrao::Nao);
        QVERIFY(d.aviso_sim_nao(apagar, nullptr, BotaoPadrao::Nao));
        QCOMPARE(d.falhas().size(), 4);
        QCOMPARE(d.mostrados().last().padrao, BotaoPadrao::Nao);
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
