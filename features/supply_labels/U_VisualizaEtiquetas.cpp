/*
 * Builds the preview window's pages and the dry-run save of every label. The constructor connects
 * the toolbar buttons, and keyPressEvent maps the navigation keys, to mostrar, which clamps the
 * number, updates the caption and button states, then asks the source's montar for the label's
 * pieces and replaces the scroll area's content with one widget per piece. salvarEm passes every
 * label through the same montar and writes each piece to the file NomesArquivosPrevia names.
 * pagina_ is the shown label's number, read by the buttons and keys and set only by mostrar.
 */
#include "features/supply_labels/U_VisualizaEtiquetas.h"

#include "features/supply_labels/mensagens.h"
#include "labels/zpl/zpl.h"
#include "platform/core/exceptions.h"
#include "ui/framework/guard.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSaveFile>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace supply {

namespace {

// A bold caption in dark blue, used for the page caption above the scroll area.
QLabel* rotuloDestacado(const QString& nome) {
    auto* l = new QLabel;
    l->setObjectName(nome);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    ui::setCaptionColour(l, QColor(0, 0, 128));
    return l;
}

// A template piece: the rendered labels, then the renderer's warnings and errors under them.
QWidget* pecaModelo(const QByteArray& bytes, int dpmm, int indice) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    zpl::RenderOptions opcoes;
    opcoes.dpmm = dpmm;
    // Rendering happens on every mostrar call at the source's dpmm; nothing is cached, so going
    // back to a page renders it again.
    const zpl::RenderResult r = zpl::render(bytes, opcoes);
    for (const zpl::Label& etiqueta : r.labels) {
        // A label the renderer drew no image for is skipped here; the renderer's errors still
        // reach the notes below.
        if (etiqueta.image.isNull()) continue;
        auto* imagem = new QLabel;
        // The name carries the piece's 1-based index, so every image of one piece shares the same
        // name.
        imagem->setObjectName(QStringLiteral("imgEtiqueta%1").arg(indice));
        imagem->setPixmap(QPixmap::fromImage(etiqueta.image));
        imagem->setFrameShape(QFrame::Box);
        imagem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        imagem->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        v->addWidget(imagem);
    }
    QStringList notas;
    for (const QString& e : r.errors) notas << QStringLiteral("Erro: ") + e;
    for (const QString& a : r.warnings) notas << QStringLiteral("Aviso: ") + a;
    // This note appears only when the renderer found neither labels nor errors, since an error
    // already explains an empty result.
    if (r.labels.empty() && r.errors.isEmpty()) notas << QStringLiteral("Nenhuma etiqueta (^XA ... ^XZ) nos dados enviados.");
    if (!notas.isEmpty()) {
        auto* l = new QLabel(notas.join(QLatin1Char('\n')));
        l->setObjectName(QStringLiteral("lblNotas%1").arg(indice));
        l->setWordWrap(true);
        v->addWidget(l);
    }
    return w;
}

// A field-layout piece: its lines as the printer gets them, in a fixed-pitch font.
QWidget* pecaCampos(const QString& texto, int indice) {
    auto* t = new QPlainTextEdit;
    t->setObjectName(QStringLiteral("mmEtiqueta%1").arg(indice));
    t->setReadOnly(true);
    t->setLineWrapMode(QPlainTextEdit::NoWrap);
    t->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    t->setPlainText(texto);
    // The height follows the line count clamped to 1..40: text "A\nB\nC" has 2 newlines and gives
    // 3 lines, while a 100-line text gives 40 and the rest scrolls inside the editor.
    const qsizetype linhas = std::clamp<qsizetype>(texto.count(QLatin1Char('\n')) + 1, 1, 40);
    t->setMinimumHeight(static_cast<int>(linhas) * t->fontMetrics().lineSpacing() + 12);
    return t;
}

}  // namespace

QStringList NomesArquivosPrevia(qint64 numero, qint64 total, const QList<EtiquetaMontada>& pecas) {
    // The width is the digit count of total, at least one digit. With numero 7 and total 120 the
    // width is 3, giving "etiqueta-007"; a single piece adds no suffix, while two pieces, a
    // template and a field layout, give "etiqueta-007-1.zpl" and "etiqueta-007-2.txt".
    const int largura = static_cast<int>(QString::number(std::max<qint64>(total, 1)).size());
    const QString base = QStringLiteral("etiqueta-%1").arg(numero, largura, 10, QLatin1Char('0'));
    QStringList nomes;
    for (int i = 0; i < pecas.size(); ++i) {
        const QString extensao = pecas[i].zpl ? QStringLiteral(".zpl") : QStringLiteral(".txt");
        nomes << (pecas.size() == 1 ? base : base + QStringLiteral("-%1").arg(i + 1)) + extensao;
    }
    return nomes;
}

