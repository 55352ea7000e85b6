/*
 * A Qt screen that prints barcode labels for supplies. The operator picks a company and filters by
 * entry date, entry invoice and/or material. "&Etiquetas" then either starts a batch on a
 * TMultiplasEtiquetas worker thread, or, for the physical-check label, hands one label at a time
 * to labels::TGeraEtiquetaTesteira from the GUI thread. planejarExecucao turns the selection into
 * a per-material plan that the worker walks. On each failed label the worker asks a non-modal
 * question through perguntarFalha and waits on a condition variable for the answer. Both paths
 * print through one labels::ExecucaoImpressao, use ContagemSaida to move labels found unprinted
 * after sending from the printed count to the failed count, and end in finalizarExecucao.
 * execucoes_, worker_ and conferencia_ identify the current run, so late callbacks from an earlier
 * run are ignored.
 */
#include "features/supply_labels/U_EtiquetaCodigoBarraSuprimentos.h"

#include "data/zepra_routines.h"
#include "features/supply_labels/mensagens.h"
#include "features/supply_labels/U_VisualizaEtiquetas.h"
#include "labels/etiqueta_zpl.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/saida_execucao.h"
#include "platform/print/spooler.h"
#include "platform/app/application.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "ui/framework/C_PesquisaGlobal2.h"
#include "ui/framework/guard.h"
#include "ui/framework/controles.h"
#include "ui/framework/library_objects.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

namespace supply {

// Set by Ex_F_EtiquetaCodigoBarraSuprimentos to the form it most recently created.
TF_EtiquetaCodigoBarraSuprimentos* F_EtiquetaCodigoBarraSuprimentos = nullptr;

namespace {

// Placed right after SELECT in every statement this screen builds.
const QString kTag = QStringLiteral("/*PRG#7786*/");
// Widths of the screen's fixed columns.
constexpr int kLarguraEdit = 100;
constexpr int kLarguraData = 110;
constexpr int kLarguraLista = 210;
// mostrarContagem appends the current counts to these panel prefixes.
const QString kPainelImprimir = QStringLiteral("Quantidade de Etiquetas à Imprimir: ");
const QString kPainelImpressas = QStringLiteral("Quantidade de Etiquetas Impressas : ");
const QString kPainelFalhas = QStringLiteral("Quantidade de Etiquetas com Falha: ");

// The question's last line: which label, and the choices.
QString perguntaDaEtiqueta(qint64 numero, qint64 total, const QString& material) {
    // For example, numero 3, total 10 and material " 42 " give "Etiqueta 3 de 10 (material 42):
    // repetir, …".
    return QStringLiteral("Etiqueta ") + QString::number(numero) + QStringLiteral(" de ") + QString::number(total) +
           QStringLiteral(" (material ") + rtl::Trim(material) +
           QStringLiteral("): repetir, pular para a próxima ou parar a emissão?");
}

// Non-modal forms stay until the library unloads.
std::vector<QPointer<TF_EtiquetaCodigoBarraSuprimentos>>& formulariosAbertos() {
    // A function-local static, built on first use. The QPointers read null once a form is deleted,
    // and LiberarFormularios deletes what is left.
    static std::vector<QPointer<TF_EtiquetaCodigoBarraSuprimentos>> forms;
    return forms;
}

QDate paraQDate(double dia) {
    // The whole part of the day number counts days from 1899-12-30. For example, 2.75 becomes
    // 1900-01-01; floor also rounds negative fractions down.
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(dia)));
}

double deQDate(const QDate& d) {
    // Converts back to a day number through rtl::EncodeDate.
    return rtl::EncodeDate(d.year(), d.month(), d.day());
}

void destacar(QWidget* w, const QColor& cor) {
    // Bold text plus the caption colour; used for the toolbar buttons, captions, status text and
    // gauge.
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
    ui::setCaptionColour(w, cor);  // a disabled button greys out
}

// Window colour when enabled, menu colour when not, as the edits of the screen show it.
void habilitarEdit(QLineEdit* e, bool on) {
    e->setEnabled(on);
    QPalette p = e->palette();
    // An enabled edit gets a white base; a disabled one takes the palette's window colour.
    p.setColor(QPalette::Base, on ? QColor(Qt::white) : e->palette().color(QPalette::Window));
    e->setPalette(p);
}

// A code's text the database can compare with a number column (empty counts: it finds nothing).
bool codigoNumerico(const QString& texto) {
    // Empty text counts as numeric and so reaches the database, where it matches nothing. Text
    // that toInt rejects, such as "1a" or "99999999999" (beyond int range), is not numeric.
    const QString t = rtl::Trim(texto);
    bool numero = true;
    if (!t.isEmpty()) t.toInt(&numero);
    return numero;
}

int inteiroDe(const QString& texto) {
    const QString t = rtl::Trim(texto);
    // Empty text gives 0; callers check codigoNumerico on the same text before relying on this.
    return t.isEmpty() ? 0 : rtl::StrToInt(t);
}

}  // namespace

// Returned by reference so the clock can be replaced. By default it reads the database server's
// SYSDATE. AbreEtiquetaSuprimentos compares it with RelogioLocal.
std::function<double()>& RelogioServidor() {
    static std::function<double()> f = [] { return zepra::DataHoraServidor(); };
    return f;
}

// By default it reads the local clock through rtl::Now; it is replaceable in the same way as
// RelogioServidor.
std::function<double()>& RelogioLocal() {
    static std::function<double()> f = [] { return rtl::Now(); };
    return f;
}

TF_EtiquetaCodigoBarraSuprimentos::TF_EtiquetaCodigoBarraSuprimentos(QWidget* parent) : ui::TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_EtiquetaCodigoBarraSuprimentos"));
    setWindowTitle(QStringLiteral("Emissão Etiquetas de Suprimentos"));
    // The queries are named after their members.
    Q_Impressora.name = QStringLiteral("Q_Impressora");
    Q_SQL.name = QStringLiteral("Q_SQL");
    Q_Campo.name = QStringLiteral("Q_Campo");
    Q_Registro.name = QStringLiteral("Q_Registro");
    Q_Arquivos.name = QStringLiteral("Q_Arquivos");
    Q_Material.name = QStringLiteral("Q_Material");
    Q_LayoutConferenciaFisica.name = QStringLiteral("Q_LayoutConferenciaFisica");

    // The printer list is a row with id 0 named 'Nenhuma', whose port comes from the session
    // company's material parameters, followed by every registered printer. FormShow selects the id
    // 0 row with locate.
    Q_Impressora.setSql({QStringLiteral("select ") + kTag +
                             QStringLiteral(" 0 id_impressora, 'Nenhuma' nome, porta_impressao_etiquetas porta, null "
                                            "comando_lote FROM zepra_mat.parametro_materiais WHERE codigo_empresa = "
                                            "zepra.pkg_zepra.get_empresa"),
                         QStringLiteral("union all"),
                         QStringLiteral("select id_impressora, nome, porta, comando_lote from zepra_mat.impressora")});
    // The company's label layout; planejarExecucao refuses to run when it is missing, has no SQL
    // or has ATIVO 0.
    Q_Arquivos.setSql({QStringLiteral("SELECT ") + kTag +
                           QStringLiteral(" L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, L.SQL, "
                                          "L.ATIVO, L.NOVO_LAYOUT"),
                       QStringLiteral("  FROM ZEPRA_MAT.PARAMETRO_MATERIAIS P, ZEPRA_VEN.LAYOUT_EXP L"),
                       QStringLiteral(" WHERE P.ID_LAYOUT_ETQ_MATERIAL = L.ID_LAYOUT_EXP"),
                       QStringLiteral("   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA")});
    // The same parameter-to-layout join, read for the physical-check label, which also needs the
    // layout's language id.
    Q_LayoutConferenciaFisica.setSql(
        {QStringLiteral("select ") + kTag + QStringLiteral(" l.id_layout_exp, l.id_idioma, l.ativo, l.descricao, l.sql"),
         QStringLiteral("  from zepra_mat.parametro_materiais p, zepra_ven.layout_exp l"),
         QStringLiteral(" where p.id_layout_etq_material = l.id_layout_exp"),
         QStringLiteral("   and p.codigo_empresa = :codigo_empresa")});
    Q_Registro.setSql({QStringLiteral("SELECT ") + kTag +
                           QStringLiteral(" ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, NOME, REGISTRO, FIXO"),
                       QStringLiteral("  FROM ZEPRA_VEN.LAYOUT_EXP_REGISTRO"),
                       QStringLiteral(" WHERE ID_LAYOUT_EXP = :ID_LAYOUT_EXP"), QStringLiteral(" ORDER BY ORDEM")});
    // The parameter is typed as float before any value is bound.
    Q_Registro.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setDataType(db::ftFloat);
    Q_Campo.setSql({QStringLiteral("SELECT ") + kTag +
                        QStringLiteral(" ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, TIPO, FORMATO, TAMANHO, "
                                       "CONTEUDO, NOME"),
                    QStringLiteral("  FROM ZEPRA_VEN.LAYOUT_EXP_CAMPO"),
                    QStringLiteral(" WHERE ID_LAYOUT_EXP_REGISTRO = :ID_LAYOUT_EXP_REGISTRO"),
                    QStringLiteral(" ORDER BY ORDEM")});
    Q_Campo.paramByName(QStringLiteral("ID_LAYOUT_EXP_REGISTRO")).setDataType(db::ftFloat);

    // Every move of the printer cursor updates the port combo and the printer list's selection.
    Q_Impressora.afterScroll = [this](db::Query&) { Q_ImpressoraAfterScroll(); };
    // Each time Q_Material opens, its parameters are bound from the controls that lerControles
    // returns, including when it opens on the worker's thread.
    Q_Material.beforeOpen = [this](db::Query& q) { Q_MaterialBeforeOpen(q); };

    buildControls();
    connectHandlers();
    // The property is true while a batch or a physical-check emission is running, and false
    // otherwise.
    setProperty("zepraWorkerRunning", false);
}

TF_EtiquetaCodigoBarraSuprimentos::~TF_EtiquetaCodigoBarraSuprimentos() {
    // No worker outlives the screen whose queries and controls it uses.
    pararTrabalhador();
    worker_.reset();
}

