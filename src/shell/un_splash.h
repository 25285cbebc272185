#pragma once
// The splash: a borderless stay-on-top picture shown while the program comes up. Its timer
// announces its expiry (the main window opens the unit confirmation window on it) and closes
// the splash, once.
#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

namespace orve {

class Dialogos;
class Tfrm_splash;

extern QPointer<Tfrm_splash> frm_splash;

class Tfrm_splash : public QWidget {
    Q_OBJECT
public:
    // `intervalo_ms`: the splash's life (6000 ms in the program); the timer starts here.
    // A failure of the expiry shows in `dialogos`' error box.
    Tfrm_splash(QWidget* owner, int intervalo_ms, Dialogos& dialogos);
    ~Tfrm_splash() override;

    void Timer1Timer();

    // While held, the expiry waits: a timer that fires meanwhile is remembered, and the expiry
    // follows the release (through the event loop). The splash stays up meanwhile: a question
    // asked during start-up, which belongs to it while it is the only window, keeps its owner.
    void segura();
    void solta();

signals:
    // The timer fired: the confirmation window is to be opened (before the splash closes).
    void expirou();

public:
    QLabel* Image1 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* evento) override;

private:
    bool segurado_ = false;
    bool expirou_segurado_ = false;
};

} // namespace orve
