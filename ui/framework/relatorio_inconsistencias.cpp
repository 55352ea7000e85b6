/*
 * Paints the inconsistency report onto a QPrinter with QPainter. print runs the beforePrint hook,
 * forces an A4 portrait layout and hands the printer and the report's header labels to Pintor.
 * Pintor::run computes the printable size, the fonts, the footer top and the six column positions
 * once. It then paints a header, one detail band per row and a footer on each page. detalhe breaks
 * the page whenever its next line would cross into the footer, and novaPagina finishes the page
 * being left with its footer before starting the next. run returns the page counter, or 0 when the
 * painter cannot begin.
 */
#include "ui/framework/relatorio_inconsistencias.h"

#include "platform/core/sysutils.h"

#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

namespace ui {

namespace {

// One report column: the title printed in the header row, its width in millimetres and whether its
// text is right-aligned.
struct Coluna {
    const char* titulo;
    double larguraMm;  // 0: the rest of the page
    bool direita;
};

// Empresa, Data, Chave, Espécie, Documento, Descrição.
const Coluna kColunas[] = {
    {"Empresa", 16, true}, {"Data", 20, false},      {"Chave", 18, true},
    {"Espécie", 26, false}, {"Documento", 30, false}, {"Descrição", 0, false},
};
// Must equal the number of entries in kColunas, since run and cabecalho index kColunas, colX_ and
// colW_ up to it; detalhe treats index 5 as the description column.
constexpr int kNumColunas = 6;
constexpr double kEspacoMm = 2.5;  // gap between columns

// Painting state for one print: p_ is open on printer_ only between begin and end in run, and y_
// is the vertical cursor in device pixels that cabecalho resets below the header and detalhe
// advances.
class Pintor {
public:
    Pintor(QPrinter& printer, const RelatorioInconsistencias& r) : printer_(printer), r_(r) {}

    int run(const std::vector<LinhaInconsistencia>& linhas) {
        // If the painter cannot begin on the printer, nothing is painted and the page count is 0.
        if (!p_.begin(&printer_)) {
            return 0;
        }
        // Only the width and height of the paint rect are used; all drawing starts at x = 0 and y
        // = 0 and works in device pixels, so every millimetre value goes through mm().
        area_ = printer_.pageLayout().paintRectPixels(printer_.resolution());
        largura_ = area_.width();
        altura_ = area_.height();
        fonteTitulo_ = QFont(QStringLiteral("Arial"), 12, QFont::Bold);
        fonteCabecalho_ = QFont(QStringLiteral("Arial"), 8, QFont::Bold);
        fonteDetalhe_ = QFont(QStringLiteral("Arial"), 8);
        const double linhaDetalhe = QFontMetricsF(fonteDetalhe_, &printer_).lineSpacing();
        // The footer band is three detail line-spacings tall at the bottom of the area: rodape
        // draws its rule at this top and its text half a line below it, and detalhe breaks the
        // page when a line would end below it.
        topoRodape_ = altura_ - 3 * linhaDetalhe;

        // Columns run left to right with a 2.5 mm gap after each; the width-0 last column takes
        // what is left. With 6.35 mm side margins A4 leaves 197.3 mm, the five fixed columns and
        // their gaps use 110 + 12.5 = 122.5 mm, so the description gets about 74.8 mm.
        double x = 0;
        for (int i = 0; i < kNumColunas; ++i) {
            const double w = kColunas[i].larguraMm > 0 ? mm(kColunas[i].larguraMm) : largura_ - x;
            colX_[i] = x;
            colW_[i] = w;
            x += w + mm(kEspacoMm);
        }

        // The first page has no page before it, so no footer is painted yet.
        novaPagina(false);
        for (const LinhaInconsistencia& l : linhas) {
            detalhe(l, linhaDetalhe);
        }
        // novaPagina only paints the footer of a page it leaves, so the last page gets its footer
        // here.
        rodape();
        p_.end();
        // With no rows this is still 1: one page with the header and footer only.
        return pagina_;
    }

private:
    // At 300 dpi, mm(25.4) is 300 pixels and mm(16) is about 189.
    double mm(double v) const { return v * printer_.resolution() / 25.4; }

