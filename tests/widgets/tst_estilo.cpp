// Seeing where the focus is and reading the selection, under the style and palette the
// application object puts on: the colours' contrast ratios, and the focus mark as it is drawn,
// measured in the pixels of real controls.
#include "aplicacao_orve.h"
#include "edit_mascara.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace orve;

namespace {

// WCAG 2 relative luminance and contrast ratio, computed here on their own.
double luminancia(QRgb c)
{
    auto canal = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * canal(qRed(c)) + 0.7152 * canal(qGreen(c)) + 0.0722 * canal(qBlue(c));
}

double razao(QRgb a, QRgb b)
{
    const double la = luminancia(a), lb = luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString hex(QRgb c)
{
    return QColor(c).name();
}

// The focus mark along one line of pixels: the first run, from outside in, at least 2 pixels
// long (or else the longest) of pixels of one colour among those the focus changed (a contrast
// of at least 3:1 with the same pixel without the focus; a run may go on over pixels that had
// about its colour before, such as the control's own outline), and the pixels just before and
// after it.
struct Marca {
    int largura = 0;
    QRgb cor = 0, antes = 0, depois = 0;
    QPoint inicio;
};

Marca procura_marca(const QImage& com, const QImage& sem, QPoint de, QPoint passo, int n)
{
    auto em = [&](int i) { return de + passo * i; };
    auto dentro = [&](int i) { return i >= 0 && i < n && com.valid(em(i)); };
    Marca melhor;
    for (int i = 0; i < n; ++i) {
        if (!dentro(i) || razao(com.pixel(em(i)), sem.pixel(em(i))) < 3.0)
            continue;
        const QRgb cor = com.pixel(em(i));
        int a = i, b = i;
        while (dentro(a - 1) && com.pixel(em(a - 1)) == cor)
            --a;
        while (dentro(b + 1) && com.pixel(em(b + 1)) == cor)
            ++b;
        if (b - a + 1 > melhor.largura) {
            melhor.largura = b - a + 1;
            melhor.cor = cor;
            melhor.inicio = em(a);
            melhor.antes = com.pixel(em(a - 1));
            melhor.depois = com.pixel(em(b + 1));
        }
        if (melhor.largura >= 2)
            break; // the outermost: further in are the text cursor and the like
        i = b;
    }
    return melhor;
}

QString descreve(const char* onde, const Marca& m)
{
    return QStringLiteral("%1: marca de %2 px, cor %3, antes %4 (%5:1), depois %6 (%7:1)")
        .arg(QLatin1String(onde))
        .arg(m.largura)
        .arg(hex(m.cor), hex(m.antes))
        .arg(razao(m.cor, m.antes), 0, 'f', 2)
        .arg(hex(m.depois))
        .arg(razao(m.cor, m.depois), 0, 'f', 2);
}

// Builds the control under test inside `janela` and says where its focus mark is to be looked
// for (in the window's coordinates).
using Montagem = std::function<QWidget*(QWidget* janela, QRect* regiao)>;

template <class T>
Montagem simples(QRect geometria, std::function<void(T*)> prepara = {})
{
    return [geometria, prepara](QWidget* janela, QRect* regiao) -> QWidget* {
        auto* c = new T(janela);
        c->setGeometry(geometria);
        if (prepara)
            prepara(c);
        *regiao = geometria;
        return c;
    };
}

// A grid whose current cell is in `coluna`; with no rows (coluna < 0) the mark is on its frame.
Montagem grade(int coluna)
{
    return [coluna](QWidget* janela, QRect* regiao) -> QWidget* {
        auto* modelo = new QStandardItemModel(coluna < 0 ? 0 : 3, 3, janela);
        for (int l = 0; l < 3; ++l)
            for (int c = 0; c < 3; ++c)
                modelo->setItem(l, c, new QStandardItem(QStringLiteral("12/2026")));
        auto* g = new QTableView(janela);
        g->setGeometry(10, 10, 330, 110);
        g->setModel(modelo);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setShowGrid(false);
        g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 4);
        if (coluna < 0) {
            *regiao = g->geometry();
            return g;
        }
        const QModelIndex atual = modelo->index(1, coluna);
        g->selectionModel()->setCurrentIndex(atual, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // After the layout, so the cell's place is the final one.
        g->show();
        g->ensurePolished();
        QCoreApplication::processEvents();
        const QRect celula = g->visualRect(atual);
        *regiao = QRect(g->viewport()->mapTo(janela, celula.topLeft()), celula.size());
        return g;
    };
}

} // namespace

Q_DECLARE_METATYPE(Montagem)

class TesteEstilo : public QObject {
    Q_OBJECT

private slots:
    // Text, selection and the selection's stand-out from the background, in every state a
    // window is in (the active one, and the others behind it).
    void contrastes_da_paleta_data()
    {
        QTest::addColumn<QPalette::ColorGroup>("grupo");
        QTest::addColumn<QPalette::ColorRole>("frente");
        QTest::addColumn<QPalette::ColorRole>("fundo");
        QTest::addColumn<double>("minimo");
        for (const auto& [nome, grupo] : {std::pair{"ativa", QPalette::Active}, std::pair{"inativa", QPalette::Inactive}}) {
            auto linha = [&](const char* o_que, QPalette::ColorRole frente, QPalette::ColorRole fundo, double minimo) {
                QTest::addRow("%s, %s", o_que, nome) << grupo << frente << fundo << minimo;
            };
            linha("texto dos campos", QPalette::Text, QPalette::Base, 4.5);
            linha("texto da janela", QPalette::WindowText, QPalette::Window, 4.5);
            linha("texto dos botões", QPalette::ButtonText, QPalette::Button, 4.5);
            linha("texto da seleção", QPalette::HighlightedText, QPalette::Highlight, 4.5);
            // The selected row of a grid, the chosen item of a menu.
            linha("seleção sobre a janela", QPalette::Highlight, QPalette::Window, 3.0);
            linha("seleção sobre os campos", QPalette::Highlight, QPalette::Base, 3.0);
        }
    }