void TF_EtiquetaCodigoBarraSuprimentos::buildControls() {
    addToolBarDivider();
    b_executa = addToolBarButton(QStringLiteral("b_executa"), QStringLiteral("&Etiquetas"),
                                 QStringLiteral("Imprimir Etiquetas"));
    b_visualiza = addToolBarButton(QStringLiteral("b_visualiza"), QStringLiteral("&Visualizar"),
                                   QStringLiteral("Visualizar as etiquetas sem imprimir (F6)"));
    addToolBarDivider();
    B_Cancela = addToolBarButton(QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"),
                                 QStringLiteral("Cancelar Impressão"));
    // The three toolbar buttons share the flat look and the navy bold caption.
    for (QToolButton* b : {b_executa, b_visualiza, B_Cancela}) {
        b->setAutoRaise(true);
        destacar(b, QColor(0, 0, 128));
    }

    // Fixed columns: the row captions, then each row's controls at fixed widths, the names found
    // (company, supplier, material, printer status) taking what is left. A long name is cut with
    // "..." and shown whole in its tooltip; nothing moves when a name changes.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    // Only column 1 stretches, so the caption column keeps its width.
    grid->setColumnStretch(1, 1);
    clientLayout()->addLayout(grid);
    auto rotulo = [](const QString& texto) { return new QLabel(texto); };
    auto botaoPesquisa = [](const QString& nome) {
        auto* b = new QToolButton;
        b->setObjectName(nome);
        b->setText(QStringLiteral("..."));
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(24, 22);
        return b;
    };
    auto legenda = [](const QString& nome) {
        auto* l = new ui::TLegenda(QStringLiteral("-"));
        l->setObjectName(nome);
        destacar(l, QColor(0, 0, 128));
        return l;
    };
    auto edit = [](const QString& nome) {
        auto* e = new QLineEdit;
        e->setObjectName(nome);
        e->setFixedWidth(kLarguraEdit);
        return e;
    };
    auto linha = [grid](int row) {
        auto* h = new QHBoxLayout;
        h->setSpacing(4);
        grid->addLayout(h, row, 1);
        return h;
    };

    int row = 0;
    grid->addWidget(rotulo(QStringLiteral("Empresa")), row, 0);
    QHBoxLayout* h = linha(row);
    EdEmpresa = edit(QStringLiteral("EdEmpresa"));
    h->addWidget(EdEmpresa);
    b_Empresa = botaoPesquisa(QStringLiteral("b_Empresa"));
    h->addWidget(b_Empresa);
    lblNomeEmpresa = legenda(QStringLiteral("lblNomeEmpresa"));
    h->addWidget(lblNomeEmpresa, 1);

    // The option boxes share one width, so the edits after them line up.
    chDataEntrada = new QCheckBox(QStringLiteral("Data Entrada"));
    chDataEntrada->setObjectName(QStringLiteral("chDataEntrada"));
    chNotaEntrada = new QCheckBox(QStringLiteral("Nota Entrada"));
    chNotaEntrada->setObjectName(QStringLiteral("chNotaEntrada"));
    chMaterial = new QCheckBox(QStringLiteral("Material"));
    chMaterial->setObjectName(QStringLiteral("chMaterial"));
    int larguraOpcao = 0;
    for (QCheckBox* box : {chDataEntrada, chNotaEntrada, chMaterial}) {
        // The widest check box's hint becomes the common width.
        larguraOpcao = std::max(larguraOpcao, box->sizeHint().width());
    }
    auto opcao = [larguraOpcao](QHBoxLayout* h, QCheckBox* box) {
        // As wide as the caption: a click beside it is no click on the box.
        box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        h->addWidget(box);
        // Each box is padded up to the widest one. For example, hints of 90, 100 and 70 get
        // spacings of 10, 0 and 30.
        h->addSpacing(larguraOpcao - box->sizeHint().width());
    };

    ++row;
    grid->addWidget(rotulo(QStringLiteral("Opções")), row, 0);
    h = linha(row);
    opcao(h, chDataEntrada);
    // Dates are picked from a calendar or typed; both edits alike; Tab leaves them.
    auto dataEdit = [](const QString& nome) {
        auto* d = new ui::TDataEdit;
        d->setObjectName(nome);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setCalendarPopup(true);
        // The minimum date is day zero of the day numbers. The blank special text shows there, so
        // a cleared date is the minimum date, which ValidaOpcao writes back when the date option
        // is off.
        d->setMinimumDate(QDate(1899, 12, 30));
        d->setSpecialValueText(QStringLiteral(" "));  // a cleared date shows blank
        d->setDate(d->minimumDate());
        d->setFixedWidth(kLarguraData);
        return d;
    };
    dtDataEntrada1 = dataEdit(QStringLiteral("dtDataEntrada1"));
    dtDataEntrada2 = dataEdit(QStringLiteral("dtDataEntrada2"));
    h->addWidget(dtDataEntrada1);
    h->addWidget(dtDataEntrada2);
    h->addStretch(1);

    ++row;
    h = linha(row);
    opcao(h, chNotaEntrada);
    EdNotaEntrada = edit(QStringLiteral("EdNotaEntrada"));
    h->addWidget(EdNotaEntrada);
    b_NotaEntrada = botaoPesquisa(QStringLiteral("b_NotaEntrada"));
    h->addWidget(b_NotaEntrada);
    lblNomeFornecedor = legenda(QStringLiteral("lblNomeFornecedor"));
    h->addWidget(lblNomeFornecedor, 1);

    ++row;
    h = linha(row);
    opcao(h, chMaterial);
    EdMaterial = edit(QStringLiteral("EdMaterial"));
    h->addWidget(EdMaterial);
    b_Material = botaoPesquisa(QStringLiteral("b_Material"));
    h->addWidget(b_Material);
    lblNomeMaterial = legenda(QStringLiteral("lblNomeMaterial"));
    h->addWidget(lblNomeMaterial, 1);

    ++row;
    cbEtiquetaConferenciaFisica = new QCheckBox(QStringLiteral("Etiqueta Conferência Física Suprimentos"));
    cbEtiquetaConferenciaFisica->setObjectName(QStringLiteral("cbEtiquetaConferenciaFisica"));
    // Enabled only while the Material option is on (see ValidaOpcao).
    cbEtiquetaConferenciaFisica->setEnabled(false);
    cbEtiquetaConferenciaFisica->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    grid->addWidget(cbEtiquetaConferenciaFisica, row, 1, Qt::AlignLeft);

    auto spin = [](const QString& nome) {
        auto* s = new QSpinBox;
        s->setObjectName(nome);
        // The spin box accepts any int. Zero, negative and oversized values are refused or
        // reinterpreted only when an emission starts (planejarExecucao, validarLimite,
        // EmiteEtiquetaConferenciaFisica).
        s->setRange(INT_MIN, INT_MAX);
        s->setValue(1);
        s->setFixedWidth(kLarguraEdit);
        return s;
    };
    ++row;
    grid->addWidget(rotulo(QStringLiteral("Quantidade Etiquetas")), row, 0);
    ed_quantidade = spin(QStringLiteral("ed_quantidade"));
    grid->addWidget(ed_quantidade, row, 1, Qt::AlignLeft);
    ++row;
    grid->addWidget(rotulo(QStringLiteral("Peças por Etiqueta")), row, 0);
    ed_pecas = spin(QStringLiteral("ed_pecas"));
    grid->addWidget(ed_pecas, row, 1, Qt::AlignLeft);

    ++row;
    grid->addWidget(rotulo(QStringLiteral("Porta")), row, 0);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->addItems({QStringLiteral("PRN"), QStringLiteral("TSPRN"), QStringLiteral("LPT1"), QStringLiteral("LPT2"),
                         QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
                         QStringLiteral("COM4")});
    // A typed port is used as text but never added to the list.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setFixedWidth(kLarguraLista);
    grid->addWidget(ComboBox1, row, 1, Qt::AlignLeft);

    ++row;
    grid->addWidget(rotulo(QStringLiteral("Impressora")), row, 0);
    h = linha(row);
    DBLookupComboBox1 = new QComboBox;
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setFixedWidth(kLarguraLista);
    h->addWidget(DBLookupComboBox1);
    lblStatus = legenda(QStringLiteral("lblStatus"));
    destacar(lblStatus, QColor(128, 0, 0));
    lblStatus->setAlignment(Qt::AlignCenter);
    h->addWidget(lblStatus, 1);

    Gauge1 = new QProgressBar;
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    // iniciarExecucao replaces the maximum with the run's label total.
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    destacar(Gauge1, QColor(0, 0, 128));
    clientLayout()->addWidget(Gauge1);

    BarEtiquetas = new QStatusBar;
    BarEtiquetas->setObjectName(QStringLiteral("BarEtiquetas"));
    BarEtiquetas->setSizeGripEnabled(false);
    BarEtiquetasPanel0 = new QLabel(kPainelImprimir + QStringLiteral("0"), BarEtiquetas);
    BarEtiquetasPanel0->setFixedWidth(280);
    BarEtiquetasPanel1 = new QLabel(QStringLiteral("Quantidade de Etiquetas Impressas: 0"), BarEtiquetas);
    BarEtiquetasPanel1->setMinimumWidth(180);
    BarEtiquetasPanel2 = new QLabel(kPainelFalhas + QStringLiteral("0"), BarEtiquetas);
    BarEtiquetasPanel2->setObjectName(QStringLiteral("BarEtiquetasPanel2"));
    BarEtiquetas->addWidget(BarEtiquetasPanel0);
    BarEtiquetas->addWidget(BarEtiquetasPanel1, 1);
    BarEtiquetas->addWidget(BarEtiquetasPanel2);
    // Stays hidden until mostrarContagem sees a failure count above zero.
    BarEtiquetasPanel2->hide();
    clientLayout()->addWidget(BarEtiquetas);

    resize(612, 386);
}

void TF_EtiquetaCodigoBarraSuprimentos::connectHandlers() {
    using ui::connectGuarded;
    for (QCheckBox* box : {chDataEntrada, chNotaEntrada, chMaterial, cbEtiquetaConferenciaFisica}) {
        // Each toggle calls ValidaOpcao with the box that changed; ValidaOpcao enables the
        // matching controls and clears the options that exclude it.
        connectGuarded(box, &QCheckBox::toggled, this, [this, box] { ValidaOpcao(box); });
    }
    connectGuarded(b_Empresa, &QToolButton::clicked, this, &TF_EtiquetaCodigoBarraSuprimentos::b_EmpresaClick);
    connectGuarded(b_NotaEntrada, &QToolButton::clicked, this,
                   &TF_EtiquetaCodigoBarraSuprimentos::b_NotaEntradaClick);
    connectGuarded(b_Material, &QToolButton::clicked, this, &TF_EtiquetaCodigoBarraSuprimentos::b_MaterialClick);
    connectGuarded(b_executa, &QToolButton::clicked, this, &TF_EtiquetaCodigoBarraSuprimentos::b_executaClick);
    connectGuarded(B_Cancela, &QToolButton::clicked, this, &TF_EtiquetaCodigoBarraSuprimentos::B_CancelaClick);
    connectGuarded(b_visualiza, &QToolButton::clicked, this, &TF_EtiquetaCodigoBarraSuprimentos::b_visualizaClick);
    auto* visualizar = new QAction(this);
    visualizar->setObjectName(QStringLiteral("Visualizar1"));
    visualizar->setShortcut(QKeySequence(Qt::Key_F6));
    visualizar->setShortcutContext(Qt::WindowShortcut);
    addAction(visualizar);
    connectGuarded(visualizar, &QAction::triggered, this, [this] {
        // F6 obeys the same enabled state as the button, so it does nothing while the selection is
        // locked.
        if (b_visualiza->isEnabled()) b_visualizaClick();
    });
    connectGuarded(DBLookupComboBox1, &QComboBox::activated, this, [this](int index) {
        // The list was filled in row order, so the activated index is the printer row. moveTo then
        // fires afterScroll, which sets the port.
        if (Q_Impressora.active() && index >= 0) Q_Impressora.moveTo(index);
    });
    // The edits' focus and key events reach eventFilter through the form's key preview (an
    // application-wide filter): a filter of their own would run each exit rule twice.
}

bool TF_EtiquetaCodigoBarraSuprimentos::eventFilter(QObject* watched, QEvent* event) {
    QLineEdit* edit = qobject_cast<QLineEdit*>(watched);
    // Only the three code edits have exit rules and F3 searches.
    if (edit && (edit == EdEmpresa || edit == EdNotaEntrada || edit == EdMaterial)) {
        if (event->type() == QEvent::FocusOut) {
            // Another window taking the focus (a dialog) is no exit from the edit.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Losing focus to another window or a popup, or while the form is hidden, is not an
            // exit from the edit.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible()) {
                // Runs once the focus has settled on the next control, so that a dialog opened by the
                // exit rule gives the focus back there and not to this edit.
                QMetaObject::invokeMethod(
                    this,
                    [this, edit] {
                        // If an exit rule opens a dialog that moves the focus again, the nested
                        // focus-out finds the flag set and does nothing.
                        if (saindo_) return;  // one exit rule at a time
                        saindo_ = true;
                        struct Fim {
                            bool& b;
                            ~Fim() { b = false; }
                        } fim{saindo_};
                        ui::runGuarded([&] {
                            if (edit == EdEmpresa) EdEmpresaExit();
                            else if (edit == EdNotaEntrada) EdNotaEntradaExit();
                            else EdMaterialExit();
                        });
                    },
                    Qt::QueuedConnection);
            }
        } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3) {
            // F3 clicks the edit's search button when it is enabled; the key is consumed either
            // way.
            QToolButton* b = edit == EdEmpresa ? b_Empresa : edit == EdNotaEntrada ? b_NotaEntrada : b_Material;
            if (b->isEnabled()) b->click();
            return true;
        }
    }
    // Every other event goes on to the base form.
    return ui::TF_Single_Form5::eventFilter(watched, event);
}

void TF_EtiquetaCodigoBarraSuprimentos::showEvent(QShowEvent* event) {
    ui::TF_Single_Form5::showEvent(event);
    // A spontaneous show (the window system restoring the window) does not run FormShow again;
    // only the form's own show does.
    if (!event->spontaneous()) ui::runGuarded([this] { FormShow(); });
}

void TF_EtiquetaCodigoBarraSuprimentos::closeEvent(QCloseEvent* event) {
    if (emExecucao()) {
        // callRunning means the worker is inside a call it made to the GUI thread, so waiting for
        // it here would block both threads.
        if (worker_ && worker_->callRunning()) {
            // The close comes from inside a message the worker waits for (the host closing every
            // window): the worker cannot be waited for here. It is abandoned, its message closes, and
            // the screen closes once the worker has ended.
            fecharPergunta();
            worker_->parar(true);
            fecharAoTerminar_ = true;
            event->ignore();
            return;
        }
        // Any other running emission needs the operator's confirmation; "No" keeps the screen
        // open.
        if (MessageDlg(QStringLiteral("Cancelar a emissão de etiquetas em andamento?"), mtConfirmation, this) !=
            QMessageBox::Yes) {
            event->ignore();
            return;
        }
        // The run may have ended while the confirmation was open, so it is checked again before
        // cancelling.
        if (emExecucao()) B_CancelaClick();
    }
    // A close that goes ahead clears any earlier request to close when the worker ends.
    fecharAoTerminar_ = false;
    // No worker outlives the screen whose queries and controls it uses; it stops within one label.
    pararTrabalhador();
    ui::TF_Single_Form5::closeEvent(event);
}