TF_VisualizaEtiquetas::TF_VisualizaEtiquetas(FontePrevia fonte, QWidget* parent)
    : ui::TF_Single_Form5(parent), fonte_(std::move(fonte)) {
    setObjectName(QStringLiteral("F_VisualizaEtiquetas"));
    setWindowTitle(QStringLiteral("Visualizar Etiquetas"));
    setWindowModality(Qt::WindowModal);

    addToolBarDivider();
    B_Primeira = addToolBarButton(QStringLiteral("B_Primeira"), QStringLiteral("&Primeira"),
                                  QStringLiteral("Primeira etiqueta (Home)"));
    B_Anterior = addToolBarButton(QStringLiteral("B_Anterior"), QStringLiteral("&Anterior"),
                                  QStringLiteral("Etiqueta anterior (Page Up)"));
    B_Proxima = addToolBarButton(QStringLiteral("B_Proxima"), QStringLiteral("Pró&xima"),
                                 QStringLiteral("Próxima etiqueta (Page Down)"));
    B_Ultima = addToolBarButton(QStringLiteral("B_Ultima"), QStringLiteral("Últi&ma"),
                                QStringLiteral("Última etiqueta (End)"));
    addToolBarDivider();
    B_SalvarPasta = addToolBarButton(QStringLiteral("B_SalvarPasta"), QStringLiteral("Salvar em pas&ta..."),
                                     QStringLiteral("Gravar os dados de cada etiqueta, como seriam enviados à "
                                                    "impressora, em arquivos numa pasta"));

    lblPagina = rotuloDestacado(QStringLiteral("lblPagina"));
    clientLayout()->addWidget(lblPagina);

    sbEtiqueta = new QScrollArea;
    sbEtiqueta->setObjectName(QStringLiteral("sbEtiqueta"));
    sbEtiqueta->setWidgetResizable(true);
    sbEtiqueta->setBackgroundRole(QPalette::Dark);
    clientLayout()->addWidget(sbEtiqueta, 1);

    using ui::connectGuarded;
    connectGuarded(B_Primeira, &QToolButton::clicked, this, [this] { mostrar(1); });
    // Stepping past either end needs no check here: mostrar clamps the number to 1..total.
    connectGuarded(B_Anterior, &QToolButton::clicked, this, [this] { mostrar(pagina_ - 1); });
    connectGuarded(B_Proxima, &QToolButton::clicked, this, [this] { mostrar(pagina_ + 1); });
    connectGuarded(B_Ultima, &QToolButton::clicked, this, [this] { mostrar(fonte_.total); });
    connectGuarded(B_SalvarPasta, &QToolButton::clicked, this, [this] { B_SalvarPastaClick(); });

    resize(760, 620);
    // With a total of zero or less mostrar returns at once, so no page is built and pagina_ stays
    // 0.
    mostrar(1);
}

TF_VisualizaEtiquetas::~TF_VisualizaEtiquetas() = default;

void TF_VisualizaEtiquetas::mostrar(qint64 numero) {
    if (fonte_.total <= 0) return;
    numero = std::clamp<qint64>(numero, 1, fonte_.total);
    pagina_ = numero;
    QString titulo = QStringLiteral("Etiqueta %1 de %2").arg(numero).arg(fonte_.total);
    // descrever is optional; when it is empty the caption shows only the number and the total.
    if (fonte_.descrever) titulo += QStringLiteral(" - ") + fonte_.descrever(numero);
    lblPagina->setText(titulo);
    B_Primeira->setEnabled(numero > 1);
    B_Anterior->setEnabled(numero > 1);
    B_Proxima->setEnabled(numero < fonte_.total);
    B_Ultima->setEnabled(numero < fonte_.total);

    // The new page is installed before montar runs, so a label that fails to build replaces the
    // previous label on screen with its error text instead of leaving it shown.
    conteudo_ = new QWidget;
    conteudo_->setObjectName(QStringLiteral("pnlEtiqueta"));
    pecas_ = new QVBoxLayout(conteudo_);
    sbEtiqueta->setWidget(conteudo_);  // frees the previous page
    QList<EtiquetaMontada> pecas;
    QString erro;
    // montar runs the printing path's own routines; its exceptions become text on the page rather
    // than leaving mostrar, so navigation keeps working.
    try {
        pecas = fonte_.montar(numero);
        if (pecas.isEmpty()) erro = QStringLiteral("Esta etiqueta não envia nada à impressora.");
    } catch (const rtl::EAbort&) {
        erro = QStringLiteral("Etiqueta não montada.");  // the routine's own message said why
    } catch (const std::exception& e) {
        erro = QStringLiteral("Etiqueta não montada: ") + mensagemDe(e);
    }
    if (!erro.isEmpty()) {
        auto* l = new QLabel(erro);
        l->setObjectName(QStringLiteral("lblErro"));
        l->setWordWrap(true);
        pecas_->addWidget(l);
    }
    for (int i = 0; i < pecas.size(); ++i) {
        // An error and pieces never appear together: a throw leaves pecas empty, and an empty list
        // is itself the error.
        pecas_->addWidget(pecas[i].zpl ? pecaModelo(pecas[i].bytes, fonte_.dpmm, i + 1) : pecaCampos(pecas[i].texto, i + 1));
    }
    // The stretch keeps the pieces packed at the top of the page.
    pecas_->addStretch(1);
}

