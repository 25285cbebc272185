#pragma once
// Unit registration window: shows one unit of CADASTRO, corrects it or registers a new one.
#include <QWidget>

namespace orve {

class Dialogos;

class Tfrm_unidadesgestoras : public QWidget {
    Q_OBJECT
public:
    Tfrm_unidadesgestoras(QWidget* owner, Dialogos& dialogos);
    ~Tfrm_unidadesgestoras() override;

private:
    Dialogos& dialogos_;
};

} // namespace orve