void TF_EtiquetaCodigoBarraSuprimentos::setCheckedByCode(QCheckBox* box, bool checked) {
    // setChecked does nothing when the state is unchanged, so no toggled signal fires and
    // ValidaOpcao does not run.
    box->setChecked(checked);  // toggled runs ValidaOpcao only when the state changes
}

void TF_EtiquetaCodigoBarraSuprimentos::FormShow() {
    // The session's company fills the edit, and its name is looked up at once.
    EdEmpresa->setText(zepra::EmpresaAtual().toString());
    EdEmpresaExit();

    Q_Impressora.close();
    Q_Impressora.open();
    DBLookupComboBox1->clear();
    // The list's items follow the query rows one to one; Q_ImpressoraAfterScroll relies on this to
    // match the index to recNo.
    const int linhas = Q_Impressora.recordCount();
    for (int i = 0; i < linhas; ++i) DBLookupComboBox1->addItem(Q_Impressora.valueAt(i, 1).toString());
    // When the id 0 row exists, it becomes the current printer and its port fills the port combo.
    if (Q_Impressora.locate(QStringLiteral("ID_IMPRESSORA"), rtl::Variant(0))) {
        DBLookupComboBox1->setCurrentIndex(Q_Impressora.recNo());
    }
    oferecerFilasCups();

    dtDataEntrada1->setEnabled(false);
    dtDataEntrada2->setEnabled(false);
    // The screen opens in invoice mode; the toggle runs ValidaOpcao, which enables the invoice
    // edit.
    setCheckedByCode(chNotaEntrada, true);
    habilitarEdit(EdMaterial, false);
    b_Material->setEnabled(false);
    B_Cancela->setEnabled(false);
    EdNotaEntrada->setFocus();
}

void TF_EtiquetaCodigoBarraSuprimentos::oferecerFilasCups() {
    // The machine's spooler queues, after the ports, each as "cups:QUEUE" (what the port text names).
    const QString texto = ComboBox1->currentText();
    // The loop runs backwards so removals do not shift the items still to be checked. Only spooler
    // entries are removed; the fixed ports stay.
    for (int i = ComboBox1->count() - 1; i >= 0; --i) {
        if (labels::EhFilaCups(ComboBox1->itemText(i))) ComboBox1->removeItem(i);
    }
    for (const QString& fila : print::destinations()) {
        ComboBox1->addItem(labels::DesignacaoFilaCups(fila));
        ComboBox1->setItemData(ComboBox1->count() - 1, QStringLiteral("Fila de impressão (CUPS) ") + fila, Qt::ToolTipRole);
    }
    // The port text from before the rebuild is restored, even if its queue is gone.
    ComboBox1->setEditText(texto);
}

void TF_EtiquetaCodigoBarraSuprimentos::ValidaOpcao(QCheckBox* Sender) {
    if (chDataEntrada->isChecked()) {
        dtDataEntrada1->setEnabled(true);
        dtDataEntrada2->setEnabled(true);
        // Whenever ValidaOpcao runs with the date option on, whichever box toggled, both dates
        // reset to the server's today.
        const QDate hoje = paraQDate(zepra::DataHoraServidor());
        dtDataEntrada1->setDate(hoje);
        dtDataEntrada2->setDate(hoje);
        if (Sender == chDataEntrada) {
            // These setCheckedByCode calls fire toggled when they change a box, re-entering
            // ValidaOpcao with that box as Sender, and that nested call finds the date option
            // still on.
            setCheckedByCode(chNotaEntrada, false);
            setCheckedByCode(chMaterial, false);
        }
    } else {
        dtDataEntrada1->setEnabled(false);
        dtDataEntrada2->setEnabled(false);
        dtDataEntrada1->setDate(dtDataEntrada1->minimumDate());
        dtDataEntrada2->setDate(dtDataEntrada2->minimumDate());
    }

    if (chNotaEntrada->isChecked()) {
        habilitarEdit(EdNotaEntrada, true);
        b_NotaEntrada->setEnabled(true);
        // Turning the invoice on clears Material, but leaves the date option as it was.
        if (Sender == chNotaEntrada) setCheckedByCode(chMaterial, false);
    } else {
        habilitarEdit(EdNotaEntrada, false);
        b_NotaEntrada->setEnabled(false);
        // Turning the invoice off also forgets its typed number and supplier caption.
        EdNotaEntrada->clear();
        lblNomeFornecedor->clear();
    }

    if (chMaterial->isChecked()) {
        habilitarEdit(EdMaterial, true);
        b_Material->setEnabled(true);
        cbEtiquetaConferenciaFisica->setEnabled(true);
    } else {
        habilitarEdit(EdMaterial, false);
        b_Material->setEnabled(false);
        EdMaterial->clear();
        lblNomeMaterial->clear();
        // Without Material the physical-check label cannot be chosen.
        cbEtiquetaConferenciaFisica->setChecked(false);
        cbEtiquetaConferenciaFisica->setEnabled(false);
    }
}

void TF_EtiquetaCodigoBarraSuprimentos::EdEmpresaExit() {
    // Text that is no number names no company (the database refuses to compare it): "&Etiquetas" says so.
    if (!codigoNumerico(EdEmpresa->text())) {
        lblNomeEmpresa->clear();
        return;
    }
    const rtl::Variant nome = zepra::BuscaValorCampo(QStringLiteral("zepra_fis.empresa"), QStringLiteral("razao_social"),
                                                     QStringLiteral("codigo_empresa"), QString(),
                                                     rtl::Variant(EdEmpresa->text()));
    // An unknown code leaves the caption empty, and an empty caption is what later checks read as
    // "not found".
    lblNomeEmpresa->setText(nome.isNull() ? QString() : nome.toString());
}

void TF_EtiquetaCodigoBarraSuprimentos::b_EmpresaClick() {
    EdEmpresa->setFocus();
    // A null result means the search was dismissed; the edit then keeps its text.
    const rtl::Variant v = ui::F_PesquisaGlobal2->Open(
        QStringLiteral("SELECT ") + kTag +
            QStringLiteral(" CODIGO_EMPRESA \"Código\", RAZAO_SOCIAL \"Razão Social\" FROM ZEPRA_FIS.EMPRESA"),
        1, 2, 1, ui::pgWordSearch);
    if (!v.isNull()) {
        EdEmpresa->setText(v.toString());
        EdEmpresaExit();
    }
}

void TF_EtiquetaCodigoBarraSuprimentos::ValidaEmpresa() {
    // On the default connection. After the message, rtl::Abort stops the action that called this.
    db::Query q;
    q.sql() << QStringLiteral("SELECT ") + kTag + QStringLiteral(" 1 FROM ZEPRA_FIS.EMPRESA")
            << QStringLiteral(" WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA");
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsString(EdEmpresa->text());
    q.open();
    if (q.isEmpty()) {
        MessageDlg(QStringLiteral("Empresa não encontrada!"), mtInformation, this);
        EdEmpresa->setFocus();
        rtl::Abort();
    }
}

rtl::Variant TF_EtiquetaCodigoBarraSuprimentos::PesquisaNotaEntrada() {
    QStringList linhas;
    linhas << QStringLiteral("SELECT ") + kTag +
                  QStringLiteral(" N.NOTA_ENTRADA \"Nota Entrada\", N.ESPECIE \"Espécie\", N.SERIE \"Série\", "
                                 "F.RAZAO_SOCIAL \"Razão Social\", N.SEQUENCIAL_NOTA_ENTRADA \"Chave\"")
           << QStringLiteral("  FROM ZEPRA_MAT.NOTA_ENTRADA N, ZEPRA_MAT.FORNECEDOR F")
           << QStringLiteral(" WHERE N.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR")
           << QStringLiteral("   AND EXISTS (SELECT 1 FROM ZEPRA_MAT.ITEM_ENTRADA I "
                             "WHERE I.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA_ENTRADA)");
    // The dates are embedded as text written by rtl::DateToStr.
    if (chDataEntrada->isChecked()) {
        linhas << QStringLiteral(" AND N.DATA_ENTRADA BETWEEN '") +
                      rtl::DateToStr(deQDate(dtDataEntrada1->date())) + QStringLiteral("' AND '") +
                      rtl::DateToStr(deQDate(dtDataEntrada2->date())) + QStringLiteral("'");
    }
    // The company enters as a number: a text that is not one is refused here.
    linhas << QStringLiteral("   AND N.CODIGO_EMPRESA = ") + rtl::IntToStr(inteiroDe(EdEmpresa->text()));
    // vNotaEntrada is set only while EdNotaEntradaExit resolves an ambiguous number, narrowing the
    // list to that number.
    if (vNotaEntrada > 0) linhas << QStringLiteral(" AND N.NOTA_ENTRADA = ") + rtl::IntToStr(vNotaEntrada);
    // Both callers use the returned value as the invoice's sequential key.
    return ui::F_PesquisaGlobal2->Open(linhas.join(QLatin1Char('\n')), 5, 4, 1, ui::pgWordSearch);
}

void TF_EtiquetaCodigoBarraSuprimentos::b_NotaEntradaClick() {
    EdNotaEntrada->setFocus();
    ValidaEmpresa();
    const rtl::Variant chave = PesquisaNotaEntrada();
    if (!chave.isNull()) {
        // The flag holds the chosen key, so EdNotaEntradaExit restricts its query to exactly that
        // invoice.
        vSeqNotaEntradaFlag = rtl::StrToInt(chave.toString());
        const rtl::Variant nota = zepra::BuscaValorCampo(
            QStringLiteral("zepra_mat.nota_entrada"), QStringLiteral("nota_entrada"),
            QStringLiteral("sequencial_nota_entrada"), QString(), chave);
        EdNotaEntrada->setText(nota.isNull() ? QString() : nota.toString());
        EdNotaEntradaExit();
    }
}

