#include "estilo_orve.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orve {

namespace {

// The selection: white on this blue reads at 6.2:1, and the blue stands out at 5.4:1 from the
// windows' light grey, so it is the focus mark's colour too.
const QColor azul_selecao(0x1C, 0x64, 0xA0);

double luminancia(const QColor& cor)
{
    auto canal = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * canal(cor.redF()) + 0.7152 * canal(cor.greenF()) + 0.0722 * canal(cor.blueF());
}

// The mark: a solid band `largura_marca_foco` pixels wide just inside `r`.
void desenha_marca(QPainter* pintor, const QRect& r, const QColor& cor)
{
    const int l = largura_marca_foco;
    if (!pintor || r.width() < 2 * l || r.height() < 2 * l)
        return;
    pintor->save();
    pintor->setRenderHint(QPainter::Antialiasing, false);
    pintor->fillRect(QRect(r.left(), r.top(), r.width(), l), cor);
    pintor->fillRect(QRect(r.left(), r.bottom() - l + 1, r.width(), l), cor);
    pintor->fillRect(QRect(r.left(), r.top() + l, l, r.height() - 2 * l), cor);
    pintor->fillRect(QRect(r.right() - l + 1, r.top() + l, l, r.height() - 2 * l), cor);
    pintor->restore();
}

bool tem_foco(const QStyleOption* opcao)
{
    return opcao && (opcao->state & QStyle::State_HasFocus) && (opcao->state & QStyle::State_Enabled);
}

} // namespace

double contraste(const QColor& a, const QColor& b)
{
    const double la = luminancia(a);
    const double lb = luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette paleta_orve()
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p = fusion ? fusion->standardPalette() : QPalette(QColor(0xEF, 0xEF, 0xEF));
    for (const auto grupo : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(grupo, QPalette::Highlight, azul_selecao);
        p.setColor(grupo, QPalette::HighlightedText, Qt::white);
    }
    return p;
}

QColor cor_marca_foco(const QColor& fundo)
{
    const QColor branco(Qt::white);
    return contraste(azul_selecao, fundo) >= contraste(branco, fundo) ? azul_selecao : branco;
}

EstiloOrve::EstiloOrve() : QProxyStyle(QStringLiteral("Fusion")) {}

QPalette EstiloOrve::standardPalette() const
{
    return paleta_orve();
}

void EstiloOrve::drawPrimitive(PrimitiveElement elemento, const QStyleOption* opcao, QPainter* pintor,
                               const QWidget* widget) const
{
    switch (elemento) {
    case PE_FrameFocusRect: {
        // A push button carries its mark on its edge (CE_PushButtonBevel).
        if (qobject_cast<const QPushButton*>(widget) || !opcao)
            return;
        QColor fundo = opcao->palette.color(QPalette::Window);
        if (const auto* foco = qstyleoption_cast<const QStyleOptionFocusRect*>(opcao);
            foco && foco->backgroundColor.isValid())
            fundo = foco->backgroundColor; // a grid's cell: the selection's blue on a selected row
        if (opcao->state & State_Selected)
            fundo = opcao->palette.color(QPalette::Highlight);
        // A grid's cell: one pixel in, so the selection's colour is on both sides of the mark,
        // even next to the row indicator or a row that is not selected.
        const QRect r = (opcao->state & State_Item) ? opcao->rect.adjusted(1, 1, -1, -1) : opcao->rect;
        desenha_marca(pintor, r, cor_marca_foco(fundo));
        return;
    }
    case PE_Frame:
        // A grid's frame: its mark when it has the focus, seen even with no rows.
        QProxyStyle::drawPrimitive(elemento, opcao, pintor, widget);
        if (tem_foco(opcao) && qobject_cast<const QAbstractItemView*>(widget))
            desenha_marca(pintor, opcao->rect, cor_marca_foco(opcao->palette.color(QPalette::Window)));
        return;
    case PE_FrameLineEdit:
        QProxyStyle::drawPrimitive(elemento, opcao, pintor, widget);
        if (tem_foco(opcao))
            desenha_marca(pintor, opcao->rect, cor_marca_foco(opcao->palette.color(QPalette::Window)));
        return;
    default:
        QProxyStyle::drawPrimitive(elemento, opcao, pintor, widget);
        return;
    }
}

int EstiloOrve::pixelMetric(PixelMetric metrica, const QStyleOption* opcao, const QWidget* widget) const
{
    // Room in a grid's frame for the whole mark: the rows are drawn inside it.
    if (metrica == PM_DefaultFrameWidth && qobject_cast<const QAbstractItemView*>(widget))
        return std::max(largura_marca_foco, QProxyStyle::pixelMetric(metrica, opcao, widget));
    return QProxyStyle::pixelMetric(metrica, opcao, widget);
}

void EstiloOrve::drawControl(ControlElement elemento, const QStyleOption* opcao, QPainter* pintor,
                             const QWidget* widget) const
{
    QProxyStyle::drawControl(elemento, opcao, pintor, widget);
    if (elemento == CE_PushButtonBevel && tem_foco(opcao))
        desenha_marca(pintor, opcao->rect, cor_marca_foco(opcao->palette.color(QPalette::Window)));
}

void EstiloOrve::drawComplexControl(ComplexControl controle, const QStyleOptionComplex* opcao, QPainter* pintor,
                                    const QWidget* widget) const
{
    QProxyStyle::drawComplexControl(controle, opcao, pintor, widget);
    if ((controle == CC_ComboBox || controle == CC_SpinBox) && tem_foco(opcao))
        desenha_marca(pintor, opcao->rect, cor_marca_foco(opcao->palette.color(QPalette::Window)));
}

void instala_estilo()
{
    QApplication::setStyle(new EstiloOrve);
    QApplication::setPalette(paleta_orve());
}

} // namespace orve
