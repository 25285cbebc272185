#pragma once
// Unit confirmation window: the user types the unit's CNPJ, confirms it and starts work.
#include <QWidget>

namespace orve {

class Dialogos;

class Tfrm_login : public QWidget {
    Q_OBJECT
public:
    // `owner` destroys the window with itself; the window is a stay-on-top top-level window.
    Tfrm_login(QWidget* owner, Dialogos& dialogos);
    ~Tfrm_login() override;

private:
    Dialogos& dialogos_;
};

} // namespace orve
