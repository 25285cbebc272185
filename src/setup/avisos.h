#pragma once
// The updater's one seam for its message boxes: the window receives an Avisos and never calls
// QMessageBox itself, so the tests hand it one that only records the texts.
#include <QString>

class QWidget;

namespace setup {

// The application's title: shown on the task bar and as the caption of every message box.
inline constexpr char16_t titulo_aplicacao[] = u"Atualização de Datas e Valores";

class Avisos {
public:
    virtual ~Avisos() = default;
    // A plain message with one OK button; returns once the user has closed it.
    virtual void mensagem(const QString& texto, QWidget* janela) = 0;
};

// The real message box: modal over `janela`, captioned with the application's title.
class AvisosQt : public Avisos {
public:
    void mensagem(const QString& texto, QWidget* janela) override;
};

} // namespace setup