void TF_EtiquetaCodigoBarraSuprimentos::EdNotaEntradaExit() {
    // An invoice that is not (or no longer) resolved leaves neither its supplier nor its key behind.
    auto esquecer = [this] {
        // The key, the chosen-key flag and the supplier are cleared together, so none of them
        // outlives a changed number.
        vSeqNotaEntrada = 0;
        vSeqNotaEntradaFlag = 0;
        lblNomeFornecedor->clear();
    };
    if (EdNotaEntrada->text().isEmpty()) {
        esquecer();
        return;
    }
    const auto naoEncontrada = [&] {
        esquecer();
        MessageDlg(QStringLiteral("Nota de Entrada não encontrada!"), mtInformation, this);
        EdNotaEntrada->setFocus();
    };
    // An invoice or company that is no number is found nowhere (the database refuses to compare it).
    if (!codigoNumerico(EdNotaEntrada->text()) || !codigoNumerico(EdEmpresa->text())) {
        naoEncontrada();
        return;
    }
    db::Query q;
    // COUNT(1) OVER() puts the number of matching invoices on every row. Several invoices can
    // share a number within a company, for example from different suppliers.
    q.sql() << QStringLiteral("SELECT ") + kTag +
                   QStringLiteral(" N.SEQUENCIAL_NOTA_ENTRADA, N.NOTA_ENTRADA, F.RAZAO_SOCIAL, COUNT(1) OVER() NOTAS")
            << QStringLiteral("  FROM ZEPRA_MAT.NOTA_ENTRADA N, ZEPRA_MAT.FORNECEDOR F")
            << QStringLiteral(" WHERE N.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR")
            << QStringLiteral("   AND N.CODIGO_EMPRESA = :CODIGO_EMPRESA")
            << QStringLiteral("   AND N.NOTA_ENTRADA = :NOTA_ENTRADA")
            << QStringLiteral("   AND EXISTS (SELECT 1 FROM ZEPRA_MAT.ITEM_ENTRADA I "
                              "WHERE I.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA_ENTRADA)");
    if (chDataEntrada->isChecked()) q.sql() << QStringLiteral(" AND N.DATA_ENTRADA BETWEEN :DATA_INICIAL AND :DATA_FINAL");
    if (vSeqNotaEntradaFlag > 0) q.sql() << QStringLiteral(" AND N.SEQUENCIAL_NOTA_ENTRADA = :SEQUENCIAL_NOTA_ENTRADA");
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsString(EdEmpresa->text());
    q.paramByName(QStringLiteral("NOTA_ENTRADA")).setAsString(EdNotaEntrada->text());
    if (chDataEntrada->isChecked()) {
        q.paramByName(QStringLiteral("DATA_INICIAL")).setAsDate(deQDate(dtDataEntrada1->date()));
        q.paramByName(QStringLiteral("DATA_FINAL")).setAsDate(deQDate(dtDataEntrada2->date()));
    }
    if (vSeqNotaEntradaFlag > 0) q.paramByName(QStringLiteral("SEQUENCIAL_NOTA_ENTRADA")).setAsInteger(vSeqNotaEntradaFlag);
    q.open();
    if (q.isEmpty()) {
        naoEncontrada();
        return;
    }
    // A single match is taken directly; the flag is cleared so the next exit is not tied to this
    // key.
    if (q.fieldByName(QStringLiteral("NOTAS")).asInteger() < 2) {
        vSeqNotaEntradaFlag = 0;
        vSeqNotaEntrada = q.fieldByName(QStringLiteral("SEQUENCIAL_NOTA_ENTRADA")).asInteger();
        lblNomeFornecedor->setText(q.fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString());
        return;
    }
    // Several matches: the search list opens restricted to this number so the operator picks one.
    vNotaEntrada = q.fieldByName(QStringLiteral("NOTA_ENTRADA")).asInteger();
    const rtl::Variant chave = PesquisaNotaEntrada();
    if (chave.isNull()) {
        esquecer();
        MessageDlg(QStringLiteral("Nota de Entrada não encontrada ou não informada!"), mtInformation, this);
        EdNotaEntrada->setFocus();
        return;
    }
    // The picked key is read back with its supplier.
    vSeqNotaEntradaFlag = rtl::StrToInt(chave.toString());
    db::Query q2;
    q2.sql() << QStringLiteral("SELECT ") + kTag + QStringLiteral(" N.SEQUENCIAL_NOTA_ENTRADA, F.RAZAO_SOCIAL")
             << QStringLiteral("  FROM ZEPRA_MAT.NOTA_ENTRADA N, ZEPRA_MAT.FORNECEDOR F")
             << QStringLiteral(" WHERE N.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR")
             << QStringLiteral("   AND N.SEQUENCIAL_NOTA_ENTRADA = :SEQUENCIAL_NOTA_ENTRADA");
    q2.paramByName(QStringLiteral("SEQUENCIAL_NOTA_ENTRADA")).setAsInteger(vSeqNotaEntradaFlag);
    q2.open();
    // The number filter and the flag are reset, so the next lookup starts unrestricted.
    vNotaEntrada = 0;
    vSeqNotaEntradaFlag = 0;
    vSeqNotaEntrada = q2.fieldByName(QStringLiteral("SEQUENCIAL_NOTA_ENTRADA")).asInteger();
    lblNomeFornecedor->setText(q2.fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString());
}

void TF_EtiquetaCodigoBarraSuprimentos::EdMaterialExit() {
    // Same rule as the company edit: text that is not a number clears the caption without a query.
    if (!codigoNumerico(EdMaterial->text())) {
        lblNomeMaterial->clear();
        return;
    }
    const rtl::Variant nome =
        zepra::BuscaValorCampo(QStringLiteral("ZEPRA_MAT.MATERIAL"), QStringLiteral("NOME"),
                               QStringLiteral("CODIGO_MATERIAL"), QString(), rtl::Variant(EdMaterial->text()));
    lblNomeMaterial->setText(nome.isNull() ? QString() : nome.toString());
}

void TF_EtiquetaCodigoBarraSuprimentos::b_MaterialClick() {
    EdMaterial->setFocus();
    QString sql;
    // In invoice mode only the remembered invoice's materials are listed; with no invoice resolved
    // (key 0) the list is empty.
    if (chNotaEntrada->isChecked()) {
        sql = QStringLiteral("SELECT ") + kTag +
              QStringLiteral(" M.CODIGO_MATERIAL \"Código\", M.NOME \"Material\"\n"
                             "  FROM ZEPRA_MAT.ITEM_ENTRADA I, ZEPRA_MAT.MATERIAL M\n"
                             " WHERE I.CODIGO_MATERIAL = M.CODIGO_MATERIAL\n"
                             "   AND I.SEQUENCIAL_NOTA_ENTRADA = ") +
              rtl::IntToStr(vSeqNotaEntrada);
    } else {
        sql = QStringLiteral("SELECT ") + kTag +
              QStringLiteral(" M.CODIGO_MATERIAL \"Código\", M.NOME \"Material\"\n  FROM ZEPRA_MAT.MATERIAL M");
    }
    const rtl::Variant v = ui::F_PesquisaGlobal2->Open(sql, 1, 2, 1, ui::pgWordSearch);
    if (!v.isNull()) {
        EdMaterial->setText(v.toString());
        EdMaterialExit();
    }
}

void TF_EtiquetaCodigoBarraSuprimentos::Q_ImpressoraAfterScroll() {
    ComboBox1->setEditText(Q_Impressora.fieldByName(QStringLiteral("porta")).asString());
    // Only the id 0 row lets the operator edit the port; a registered printer fixes it.
    ComboBox1->setEnabled(Q_Impressora.fieldByName(QStringLiteral("id_impressora")).asInteger() == 0);
    if (DBLookupComboBox1->currentIndex() != Q_Impressora.recNo()) DBLookupComboBox1->setCurrentIndex(Q_Impressora.recNo());
}

// ---- emission -------------------------------------------------------------------------------

void TF_EtiquetaCodigoBarraSuprimentos::abrirArquivos(const QString& empresa) {
    // Closed first so the parameter can be rebound and the query reopened.
    Q_Arquivos.close();
    Q_Arquivos.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsString(empresa);
    Q_Arquivos.open();
}

// A code the database compares with a number: text that is no number is refused here, saying so.
void TF_EtiquetaCodigoBarraSuprimentos::validarCodigo(QLineEdit* edit, const QString& nome) {
    const QString texto = rtl::Trim(edit->text());
    if (codigoNumerico(texto)) return;
    MessageDlg(QStringLiteral("Código de ") + nome + QStringLiteral(" inválido: \"") + texto +
                   QStringLiteral("\" não é um número!"),
               mtInformation, this);
    edit->setFocus();
    rtl::Abort();
}

// The invoice remembered is the one the edit shows (number, company, date range).
bool TF_EtiquetaCodigoBarraSuprimentos::notaEntradaConfere() {
    // With no remembered key this returns false without a query.
    if (vSeqNotaEntrada <= 0) return false;
    db::Query q;
    q.sql() << QStringLiteral("SELECT ") + kTag + QStringLiteral(" 1 FROM ZEPRA_MAT.NOTA_ENTRADA N")
            << QStringLiteral(" WHERE N.SEQUENCIAL_NOTA_ENTRADA = :SEQUENCIAL_NOTA_ENTRADA")
            << QStringLiteral("   AND N.CODIGO_EMPRESA = :CODIGO_EMPRESA")
            << QStringLiteral("   AND N.NOTA_ENTRADA = :NOTA_ENTRADA")
            << QStringLiteral("   AND EXISTS (SELECT 1 FROM ZEPRA_MAT.ITEM_ENTRADA I "
                              "WHERE I.SEQUENCIAL_NOTA_ENTRADA = N.SEQUENCIAL_NOTA_ENTRADA)");
    if (chDataEntrada->isChecked()) q.sql() << QStringLiteral(" AND N.DATA_ENTRADA BETWEEN :DATA_INICIAL AND :DATA_FINAL");
    q.paramByName(QStringLiteral("SEQUENCIAL_NOTA_ENTRADA")).setAsInteger(vSeqNotaEntrada);
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsString(EdEmpresa->text());
    q.paramByName(QStringLiteral("NOTA_ENTRADA")).setAsString(EdNotaEntrada->text());
    if (chDataEntrada->isChecked()) {
        q.paramByName(QStringLiteral("DATA_INICIAL")).setAsDate(deQDate(dtDataEntrada1->date()));
        q.paramByName(QStringLiteral("DATA_FINAL")).setAsDate(deQDate(dtDataEntrada2->date()));
    }
    q.open();
    return !q.isEmpty();
}

// "&Etiquetas" prints the invoice the edit shows: an invoice resolved earlier for another number,
// company or date range is resolved again from the typed number, with the edit's own rule.
void TF_EtiquetaCodigoBarraSuprimentos::resolverNotaEntrada() {
    // An empty number is refused before any lookup.
    if (rtl::Trim(EdNotaEntrada->text()).isEmpty()) {
        vSeqNotaEntrada = 0;
        lblNomeFornecedor->clear();
        MessageDlg(QStringLiteral("Nota de Entrada não encontrada ou não informada!"), mtInformation, this);
        EdNotaEntrada->setFocus();
        rtl::Abort();
    }
    // The remembered invoice still matches the edit, so nothing changes.
    if (notaEntradaConfere()) return;
    EdNotaEntradaExit();  // shows its own message when the number does not resolve
    // If the exit rule still leaves no matching invoice, the action stops; the exit rule has
    // already shown its message.
    if (!notaEntradaConfere()) rtl::Abort();
}

void TF_EtiquetaCodigoBarraSuprimentos::validarLimite(qint64 quantidade) {
    // At most kMaximoEtiquetas labels per emission; anything above is refused, and focus goes to
    // the quantity.
    if (quantidade <= kMaximoEtiquetas) return;
    MessageDlg(QStringLiteral("Quantidade de etiquetas acima do limite: ") + QString::number(quantidade) +
                   QStringLiteral(" (máximo ") + QString::number(kMaximoEtiquetas) +
                   QStringLiteral(" por emissão) !"),
               mtError, this);
    ed_quantidade->setFocus();
    rtl::Abort();
}

// The confirmation names how many labels, of what, and where they go.
bool TF_EtiquetaCodigoBarraSuprimentos::confirmar(qint64 quantidade, bool conferencia) {
    // Lines are separated by "\r". For example, quantity 1 reads "1 etiqueta" and quantity 3 reads
    // "3 etiquetas".
    QString texto = QStringLiteral("Confirma a emissão de etiquetas?\r\rQuantidade: ") + QString::number(quantidade) +
                    (quantidade == 1 ? QStringLiteral(" etiqueta") : QStringLiteral(" etiquetas"));
    // A physical-check run names its material only (it reads no invoice or dates).
    if (conferencia) texto += QStringLiteral(" de conferência física");
    if (chDataEntrada->isChecked() && !conferencia) {
        texto += QStringLiteral("\rData Entrada: ") + rtl::DateToStr(deQDate(dtDataEntrada1->date())) +
                 QStringLiteral(" a ") + rtl::DateToStr(deQDate(dtDataEntrada2->date()));
    }
    if (chNotaEntrada->isChecked() && !conferencia) {
        texto += QStringLiteral("\rNota Entrada: ") + rtl::Trim(EdNotaEntrada->text()) + QStringLiteral(" - ") +
                 lblNomeFornecedor->text();
    }
    if (chMaterial->isChecked()) {
        texto += QStringLiteral("\rMaterial: ") + rtl::Trim(EdMaterial->text()) + QStringLiteral(" - ") +
                 lblNomeMaterial->text();
    }
    // A registered printer is a current row whose id is not 0; only then is the printer's name
    // shown with the port.
    const bool registrada = Q_Impressora.active() && !Q_Impressora.isEmpty() &&
                            Q_Impressora.fieldByName(QStringLiteral("id_impressora")).asInteger() != 0;
    if (registrada) {
        texto += QStringLiteral("\rImpressora: ") + Q_Impressora.fieldByName(QStringLiteral("nome")).asString() +
                 QStringLiteral(" (porta ") + ComboBox1->currentText() + QStringLiteral(")");
    } else {
        texto += QStringLiteral("\rPorta: ") + ComboBox1->currentText();
    }
    return MessageDlg(texto, mtConfirmation, this) == QMessageBox::Yes;
}

