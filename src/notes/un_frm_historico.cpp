/*
 * Shows the recorded month closings in a read-only grid, one row per record, in the order the
 * record list gives them. The constructor builds the grid and buttons and fills the grid once; the
 * refresh button runs the same fill again. Nothing is kept between fills: each one reads the whole
 * list anew and rewrites every cell as text.
 */
#include "un_frm_historico.h"

#include "aplicacao_orve.h"
#include "historico_fechamentos.h"
#include "janela_principal.h"
#include "locale_orve.h"
#include "montagem_janela.h"
#include "textos_janela.h"

#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

namespace orve {

// Becomes null by itself when the window is destroyed, which closing it brings about through
// WA_DeleteOnClose.
QPointer<Tfrm_historico> frm_historico;

namespace {

// Puts a slash after the second character of a six-character month: "032024" gives "03/2024". A
// text of another length comes back unchanged.
QString mes_exibido(const QString& mes)
{
    return mes.size() == 6 ? mes.left(2) + QLatin1Char('/') + mes.mid(2) : mes;
}

} // namespace

Tfrm_historico::Tfrm_historico(QWidget* owner, JanelaPrincipal& principal)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint),
      principal_(principal)
{
    setObjectName(QStringLiteral("frm_historico"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Histórico de Fechamentos"));
    setFont(fonte_formulario());

    grade = new QTableWidget(0, 8, this);
    grade->setObjectName(QStringLiteral("grade"));
    lista_em_ordem_de_tabulacao(grade, QStringLiteral("Histórico de Fechamentos"));
    grade->setGeometry(4, 4, 772, 300);
    grade->setHorizontalHeaderLabels({QStringLiteral("Data e Hora"), QStringLiteral("Operação"), QStringLiteral("Mês"),
                                      QStringLiteral("Notas"), QStringLiteral("Unidades"), QStringLiteral("Valor Total"),
                                      QStringLiteral("Pasta"), QStringLiteral("Resultado")});
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade->setSelectionMode(QAbstractItemView::SingleSelection);
    grade->verticalHeader()->hide();
    grade->horizontalHeader()->setStretchLastSection(true);
    // Seven widths for eight columns: they take 670 of the grid's 772 pixels, and the last column
    // stretches over what remains.
    const int larguras[] = {120, 110, 110, 50, 60, 100, 120};
    for (int c = 0; c < 7; ++c)
        grade->setColumnWidth(c, larguras[c]);

    btn_atualizar = new QPushButton(QStringLiteral("&Atualizar"), this);
    btn_atualizar->setObjectName(QStringLiteral("btn_atualizar"));
    btn_atualizar->setGeometry(572, 310, 100, 25);
    btn_sair = new QPushButton(QStringLiteral("&Sair"), this);
    btn_sair->setObjectName(QStringLiteral("btn_sair"));
    btn_sair->setGeometry(676, 310, 100, 25);
    // Enter on the focused button presses it; Escape leaves (nothing here is pending).
    for (QPushButton* b : {btn_atualizar, btn_sair})
        b->setAutoDefault(true);
    sair_com_escape(this, btn_sair);

    Dialogos& dialogos = principal_.dialogos();
    conecta_tratando(btn_atualizar, &QPushButton::clicked, this, dialogos, &Tfrm_historico::atualiza);
    conecta_tratando(btn_sair, &QPushButton::clicked, this, dialogos, [this] { close(); });

    // The size is set before the move, because the centring uses half of rect().
    setFixedSize(780, 340);
    if (const QScreen* tela = owner ? owner->screen() : screen())
        move(tela->availableGeometry().center() - rect().center());
    atualiza();
}

void Tfrm_historico::atualiza()
{
    // Read before the grid is touched, so if the read throws, the rows already shown stay.
    const std::vector<RegistroFechamento> registros = fechamentos_registrados();
    grade->setRowCount(static_cast<int>(registros.size()));
    const QLocale locale = locale_orve();
    for (int i = 0; i < static_cast<int>(registros.size()); ++i) {
        const RegistroFechamento& r = registros[static_cast<size_t>(i)];
        // A record may cover several months: "032024,,042024" shows as "03/2024, 04/2024", the
        // empty part being dropped.
        QStringList meses;
        for (const QString& m : r.referencia.split(QLatin1Char(','), Qt::SkipEmptyParts))
            meses << mes_exibido(m);
        // The order must match the header labels set in the constructor, since the position here
        // is the column number.
        const QString textos[] = {
            texto_data(r.quando.date()) + QLatin1Char(' ') + texto_hora(r.quando.time()),
            r.regeneracao ? QStringLiteral("Gerar Novamente") : QStringLiteral("Fechamento"),
            meses.join(QStringLiteral(", ")),
            locale.toString(r.notas),
            locale.toString(r.unidades),
            texto_moeda(r.total),
            QDir::toNativeSeparators(r.pasta),
            r.resultado,
        };
        for (int c = 0; c < 8; ++c) {
            // The grid takes ownership of the item and deletes the one it replaces, so repeated
            // refreshes don't pile up items.
            auto* item = new QTableWidgetItem(textos[c]);
            item->setToolTip(textos[c]);
            // Columns 3 to 5 hold the note count, the units and the total, aligned right as
            // numbers.
            if (c >= 3 && c <= 5)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grade->setItem(i, c, item);
        }
    }
}

} // namespace orve
