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
#include <QPointer>
#include <QProgressBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace supply {

TF_EtiquetaCodigoBarraSuprimentos* F_EtiquetaCodigoBarraSuprimentos = nullptr;

namespace {

const QString kTag = QStringLiteral("/*PRG#7786*/");
// Widths of the screen's fixed columns.
constexpr int kLarguraEdit = 100;
constexpr int kLarguraData = 110;
constexpr int kLarguraLista = 210;
const QString kPainelImprimir = QStringLiteral("Quantidade de Etiquetas à Imprimir: ");
const QString kPainelImpressas = QStringLiteral("Quantidade de Etiquetas Impressas : ");

// Non-modal forms stay until the library unloads.
std::vector<QPointer<TF_EtiquetaCodigoBarraSuprimentos>>& formulariosAbertos() {
    static std::vector<QPointer<TF_EtiquetaCodigoBarraSuprimentos>> forms;
    return forms;
}

QDate paraQDate(double dia) {
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(dia)));
}

double deQDate(const QDate& d) {
    return rtl::EncodeDate(d.year(), d.month(), d.day());
}

void destacar(QWidget* w, const QColor& cor) {
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
    ui::setCaptionColour(w, cor);  // a disabled button greys out
}

// Window colour when enabled, menu colour when not, as the edits of the screen show it.
void habilitarEdit(QLineEdit* e, bool on) {
    e->setEnabled(on);
    QPalette p = e->palette();
    p.setColor(QPalette::Base, on ? QColor(Qt::white) : e->palette().color(QPalette::Window));
    e->setPalette(p);
}

int inteiroDe(const QString& texto) {
    const QString t = rtl::Trim(texto);
    return t.isEmpty() ? 0 : rtl::StrToInt(t);
}

}  // namespace

std::function<double()>& RelogioServidor() {
    static std::function<double()> f = [] { return zepra::DataHoraServidor(); };
    return f;
}

std::function<double()>& RelogioLocal() {
    static std::function<double()> f = [] { return rtl::Now(); };
    return f;
}

