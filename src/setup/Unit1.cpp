/*
 * Shows the updater's small fixed-size window and runs the update from its single button. The
 * constructor sets the font, the label and the button, whose icon is painted in code, and connects
 * the click. A click passes the two paths given to the constructor to atualiza_programa, turns the
 * result into a message for the Avisos object, then closes the window and emits terminou.
 */
#include "Unit1.h"

#include "atualizacao.h"
#include "avisos.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

#include <cmath>

namespace setup {

namespace {

// The button's picture: a circular arrow on a calendar leaf with a coin, drawn here so the
// updater carries no picture files.
QIcon figura_atualizar()
{
    QPixmap figura(32, 32);
    // A new pixmap holds undefined pixels, so it is cleared before anything is drawn on it.
    figura.fill(Qt::transparent);
    QPainter p(&figura);
    p.setRenderHint(QPainter::Antialiasing);

    // Calendar leaf with its red top band.
    const QRectF folha(3.5, 5.5, 20, 19);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(folha, 2, 2);
    p.fillRect(QRectF(4, 6, 19, 5), QColor(200, 40, 40));
    p.setPen(QPen(QColor(120, 120, 120), 1));
    // The dots run from (7.5, 14.5) to (19.5, 20.5), below the red band that ends at y = 11; the
    // coin, drawn later, hides the last one.
    for (int linha = 0; linha < 3; ++linha)
        for (int coluna = 0; coluna < 4; ++coluna)
            p.drawPoint(QPointF(7.5 + coluna * 4, 14.5 + linha * 3));

    // Coin.
    p.setPen(QPen(QColor(150, 110, 0), 1));
    p.setBrush(QColor(240, 190, 40));
    p.drawEllipse(QRectF(17.5, 17.5, 12, 12));
    p.setPen(QPen(QColor(150, 110, 0), 1.5));
    p.drawLine(QPointF(23.5, 20), QPointF(23.5, 27));

    // Green circular arrow around the top right corner.
    const QPointF centro(22, 10);
    const qreal raio = 7;
    p.setPen(QPen(QColor(20, 130, 60), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree, counter-clockwise positive: from 200 degrees, a sweep
    // of -250 ends at -50, the angle that fim repeats in radians.
    p.drawArc(QRectF(centro.x() - raio, centro.y() - raio, 2 * raio, 2 * raio), 200 * 16, -250 * 16);
    // Arrow head where the arc ends (at -50 degrees, moving clockwise).
    const qreal fim = -50.0 * M_PI / 180.0;
    // Screen y grows downward, hence the minus on the sine: the arc's end lies near (26.5, 15.4).
    const QPointF ponta(centro.x() + raio * std::cos(fim), centro.y() - raio * std::sin(fim));
    const QPointF direcao(-std::sin(fim), -std::cos(fim)); // clockwise tangent on screen
    const QPointF normal(-direcao.y(), direcao.x());
    QPainterPath cabeca;
    cabeca.moveTo(ponta + direcao * 4.0);
    cabeca.lineTo(ponta + normal * 3.5);
    cabeca.lineTo(ponta - normal * 3.5);
    cabeca.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 130, 60));
    p.drawPath(cabeca);
    p.end();
    return QIcon(figura);
}

} // namespace

// Tahoma, when installed, is returned at 8 points without measuring. Otherwise the substitutes are
// tried at 8, 7.5, 7, 6.5 and 6 points until the text fits in largura pixels; if none fits, the
// font stays at 6.
QFont fonte_da_janela(const QString& texto_mais_largo, int largura)
{
    QFont fonte(QStringLiteral("Tahoma"));
    fonte.setPointSizeF(8);
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma")))
        return fonte;
    fonte.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow"),
                       QStringLiteral("Arial Narrow"), QStringLiteral("Sans Serif")});
    for (qreal pontos = 8; pontos > 5.5; pontos -= 0.5) {
        fonte.setPointSizeF(pontos);
        if (QFontMetrics(fonte).horizontalAdvance(texto_mais_largo) <= largura)
            break;
    }
    return fonte;
}

TForm1::TForm1(Avisos& avisos, QString instalado, QString nova_copia, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      avisos_(avisos),
      instalado_(std::move(instalado)),
      nova_copia_(std::move(nova_copia))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("ORVE - Atualização de Datas e Valores Monetários."));
    setFixedSize(403, 100); // single fixed border: not resizable

    const QString aviso = QStringLiteral("*É necessario que o ORVE já esteja instalado na máquina.");
    // 274 is also the width given to Label1 below; change both together, or the chosen size may no
    // longer fit.
    setFont(fonte_da_janela(aviso, 274));

    //                                       left  top  width height
    Label1 = new QLabel(aviso, this);
    Label1->setGeometry(                      112,  40,  274,  13);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setGeometry(                 16,  16,   73,  73);

    Label1->setObjectName(QStringLiteral("Label1"));
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("Atualizar"));
    SpeedButton1->setIcon(figura_atualizar());
    SpeedButton1->setIconSize(QSize(32, 32));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    SpeedButton1->setAutoRaise(true); // flat
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
}

void TForm1::SpeedButton1Click()
{
    // One use per run: the program ends once the message has been read.
    SpeedButton1->setEnabled(false);
    const Resultado resultado = atualiza_programa(instalado_, nova_copia_);
    avisos_.mensagem(mensagem_do_resultado(resultado, instalado_, nova_copia_), this);
    close();
    // Setup.cpp ties this to the application's quit through a queued connection, so quit runs only
    // after this handler has returned.
    emit terminou();
}

} // namespace setup
