#pragma once
// The program's look: Qt's Fusion style with a focus mark that is seen and a selection that is
// read.
//
// Fusion marks the control that has the focus with a 1 px line a shade off the control's own
// outline, and paints the selection white on a light blue; both are hard to see for a clerk with
// weak sight, and the program is worked from the keyboard. Here every control that has the
// focus carries a solid mark `largura_marca_foco` pixels wide, in a colour that stands out
// against what it is drawn on (the selection's blue or the light window); the selection is a
// darker blue that white text reads on. Nothing else changes but a grid's frame, 2 px wide to
// hold the mark (inside the grid's own size): sizes, margins and the rest of the drawing are
// Fusion's, so the windows keep their geometry.
#include <QColor>
#include <QPalette>
#include <QProxyStyle>

namespace orve {

// Width, in pixels, of the focus mark.
inline constexpr int largura_marca_foco = 2;

// The contrast ratio between two colours, from their relative luminance (1 to 21).
double contraste(const QColor& a, const QColor& b);

// Fusion's own palette with the selection colours of the program.
QPalette paleta_orve();

// The colour of the focus mark over `fundo`: the selection's blue over light colours, white
// over dark ones.
QColor cor_marca_foco(const QColor& fundo);

class EstiloOrve : public QProxyStyle {
    Q_OBJECT
public:
    EstiloOrve();

    void drawPrimitive(PrimitiveElement elemento, const QStyleOption* opcao, QPainter* pintor,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement elemento, const QStyleOption* opcao, QPainter* pintor,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl controle, const QStyleOptionComplex* opcao, QPainter* pintor,
                            const QWidget* widget = nullptr) const override;
    QPalette standardPalette() const override;
    int pixelMetric(PixelMetric metrica, const QStyleOption* opcao = nullptr,
                    const QWidget* widget = nullptr) const override;
};

// Puts the program's style and palette on the application (after QApplication is built).
void instala_estilo();

} // namespace orve