void TF_EtiquetaCodigoBarraSuprimentos::b_executaClick() {
    // A run cancelled a moment ago may still be printing its last label.
    if (worker_) worker_->waitFor();

    // The selection is resolved again from what the screen shows; the captions follow.
    validarCodigo(EdEmpresa, QStringLiteral("Empresa"));
    EdEmpresaExit();
    // The physical-check label takes its own path and never creates a worker.
    if (cbEtiquetaConferenciaFisica->isChecked()) {
        EmiteEtiquetaConferenciaFisica();
        return;
    }

    qint64 total = 0;
    // planejarExecucao and validarLimite stop the action with rtl::Abort after their own messages.
    std::vector<ItemExecucao> plano = planejarExecucao(total);
    validarLimite(total);
    if (!confirmar(total, false)) return;

    // The worker reads this snapshot through lerControles, so edits made during the run cannot
    // reach it.
    controlesExecucao_ = lerControlesAqui();
    iniciarExecucao(total);
    // Replacing worker_ destroys the previous worker, which was waited for above.
    worker_ = std::make_unique<TMultiplasEtiquetas>(this, std::move(plano));
    QPointer<TF_EtiquetaCodigoBarraSuprimentos> self(this);
    TMultiplasEtiquetas* trabalhador = worker_.get();
    worker_->setOnTerminate([self, trabalhador] {
        // A callback from a worker that is no longer the current one, or one that arrives after
        // the screen was deleted, does nothing.
        if (!self || self->worker_.get() != trabalhador) return;
        self->setProperty("zepraWorkerRunning", false);
        // An error that ended the run outside its labels reaches the operator.
        if (std::exception_ptr erro = trabalhador->fatalException()) {
            app::guarded([erro] { std::rethrow_exception(erro); });
        }
        // The form is checked again, since it may have gone while the error was being reported.
        if (!self) return;
        if (self->fecharAoTerminar_) {
            // A close waited for this worker: the screen goes now.
            QTimer::singleShot(0, self, [self] {
                if (self) self->close();
            });
            return;
        }
        self->finalizarExecucao(trabalhador->fim(), trabalhador->cont, trabalhador->falhas, trabalhador->tardias());
    });
    setProperty("zepraWorkerRunning", true);
    worker_->start();
}

// The running state: buttons, texts, counters at zero, the selection locked.
void TF_EtiquetaCodigoBarraSuprimentos::iniciarExecucao(qint64 total) {
    // Each emission gets a new number; the worker and the physical-check run keep it to recognise
    // callbacks that belong to them.
    ++execucoes_;
    vTotalQuantidade = total;
    B_Sair->setEnabled(false);
    b_executa->setEnabled(false);
    B_Cancela->setEnabled(true);
    lblStatus->setText(QStringLiteral("Processando Impressão de Etiquetas..."));
    BarEtiquetasPanel2->hide();
    // The total has already passed validarLimite, so it fits in an int.
    Gauge1->setMaximum(static_cast<int>(total));  // within the limit
    mostrarContagem(0, 0);
    travarSelecao(true);
}

void TF_EtiquetaCodigoBarraSuprimentos::mostrarContagem(qint64 impressas, qint64 falhas) {
    Gauge1->setValue(static_cast<int>(impressas + falhas));
    // Remaining = total − printed − failed. For example, total 10 with 6 printed and 1 failed
    // shows 3.
    BarEtiquetasPanel0->setText(kPainelImprimir + QString::number(vTotalQuantidade - impressas - falhas));
    BarEtiquetasPanel1->setText(kPainelImpressas + QString::number(impressas));
    BarEtiquetasPanel2->setText(kPainelFalhas + QString::number(falhas));
    if (falhas > 0) BarEtiquetasPanel2->show();
}

// What the screen shows is what a run prints: the selection cannot change while one goes on.
void TF_EtiquetaCodigoBarraSuprimentos::travarSelecao(bool travar) {
    auto aplicar = [](QWidget* w, bool ligado) {
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            habilitarEdit(e, ligado);
        } else {
            w->setEnabled(ligado);
        }
    };
    if (!travar) {
        // The saved states are restored exactly, and controls deleted meanwhile are skipped.
        for (const auto& [w, ligado] : travados_) {
            if (w) aplicar(w, ligado);
        }
        travados_.clear();
        return;
    }
    // A second lock keeps the first saved states, so unlocking restores the states from before the
    // first lock.
    if (!travados_.empty()) return;
    const std::initializer_list<QWidget*> selecao = {
        EdEmpresa,     b_Empresa,  chDataEntrada, dtDataEntrada1, dtDataEntrada2, chNotaEntrada,
        EdNotaEntrada, b_NotaEntrada, chMaterial, EdMaterial,     b_Material,     cbEtiquetaConferenciaFisica,
        ed_quantidade, ed_pecas,   ComboBox1,     DBLookupComboBox1};
    for (QWidget* w : selecao) {
        // The enabled state is saved before disabling, so unlocking restores it exactly.
        travados_.emplace_back(w, w->isEnabled());
        aplicar(w, false);
    }
}

void TF_EtiquetaCodigoBarraSuprimentos::finalizarExecucao(FimExecucao fim, qint64 impressas, qint64 falhas,
                                                          const ContagemSaida& tardias) {
    mostrarContagem(impressas, falhas);
    travarSelecao(false);
    B_Sair->setEnabled(true);
    b_executa->setEnabled(true);
    B_Cancela->setEnabled(false);
    // B_CancelaClick has already set the status and buttons; only the counts above are updated.
    if (fim == FimExecucao::Cancelada) return;  // Cancela has said so
    if (fim == FimExecucao::Concluida && falhas == 0) {
        lblStatus->setText(QStringLiteral("Processamento Concluído!"));
        return;
    }
    QString texto;
    if (fim == FimExecucao::Concluida) {
        lblStatus->setText(QStringLiteral("Processamento Concluído com Falhas!"));
        texto = QStringLiteral("Emissão concluída com falhas.");
    } else {
        lblStatus->setText(QStringLiteral("Processo Interrompido!"));
        texto = QStringLiteral("Emissão interrompida.");
    }
    texto += QStringLiteral("\rEtiquetas impressas: ") + QString::number(impressas) +
             QStringLiteral("\rEtiquetas com falha: ") + QString::number(falhas);
    // For example, total 10 with 4 printed and 1 failed leaves 5 not emitted, which is listed only
    // for an interrupted run.
    const qint64 restantes = vTotalQuantidade - impressas - falhas;
    if (fim == FimExecucao::Interrompida) texto += QStringLiteral("\rEtiquetas não emitidas: ") + QString::number(restantes);
    // Labels found unprinted after they left were already moved from the printed count to the
    // failed count by ContagemSaida; here they are explained.
    if (const qint64 naoConfirmadas = tardias.naoConfirmadas(); naoConfirmadas > 0) {
        // Found at the close (a spooler job) or later in the run (a network printer): their bytes had
        // left, so they cannot be offered again one by one.
        texto += naoConfirmadas == 1 ? QStringLiteral("\r\rDestas, 1 saiu sem erro e não foi impressa:")
                                     : QStringLiteral("\r\rDestas, %1 saíram sem erro e não foram impressas:").arg(naoConfirmadas);
        texto += u'\r' + tardias.motivos().join(u'\r') +
                 QStringLiteral("\rFalhas percebidas depois do envio não podem ser repetidas etiqueta por etiqueta: "
                                "emita de novo as que faltam.");
    }
    // From the event loop: whoever ended the run does not wait for the operator.
    QPointer<TF_EtiquetaCodigoBarraSuprimentos> self(this);
    // Skipped if the screen is no longer visible when the event loop gets to it.
    QTimer::singleShot(0, this, [self, texto] {
        if (self && self->isVisible()) MessageDlg(texto, mtWarning, self);
    });
}

std::vector<ItemExecucao> TF_EtiquetaCodigoBarraSuprimentos::planejarExecucao(qint64& total) {
    // The company's layout must exist, have SQL and be active before anything else is checked.
    abrirArquivos(EdEmpresa->text());
    if (Q_Arquivos.isEmpty()) {
        MessageDlg(QStringLiteral("É necessário informar Lay-Out de Etiqueta no cadastro de Parâmetros de Materiais !"),
                   mtInformation, this);
        rtl::Abort();
    }
    const QString id = Q_Arquivos.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).asString();
    const QString descricao = Q_Arquivos.fieldByName(QStringLiteral("DESCRICAO")).asString();
    if (Q_Arquivos.fieldByName(QStringLiteral("SQL")).asString().isEmpty()) {
        MessageDlg(QStringLiteral("É necessário informar SQL da etiqueta no cadastro de Lay-Out de Exportação de Dados: ") +
                       QStringLiteral("\r") + QStringLiteral("Verifique Lay-Out de Exportação : ") + id +
                       QStringLiteral(" - ") + descricao,
                   mtInformation, this);
        rtl::Abort();
    }
    if (Q_Arquivos.fieldByName(QStringLiteral("ATIVO")).asInteger() == 0) {
        MessageDlg(QStringLiteral("O Layout (") + id +
                       QStringLiteral(") parametrizado nos Parametros Materiais está \"Inativo\" ! "),
                   mtError, this);
        rtl::Abort();
    }
    ValidaEmpresa();
    // The invoice is resolved again from what the edit shows before the plan uses vSeqNotaEntrada.
    if (chNotaEntrada->isChecked()) resolverNotaEntrada();
    const bool porNota = chDataEntrada->isChecked() || chNotaEntrada->isChecked();
    const qint64 quantidade = ed_quantidade->value();
    // In date or invoice mode, a quantity of zero or less means "use the received quantity";
    // otherwise it is an error.
    if (quantidade <= 0 && !porNota) {
        MessageDlg(QStringLiteral("Quantidade etiquetas inválida !"), mtError, this);
        ed_quantidade->setFocus();
        rtl::Abort();
    }
    if (chMaterial->isChecked()) {
        validarCodigo(EdMaterial, QStringLiteral("Material"));
        EdMaterialExit();
    }

    QStringList linhas;
    if (porNota) {
        // One row per material, with its truncated received quantity and the grand total across
        // all rows. Q_MaterialBeforeOpen binds the parameters these lines name.
        linhas << QStringLiteral("SELECT ") + kTag +
                      QStringLiteral(" M.CODIGO_MATERIAL, SUM(TRUNC(I.QUANTIDADE)) QUANTIDADE, "
                                     "SUM(SUM(TRUNC(I.QUANTIDADE))) OVER() TOTAL_QUANTIDADE "
                                     "FROM ZEPRA_MAT.NOTA_ENTRADA N, ZEPRA_MAT.ITEM_ENTRADA I, ZEPRA_MAT.MATERIAL M "
                                     "WHERE N.SEQUENCIAL_NOTA_ENTRADA = I.SEQUENCIAL_NOTA_ENTRADA "
                                     "AND M.CODIGO_MATERIAL = I.CODIGO_MATERIAL")
               << QStringLiteral("AND N.CODIGO_EMPRESA = :CODIGO_EMPRESA");
        if (chDataEntrada->isChecked()) linhas << QStringLiteral("AND N.DATA_ENTRADA BETWEEN :DATA_INICIAL AND :DATA_FINAL");
        if (chNotaEntrada->isChecked()) linhas << QStringLiteral("AND N.SEQUENCIAL_NOTA_ENTRADA = :SEQUENCIAL_NOTA_ENTRADA");
        if (chMaterial->isChecked()) linhas << QStringLiteral("AND I.CODIGO_MATERIAL = :CODIGO_MATERIAL");
        linhas << QStringLiteral("GROUP BY M.CODIGO_MATERIAL");
    } else if (chMaterial->isChecked()) {
        // Material-only mode gives one row with quantity 0, so the typed quantity is always what
        // it prints.
        linhas << QStringLiteral("SELECT ") + kTag +
                      QStringLiteral(" M.CODIGO_MATERIAL, 0 QUANTIDADE, 1 TOTAL_QUANTIDADE "
                                     "FROM ZEPRA_MAT.MATERIAL M WHERE M.CODIGO_MATERIAL = :CODIGO_MATERIAL");
    }
    Q_Material.close();
    Q_Material.setSql(linhas);
    Q_Material.open();
    if (Q_Material.isEmpty()) {
        MessageDlg(QStringLiteral("Material não encontrado!"), mtInformation, this);
        rtl::Abort();
    }
    // The run's plan, worked out in 64 bits: each material and its labels (the truncated received
    // quantity when the quantity is 0 or less; a negative one prints nothing).
    std::vector<ItemExecucao> plano;
    total = 0;
    // A positive typed quantity applies to each material. For example, 2 labels with 3 materials
    // gives a total of 6.
    for (Q_Material.first(); !Q_Material.eof(); Q_Material.next()) {
        ItemExecucao item;
        item.codigoMaterial = Q_Material.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asInteger();
        if (quantidade > 0) {
            item.quantidade = quantidade;
        } else {
            const double recebida = Q_Material.fieldByName(QStringLiteral("QUANTIDADE")).asFloat();
            // For example, a received 12.7 becomes 12, -3 becomes 0, and anything from 1e15 up is
            // capped at 1e15, so the 64-bit total stays far from overflow.
            item.quantidade = recebida <= 0 ? 0 : recebida >= 1e15 ? qint64(1e15) : static_cast<qint64>(recebida);
        }
        total += item.quantidade;
        plano.push_back(item);
    }
    return plano;
}

