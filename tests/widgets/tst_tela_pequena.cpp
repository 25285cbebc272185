// Windows on a small screen or with a large scale: a window that would not fit the program's
// frame or the screen is brought within reach as it is shown, its buttons in sight or reached by
// scrolling; a window that fits is left where it was put.
#include "aplicacao_orve.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

using namespace orve;

namespace {

// A window laid out as the import window: a grid that takes the room, a button at the bottom.
QWidget* janela_com_layout()
{
    auto* w = new QWidget;
    auto* coluna = new QVBoxLayout(w);
    auto* grade = new QTableView(w);
    grade->setMinimumSize(300, 120);
    coluna->addWidget(grade, 1);
    auto* sair = new QPushButton(QStringLiteral("&Sair"), w);
    sair->setObjectName(QStringLiteral("btb_sair"));
    coluna->addWidget(sair);
    return w;
}

// A window of fixed size, as the windows of the Parts' geometry: its button at the bottom.
QWidget* janela_fixa(QSize tamanho)
{
    auto* w = new QWidget;
    w->setFixedSize(tamanho);
    auto* sair = new QPushButton(QStringLiteral("&Sair"), w);
    sair->setObjectName(QStringLiteral("btb_sair"));
    sair->setGeometry(tamanho.width() - 90, tamanho.height() - 35, 75, 25);
    return w;
}

} // namespace

class TesteTelaPequena : public QObject {
    Q_OBJECT

private slots:
    // The frame's area, 700×380: what the main window leaves at 1366×768 and 150 %.
    void janela_no_quadro_data()
    {
        QTest::addColumn<bool>("fixa");
        QTest::addColumn<QSize>("tamanho");
        QTest::addColumn<QPoint>("posicao");
        QTest::addColumn<bool>("rolagem");
        QTest::addColumn<bool>("tamanho_depois");
        QTest::newRow("com layout, maior que a área") << false << QSize(780, 460) << QPoint(0, 0) << false << false;
        // As the import window: shown as it joins the area, its size set after.
        QTest::newRow("com layout, tamanho depois de mostrar") << false << QSize(780, 460) << QPoint(0, 0) << false << true;
        QTest::newRow("com layout, saindo da área") << false << QSize(400, 300) << QPoint(250, 150) << false << false;
        QTest::newRow("fixa, mais alta que a área") << true << QSize(500, 450) << QPoint(100, 40) << true << false;
        QTest::newRow("fixa, cabe") << true << QSize(500, 300) << QPoint(100, 40) << false << false;
    }

    void janela_no_quadro()
    {
        QFETCH(bool, fixa);
        QFETCH(QSize, tamanho);
        QFETCH(QPoint, posicao);
        QFETCH(bool, rolagem);
        QFETCH(bool, tamanho_depois);
        QMdiArea area;
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // as QMdiArea starts
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.resize(700, 380);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        auto* sub = area.addSubWindow(fixa ? janela_fixa(tamanho) : janela_com_layout());
        if (tamanho_depois)
            sub->show();
        if (!fixa)
            sub->resize(tamanho);
        sub->move(posicao);
        const QRect antes = sub->geometry();
        sub->show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();

        const QRect visivel = area.viewport()->rect();
        const auto* sair = sub->findChild<QPushButton*>(QStringLiteral("btb_sair"));
        const QRect botao(sair->mapTo(area.viewport(), QPoint(0, 0)), sair->size());
        if (antes.intersected(visivel) == antes) {
            QCOMPARE(sub->geometry(), antes); // it fits: left where it was put
        } else if (!rolagem) {
            QVERIFY2(visivel.contains(sub->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                        .arg(sub->x()).arg(sub->y())
                                                                        .arg(sub->width()).arg(sub->height())));
        }
        if (rolagem) {
            // Its title bar in sight, the rest reached by the area's scroll bar.
            QCOMPARE(sub->y(), 0);
            QCOMPARE(area.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
            QTRY_VERIFY(area.verticalScrollBar()->maximum() > 0);
            area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
            const QRect rolado(sair->mapTo(area.viewport(), QPoint(0, 0)), sair->size());
            QVERIFY2(visivel.contains(rolado), "o botão não se alcança rolando a área");
        } else {
            QVERIFY2(visivel.contains(botao), "o botão da janela ficou fora da área");
        }
    }

    // A top-level window taller than the screen's free area (offscreen: 800×600) shrinks to it
    // and lies inside it; one that fits keeps its size.
    void janela_na_tela_data()
    {
        QTest::addColumn<QSize>("tamanho");
        QTest::newRow("maior que a tela") << QSize(1000, 900);
        QTest::newRow("cabe") << QSize(400, 300);
    }

    void janela_na_tela()
    {
        QFETCH(QSize, tamanho);
        std::unique_ptr<QWidget> janela(janela_com_layout());
        janela->resize(tamanho);
        janela->show();
        QVERIFY(QTest::qWaitForWindowExposed(janela.get()));
        const QRect livre = janela->screen()->availableGeometry();
        if (tamanho.width() <= livre.width() && tamanho.height() <= livre.height()) {
            QCOMPARE(janela->size(), tamanho);
        } else {
            QVERIFY(livre.contains(janela->geometry()));
            const auto* sair = janela->findChild<QPushButton*>(QStringLiteral("btb_sair"));
            QVERIFY(livre.contains(QRect(sair->mapToGlobal(QPoint(0, 0)), sair->size())));
        }
    }
};

int main(int argc, char* argv[])
{
    AplicacaoOrve app(argc, argv);
    TesteTelaPequena teste;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_tela_pequena.moc"