    // Draws s vertically centred in a w by h cell, cut with an ellipsis on the right when wider
    // than w. The metrics come from the painter's current font, so callers set the font first.
    void texto(double x, double y, double w, double h, const QString& s, bool direita) {
        const QFontMetricsF fm(p_.font(), &printer_);
        const QString cabe = fm.elidedText(s, Qt::ElideRight, w);
        p_.drawText(QRectF(x, y, w, h), (direita ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, cabe);
    }

    // The page number rises before the header is drawn, so the footer painted later on this page
    // reads the new number.
    void novaPagina(bool anterior) {
        if (anterior) {
            rodape();
            printer_.newPage();
        }
        ++pagina_;
        cabecalho();
    }

    // Leaves y_ 1 mm below the second rule, where the first detail band starts, and leaves the
    // header font on the painter.
    void cabecalho() {
        double y = 0;
        p_.setPen(QPen(Qt::black, mm(0.2)));
        p_.setFont(fonteTitulo_);
        const double hTitulo = QFontMetricsF(fonteTitulo_, &printer_).lineSpacing();
        p_.drawText(QRectF(0, y, largura_, hTitulo), Qt::AlignHCenter | Qt::AlignVCenter,
                    QStringLiteral("Relação Inconsistências Contabilização"));
        y += hTitulo + mm(1);

        p_.setFont(fonteCabecalho_);
        const double h = QFontMetricsF(fonteCabecalho_, &printer_).lineSpacing();
        // Labels take a fixed 16 mm; each value fills the rest of the width and is elided when
        // longer.
        const double rotulo = mm(16);
        texto(0, y, rotulo, h, QStringLiteral("Empresa:"), false);
        p_.setFont(fonteDetalhe_);
        texto(rotulo, y, largura_ - rotulo, h, r_.pplbEmpresa, false);
        y += h;
        p_.setFont(fonteCabecalho_);
        texto(0, y, rotulo, h, QStringLiteral("Período:"), false);
        p_.setFont(fonteDetalhe_);
        texto(rotulo, y, largura_ - rotulo, h, r_.pplbPeriodo, false);
        y += h + mm(1);

        p_.drawLine(QPointF(0, y), QPointF(largura_, y));
        y += mm(0.8);
        p_.setFont(fonteCabecalho_);
        for (int i = 0; i < kNumColunas; ++i) {
            texto(colX_[i], y, colW_[i], h, QString::fromUtf8(kColunas[i].titulo), kColunas[i].direita);
        }
        y += h + mm(0.8);
        p_.drawLine(QPointF(0, y), QPointF(largura_, y));
        y_ = y + mm(1);
    }

    // Sets its own font and pen, so it can run between detail bands. The width splits into thirds:
    // fixed text on the left, the issue date in the middle, the page number right-aligned.
    void rodape() {
        p_.setFont(fonteDetalhe_);
        p_.setPen(QPen(Qt::black, mm(0.2)));
        const double h = QFontMetricsF(fonteDetalhe_, &printer_).lineSpacing();
        const double y = topoRodape_ + h / 2;
        p_.drawLine(QPointF(0, topoRodape_), QPointF(largura_, topoRodape_));
        const double terco = largura_ / 3;
        texto(0, y, terco, h, QStringLiteral("Zepra - Sistemas Corporativos - RB"), false);
        texto(terco, y, terco, h, QStringLiteral("Emissão: ") + rtl::DateToStr(rtl::Date()), false);
        texto(2 * terco, y, terco, h, QStringLiteral("Pag.: ") + QString::number(pagina_), true);
    }

    // One detail band: the fixed columns on its first line, the description in full below each
    // other, continued on the next page when the band does not fit.
    void detalhe(const LinhaInconsistencia& l, double h) {
        p_.setFont(fonteDetalhe_);
        // A text layout breaks lines only at the Unicode line separator, not at CR or LF.
        QString descricao = l.descricaoErro;
        descricao.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
        descricao.replace(QLatin1Char('\r'), QChar::LineSeparator);
        descricao.replace(QLatin1Char('\n'), QChar::LineSeparator);
        // Lines wrap at word boundaries within the description column's width, and inside a word
        // when one word alone is wider than the column.
        QTextLayout layout(descricao, fonteDetalhe_, &printer_);
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        QStringList linhas;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(colW_[5]);
            // Each line is kept as a slice of the text; trimming drops the spaces left at the wrap
            // points.
            linhas << descricao.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        // An empty description still yields one line, so the row's fixed columns are printed.
        if (linhas.isEmpty()) {
            linhas << QString();
        }

        for (int i = 0; i < linhas.size(); ++i) {
            // Checked before every line, so a long description continues on the next page. The
            // font is set again after a break because cabecalho leaves its header font on the
            // painter.
            if (y_ + h > topoRodape_) {
                novaPagina(true);
                p_.setFont(fonteDetalhe_);
            }
            // The fixed columns go only on the band's first line; when the break comes before that
            // line, they print on the new page with it.
            if (i == 0) {
                const QString valores[] = {l.empresa, l.data, l.chave, l.especie, l.documento};
                for (int c = 0; c < 5; ++c) {
                    texto(colX_[c], y_, colW_[c], h, valores[c], kColunas[c].direita);
                }
            }
            // Drawn without texto, so the line is never elided; the layout already fitted it to
            // colW_[5].
            p_.drawText(QRectF(colX_[5], y_, colW_[5], h), Qt::AlignLeft | Qt::AlignVCenter, linhas[i]);
            y_ += h;
        }
        // The 0.5 mm gap between bands is not checked against the footer; only the next line is.
        y_ += mm(0.5);
    }

    QPrinter& printer_;
    const RelatorioInconsistencias& r_;
    QPainter p_;
    QRectF area_;
    double largura_ = 0;
    double altura_ = 0;
    double topoRodape_ = 0;
    double y_ = 0;
    // Starts at 0 so the first novaPagina makes it 1.
    int pagina_ = 0;
    double colX_[kNumColunas] = {};
    double colW_[kNumColunas] = {};
    QFont fonteTitulo_;
    QFont fonteCabecalho_;
    QFont fonteDetalhe_;
};

}  // namespace

// beforePrint runs first so it can fill pplbEmpresa and pplbPeriodo before the header reads them.
// The page layout then replaces whatever the caller had set on the printer.
int RelatorioInconsistencias::print(QPrinter& printer, const std::vector<LinhaInconsistencia>& linhas) {
    if (beforePrint) {
        beforePrint();
    }
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(6.35, 6.35, 6.35, 19.05), QPageLayout::Millimeter));
    Pintor pintor(printer, *this);
    return pintor.run(linhas);
}

}  // namespace ui