void TF_EtiquetaCodigoBarraSuprimentos::b_visualizaClick() {
    // The preview builds its labels with the queries a run uses.
    if (emExecucao()) {
        MessageDlg(QStringLiteral("Aguarde o fim da impressão para visualizar as etiquetas."), mtInformation, this);
        rtl::Abort();
    }
    if (cbEtiquetaConferenciaFisica->isChecked()) {
        MessageDlg(QStringLiteral("A visualização não está disponível para a Etiqueta Conferência Física Suprimentos."),
                   mtInformation, this);
        rtl::Abort();
    }
    validarCodigo(EdEmpresa, QStringLiteral("Empresa"));
    EdEmpresaExit();
    qint64 total = 0;
    const std::vector<ItemExecucao> itens = planejarExecucao(total);
    // Each material with the number of the run's last label it prints.
    struct Item {
        int codigo;
        qint64 ate;
    };
    // Each entry holds the cumulative number of the material's last label. For example, A 3, B 0
    // and C 2 give {A,3} and {C,5}; B prints nothing and is left out.
    std::vector<Item> plano;
    qint64 ate = 0;
    for (const ItemExecucao& item : itens) {
        if (item.quantidade <= 0) continue;
        ate += item.quantidade;
        plano.push_back({item.codigoMaterial, ate});
    }
    // A plan whose materials all have zero labels has nothing to preview.
    if (total == 0) {
        MessageDlg(QStringLiteral("A seleção não tem etiquetas a imprimir."), mtInformation, this);
        rtl::Abort();
    }
    auto material = [plano](qint64 numero) {
        // lower_bound finds the first entry whose last label is at least the number; for example,
        // label 4 falls to C. A number past the end gives material 0.
        const auto it = std::lower_bound(plano.begin(), plano.end(), numero,
                                         [](const Item& item, qint64 n) { return item.ate < n; });
        return it == plano.end() ? 0 : it->codigo;
    };
    // The station's resolution, as the template printer reads it ("1" for anything it does not know).
    const QString resolucao = labels::TModeloZPL::ResolucaoEstacao();
    FontePrevia fonte;
    fonte.total = total;
    // The station's resolution maps to dots per millimetre: "3" gives 24, "2" gives 12, and
    // anything else gives 8.
    fonte.dpmm = resolucao == QStringLiteral("3") ? 24 : resolucao == QStringLiteral("2") ? 12 : 8;
    fonte.descrever = [material](qint64 numero) { return QStringLiteral("Material %1").arg(material(numero)); };
    // The controls are read once, when the preview opens; each label reuses that snapshot.
    fonte.montar = [this, material, c = lerControlesAqui()](qint64 numero) {
        // The material is the form's state the label routines read, as in a run.
        struct Restaura {
            int& valor;
            int antes;
            ~Restaura() { valor = antes; }
        } restaura{vCodigoMaterial, vCodigoMaterial};
        vCodigoMaterial = material(numero);
        return montarEtiqueta(c);
    };
    // The preview is modal and lives on the stack, so it ends with this handler.
    TF_VisualizaEtiquetas previa(std::move(fonte), this);
    previa.exec();
}

void TF_EtiquetaCodigoBarraSuprimentos::B_CancelaClick() {
    // The screen returns to idle at once, before the worker has actually stopped.
    B_Sair->setEnabled(true);
    b_executa->setEnabled(true);
    B_Cancela->setEnabled(false);
    lblStatus->setText(QStringLiteral("Processo Cancelado"));
    fecharPergunta();
    travarSelecao(false);
    // terminate rather than abandon: the worker finishes its current label and still reports
    // through its terminate callback.
    if (worker_ && !worker_->finished()) worker_->parar(false);
    // A physical-check run not already ending is ended as cancelled.
    if (conferencia_ && !conferencia_->cancelada) {
        encerrarConferencia(FimExecucao::Cancelada);
    } else if (conferencia_ && fechamento_ && !fechamento_->finished()) {
        // The emission's print run is being closed (a spooler job followed): it stops waiting.
        conferencia_->fim = FimExecucao::Cancelada;
        fechamento_->terminate();
    }
}

bool TF_EtiquetaCodigoBarraSuprimentos::workerRunning() const {
    // True only between the worker's start and its finish.
    return worker_ && worker_->started() && !worker_->finished();
}

bool TF_EtiquetaCodigoBarraSuprimentos::emExecucao() const {
    // A run counts as going while the worker runs, while a physical-check output is being closed,
    // or while a physical-check emission is not yet ended or still has a job printing.
    return workerRunning() || (fechamento_ && fechamento_->started() && !fechamento_->finished()) ||
           (conferencia_ && (!conferencia_->cancelada || conferencia_->trabalhoEmAndamento));
}

void TF_EtiquetaCodigoBarraSuprimentos::pararTrabalhador() {
    fecharPergunta();
    if (conferencia_) {
        // A job printing now closes the emission's run at its end; otherwise it is closed, cancelled.
        conferencia_->cancelada = true;
        // A reserved output is released as cancelled through fecharSaidaConferencia.
        if (conferencia_->reservada) {
            conferencia_->fim = FimExecucao::Cancelada;
            fecharSaidaConferencia();
        }
        conferencia_.reset();
    }
    if (fechamento_) {
        // The closing thread is told to stop and waited for, so it does not outlive the output it
        // closes.
        fechamento_->terminate();
        fechamento_->waitFor();
    }
    if (!worker_) return;
    // The worker is abandoned (it no longer reports to the screen) and waited for, since it uses
    // this screen's queries and controls.
    worker_->parar(true);
    worker_->waitFor();
}

void TF_EtiquetaCodigoBarraSuprimentos::perguntarFalha(const QString& texto,
                                                       std::function<void(Decisao, bool)> resposta) {
    // Only one question is open at a time; an earlier one closes without answering.
    fecharPergunta();
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Etiqueta não impressa"), texto,
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("F_FalhaEtiqueta"));
    // The run waits on the question, the screen does not: Cancela stays within reach.
    box->setWindowModality(Qt::NonModal);
    QPushButton* repetir = box->addButton(QStringLiteral("&Repetir"), QMessageBox::AcceptRole);
    repetir->setObjectName(QStringLiteral("B_Repetir"));
    QPushButton* pular = box->addButton(QStringLiteral("&Pular"), QMessageBox::ActionRole);
    pular->setObjectName(QStringLiteral("B_Pular"));
    QPushButton* parar = box->addButton(QStringLiteral("P&arar"), QMessageBox::DestructiveRole);
    parar->setObjectName(QStringLiteral("B_Parar"));
    box->setDefaultButton(repetir);
    auto* mesma = new QCheckBox(QStringLiteral("Fazer o mesmo nas próximas falhas desta emissão"));
    mesma->setObjectName(QStringLiteral("chMesmaDecisao"));
    box->setCheckBox(mesma);
    // A path is never broken across lines: the text is at least as wide as its lines that hold one
    // (within the screen).
    if (auto* rotulo = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        int largura = 0;
        for (const QString& linha : texto.split(QLatin1Char('\r'))) {
            // For example, lines of 300 and 520 pixels where only the second contains '/' give a
            // minimum width of 520 plus one average character, capped at four fifths of the
            // screen.
            if (linha.contains(QLatin1Char('/'))) largura = std::max(largura, rotulo->fontMetrics().horizontalAdvance(linha));
        }
        const int maximo = screen() ? screen()->availableGeometry().width() * 4 / 5 : largura;
        if (largura > 0) rotulo->setMinimumWidth(std::min(largura + rotulo->fontMetrics().averageCharWidth(), maximo));
    }
    connect(box, &QMessageBox::buttonClicked, this, [this, box, repetir, pular, mesma, resposta](QAbstractButton* b) {
        const Decisao d = b == repetir ? Decisao::Repetir : b == pular ? Decisao::Pular : Decisao::Parar;
        const bool sempre = mesma->isChecked();
        // pergunta_ is cleared only if it still points to this box, so a newer question stays
        // tracked.
        if (pergunta_ == box) pergunta_ = nullptr;
        box->deleteLater();
        // The decision and the "same from now on" flag are read before the answer is delivered.
        ui::runGuarded([&] { resposta(d, sempre); });
    });
    pergunta_ = box;
    box->show();
    box->raise();
    box->activateWindow();
}

void TF_EtiquetaCodigoBarraSuprimentos::fecharPergunta() {
    if (!pergunta_) return;
    QMessageBox* box = pergunta_;
    pergunta_ = nullptr;
    // Disconnecting means a question closed this way never answers. A worker waiting on it is
    // released by the cancel flag set by parar.
    box->disconnect(this);
    box->hide();
    box->deleteLater();
}

TF_EtiquetaCodigoBarraSuprimentos::Controles TF_EtiquetaCodigoBarraSuprimentos::lerControlesAqui() {
    Controles c;
    c.empresa = EdEmpresa->text();
    c.material = EdMaterial->text();
    c.porta = ComboBox1->currentText();
    // The batch command of the current printer row, or empty when no printer rows are loaded.
    c.comandoLote = Q_Impressora.active() && !Q_Impressora.isEmpty()
                        ? Q_Impressora.fieldByName(QStringLiteral("comando_lote")).asString()
                        : QString();
    c.quantidade = ed_quantidade->value();
    c.dataEntrada = chDataEntrada->isChecked();
    c.notaEntrada = chNotaEntrada->isChecked();
    c.materialMarcado = chMaterial->isChecked();
    // The dates are converted even when the date option is off; they are then the minimum date.
    c.data1 = deQDate(dtDataEntrada1->date());
    c.data2 = deQDate(dtDataEntrada2->date());
    return c;
}

TF_EtiquetaCodigoBarraSuprimentos::Controles TF_EtiquetaCodigoBarraSuprimentos::lerControles() {
    // The running worker reads the values its run started with; they do not change meanwhile.
    if (QThread::currentThread() != thread()) return controlesExecucao_;
    return lerControlesAqui();
}

void TF_EtiquetaCodigoBarraSuprimentos::Q_MaterialBeforeOpen(db::Query& q) {
    const Controles c = lerControles();
    if (c.dataEntrada || c.notaEntrada) {
        // findParam binds only the parameters the current statement has. For example, the
        // material-only statement has just CODIGO_MATERIAL.
        if (db::Param* p = q.findParam(QStringLiteral("CODIGO_EMPRESA"))) p->setAsInteger(inteiroDe(c.empresa));
    }
    if (c.dataEntrada) {
        if (db::Param* p = q.findParam(QStringLiteral("DATA_INICIAL"))) p->setAsDate(c.data1);
        if (db::Param* p = q.findParam(QStringLiteral("DATA_FINAL"))) p->setAsDate(c.data2);
    }
    if (c.notaEntrada) {
        if (db::Param* p = q.findParam(QStringLiteral("SEQUENCIAL_NOTA_ENTRADA"))) p->setAsInteger(vSeqNotaEntrada);
    } else {
        // Outside invoice mode the remembered invoice key is forgotten.
        vSeqNotaEntrada = 0;
    }
    if (c.materialMarcado) {
        if (db::Param* p = q.findParam(QStringLiteral("CODIGO_MATERIAL"))) p->setAsInteger(inteiroDe(c.material));
    }
}

