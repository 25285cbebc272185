#pragma once
// The splash: a borderless stay-on-top picture shown while the program comes up. Its timer
// opens the unit confirmation window through frm_menu and closes the splash, once.
#include <QWidget>

class QLabel;
class QTimer;

namespace orve {

class Tfrm_splash : public QWidget {
    Q_OBJECT
public:
    // `intervalo_ms`: the splash's life (6000 ms in the program); the timer starts here.
    Tfrm_splash(QWidget* owner, int intervalo_ms);
    ~Tfrm_splash() override;

    void Timer1Timer();

    QLabel* Image1 = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* evento) override;
};

} // namespace orve
