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

signals:
    // The timer fired: the confirmation window is to be opened (before the splash closes).
    void expirou();

public:
    QLabel* Image1 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* evento) override;
};

} // namespace orve