void TF_EtiquetaCodigoBarraSuprimentos::EmiteEtiquetaConferenciaFisica() {
    Q_LayoutConferenciaFisica.close();
    // Closed first, so the company can be rebound and the query reopened.
    Q_LayoutConferenciaFisica.paramByName(QStringLiteral("codigo_empresa")).setAsString(EdEmpresa->text());
    Q_LayoutConferenciaFisica.open();
    const bool vazio = Q_LayoutConferenciaFisica.isEmpty();
    const QString id = vazio ? QString() : Q_LayoutConferenciaFisica.fieldByName(QStringLiteral("id_Layout_exp")).asString();
    const QString descricao =
        vazio ? QString() : Q_LayoutConferenciaFisica.fieldByName(QStringLiteral("descricao")).asString();
    const QString verifique = QStringLiteral("Atenção! Verifique o Layout ") + id + QStringLiteral(" - ") + descricao +
                              QStringLiteral(" informado nos \"Parâmetros de Materiais -> aba Geral -> Layout Etiqueta "
                                             "Material\", ");
    auto recusar = [this](const QString& texto) {
        MessageDlg(texto, mtWarning, this);
        rtl::Abort();
    };
    // recusar stops the action, so the lines below never read an empty result.
    if (vazio) recusar(verifique + QStringLiteral("ele não foi encontrado."));
    if (Q_LayoutConferenciaFisica.fieldByName(QStringLiteral("ativo")).asInteger() == 0) {
        recusar(QStringLiteral("Layout (") + id + QStringLiteral(" - ") + descricao +
                QStringLiteral(") encontra-se inativo!!"));
    }
    const QString sql = Q_LayoutConferenciaFisica.fieldByName(QStringLiteral("sql")).asString();
    // The SQL must contain the text ":QUANTIDADE " including its trailing space.
    if (!sql.contains(QStringLiteral(":QUANTIDADE "))) {
        recusar(verifique + QStringLiteral("ele não possui o parâmetro \"QUANTIDADE\"."));
    }
    const double idLayout = Q_LayoutConferenciaFisica.fieldByName(QStringLiteral("id_layout_exp")).asFloat();
    auto invalido = [&](const QString& erro) {
        recusar(QStringLiteral("O Layout (") + id + QStringLiteral(" - ") + descricao +
                QStringLiteral(") encontra-se inválido!") + QStringLiteral("\r") + QStringLiteral("Erro retornado: ") +
                erro);
    };
    // A parameter no job gives a value would make every job fail: the trial refuses it first.
    if (const QString semValor = labels::ParametroSemValor(idLayout, sql); !semValor.isEmpty()) {
        invalido(QStringLiteral("Parâmetro (") + semValor + QStringLiteral(") informado no SQL do Layout de Etiqueta (") +
                 rtl::FloatToStr(idLayout) + QStringLiteral(") não previsto na Rotina de Impressão"));
    }
    QString codigoBarras;
    bool temCodigoBarras = false;
    {
        db::Query teste;
        try {
            teste.sql() << sql;
            // The trial run uses quantity 1 and the typed material as the product code, when the
            // SQL has that parameter.
            db::Param& qtd = teste.paramByName(QStringLiteral("QUANTIDADE"));
            qtd.setDataType(db::ftFloat);
            qtd.setAsFloat(1);
            if (db::Param* p = teste.findParam(QStringLiteral("codigo_produto"))) {
                p->setDataType(db::ftString);
                p->setAsString(EdMaterial->text());
            }
            teste.open();
        } catch (const rtl::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            invalido(mensagemDe(e));
        }
        // The trial row's codigo_barras value is kept and checked against the piece count below.
        if (db::Field* f = teste.findField(QStringLiteral("codigo_barras"))) {
            temCodigoBarras = true;
            codigoBarras = f->asString();
        }
    }
    if (!temCodigoBarras) recusar(verifique + QStringLiteral("ele não possui o campo \"codigo_barras\"."));
    // More than one piece per label needs a codigo_barras value containing both "(2)" and "(Q)".
    if (ed_pecas->value() > 1 &&
        !(codigoBarras.contains(QStringLiteral("(2)")) && codigoBarras.contains(QStringLiteral("(Q)")))) {
        recusar(verifique + QStringLiteral("o campo codigo_barras não possui os campos \"(2)\" e \"(Q)\"."));
    }
    // The company and the material the labels name must exist; the counts must be sane.
    ValidaEmpresa();
    validarCodigo(EdMaterial, QStringLiteral("Material"));
    EdMaterialExit();
    // An empty code or an empty material caption (unknown code) stops the emission.
    if (rtl::Trim(EdMaterial->text()).isEmpty() || lblNomeMaterial->text().isEmpty()) {
        MessageDlg(QStringLiteral("Material não encontrado!"), mtInformation, this);
        EdMaterial->setFocus();
        rtl::Abort();
    }
    const qint64 quantidade = ed_quantidade->value();
    if (quantidade <= 0) {
        MessageDlg(QStringLiteral("Quantidade etiquetas inválida !"), mtError, this);
        ed_quantidade->setFocus();
        rtl::Abort();
    }
    validarLimite(quantidade);
    // The piece count must be between 1 and kMaximoEtiquetas.
    if (ed_pecas->value() < 1 || ed_pecas->value() > kMaximoEtiquetas) {
        MessageDlg(QStringLiteral("Quantidade de peças por etiqueta inválida !"), mtError, this);
        ed_pecas->setFocus();
        rtl::Abort();
    }
    if (!confirmar(quantidade, true)) return;

    iniciarExecucao(quantidade);
    Conferencia c;
    // The id is the emission number that iniciarExecucao has just incremented.
    c.id = execucoes_;
    c.total = quantidade;
    // Labels are numbered from 1; atual is the label being printed.
    c.atual = 1;
    c.porta = rtl::Trim(ComboBox1->currentText());
    c.empresa = EdEmpresa->text();
    c.material = EdMaterial->text();
    c.idLayout = idLayout;
    c.idIdioma = rtl::Variant(Q_LayoutConferenciaFisica.fieldByName(QStringLiteral("id_idioma")).asFloat());
    c.pecas = ed_pecas->value();
    // The jobs share one print run (one network connection, one port file that collects the
    // emission); the screen holds it between jobs and lets it go when the emission ends.
    c.saida = std::make_shared<labels::ExecucaoImpressao>();
    c.saida->setEstrada(labels::kEstradaConferencia);
    // The output stays reserved between jobs; fecharSaidaConferencia releases it when the emission
    // ends.
    c.saida->reservar();
    c.reservada = true;
    conferencia_ = c;
    setProperty("zepraWorkerRunning", true);
    entregarConferencia();
}

// Hands the next label (or the same one again) to the label generator. One job at a time: the run
// knows whether a label left before it hands over the next one.
void TF_EtiquetaCodigoBarraSuprimentos::entregarConferencia() {
    Conferencia& c = *conferencia_;
    // Nothing is handed over after the run has ended, or while a job is still printing.
    if (c.cancelada || c.trabalhoEmAndamento) return;
    labels::TEtiqueta etq;
    etq.execucaoImpressao = c.saida;
    etq.portaImpressora = c.porta;
    etq.idLayoutImpressao = c.idLayout;
    etq.idIdioma = c.idIdioma;
    etq.codigoEmpresa = c.empresa;
    // One label per job, so each failure concerns a single label.
    etq.qtdEtiquetas = 1;
    etq.qtdPC = c.pecas;
    etq.usaSpoolImpressora = false;
    etq.imprimeTesteira = true;
    etq.geraLoteEntrada = false;
    etq.validaTesteira = false;
    etq.atualizaPrateleira = false;
    etq.codigoProduto = c.material;
    c.trabalhoEmAndamento = true;
    // The output's label count before the job marks where this job's labels start, for
    // ContagemSaida.
    c.antes = c.saida->quantidade();
    QPointer<TF_EtiquetaCodigoBarraSuprimentos> self(this);
    const int id = c.id;
    // The callback carries the run id, so a job finishing after a later run started is ignored.
    labels::TGeraEtiquetaTesteira::CriarEtq(etq, false, [self, id](bool impressa) {
        if (self) self->conferenciaTerminou(id, impressa);
    });
}

void TF_EtiquetaCodigoBarraSuprimentos::conferenciaTerminou(int id, bool impressa) {
    if (!conferencia_ || conferencia_->id != id) return;
    Conferencia& c = *conferencia_;
    c.trabalhoEmAndamento = false;
    // A printed label counts at once, and its output range is noted for later confirmation.
    if (impressa) {
        ++c.impressas;
        c.tardias.anotar(*c.saida, c.antes);
    } else if (c.cancelada) {
        // A failure after the run ended counts as failed; a failure during the run is decided
        // below.
        ++c.falhas;
    }
    // Labels now known unprinted are moved from the printed count to the failed count.
    c.tardias.acertar(*c.saida, c.impressas, c.falhas);
    mostrarContagem(c.impressas, c.falhas);
    if (c.cancelada) {
        // The property is cleared only if no closing thread is still running.
        if (!fechamento_ || fechamento_->finished()) setProperty("zepraWorkerRunning", false);
        return;
    }
    if (impressa) {
        // The last label printing ends the run as completed; otherwise the next label is handed
        // over.
        if (c.atual == c.total) {
            encerrarConferencia(FimExecucao::Concluida);
            return;
        }
        ++c.atual;
        entregarConferencia();
        return;
    }
    if (c.padrao == Decisao::Repetir) {
        // Retrying for the rest of the run: a breath between tries, which Cancela cuts short.
        QPointer<TF_EtiquetaCodigoBarraSuprimentos> self(this);
        // The retry is skipped if the run changed; entregarConferencia also returns when the run
        // has ended.
        QTimer::singleShot(500, this, [self, id] {
            if (self && self->conferencia_ && self->conferencia_->id == id) self->entregarConferencia();
        });
        return;
    }
    // A standing Pular or Parar applies at once, without asking.
    if (c.padrao) {
        decidirConferencia(*c.padrao);
        return;
    }
    const QString texto = QStringLiteral("Etiqueta de conferência física não impressa.\r\r") +
                          perguntaDaEtiqueta(c.atual, c.total, c.material);
    perguntarFalha(texto, [this, id](Decisao d, bool sempre) {
        // An answer that arrives after the run changed or ended is ignored; a checked box makes
        // the decision standing.
        if (!conferencia_ || conferencia_->id != id || conferencia_->cancelada) return;
        if (sempre) conferencia_->padrao = d;
        decidirConferencia(d);
    });
}

void TF_EtiquetaCodigoBarraSuprimentos::decidirConferencia(Decisao decisao) {
    Conferencia& c = *conferencia_;
    // A retry reprints the same label number without counting anything.
    if (decisao == Decisao::Repetir) {
        entregarConferencia();
        return;
    }
    ++c.falhas;
    mostrarContagem(c.impressas, c.falhas);
    if (decisao == Decisao::Parar) {
        encerrarConferencia(FimExecucao::Interrompida);
    } else if (c.atual == c.total) {
        encerrarConferencia(FimExecucao::Concluida);
    } else {
        ++c.atual;
        entregarConferencia();
    }
}

void TF_EtiquetaCodigoBarraSuprimentos::encerrarConferencia(FimExecucao fim) {
    Conferencia& c = *conferencia_;
    // Marked ended first, so no callback hands over another label.
    c.cancelada = true;  // nothing more is handed over
    c.fim = fim;
    fecharSaidaConferencia();
}

// The screen lets the emission's print run go. When no job holds it any more it is closed on a thread
// of its own (a spooler job is sent and followed until it printed; a network printer is asked for what
// it has not confirmed), cancelled when the emission was; a job still printing closes it at its end.
void TF_EtiquetaCodigoBarraSuprimentos::fecharSaidaConferencia() {
    Conferencia& c = *conferencia_;
    const int id = c.id;
    // An unreserved output, or a release that does not let it close now, starts no thread; the end
    // is reported at once.
    if (!c.reservada || !c.saida->liberar()) {
        c.reservada = false;
        conferenciaFechada(id);
        return;
    }
    c.reservada = false;
    class Fechamento : public app::Thread {
    public:
        explicit Fechamento(std::shared_ptr<labels::ExecucaoImpressao> saida) : saida_(std::move(saida)) {}

    protected:
        // The close stops early once the thread is told to terminate.
        void execute() override { saida_->fechar({[this] { return terminated(); }, {}, {}}); }

    private:
        std::shared_ptr<labels::ExecucaoImpressao> saida_;
    };
    fechamento_ = std::make_unique<Fechamento>(c.saida);
    // A cancelled emission is told to terminate before starting, so its close is quick.
    if (c.fim == FimExecucao::Cancelada) fechamento_->terminate();
    QPointer<TF_EtiquetaCodigoBarraSuprimentos> self(this);
    fechamento_->setOnTerminate([self, id] {
        if (self) self->conferenciaFechada(id);
    });
    fechamento_->start();
}

// The emission's print run is closed (or left to the job printing now): the counts as it settled
// them, and the end of the run.
void TF_EtiquetaCodigoBarraSuprimentos::conferenciaFechada(int id) {
    if (!conferencia_ || conferencia_->id != id) return;
    Conferencia& c = *conferencia_;
    // The counts are settled one last time before the end is shown.
    c.tardias.acertar(*c.saida, c.impressas, c.falhas);
    // The property stays true while a job is still printing.
    if (!c.trabalhoEmAndamento) setProperty("zepraWorkerRunning", false);
    if (c.fim == FimExecucao::Cancelada) {
        mostrarContagem(c.impressas, c.falhas);  // Cancela has set the screen
        return;
    }
    finalizarExecucao(c.fim, c.impressas, c.falhas, c.tardias);
}

// ---- labels found not printed after they left ---------------------------------------------------