TF_EtiquetaCodigoBarraSuprimentos::TF_EtiquetaCodigoBarraSuprimentos(QWidget* parent) : ui::TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_EtiquetaCodigoBarraSuprimentos"));
    setWindowTitle(QStringLiteral("Emissão Etiquetas de Suprimentos"));
    Q_Impressora.name = QStringLiteral("Q_Impressora");
    Q_SQL.name = QStringLiteral("Q_SQL");
    Q_Campo.name = QStringLiteral("Q_Campo");
    Q_Registro.name = QStringLiteral("Q_Registro");
    Q_Arquivos.name = QStringLiteral("Q_Arquivos");
    Q_Material.name = QStringLiteral("Q_Material");
    Q_LayoutConferenciaFisica.name = QStringLiteral("Q_LayoutConferenciaFisica");

    Q_Impressora.setSql({QStringLiteral("select ") + kTag +
                             QStringLiteral(" 0 id_impressora, 'Nenhuma' nome, porta_impressao_etiquetas porta, null "
                                            "comando_lote FROM zepra_mat.parametro_materiais WHERE codigo_empresa = "
                                            "zepra.pkg_zepra.get_empresa"),
                         QStringLiteral("union all"),
                         QStringLiteral("select id_impressora, nome, porta, comando_lote from zepra_mat.impressora")});
    Q_Arquivos.setSql({QStringLiteral("SELECT ") + kTag +
                           QStringLiteral(" L.ID_LAYOUT_EXP, L.DESCRICAO, L.PREFIXO, L.EXTENSAO, L.TIPO, L.SQL, "
                                          "L.ATIVO, L.NOVO_LAYOUT"),
                       QStringLiteral("  FROM ZEPRA_MAT.PARAMETRO_MATERIAIS P, ZEPRA_VEN.LAYOUT_EXP L"),
                       QStringLiteral(" WHERE P.ID_LAYOUT_ETQ_MATERIAL = L.ID_LAYOUT_EXP"),
                       QStringLiteral("   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA")});
    Q_LayoutConferenciaFisica.setSql(
        {QStringLiteral("select ") + kTag + QStringLiteral(" l.id_layout_exp, l.id_idioma, l.ativo, l.descricao, l.sql"),
         QStringLiteral("  from zepra_mat.parametro_materiais p, zepra_ven.layout_exp l"),
         QStringLiteral(" where p.id_layout_etq_material = l.id_layout_exp"),
         QStringLiteral("   and p.codigo_empresa = :codigo_empresa")});
    Q_Registro.setSql({QStringLiteral("SELECT ") + kTag +
                           QStringLiteral(" ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, NOME, REGISTRO, FIXO"),
                       QStringLiteral("  FROM ZEPRA_VEN.LAYOUT_EXP_REGISTRO"),
                       QStringLiteral(" WHERE ID_LAYOUT_EXP = :ID_LAYOUT_EXP"), QStringLiteral(" ORDER BY ORDEM")});
    Q_Registro.paramByName(QStringLiteral("ID_LAYOUT_EXP")).setDataType(db::ftFloat);
    Q_Campo.setSql({QStringLiteral("SELECT ") + kTag +
                        QStringLiteral(" ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, TIPO, FORMATO, TAMANHO, "
                                       "CONTEUDO, NOME"),
                    QStringLiteral("  FROM ZEPRA_VEN.LAYOUT_EXP_CAMPO"),
                    QStringLiteral(" WHERE ID_LAYOUT_EXP_REGISTRO = :ID_LAYOUT_EXP_REGISTRO"),
                    QStringLiteral(" ORDER BY ORDEM")});
    Q_Campo.paramByName(QStringLiteral("ID_LAYOUT_EXP_REGISTRO")).setDataType(db::ftFloat);

    Q_Impressora.afterScroll = [this](db::Query&) { Q_ImpressoraAfterScroll(); };
    Q_Material.beforeOpen = [this](db::Query& q) { Q_MaterialBeforeOpen(q); };

    buildControls();
    connectHandlers();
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
    for (QToolButton* b : {b_executa, b_visualiza, B_Cancela}) {
        b->setAutoRaise(true);
        destacar(b, QColor(0, 0, 128));
    }

    // Fixed columns: the row captions, then each row's controls at fixed widths, the names found
    // (company, supplier, material, printer status) taking what is left. A long name is cut with
    // "..." and shown whole in its tooltip; nothing moves when a name changes.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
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
        larguraOpcao = std::max(larguraOpcao, box->sizeHint().width());
    }
    auto opcao = [larguraOpcao](QHBoxLayout* h, QCheckBox* box) {
        // As wide as the caption: a click beside it is no click on the box.
        box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        h->addWidget(box);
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
    cbEtiquetaConferenciaFisica->setEnabled(false);
    cbEtiquetaConferenciaFisica->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    grid->addWidget(cbEtiquetaConferenciaFisica, row, 1, Qt::AlignLeft);

    auto spin = [](const QString& nome) {
        auto* s = new QSpinBox;
        s->setObjectName(nome);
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
    BarEtiquetas->addWidget(BarEtiquetasPanel0);
    BarEtiquetas->addWidget(BarEtiquetasPanel1, 1);
    clientLayout()->addWidget(BarEtiquetas);

    resize(612, 386);
}

void TF_EtiquetaCodigoBarraSuprimentos::connectHandlers() {
    using ui::connectGuarded;
    for (QCheckBox* box : {chDataEntrada, chNotaEntrada, chMaterial, cbEtiquetaConferenciaFisica}) {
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
        if (b_visualiza->isEnabled()) b_visualizaClick();
    });
    connectGuarded(DBLookupComboBox1, &QComboBox::activated, this, [this](int index) {
        if (Q_Impressora.active() && index >= 0) Q_Impressora.moveTo(index);
    });
    // The edits' focus and key events reach eventFilter through the form's key preview (an
    // application-wide filter): a filter of their own would run each exit rule twice.
}