    void contrastes_da_paleta()
    {
        QFETCH(QPalette::ColorGroup, grupo);
        QFETCH(QPalette::ColorRole, frente);
        QFETCH(QPalette::ColorRole, fundo);
        QFETCH(double, minimo);
        const QPalette paleta = QApplication::palette();
        const QRgb a = paleta.color(grupo, frente).rgb(), b = paleta.color(grupo, fundo).rgb();
        QVERIFY2(razao(a, b) >= minimo,
                 qPrintable(QStringLiteral("%1 sobre %2: %3:1, abaixo de %4:1")
                                .arg(hex(a), hex(b))
                                .arg(razao(a, b), 0, 'f', 2)
                                .arg(minimo)));
    }

    // Each kind of control the windows use, drawn with and without the focus: the pixels the
    // focus changes hold a mark at least 2 px wide across and down, that stands out at 3:1 or
    // more from what is on both sides of it.
    void marca_de_foco_data()
    {
        QTest::addColumn<Montagem>("montagem");
        QTest::newRow("campo") << simples<QLineEdit>(QRect(10, 10, 120, 21));
        QTest::newRow("campo com máscara") << Montagem([](QWidget* janela, QRect* regiao) -> QWidget* {
            auto* e = new EditMascara(QStringLiteral("!99/9999;0;_"), janela);
            e->setGeometry(10, 10, 60, 21);
            *regiao = e->geometry();
            return e;
        });
        QTest::newRow("lista de escolha") << simples<QComboBox>(QRect(10, 10, 145, 21), [](QComboBox* c) {
            c->addItems({QStringLiteral("Estadual"), QStringLiteral("Municipal")});
        });
        QTest::newRow("lista editável") << simples<QComboBox>(QRect(10, 10, 145, 21), [](QComboBox* c) {
            c->setEditable(true);
            c->addItems({QStringLiteral("Estadual"), QStringLiteral("Municipal")});
        });
        QTest::newRow("botão") << simples<QPushButton>(QRect(10, 10, 75, 25), [](QPushButton* b) {
            b->setText(QStringLiteral("&Gravar"));
        });
        QTest::newRow("caixa de marcar") << simples<QCheckBox>(QRect(10, 10, 140, 17), [](QCheckBox* c) {
            c->setText(QStringLiteral("Nota cancelada"));
        });
        QTest::newRow("botão de opção") << simples<QRadioButton>(QRect(10, 10, 140, 17), [](QRadioButton* r) {
            r->setText(QStringLiteral("Entrada"));
        });
        QTest::newRow("botão de ferramenta") << simples<QToolButton>(QRect(10, 10, 90, 40), [](QToolButton* b) {
            b->setText(QStringLiteral("Incluir Notas"));
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::StrongFocus);
        });
        QTest::newRow("grade, célula selecionada") << grade(1);
        QTest::newRow("grade, primeira coluna") << grade(0);
        QTest::newRow("grade vazia") << grade(-1);
    }

    void marca_de_foco()
    {
        QFETCH(Montagem, montagem);
        QWidget janela;
        janela.resize(360, 170);
        QRect regiao;
        QWidget* controle = montagem(&janela, &regiao);
        auto* outro = new QLineEdit(&janela);
        outro->setGeometry(10, 140, 60, 21);
        janela.show();
        janela.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&janela));

        outro->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(outro->hasFocus());
        const QImage sem = janela.grab().toImage();
        controle->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(controle->hasFocus() || controle->isAncestorOf(QApplication::focusWidget()));
        // A field selects its text as it takes the focus: that selection marks it too, but here
        // the frame is measured alone.
        if (auto* campo = qobject_cast<QLineEdit*>(controle))
            campo->deselect();
        if (auto* lista = qobject_cast<QComboBox*>(controle); lista && lista->lineEdit())
            lista->lineEdit()->deselect();
        const QImage com = janela.grab().toImage();
        QCOMPARE(com.size(), sem.size()); // one pixel a unit: offscreen, no scaling

        // Across, from just left of the control along its middle; then down, from just above,
        // through the mark's left band found across.
        const int meio = regiao.center().y();
        const Marca horizontal = procura_marca(com, sem, QPoint(regiao.left() - 3, meio), QPoint(1, 0), regiao.width() + 3);
        QVERIFY2(horizontal.largura >= 2, qPrintable(descreve("na horizontal", horizontal)));
        const int x = horizontal.inicio.x() + 6;
        const Marca vertical = procura_marca(com, sem, QPoint(x, regiao.top() - 3), QPoint(0, 1), regiao.height() / 2 + 3);
        for (const auto& [onde, m] : {std::pair{"na horizontal", horizontal}, std::pair{"na vertical", vertical}}) {
            QVERIFY2(m.largura >= 2, qPrintable(descreve(onde, m)));
            QVERIFY2(razao(m.cor, m.antes) >= 3.0 && razao(m.cor, m.depois) >= 3.0, qPrintable(descreve(onde, m)));
        }
    }
};

int main(int argc, char* argv[])
{
    AplicacaoOrve app(argc, argv);
    TesteEstilo teste;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_estilo.moc"
