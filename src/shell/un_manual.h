#pragma once
// The user's manual: short Portuguese pages shipped inside the program (resource
// ":/orve/manual/"), shown in a plain rich-text browser. F1 from any window of the program
// opens it at the page of the window that has the keyboard.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace orve {

class Tfrm_manual;

extern QPointer<Tfrm_manual> frm_manual;

// The folder of the manual's pages in the program's resources, and its first page.
inline const QString pasta_manual = QStringLiteral(":/orve/manual/");
inline const QString pagina_inicial_manual = QStringLiteral("index.html");

// The page (and anchor) that describes the window named `nome_objeto` (a window's object
// name, such as "frm_login"); the first page for a window the manual has no section for.
QString pagina_do_manual(const QString& nome_objeto);

// The window names that have a section of their own, each with its page and anchor.
QStringList janelas_no_manual();

class Tfrm_manual : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_manual(QWidget* owner);
    ~Tfrm_manual() override;

    // Shows `pagina` ("janelas.html#frm_login"), relative to the manual's folder.
    void mostra(const QString& pagina);

    QTextBrowser* navegador = nullptr;

protected:
    void showEvent(QShowEvent* evento) override;
};

} // namespace orve
