/*
 * Shows a fixed-size picture while a one-shot timer, started in the constructor, runs down.
 * Timer1Timer then emits expirou and closes the window, unless segura has set the hold flag; in
 * that case it records the expiry and solta starts the timer again to take the same path.
 */
#include "un_splash.h"

#include "aplicacao_orve.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

// The picture lives in splash.qrc of this static library: registered explicitly, once.
static void inicia_figura_splash()
{
    static const bool feito = [] {
        // Q_INIT_RESOURCE has to be used outside any namespace, hence a function of its own before
        // orve opens.
        Q_INIT_RESOURCE(splash);
        return true;
    }();
    Q_UNUSED(feito);
}

namespace orve {

QPointer<Tfrm_splash> frm_splash;

Tfrm_splash::Tfrm_splash(QWidget* owner, int intervalo_ms, Dialogos& dialogos)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Must run before the pixmap below is loaded, or its resource path may not be found.
    inicia_figura_splash();
    setObjectName(QStringLiteral("frm_splash"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ORVE - Orvenal."));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Highlight);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    const QPixmap figura(QStringLiteral(":/orve/splash.jpg"));
    Image1->setPixmap(figura);
    Image1->setGeometry(0, 0, 364, 226);
    setFixedSize(364, 226);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    Timer1->setInterval(intervalo_ms);
    conecta_tratando(Timer1, &QTimer::timeout, this, dialogos, &Tfrm_splash::Timer1Timer);
    Timer1->start();
}

Tfrm_splash::~Tfrm_splash() = default;

void Tfrm_splash::showEvent(QShowEvent* evento)
{
    QWidget::showEvent(evento);
    if (const QScreen* tela = screen())
        move(tela->availableGeometry().center() - rect().center());
}

void Tfrm_splash::Timer1Timer()
{
    // The timer goes with the window: whatever happens below, it does not fire again.
    Timer1->stop();
    if (segurado_) {
        expirou_segurado_ = true;
        return;
    }
    emit expirou();
    close();
}

void Tfrm_splash::segura()
{
    // A flag, not a count: one solta ends any number of segura calls.
    segurado_ = true;
}

void Tfrm_splash::solta()
{
    segurado_ = false;
    // With 6000 ms, a hold released at 4000 changes nothing; one released at 8000 expires on the
    // next pass of the event loop.
    if (expirou_segurado_) {
        expirou_segurado_ = false;
        Timer1->start(0);
    }
}

} // namespace orve