bool TF_EtiquetaCodigoBarraSuprimentos::eventFilter(QObject* watched, QEvent* event) {
    QLineEdit* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && (edit == EdEmpresa || edit == EdNotaEntrada || edit == EdMaterial)) {
        if (event->type() == QEvent::FocusOut) {
            // Another window taking the focus (a dialog) is no exit from the edit.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible()) {
                // Runs once the focus has settled on the next control, so that a dialog opened by the
                // exit rule gives the focus back there and not to this edit.
                QMetaObject::invokeMethod(
                    this,
                    [this, edit] {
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
            QToolButton* b = edit == EdEmpresa ? b_Empresa : edit == EdNotaEntrada ? b_NotaEntrada : b_Material;
            if (b->isEnabled()) b->click();
            return true;
        }
    }
    return ui::TF_Single_Form5::eventFilter(watched, event);
}

void TF_EtiquetaCodigoBarraSuprimentos::showEvent(QShowEvent* event) {
    ui::TF_Single_Form5::showEvent(event);
    if (!event->spontaneous()) ui::runGuarded([this] { FormShow(); });
}

void TF_EtiquetaCodigoBarraSuprimentos::closeEvent(QCloseEvent* event) {
    // Closing during a run ends it after the current label.
    pararTrabalhador();
    ui::TF_Single_Form5::closeEvent(event);
}

void TF_EtiquetaCodigoBarraSuprimentos::setCheckedByCode(QCheckBox* box, bool checked) {
    box->setChecked(checked);  // toggled runs ValidaOpcao only when the state changes
}

void TF_EtiquetaCodigoBarraSuprimentos::FormShow() {
    EdEmpresa->setText(zepra::EmpresaAtual().toString());
    EdEmpresaExit();

    Q_Impressora.close();
    Q_Impressora.open();
    DBLookupComboBox1->clear();
    const int linhas = Q_Impressora.recordCount();
    for (int i = 0; i < linhas; ++i) DBLookupComboBox1->addItem(Q_Impressora.valueAt(i, 1).toString());
    if (Q_Impressora.locate(QStringLiteral("ID_IMPRESSORA"), rtl::Variant(0))) {
        DBLookupComboBox1->setCurrentIndex(Q_Impressora.recNo());
    }
    oferecerFilasCups();

    dtDataEntrada1->setEnabled(false);
    dtDataEntrada2->setEnabled(false);
    setCheckedByCode(chNotaEntrada, true);
    habilitarEdit(EdMaterial, false);
    b_Material->setEnabled(false);
    B_Cancela->setEnabled(false);
    EdNotaEntrada->setFocus();
}

void TF_EtiquetaCodigoBarraSuprimentos::oferecerFilasCups() {
    // The machine's spooler queues, after the ports, each as "cups:QUEUE" (what the port text names).
    const QString texto = ComboBox1->currentText();
    for (int i = ComboBox1->count() - 1; i >= 0; --i) {
        if (labels::EhFilaCups(ComboBox1->itemText(i))) ComboBox1->removeItem(i);
    }
    for (const QString& fila : print::destinations()) {
        ComboBox1->addItem(labels::DesignacaoFilaCups(fila));
        ComboBox1->setItemData(ComboBox1->count() - 1, QStringLiteral("Fila de impressão (CUPS) ") + fila, Qt::ToolTipRole);
    }
    ComboBox1->setEditText(texto);
}

void TF_EtiquetaCodigoBarraSuprimentos::ValidaOpcao(QCheckBox* Sender) {
    if (chDataEntrada->isChecked()) {
        dtDataEntrada1->setEnabled(true);
        dtDataEntrada2->setEnabled(true);
        const QDate hoje = paraQDate(zepra::DataHoraServidor());
        dtDataEntrada1->setDate(hoje);
        dtDataEntrada2->setDate(hoje);
        if (Sender == chDataEntrada) {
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
        if (Sender == chNotaEntrada) setCheckedByCode(chMaterial, false);
    } else {
        habilitarEdit(EdNotaEntrada, false);
        b_NotaEntrada->setEnabled(false);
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
        cbEtiquetaConferenciaFisica->setChecked(false);
        cbEtiquetaConferenciaFisica->setEnabled(false);
    }
}

void TF_EtiquetaCodigoBarraSuprimentos::EdEmpresaExit() {
    const rtl::Variant nome = zepra::BuscaValorCampo(QStringLiteral("zepra_fis.empresa"), QStringLiteral("razao_social"),
                                                     QStringLiteral("codigo_empresa"), QString(),
                                                     rtl::Variant(EdEmpresa->text()));
    lblNomeEmpresa->setText(nome.isNull() ? QString() : nome.toString());
}

void TF_EtiquetaCodigoBarraSuprimentos::b_EmpresaClick() {
    EdEmpresa->setFocus();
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
    if (chDataEntrada->isChecked()) {
        linhas << QStringLiteral(" AND N.DATA_ENTRADA BETWEEN '") +
                      rtl::DateToStr(deQDate(dtDataEntrada1->date())) + QStringLiteral("' AND '") +
                      rtl::DateToStr(deQDate(dtDataEntrada2->date())) + QStringLiteral("'");
    }
    // The company enters as a number: a text that is not one is refused here.
    linhas << QStringLiteral("   AND N.CODIGO_EMPRESA = ") + rtl::IntToStr(inteiroDe(EdEmpresa->text()));
    if (vNotaEntrada > 0) linhas << QStringLiteral(" AND N.NOTA_ENTRADA = ") + rtl::IntToStr(vNotaEntrada);
    return ui::F_PesquisaGlobal2->Open(linhas.join(QLatin1Char('\n')), 5, 4, 1, ui::pgWordSearch);
}

void TF_EtiquetaCodigoBarraSuprimentos::b_NotaEntradaClick() {
    EdNotaEntrada->setFocus();
    ValidaEmpresa();
    const rtl::Variant chave = PesquisaNotaEntrada();
    if (!chave.isNull()) {
        vSeqNotaEntradaFlag = rtl::StrToInt(chave.toString());
        const rtl::Variant nota = zepra::BuscaValorCampo(
            QStringLiteral("zepra_mat.nota_entrada"), QStringLiteral("nota_entrada"),
            QStringLiteral("sequencial_nota_entrada"), QString(), chave);
        EdNotaEntrada->setText(nota.isNull() ? QString() : nota.toString());
        EdNotaEntradaExit();
    }
}

void TF_EtiquetaCodigoBarraSuprimentos::EdNotaEntradaExit() {
    if (EdNotaEntrada->text().isEmpty()) {
        lblNomeFornecedor->clear();
        return;
    }
    db::Query q;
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
        MessageDlg(QStringLiteral("Nota de Entrada não encontrada!"), mtInformation, this);
        EdNotaEntrada->setFocus();
        return;
    }
    if (q.fieldByName(QStringLiteral("NOTAS")).asInteger() < 2) {
        vSeqNotaEntradaFlag = 0;
        vSeqNotaEntrada = q.fieldByName(QStringLiteral("SEQUENCIAL_NOTA_ENTRADA")).asInteger();
        lblNomeFornecedor->setText(q.fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString());
        return;
    }
    vNotaEntrada = q.fieldByName(QStringLiteral("NOTA_ENTRADA")).asInteger();
    const rtl::Variant chave = PesquisaNotaEntrada();
    if (chave.isNull()) {
        MessageDlg(QStringLiteral("Nota de Entrada não encontrada ou não informada!"), mtInformation, this);
        EdNotaEntrada->setFocus();
        return;
    }
    vSeqNotaEntradaFlag = rtl::StrToInt(chave.toString());
    db::Query q2;
    q2.sql() << QStringLiteral("SELECT ") + kTag + QStringLiteral(" N.SEQUENCIAL_NOTA_ENTRADA, F.RAZAO_SOCIAL")
             << QStringLiteral("  FROM ZEPRA_MAT.NOTA_ENTRADA N, ZEPRA_MAT.FORNECEDOR F")
             << QStringLiteral(" WHERE N.CODIGO_FORNECEDOR = F.CODIGO_FORNECEDOR")
             << QStringLiteral("   AND N.SEQUENCIAL_NOTA_ENTRADA = :SEQUENCIAL_NOTA_ENTRADA");
    q2.paramByName(QStringLiteral("SEQUENCIAL_NOTA_ENTRADA")).setAsInteger(vSeqNotaEntradaFlag);
    q2.open();
    vNotaEntrada = 0;
    vSeqNotaEntradaFlag = 0;
    vSeqNotaEntrada = q2.fieldByName(QStringLiteral("SEQUENCIAL_NOTA_ENTRADA")).asInteger();
    lblNomeFornecedor->setText(q2.fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString());
}

void TF_EtiquetaCodigoBarraSuprimentos::EdMaterialExit() {
    const rtl::Variant nome =
        zepra::BuscaValorCampo(QStringLiteral("ZEPRA_MAT.MATERIAL"), QStringLiteral("NOME"),
                               QStringLiteral("CODIGO_MATERIAL"), QString(), rtl::Variant(EdMaterial->text()));
    lblNomeMaterial->setText(nome.isNull() ? QString() : nome.toString());
}

void TF_EtiquetaCodigoBarraSuprimentos::b_MaterialClick() {
    EdMaterial->setFocus();
    QString sql;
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
    ComboBox1->setEnabled(Q_Impressora.fieldByName(QStringLiteral("id_impressora")).asInteger() == 0);
    if (DBLookupComboBox1->currentIndex() != Q_Impressora.recNo()) DBLookupComboBox1->setCurrentIndex(Q_Impressora.recNo());
}

// ---- emission -------------------------------------------------------------------------------

void TF_EtiquetaCodigoBarraSuprimentos::abrirArquivos(const QString& empresa) {
    Q_Arquivos.close();
    Q_Arquivos.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsString(empresa);
    Q_Arquivos.open();
}

void TF_EtiquetaCodigoBarraSuprimentos::b_executaClick() {
    // A run cancelled a moment ago may still be printing its last label.
    if (worker_) worker_->waitFor();

    if (MessageDlg(QStringLiteral("Confirma a emissão de etiquetas?"), mtConfirmation, this) != QMessageBox::Yes) return;
    if (cbEtiquetaConferenciaFisica->isChecked()) {
        EmiteEtiquetaConferenciaFisica();
        return;
    }

    prepararSelecao();
    if (ed_quantidade->value() <= 0) {
        vTotalQuantidade = Q_Material.fieldByName(QStringLiteral("TOTAL_QUANTIDADE")).asInteger();
    } else {
        vTotalQuantidade = Q_Material.recordCount() * ed_quantidade->value();
    }

    B_Sair->setEnabled(false);
    b_executa->setEnabled(false);
    B_Cancela->setEnabled(true);
    lblStatus->setText(QStringLiteral("Processando Impressão de Etiquetas..."));
    BarEtiquetasPanel0->setText(kPainelImprimir + rtl::IntToStr(vTotalQuantidade));
    BarEtiquetasPanel1->setText(kPainelImpressas + QStringLiteral("0"));
    Gauge1->setMaximum(vTotalQuantidade);
    Gauge1->setValue(0);

    controlesDoTrabalhador_.reset();
    worker_ = std::make_unique<TMultiplasEtiquetas>(this);
    QPointer<TF_EtiquetaCodigoBarraSuprimentos> self(this);
    worker_->setOnTerminate([self] {
        if (!self) return;
        self->setProperty("zepraWorkerRunning", false);
        // An error that stopped the run reaches the operator (the screen keeps its running state
        // until Cancela); the silent abort after a message of the run's own is dropped there.
        if (std::exception_ptr erro = self->worker_ ? self->worker_->fatalException() : nullptr) {
            app::guarded([erro] { std::rethrow_exception(erro); });
        }
    });
    setProperty("zepraWorkerRunning", true);
    worker_->start();
}

void TF_EtiquetaCodigoBarraSuprimentos::prepararSelecao() {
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
    const bool porNota = chDataEntrada->isChecked() || chNotaEntrada->isChecked();
    if (ed_quantidade->value() <= 0 && !porNota) {
        MessageDlg(QStringLiteral("Quantidade etiquetas inválida !"), mtError, this);
        ed_quantidade->setFocus();
        rtl::Abort();
    }

    QStringList linhas;
    if (porNota) {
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
}

void TF_EtiquetaCodigoBarraSuprimentos::b_visualizaClick() {
    // The preview builds its labels with the queries a run uses.
    if (workerRunning()) {
        MessageDlg(QStringLiteral("Aguarde o fim da impressão para visualizar as etiquetas."), mtInformation, this);
        rtl::Abort();
    }
    if (cbEtiquetaConferenciaFisica->isChecked()) {
        MessageDlg(QStringLiteral("A visualização não está disponível para a Etiqueta Conferência Física Suprimentos."),
                   mtInformation, this);
        rtl::Abort();
    }
    prepararSelecao();
    // The run's labels, material by material, with the quantities the worker takes.
    struct Item {
        int codigo;
        qint64 ate;  // the last label of this material, counted from the run's first
    };
    std::vector<Item> plano;
    qint64 total = 0;
    const int quantidade = ed_quantidade->value();
    for (Q_Material.first(); !Q_Material.eof(); Q_Material.next()) {
        const qint64 n =
            quantidade < 1 ? Q_Material.fieldByName(QStringLiteral("QUANTIDADE")).asInteger() : quantidade;
        if (n <= 0) continue;
        total += n;
        plano.push_back({Q_Material.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asInteger(), total});
    }
    if (total == 0) {
        MessageDlg(QStringLiteral("A seleção não tem etiquetas a imprimir."), mtInformation, this);
        rtl::Abort();
    }
    auto material = [plano](qint64 numero) {
        const auto it = std::lower_bound(plano.begin(), plano.end(), numero,
                                         [](const Item& item, qint64 n) { return item.ate < n; });
        return it == plano.end() ? 0 : it->codigo;
    };
    // The station's resolution, as the template printer reads it ("1" for anything it does not know).
    const QString resolucao = labels::TModeloZPL::ResolucaoEstacao();
    FontePrevia fonte;
    fonte.total = total;
    fonte.dpmm = resolucao == QStringLiteral("3") ? 24 : resolucao == QStringLiteral("2") ? 12 : 8;
    fonte.descrever = [material](qint64 numero) { return QStringLiteral("Material %1").arg(material(numero)); };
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
    TF_VisualizaEtiquetas previa(std::move(fonte), this);
    previa.exec();
}

void TF_EtiquetaCodigoBarraSuprimentos::B_CancelaClick() {
    B_Sair->setEnabled(true);
    b_executa->setEnabled(true);
    B_Cancela->setEnabled(false);
    lblStatus->setText(QStringLiteral("Processo Cancelado"));
    if (worker_) worker_->terminate();
}

bool TF_EtiquetaCodigoBarraSuprimentos::workerRunning() const {
    return worker_ && worker_->started() && !worker_->finished();
}

void TF_EtiquetaCodigoBarraSuprimentos::pararTrabalhador() {
    if (!worker_) return;
    worker_->terminate();
    worker_->waitFor();
}

void TF_EtiquetaCodigoBarraSuprimentos::finalizarExecucao() {
    lblStatus->setText(QStringLiteral("Processamento Concluído!"));
    B_Sair->setEnabled(true);
    b_executa->setEnabled(true);
    B_Cancela->setEnabled(false);
}

TF_EtiquetaCodigoBarraSuprimentos::Controles TF_EtiquetaCodigoBarraSuprimentos::lerControlesAqui() {
    Controles c;
    c.empresa = EdEmpresa->text();
    c.material = EdMaterial->text();
    c.porta = ComboBox1->currentText();
    c.comandoLote = Q_Impressora.active() && !Q_Impressora.isEmpty()
                        ? Q_Impressora.fieldByName(QStringLiteral("comando_lote")).asString()
                        : QString();
    c.quantidade = ed_quantidade->value();
    c.dataEntrada = chDataEntrada->isChecked();
    c.notaEntrada = chNotaEntrada->isChecked();
    c.materialMarcado = chMaterial->isChecked();
    c.data1 = deQDate(dtDataEntrada1->date());
    c.data2 = deQDate(dtDataEntrada2->date());
    return c;
}

TF_EtiquetaCodigoBarraSuprimentos::Controles TF_EtiquetaCodigoBarraSuprimentos::lerControles() {
    if (controlesDoTrabalhador_ && worker_ && QThread::currentThread() != thread()) return *controlesDoTrabalhador_;
    Controles c;
    app::Thread::synchronize([&] { c = lerControlesAqui(); });
    return c;
}

void TF_EtiquetaCodigoBarraSuprimentos::Q_MaterialBeforeOpen(db::Query& q) {
    const Controles c = lerControles();
    if (c.dataEntrada || c.notaEntrada) {
        if (db::Param* p = q.findParam(QStringLiteral("CODIGO_EMPRESA"))) p->setAsInteger(inteiroDe(c.empresa));
    }
    if (c.dataEntrada) {
        if (db::Param* p = q.findParam(QStringLiteral("DATA_INICIAL"))) p->setAsDate(c.data1);
        if (db::Param* p = q.findParam(QStringLiteral("DATA_FINAL"))) p->setAsDate(c.data2);
    }
    if (c.notaEntrada) {
        if (db::Param* p = q.findParam(QStringLiteral("SEQUENCIAL_NOTA_ENTRADA"))) p->setAsInteger(vSeqNotaEntrada);
    } else {
        vSeqNotaEntrada = 0;
    }
    if (c.materialMarcado) {
        if (db::Param* p = q.findParam(QStringLiteral("CODIGO_MATERIAL"))) p->setAsInteger(inteiroDe(c.material));
    }
}

void TF_EtiquetaCodigoBarraSuprimentos::EmiteEtiquetaConferenciaFisica() {
    Q_LayoutConferenciaFisica.close();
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
    if (vazio) recusar(verifique + QStringLiteral("ele não foi encontrado."));
    if (Q_LayoutConferenciaFisica.fieldByName(QStringLiteral("ativo")).asInteger() == 0) {
        recusar(QStringLiteral("Layout (") + id + QStringLiteral(" - ") + descricao +
                QStringLiteral(") encontra-se inativo!!"));
    }
    const QString sql = Q_LayoutConferenciaFisica.fieldByName(QStringLiteral("sql")).asString();
    if (!sql.contains(QStringLiteral(":QUANTIDADE "))) {
        recusar(verifique + QStringLiteral("ele não possui o parâmetro \"QUANTIDADE\"."));
    }
    QString codigoBarras;
    bool temCodigoBarras = false;
    {
        db::Query teste;
        try {
            teste.sql() << sql;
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
            recusar(QStringLiteral("O Layout (") + id + QStringLiteral(" - ") + descricao +
                    QStringLiteral(") encontra-se inválido!") + QStringLiteral("\r") +
                    QStringLiteral("Erro retornado: ") + mensagemDe(e));
        }
        if (db::Field* f = teste.findField(QStringLiteral("codigo_barras"))) {
            temCodigoBarras = true;
            codigoBarras = f->asString();
        }
    }
    if (!temCodigoBarras) recusar(verifique + QStringLiteral("ele não possui o campo \"codigo_barras\"."));
    if (ed_pecas->value() > 1 &&
        !(codigoBarras.contains(QStringLiteral("(2)")) && codigoBarras.contains(QStringLiteral("(Q)")))) {
        recusar(verifique + QStringLiteral("o campo codigo_barras não possui os campos \"(2)\" e \"(Q)\"."));
    }
    const int quantidade = ed_quantidade->value();
    Gauge1->setMaximum(std::max(quantidade, 0));
    BarEtiquetasPanel0->setText(kPainelImprimir + rtl::IntToStr(quantidade));
    BarEtiquetasPanel1->setText(kPainelImpressas + QStringLiteral("0"));
    // One generator job per label; the printer lock makes the jobs print one after the other. The
    // counters count jobs handed over. The jobs share one print run (one spooler job, one network
    // connection, one port file); the last job to end closes it.
    auto execucao = std::make_shared<labels::ExecucaoImpressao>();
    execucao->setEstrada(labels::kEstradaConferencia);
    for (int i = 1; i <= quantidade; ++i) {
        labels::TEtiqueta etq;
        etq.execucaoImpressao = execucao;
        etq.portaImpressora = rtl::Trim(ComboBox1->currentText());
        etq.idLayoutImpressao = Q_LayoutConferenciaFisica.fieldByName(QStringLiteral("id_layout_exp")).asFloat();
        etq.idIdioma = Q_LayoutConferenciaFisica.fieldByName(QStringLiteral("id_idioma")).asFloat();
        etq.codigoEmpresa = EdEmpresa->text();
        etq.qtdEtiquetas = 1;
        etq.qtdPC = ed_pecas->value();
        etq.usaSpoolImpressora = false;
        etq.imprimeTesteira = true;
        etq.geraLoteEntrada = false;
        etq.validaTesteira = false;
        etq.atualizaPrateleira = false;
        etq.codigoProduto = EdMaterial->text();
        labels::TGeraEtiquetaTesteira::CriarEtq(etq, false);
        Gauge1->setValue(i);
        BarEtiquetasPanel1->setText(kPainelImpressas + rtl::IntToStr(i));
    }
}

// ---- worker -----------------------------------------------------------------------------------

void TMultiplasEtiquetas::AtualizaStatus() {
    tela_->Gauge1->setValue(cont);
    tela_->BarEtiquetasPanel0->setText(kPainelImprimir + rtl::IntToStr(tela_->vTotalQuantidade - cont));
    tela_->BarEtiquetasPanel1->setText(kPainelImpressas + rtl::IntToStr(cont));
}

void TMultiplasEtiquetas::execute() {
    // The run's labels leave through one print run: a file port collects them, a network printer
    // keeps one connection, a spooler queue gets one job; Cancela reaches a write that waits.
    labels::ExecucaoImpressao execucao;
    execucao.setEstrada(labels::kEstradaSuprimento);
    labels::EscopoImpressao escopo(execucao, {[this] { return terminated(); },
                                              [this](const QString& aviso) {
                                                  synchronize([&] { MessageDlg(aviso, mtInformation, tela_); });
                                              },
                                              {}});
    // However the body ends, the run is closed on this thread (a cancelled run quickly).
    struct Fechamento {
        labels::EscopoImpressao& escopo;
        bool feito = false;
        ~Fechamento() {
            if (!feito) escopo.fechar();
        }
    } fechamento{escopo};

    // Each status update also takes the screen's values the next label reads: one hand-over per label.
    const auto atualizar = [this] {
        AtualizaStatus();
        tela_->controlesDoTrabalhador_ = tela_->lerControlesAqui();
    };
    synchronize(atualizar);
    cont = 0;
    db::Query& material = tela_->Q_Material;
    material.close();
    material.open();
    material.first();
    while (!material.eof()) {
        const int quantidade = tela_->lerControles().quantidade;
        tela_->vQuantidade = quantidade < 1 ? material.fieldByName(QStringLiteral("QUANTIDADE")).asInteger() : quantidade;
        tela_->vCodigoMaterial = material.fieldByName(QStringLiteral("CODIGO_MATERIAL")).asInteger();
        escopo.descrever({QString(), 0, QString(), tela_->vCodigoMaterial, tela_->vSeqNotaEntrada});
        for (int i = 0; i < tela_->vQuantidade; ++i) {
            if (terminated()) return;
            tela_->Gera_Etiqueta();
            ++cont;
            synchronize(atualizar);
        }
        material.next();
    }
    // Labels the spooler or a network printer had taken without error and then did not print are
    // not printed: the count says so, and the operator is told why.
    fechamento.feito = true;
    const labels::ResumoSaida resumo = escopo.fechar();
    if (resumo.tardias > 0) {
        cont -= static_cast<int>(resumo.tardias);
        synchronize(atualizar);
        const QString texto = QStringLiteral("%1 etiqueta(s) não foram impressas:\r").arg(resumo.tardias) + resumo.texto();
        synchronize([&] { MessageDlg(texto, mtError, tela_); });
    }
    synchronize([this] { tela_->finalizarExecucao(); });
}

// ---- opening ----------------------------------------------------------------------------------

void AbreEtiquetaSuprimentos(TF_EtiquetaCodigoBarraSuprimentos* form, bool Modal) {
    if (Modal) {
        // The modal form is freed when this step ends, shown or not.
        std::unique_ptr<TF_EtiquetaCodigoBarraSuprimentos> dono(form);
        const double servidor = RelogioServidor()();
        const double local = RelogioLocal()();
        if (servidor - 0.125 > local || servidor + 0.125 < local) {
            MessageDlg(QStringLiteral("Data/hora do servidor é muito diferente do computador local."), mtWarning,
                       nullptr);
        } else {
            form->exec();
        }
        return;
    }
    RelogioServidor()();  // the server is asked in both modes
    formulariosAbertos().emplace_back(form);
    form->show();
}

void Ex_F_EtiquetaCodigoBarraSuprimentos(bool Modal) {
    auto* form = new TF_EtiquetaCodigoBarraSuprimentos;
    if (!Modal) {
        if (app::Application* a = app::Application::current()) a->own(form);
    }
    F_EtiquetaCodigoBarraSuprimentos = form;
    AbreEtiquetaSuprimentos(form, Modal);
}

void LiberarFormularios() {
    auto& forms = formulariosAbertos();
    for (auto it = forms.rbegin(); it != forms.rend(); ++it) {
        if (*it) delete it->data();
    }
    forms.clear();
}

}  // namespace supply
