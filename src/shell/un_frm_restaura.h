#pragma once
// "Restaurar Cópia de Segurança...": lists the safety copies of the database (date, step,
// notes and units), shows a damaged one as such, and restores the chosen one after a question:
// the current database is copied first, then replaced at once, and every open dataset re-reads
// its rows. Application-modal while open, so nothing is edited meanwhile.
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace orve {

struct Copia;
class JanelaPrincipal;
class Tdm_dados;
class Tfrm_restaura;

extern QPointer<Tfrm_restaura> frm_restaura;

class Tfrm_restaura : public QWidget {
    Q_OBJECT
public:
    Tfrm_restaura(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm);
    ~Tfrm_restaura() override;

    // Reads the copy folder again (each copy is checked and counted).
    void le_copias();
    const std::vector<Copia>& copias() const { return *copias_; }

    // --- handlers ---------------------------------------------------------------------------
    void btb_restaurarClick();
    void btb_fecharClick();

    QLabel* lbl_pasta = nullptr;
    QTableWidget* grd_copias = nullptr;
    QPushButton* btb_restaurar = nullptr;
    QPushButton* btb_fechar = nullptr;

private:
    void selecao_mudou();

    JanelaPrincipal& principal_;
    Tdm_dados& dm_;
    std::unique_ptr<std::vector<Copia>> copias_;
};

} // namespace orve
