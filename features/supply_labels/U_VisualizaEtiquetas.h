#pragma once
// The preview of a supply run: the labels a selection would print, one page per label, built on
// demand by the printing path's own routines with nothing sent, stamped or recorded. Templates are
// drawn by the ZPL renderer at the station's resolution; field layouts show their lines in a
// fixed-pitch font. "Salvar em pasta..." writes every label's bytes, as the port would receive
// them, to numbered files (the dry run), with progress and Cancelar.
//
// Thread contract: main thread only; the source's routines run on it.

#include "features/supply_labels/U_EtiquetaCodigoBarraSuprimentos.h"
#include "ui/framework/C_Form5.h"

#include <QList>
#include <QString>
#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace supply {

// What the preview shows: `total` labels, label `numero` (from 1) built by `montar`.
struct FontePrevia {
    qint64 total = 0;
    std::function<QList<EtiquetaMontada>(qint64 numero)> montar;
    std::function<QString(qint64 numero)> descrever;  // shown beside the label's number ("Material 5004")
    int dpmm = 8;                                     // the resolution templates print at
};

// The files a label's pieces are saved to in `pasta`: etiqueta-<numero>[-<peça>].zpl or .txt, the
// number zero-padded to the digits of `total`, so that the names sort in printing order.
QStringList NomesArquivosPrevia(qint64 numero, qint64 total, const QList<EtiquetaMontada>& pecas);

class TF_VisualizaEtiquetas : public ui::TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_VisualizaEtiquetas(FontePrevia fonte, QWidget* parent = nullptr);
    ~TF_VisualizaEtiquetas() override;

    QToolButton* B_Primeira = nullptr;
    QToolButton* B_Anterior = nullptr;
    QToolButton* B_Proxima = nullptr;
    QToolButton* B_Ultima = nullptr;
    QToolButton* B_SalvarPasta = nullptr;
    QLabel* lblPagina = nullptr;
    QScrollArea* sbEtiqueta = nullptr;

    qint64 pagina() const { return pagina_; }
    // Shows label `numero` (clamped to 1..total); a label that cannot be built shows why.
    void mostrar(qint64 numero);
    // Asks for a folder, then saves every label there.
    void B_SalvarPastaClick();
    // Writes every label's pieces to `pasta`, with a progress dialog; false when cancelled or failed
    // (the files written so far stay: the message says how many).
    bool salvarEm(const QString& pasta);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    FontePrevia fonte_;
    qint64 pagina_ = 0;
    QWidget* conteudo_ = nullptr;
    QVBoxLayout* pecas_ = nullptr;
};

}  // namespace supply