void ContagemSaida::anotar(const labels::ExecucaoImpressao& saida, qint64 antes) {
    // Every label this job added, from antes + 1 to the last, is checked. If any one is not yet
    // Enviada, the whole range is kept to settle later. For example, antes 4 with 6 labels now
    // gives 5..6.
    const qint64 ultima = saida.quantidade();
    for (qint64 n = antes + 1; n <= ultima; ++n) {
        if (saida.situacao(n) != labels::SituacaoEtiqueta::Enviada) {
            aConfirmar_.emplace_back(antes + 1, ultima);
            return;
        }
    }
}

void ContagemSaida::acertar(const labels::ExecucaoImpressao& saida, qint64& impressas, qint64& falhas) {
    using S = labels::SituacaoEtiqueta;
    while (!aConfirmar_.empty()) {
        // Each range stands for one label counted as printed.
        const auto [primeira, ultima] = aConfirmar_.front();
        bool pendente = false;
        bool cancelada = false;
        qint64 falhou = 0;
        // A range stops at its first failed label; pending or cancelled labels only set flags.
        for (qint64 n = primeira; n <= ultima && falhou == 0; ++n) {
            switch (saida.situacao(n)) {
            case S::Pendente: pendente = true; break;
            case S::Cancelada: cancelada = true; break;
            case S::Falhou: falhou = n; break;
            case S::Enviada: break;
            }
        }
        // A run settles its labels in order: the ones after a label still waiting wait too.
        if (falhou == 0 && pendente) return;
        aConfirmar_.pop_front();
        // A failed range moves one label from printed to failed, and its reason is recorded once.
        if (falhou != 0) {
            --impressas;
            ++falhas;
            ++naoConfirmadas_;
            const QString motivo = saida.erro(falhou);
            if (!motivos_.contains(motivo)) motivos_ << motivo;
        } else if (cancelada) {
            // A cancelled range is removed from the printed count without being counted as failed.
            --impressas;  // a cancelled run did not print it: not emitted
        }
    }
}

// ---- worker -----------------------------------------------------------------------------------

TMultiplasEtiquetas::TMultiplasEtiquetas(TF_EtiquetaCodigoBarraSuprimentos* tela, std::vector<ItemExecucao> plano)
    : tela_(tela), execucao_(tela->execucoes_), plano_(std::move(plano)) {}

void TMultiplasEtiquetas::AtualizaStatus() {
    // Called through synchronize, so it runs on the form's thread.
    tela_->mostrarContagem(cont, falhas);
}

void TMultiplasEtiquetas::avisarProgresso(bool agora) {
    const auto instante = std::chrono::steady_clock::now();
    // Updates come at most every 30 ms unless agora asks for one now.
    if (!agora && instante - ultimoAviso_ < std::chrono::milliseconds(30)) return;
    ultimoAviso_ = instante;
    QPointer<TF_EtiquetaCodigoBarraSuprimentos> tela(tela_);
    QMetaObject::invokeMethod(
        tela_,
        [this, tela, execucao = execucao_, impressas = cont, falhas = falhas] {
            // Counters of a run that has ended, or of an earlier one, are not shown.
            if (!tela || tela->execucoes_ != execucao || tela->worker_.get() != this || !contando_.load()) return;
            tela->mostrarContagem(impressas, falhas);
        },
        Qt::QueuedConnection);
}

void TMultiplasEtiquetas::parar(bool abandonar) {
    if (abandonar) {
        // abandon detaches the worker from the screen; terminate only asks it to stop.
        abandon();
    } else {
        terminate();
    }
    {
        std::lock_guard lock(m_);
        // Setting cancelado_ under the lock and notifying wakes a decidir that is waiting.
        cancelado_ = true;
    }
    cv_.notify_all();
}

void TMultiplasEtiquetas::responder(Decisao decisao, bool mesmaParaOResto) {
    {
        std::lock_guard lock(m_);
        // Answers arrive on the GUI thread and wake the waiting worker.
        resposta_ = std::make_pair(decisao, mesmaParaOResto);
    }
    cv_.notify_all();
}

Decisao TMultiplasEtiquetas::decidir(const QString& pergunta) {
    std::unique_lock lock(m_);
    if (padrao_) {
        // Retrying for the rest of the run: a breath between tries, which Cancela cuts short.
        if (*padrao_ == Decisao::Repetir) cv_.wait_for(lock, std::chrono::milliseconds(500), [this] { return cancelado_; });
        return cancelado_ ? Decisao::Parar : *padrao_;
    }
    // No question is asked once the run is cancelled.
    if (cancelado_) return Decisao::Parar;
    resposta_.reset();
    // The counters reach the screen before the question does.
    avisarProgresso(true);
    QPointer<TF_EtiquetaCodigoBarraSuprimentos> tela(tela_);
    const int execucao = execucao_;
    QMetaObject::invokeMethod(
        tela_,
        [this, tela, execucao, pergunta] {
            // A question of a run cancelled meanwhile is not asked.
            if (!tela || tela->execucoes_ != execucao || tela->worker_.get() != this) return;
            {
                std::lock_guard guarda(m_);
                if (cancelado_) return;
            }
            // The question is posted to the GUI thread; the lock is released while waiting, so the
            // answer can take it.
            tela->perguntarFalha(pergunta, [this](Decisao d, bool sempre) { responder(d, sempre); });
        },
        Qt::QueuedConnection);
    // The worker waits until an answer arrives or the run is cancelled.
    cv_.wait(lock, [this] { return resposta_.has_value() || cancelado_; });
    if (cancelado_) return Decisao::Parar;
    // A checked "same from now on" box makes the decision standing for the rest of the run.
    if (resposta_->second) padrao_ = resposta_->first;
    return resposta_->first;
}

TMultiplasEtiquetas::Resultado TMultiplasEtiquetas::imprimir(TEtiquetasExecucao& etiquetas,
                                                              labels::ExecucaoImpressao& saida, qint64 numero, int codigo) {
    for (;;) {
        QString motivo;
        try {
            // The output's label count before printing marks this label's range for the later
            // check.
            const qint64 antes = saida.quantidade();
            etiquetas.Imprimir(codigo);
            tardias_.anotar(saida, antes);
            return Resultado::Impressa;
        } catch (const rtl::EAbort&) {
            // A message of the run's own was shown (a layout that cannot be read), or Cancela reached
            // a write that waited: the run stops.
            throw;
        } catch (const EEtiquetaNaoImpressa& e) {
            motivo = e.message();
        } catch (const std::exception& e) {
            motivo = QStringLiteral("Erro ao Imprimir Etiqueta\r") + mensagemDe(e);
        }
        // The failure reason comes first, then the question naming this label by its run number
        // and material code.
        const QString pergunta =
            motivo + QStringLiteral("\r\r") + perguntaDaEtiqueta(numero, tela_->vTotalQuantidade, QString::number(codigo));
        switch (decidir(pergunta)) {
        case Decisao::Repetir:
            // A retry requested after Cancela stops the run instead.
            if (terminated()) return Resultado::Parada;
            continue;
        case Decisao::Pular:
            return Resultado::Pulada;
        case Decisao::Parar:
            return Resultado::Parada;
        }
    }
}

void TMultiplasEtiquetas::execute() {
    // The run's labels leave through one print run: a file port collects them, a network printer
    // keeps one connection, a spooler queue gets one job; Cancela reaches a write that waits.
    labels::ExecucaoImpressao saida;
    saida.setEstrada(labels::kEstradaSuprimento);
    // The scope stops writes once the worker is terminated, and shows the run's notices modally on
    // the GUI thread through synchronize.
    labels::EscopoImpressao escopo(saida, {[this] { return terminated(); },
                                           [this](const QString& aviso) {
                                               synchronize([&] { MessageDlg(aviso, mtInformation, tela_); });
                                           },
                                           {}});
    // However the body ends, the run is closed on this thread (a cancelled run quickly).
    struct Fechamento {
        labels::EscopoImpressao& escopo;
        bool feito = false;
        // If the body leaves by an exception, the output is still closed on this thread.
        ~Fechamento() {
            if (!feito) escopo.fechar();
        }
    } fechamento{escopo};

    // Counters posted from here on are not shown, however the body ends.
    struct FimContagem {
        std::atomic<bool>& contando;
        // Whatever happens, posted counters stop being shown once the body ends.
        ~FimContagem() { contando.store(false); }
    } fimContagem{contando_};
    // What the run reads once for all its labels; it goes before the print run does.
    TEtiquetasExecucao etiquetas(*tela_, tela_->lerControles());
    try {
        synchronize([this] { AtualizaStatus(); });
        percorrer(escopo, etiquetas);
    } catch (const rtl::EAbort&) {
        // An abort after Cancela or abandon is a cancellation; any other abort counts the current
        // label as failed and the run as interrupted.
        if (abandoned() || terminated()) {
            fim_ = FimExecucao::Cancelada;
        } else {
            // A message of the run's own was shown: the label the run stopped on counts as failed.
            ++falhas;
            fim_ = FimExecucao::Interrompida;
        }
    }
    // Labels the spooler or a network printer took without error and then did not print move from
    // the printed to the failed; the end message says so.
    contando_.store(false);
    // The output is closed here rather than in the guard, so the late failures below can be
    // settled before the counts are shown.
    fechamento.feito = true;
    escopo.fechar();
    tardias_.acertar(saida, cont, falhas);
    // An abandoned worker does not touch the screen again.
    if (abandoned()) return;
    try {
        synchronize([this] { AtualizaStatus(); });
    } catch (const rtl::EAbort&) {
        // Abandoned meanwhile: nobody is left to show the counts to.
    }
}

void TMultiplasEtiquetas::percorrer(labels::EscopoImpressao& escopo, TEtiquetasExecucao& etiquetas) {
    // The output description gets the invoice key only in invoice mode.
    const bool porNota = tela_->lerControles().notaEntrada;
    qint64 numero = 0;
    for (const ItemExecucao& item : plano_) {
        tela_->vQuantidade = item.quantidade;
        // The label routines read the material and quantity from the form's members.
        tela_->vCodigoMaterial = item.codigoMaterial;
        escopo.descrever({QString(), 0, QString(), item.codigoMaterial, porNota ? tela_->vSeqNotaEntrada : 0});
        for (qint64 i = 0; i < item.quantidade; ++i) {
            // Cancela is checked before each label, so at most the label already being printed
            // finishes.
            if (terminated()) {
                fim_ = FimExecucao::Cancelada;
                return;
            }
            // numero is the label's number across the whole run, used in the question.
            const Resultado r = imprimir(etiquetas, escopo.execucao(), ++numero, item.codigoMaterial);
            if (r == Resultado::Impressa) {
                ++cont;
            } else {
                ++falhas;
            }
            // Ranges already confirmed failed move from the printed count to the failed count at
            // once.
            tardias_.acertar(escopo.execucao(), cont, falhas);
            avisarProgresso(false);
            if (r == Resultado::Parada) {
                // A stop after Cancela counts as cancelled; an operator's Parar counts as
                // interrupted.
                fim_ = terminated() ? FimExecucao::Cancelada : FimExecucao::Interrompida;
                return;
            }
        }
    }
}


// ---- opening ----------------------------------------------------------------------------------

void AbreEtiquetaSuprimentos(TF_EtiquetaCodigoBarraSuprimentos* form, bool Modal) {
    if (Modal) {
        // The modal form is freed when this step ends, shown or not.
        std::unique_ptr<TF_EtiquetaCodigoBarraSuprimentos> dono(form);
        const double servidor = RelogioServidor()();
        const double local = RelogioLocal()();
        // The clocks are day numbers, so 0.125 is three hours either way. For example, server
        // 45000.5 and local 45000.3 differ by 0.2, which is too much, and the form is not shown.
        if (servidor - 0.125 > local || servidor + 0.125 < local) {
            MessageDlg(QStringLiteral("Data/hora do servidor é muito diferente do computador local."), mtWarning,
                       nullptr);
        } else {
            form->exec();
        }
        return;
    }
    // The non-modal path queries the server clock but ignores the result.
    RelogioServidor()();  // the server is asked in both modes
    // The form is kept for LiberarFormularios.
    formulariosAbertos().emplace_back(form);
    form->show();
}

void Ex_F_EtiquetaCodigoBarraSuprimentos(bool Modal) {
    auto* form = new TF_EtiquetaCodigoBarraSuprimentos;
    if (!Modal) {
        // Only a non-modal form is handed to the running application; the modal one is owned by
        // AbreEtiquetaSuprimentos.
        if (app::Application* a = app::Application::current()) a->own(form);
    }
    F_EtiquetaCodigoBarraSuprimentos = form;
    AbreEtiquetaSuprimentos(form, Modal);
}

void LiberarFormularios() {
    auto& forms = formulariosAbertos();
    // Forms are deleted newest first; entries whose form is already gone are skipped.
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        if (*it) delete it->data();
    }
    forms.clear();
}

}  // namespace supply