void TF_VisualizaEtiquetas::B_SalvarPastaClick() {
    const QString pasta = QFileDialog::getExistingDirectory(this, QStringLiteral("Salvar em pasta"), QDir::currentPath(),
                                                            QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Cancelling the folder dialog returns an empty path and nothing is written.
    if (pasta.isEmpty()) return;
    salvarEm(pasta);
}

bool TF_VisualizaEtiquetas::salvarEm(const QString& pasta) {
    const QDir dir(pasta);
    if (!dir.exists()) {
        MessageDlg(QStringLiteral("A pasta \"") + pasta + QStringLiteral("\" não existe."), mtError, this);
        return false;
    }
    // QProgressDialog takes int, so the maximum is total capped at INT_MAX.
    QProgressDialog progresso(QStringLiteral("Salvando etiquetas..."), QStringLiteral("Cancelar"), 0,
                              static_cast<int>(std::min<qint64>(fonte_.total, INT_MAX)), this);
    progresso.setObjectName(QStringLiteral("F_ProgressoSalvar"));
    progresso.setWindowTitle(QStringLiteral("Salvar em pasta"));
    progresso.setWindowModality(Qt::WindowModal);
    // The dialog appears only if the run lasts longer than 300 ms.
    progresso.setMinimumDuration(300);
    qint64 arquivos = 0;
    QString falha;
    // A write failure breaks only the piece loop; the falha check in this condition then stops the
    // label loop after the progress is updated.
    for (qint64 n = 1; n <= fonte_.total && falha.isEmpty(); ++n) {
        if (progresso.wasCanceled()) break;
        QList<EtiquetaMontada> pecas;
        try {
            pecas = fonte_.montar(n);
        } catch (const rtl::EAbort&) {
            falha = QStringLiteral("A etiqueta %1 não foi montada.").arg(n);
            break;
        } catch (const std::exception& e) {
            falha = QStringLiteral("A etiqueta %1 não foi montada: ").arg(n) + mensagemDe(e);
            break;
        }
        const QStringList nomes = NomesArquivosPrevia(n, fonte_.total, pecas);
        for (int i = 0; i < pecas.size(); ++i) {
            // QSaveFile writes to a temporary file and renames it on commit, so a failed write
            // leaves no partial file under the final name, and a file with the same name is
            // replaced.
            QSaveFile arquivo(dir.filePath(nomes[i]));
            if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(pecas[i].bytes) != pecas[i].bytes.size() ||
                !arquivo.commit()) {
                falha = QStringLiteral("Não foi possível gravar o arquivo \"") + dir.filePath(nomes[i]) +
                        QStringLiteral("\": ") + arquivo.errorString();
                break;
            }
            ++arquivos;
        }
        progresso.setValue(static_cast<int>(std::min<qint64>(n, INT_MAX)));
        // Processing events lets a click on Cancelar register; it is checked at the start of the
        // next label.
        QApplication::processEvents();
    }
    // Read before reset, which clears the cancelled state and hides the dialog.
    const bool cancelado = progresso.wasCanceled();
    progresso.reset();
    const QString gravados = QStringLiteral("%1 arquivo(s) gravado(s) em \"").arg(arquivos) + pasta + QStringLiteral("\".");
    // A failure takes precedence over a cancel, and both messages include the count of files
    // already written.
    if (!falha.isEmpty()) {
        MessageDlg(falha + QStringLiteral("\r") + gravados, mtError, this);
        return false;
    }
    if (cancelado) {
        MessageDlg(QStringLiteral("Gravação cancelada: ") + gravados, mtWarning, this);
        return false;
    }
    MessageDlg(gravados, mtInformation, this);
    return true;
}

void TF_VisualizaEtiquetas::keyPressEvent(QKeyEvent* event) {
    // Zero means the key is not a navigation key. PageUp on label 1 gives 0, as does End with a
    // total of 0, so those keys also go to the base class.
    qint64 destino = 0;
    switch (event->key()) {
    case Qt::Key_PageDown: destino = pagina_ + 1; break;
    case Qt::Key_PageUp: destino = pagina_ - 1; break;
    case Qt::Key_Home: destino = 1; break;
    case Qt::Key_End: destino = fonte_.total; break;
    default: break;
    }
    if (destino > 0) {
        // Runs mostrar through the same guard the button connections use.
        ui::runGuarded([&] { mostrar(destino); });
        return;
    }
    ui::TF_Single_Form5::keyPressEvent(event);
}

}  // namespace supply
