// ValidarTesteira: the checks a production box must pass against its production order, the product
// and the plant parameters before it is registered and printed. The first failing check decides the
// message; only the raw-material return balance can add a second one.

#include "data/zepra_routines.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/cache_trabalho.h"
#include "labels/rastreio_materia_prima.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"

#include <cmath>
#include <exception>

namespace labels {

namespace validacao {

void Rejeitar(TGeraEtiquetaTesteira& g, const QString& texto, int tamanhoFonte) {
    g.validouEtq = false;
    g.Mensagem(texto, tamanhoFonte, true);
}

bool Excede(long double a, long double b) {
    return std::llround((a - b) * 1e6L) > 0;
}

}  // namespace validacao

namespace {

using validacao::Excede;
using validacao::Rejeitar;

// A lookup whose failure counts as not found; its statement stays prepared for the job's boxes.
rtl::Variant BuscarOuNulo(TGeraEtiquetaTesteira& g, int chaveCache, const QString& tabela, const QString& campo,
                          const QString& chave, const QString& condicao, const rtl::Variant& valor) {
    try {
        return g.cacheTrabalho().busca(chaveCache, tabela, campo, chave, condicao).Buscar(valor);
    } catch (const std::exception&) {
        return rtl::Variant::null();
    }
}

// A number written into a statement: converted first, so only digits, sign and "." reach the text.
QString NumeroSql(const rtl::Variant& v) {
    rtl::FormatSettings fs = rtl::FormatSettings::instance();
    fs.decimalSeparator = u'.';
    fs.thousandSeparator = u',';
    return rtl::FloatToStr(v.toDouble(), fs);
}

void ValidarCodigoFabrica(TGeraEtiquetaTesteira& g) {
    const TEtiqueta& e = g.etiqueta;
    if (e.imprimeCodigoFabricaCodBar && e.codigoFabricaCodBar.isEmpty())
        Rejeitar(
            g,
            QStringLiteral("É necessário parametrizar o Código de Fábrica no Cadastro de Linhas de Produção! "
                           "Linha código => ") +
                rtl::FloatToStr(static_cast<double>(e.idLinhaProducao)),
            20);
}

void ValidarSituacaoItem(TGeraEtiquetaTesteira& g) {
    const TEtiqueta& e = g.etiqueta;
    QString texto;
    int tamanho = 35;
    try {
        db::Query& q = g.cacheTrabalho().consulta(
            kConsultaSituacaoItem, g.dataBaseNameThread,
            {QStringLiteral("select /*PRG #8214*/ i.situacao, i.quantidade_produzida"),
             QStringLiteral("  from zepra_pcp.item_tabela_pcp i, zepra_ven.produto p"),
             QStringLiteral(" where i.sequencial_produto = p.sequencial_produto"),
             QStringLiteral("   and i.id_item_tabela_pcp = :id_item_tabela_pcp"),
             QStringLiteral("   and p.codigo_produto = :codigo_produto")});
        const TFechaAoSair fecha(q);
        q.paramByName(QStringLiteral("id_item_tabela_pcp")).setAsFloat(e.idItemTabelaPcp.toDouble());
        q.paramByName(QStringLiteral("codigo_produto")).setAsString(e.codigoProduto);
        q.open();
        const QString situacao = q.fieldByName(QStringLiteral("situacao")).asString();
        const double produzida = q.fieldByName(QStringLiteral("quantidade_produzida")).asFloat();
        if (situacao == QStringLiteral("P")) {
            texto = QStringLiteral("Item em Pausa!");
        } else if (situacao == QStringLiteral("C")) {
            texto = QStringLiteral("Item já concluído!");
        } else if (produzida > 0) {
            texto =
                QStringLiteral(
                    "Operação não permitida! Já existe lançamento de produção manual para este produto ") +
                e.codigoProduto + QStringLiteral(" e OP ") + rtl::FloatToStr(e.idTabelaPcp.toDouble()) +
                QStringLiteral(" !");
            tamanho = 18;
        }
    } catch (const rtl::Exception& ex) {
        texto = ex.message();
        tamanho = 12;
    } catch (const std::exception& ex) {
        texto = QString::fromUtf8(ex.what());
        tamanho = 12;
    }
    if (!texto.isEmpty())
        Rejeitar(g, texto, tamanho);
}

// Boxes registered for the order item and their weight, with the item's state and its plan (the
// quantity to produce plus its tolerance). No row: no box of the item is registered.
struct ProduzidoItem {
    bool registrado = false;
    double caixas = 0;
    long double peso = 0;
    QString situacao;
    double quantidadeProduzir = 0;
};

// Reads the item's figures from one of the two statements below (same binds, same columns); `peso`
// comes in `partesPorUnidade` parts of the weight's unit.
ProduzidoItem LerProduzido(db::Query& q, const TEtiqueta& e, long double partesPorUnidade) {
    q.paramByName(QStringLiteral("id_tabela_pcp")).setAsFloat(e.idTabelaPcp.toDouble());
    q.paramByName(QStringLiteral("id_item_tabela_pcp")).setAsFloat(e.idItemTabelaPcp.toDouble());
    q.paramByName(QStringLiteral("codigo_produto")).setAsString(e.codigoProduto);
    q.open();
    ProduzidoItem r;
    if (q.isEmpty()) return r;
    r.registrado = true;
    r.caixas = q.fieldByName(QStringLiteral("quantidade")).asFloat();
    r.peso = static_cast<long double>(q.fieldByName(QStringLiteral("peso")).asFloat()) / partesPorUnidade;
    r.situacao = q.fieldByName(QStringLiteral("situacao")).asString();
    r.quantidadeProduzir = q.fieldByName(QStringLiteral("quantidade_produzir")).asFloat();
    return r;
}

const QString kQuantidadeProduzir = QStringLiteral(
    "       i.quantidade_produzir + ((i.quantidade_produzir * nvl(i.tolerancia,0))/100) quantidade_produzir");

// The running totals the database keeps per order item: one row whatever the item's size, the weight
// in thousandths summed exactly.
ProduzidoItem LerTotalItem(TGeraEtiquetaTesteira& g) {
    db::Query& q = g.cacheTrabalho().consulta(
        kConsultaTotalItem, g.dataBaseNameThread,
        {QStringLiteral("select /*PRG #8214*/ t.caixas quantidade, t.peso_milesimos peso, i.situacao,"),
         kQuantidadeProduzir,
         QStringLiteral("  from zepra_ven.produto p, zepra_pcp.lote_entrada_total_item t, zepra_pcp.item_tabela_pcp i"),
         QStringLiteral(" where t.id_tabela_pcp = i.id_tabela_pcp"),
         QStringLiteral("   and p.sequencial_produto = t.sequencial_produto"),
         QStringLiteral("   and p.sequencial_produto = i.sequencial_produto"),
         QStringLiteral("   and t.id_tabela_pcp = :id_tabela_pcp"),
         QStringLiteral("   and p.codigo_produto = :codigo_produto"),
         QStringLiteral("   and t.id_item_tabela_pcp = :id_item_tabela_pcp"),
         QStringLiteral("   and i.id_item_tabela_pcp = :id_item_tabela_pcp"),
         QStringLiteral("   and t.caixas > 0")});
    const TFechaAoSair fecha(q);
    return LerProduzido(q, g.etiqueta, 1000);
}

// The same figures summed over the item's boxes: a database installed before the running totals.
ProduzidoItem SomarCaixasItem(TGeraEtiquetaTesteira& g) {
    db::Query q(g.dataBaseNameThread);
    q.setSql({QStringLiteral("select /*PRG #8214*/ COUNT(1) quantidade, SUM(l.peso) peso, i.situacao,"),
              kQuantidadeProduzir,
              QStringLiteral("  from zepra_ven.produto p, zepra_pcp.lote_entrada l, zepra_pcp.item_tabela_pcp i"),
              QStringLiteral(" where l.id_tabela_pcp = i.id_tabela_pcp"),
              QStringLiteral("   and p.sequencial_produto = l.sequencial_produto"),
              QStringLiteral("   and p.sequencial_produto = i.sequencial_produto"),
              QStringLiteral("   and l.id_tabela_pcp = :id_tabela_pcp"),
              QStringLiteral("   and p.codigo_produto = :codigo_produto"),
              QStringLiteral("   and l.id_item_tabela_pcp = :id_item_tabela_pcp"),
              QStringLiteral("   and i.id_item_tabela_pcp = :id_item_tabela_pcp"),
              QStringLiteral(" group by i.situacao, i.quantidade_produzir, i.tolerancia")});
    return LerProduzido(q, g.etiqueta, 1);
}

ProduzidoItem ProduzidoDoItem(TGeraEtiquetaTesteira& g) {
    try {
        return LerTotalItem(g);
    } catch (const rtl::EDatabaseError& ex) {
        // ORA-00942: the totals table is not there.
        if (ex.errorCode() != 942 && !ex.message().startsWith(QStringLiteral("ORA-00942"))) throw;
    }
    return SomarCaixasItem(g);
}

// The box that crosses the planned quantity (with its tolerance) closes the item; it is still
// accepted unless it returns raw material.
void ValidarQuantidadeProgramada(TGeraEtiquetaTesteira& g) {
    const TEtiqueta& e = g.etiqueta;
    bool ultrapassou = false;
    try {
        const ProduzidoItem p = ProduzidoDoItem(g);
        if (!p.registrado || p.situacao != QStringLiteral("A"))
            return;

        long double total;
        if (e.unidadeMedidaProduto == QStringLiteral("U"))
            total = p.caixas + (e.etiquetaRetornoMateriaPrima ? e.qtdEtiquetas : 1);
        else
            total = p.peso + (e.etiquetaRetornoMateriaPrima ? static_cast<long double>(e.pesoRetornoMateriaPrima)
                                                            : e.pesoLiquido);
        if (!Excede(total, p.quantidadeProduzir))
            return;

        db::Query upd(g.dataBaseNameThread);
        upd.setSql({QStringLiteral("update /*PRG #8214*/ zepra_pcp.item_tabela_pcp set situacao = 'C'"),
                    QStringLiteral(" where id_item_tabela_pcp = :id_item_tabela_pcp"),
                    QStringLiteral("   and sequencial_produto = :sequencial_produto")});
        upd.paramByName(QStringLiteral("id_item_tabela_pcp")).setAsFloat(e.idItemTabelaPcp.toDouble());
        upd.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(e.sequencialProduto);
        upd.execSQL();
        ultrapassou = true;
    } catch (const std::exception&) {
        // The plan is advisory here: a failure neither stops nor fails the box.
    }
    if (ultrapassou && e.etiquetaRetornoMateriaPrima)
        Rejeitar(g, QStringLiteral("Peso do retorno Matéria-Prima, ultrapassou o item programado na OP!"),
                 35);
}

void ValidarIdioma(TGeraEtiquetaTesteira& g) {
    const TEtiqueta& e = g.etiqueta;
    rtl::Variant descricao = rtl::Variant::null();
    try {
        descricao = BuscarOuNulo(g, kBuscaIdioma, QStringLiteral("ZEPRA_VEN.PRODUTO_PCP"), QStringLiteral("DESCRICAO"),
                                 QStringLiteral("SEQUENCIAL_PRODUTO"),
                                 QStringLiteral("ID_IDIOMA = ") + NumeroSql(e.idIdioma), e.sequencialProduto);
    } catch (const std::exception&) {
        descricao = rtl::Variant::null();
    }
    if (descricao.isNull())
        Rejeitar(g, QStringLiteral("Idioma não cadastrado para o produto selecionado!"), 20);
}

void ValidarFaixaPeso(TGeraEtiquetaTesteira& g) {
    const TEtiqueta& e = g.etiqueta;
    if (e.pesoLiquido > e.pesoMaximo || e.pesoLiquido < e.pesoMinimo)
        Rejeitar(g,
                 QStringLiteral("Peso inválido!\rDeve estar entre ") +
                     rtl::FormatFloat(QStringLiteral("0.000 Kg"), static_cast<double>(e.pesoMinimo)) +
                     QStringLiteral(" e ") +
                     rtl::FormatFloat(QStringLiteral("0.000 Kg"), static_cast<double>(e.pesoMaximo)),
                 23);
}

// Checks 4 to 16: the order, lot, product, pieces, weights and the order item.
void ValidarOrdemProducao(TGeraEtiquetaTesteira& g) {
    const TEtiqueta& e = g.etiqueta;
    const rtl::Variant ordem =
        BuscarOuNulo(g, kBuscaOrdem, QStringLiteral("ZEPRA_PCP.TABELA_PCP"), QStringLiteral("ID_TABELA_PCP"),
                     QStringLiteral("ID_TABELA_PCP"), QString(), e.idTabelaPcp);
    const rtl::Variant lote =
        BuscarOuNulo(g, kBuscaLote, QStringLiteral("ZEPRA_PCP.PARAMETRO_LOTE"), QStringLiteral("Numero_Lote"),
                     QStringLiteral("Numero_Lote"), QString(), e.numeroLote);

    if (g.validouEtq && ordem.isNull())
        Rejeitar(g, QStringLiteral("Ordem de Produção não informada!\rÉ necessário Informar!"), 24);
    if (g.validouEtq && lote.isNull())
        Rejeitar(g, QStringLiteral("Informe o Lote!"), 35);
    if (g.validouEtq && rtl::Trim(e.codigoProduto).isEmpty())
        Rejeitar(g, QStringLiteral("Informe o Produto!"), 35);
    if (g.validouEtq && e.qtdPC == 0)
        Rejeitar(g, QStringLiteral("Informe a Quantidade de Peças!"), 35);
    if (g.validouEtq && e.validaTara && e.tara < 0)
        Rejeitar(g, QStringLiteral("Tara inválida, não pode ser negativa!"), 30);
    if (g.validouEtq && e.validaPeso && e.pesoLiquido == 0)
        Rejeitar(g, QStringLiteral("Peso inválido!\rPeso 0(zerado)!"), 30);
    if (g.validouEtq && e.validaQtdMinima && e.qtdPC < e.qtdPcMinima)
        Rejeitar(
            g,
            QStringLiteral("Quantidade inferior à quantidade mínima exigida para cada caixa!\r( Mínimo: ") +
                rtl::IntToStr(e.qtdPcMinima) + QStringLiteral(" )"),
            20);
    if (g.validouEtq && e.validaQtdMaxima && e.qtdPC > e.qtdPcMaxima)
        Rejeitar(
            g,
            QStringLiteral("Quantidade superior à quantidade máxima permitida para cada caixa! ( Máximo: ") +
                rtl::IntToStr(e.qtdPcMaxima) + QStringLiteral(" )"),
            20);
    if (g.validouEtq)
        ValidarSituacaoItem(g);
    if (g.validouEtq && e.OrdemProducaoGenerica)
        ValidarQuantidadeProgramada(g);
    if (g.validouEtq && e.validaIdiomaProduto)
        ValidarIdioma(g);
    if (g.validouEtq && e.validaPesoMinimoMaximo)
        ValidarFaixaPeso(g);
}

// The production date may lie at most "Dias Futuro Estoque" days after the server's date.
void ValidarDataProducao(TGeraEtiquetaTesteira& g, double referencia) {
    const TEtiqueta& e = g.etiqueta;
    QString texto;
    try {
        db::Query& q = g.cacheTrabalho().consulta(
            kConsultaDiasFuturos, g.dataBaseNameThread,
            {QStringLiteral("select /*PRG #8214*/ NVL(dias_futuros_estoque,0) dias_futuros_estoque"),
             QStringLiteral(
                 "  from zepra_ven.produto pr, zepra_mat.almoxarifado a, zepra_mat.parametro_materiais p"),
             QStringLiteral(" where p.codigo_empresa = a.codigo_empresa"),
             QStringLiteral("   and a.codigo_almoxarifado = pr.codigo_almoxarifado"),
             QStringLiteral("   and pr.codigo_produto = :codigo_produto")});
        const TFechaAoSair fecha(q);
        q.paramByName(QStringLiteral("codigo_produto")).setAsString(e.codigoProduto);
        q.open();
        if (q.isEmpty())
            return;
        const int dias = q.fieldByName(QStringLiteral("dias_futuros_estoque")).asInteger();
        const double ultimoDia = std::trunc(referencia) + dias;
        const double diaProducao = std::trunc(e.dataProducao);
        if (diaProducao > ultimoDia)
            texto =
                QStringLiteral("Data de Produção(") + rtl::DateToStr(diaProducao) +
                QStringLiteral(") inválida!!") + QStringLiteral("\r") +
                QStringLiteral(
                    "A maior data possível setada nos parâmetros de Materiais (parâmetro \"Dias "
                    "Futuro Estoque\") é ") +
                rtl::DateToStr(ultimoDia) + QStringLiteral(".") + QStringLiteral("\r") +
                QStringLiteral("Altere o parâmetro ou modifique a data de produção na Ordem de Produção.");
    } catch (const std::exception&) {
    }
    if (!texto.isEmpty())
        Rejeitar(g, texto, 20);
}

// With yield rules the product's group must belong to a family whose raw material is sold as a product.
void ValidarParametroRendimento(TGeraEtiquetaTesteira& g) {
    const TEtiqueta& e = g.etiqueta;
    bool semParametro = false;
    try {
        db::Query q(g.dataBaseNameThread);
        q.setSql(
            {QStringLiteral("select /*PRG #8214*/ 1"),
             QStringLiteral("  from zepra_ven.produto p, zepra_pcp.grupo g, zepra_pcp.familia f,"),
             QStringLiteral(
                 "       zepra_pcp.familia_materia_prima mp, zepra_mat.material m, zepra_ven.produto pmp"),
             QStringLiteral(" where p.sequencial_produto = :sequencial_produto"),
             QStringLiteral("   and p.id_grupo = g.id_grupo"),
             QStringLiteral("   and g.id_familia = f.id_familia"),
             QStringLiteral("   and f.id_familia = mp.id_familia"),
             QStringLiteral("   and mp.codigo_material = m.codigo_material"),
             QStringLiteral("   and m.codigo_material = pmp.codigo_material")});
        q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(e.sequencialProduto);
        q.open();
        semParametro = q.isEmpty();
    } catch (const std::exception&) {
    }
    if (semParametro)
        Rejeitar(g,
                 QStringLiteral("Rendimento ativado!!!\rProduto ") + rtl::Trim(e.codigoProduto) +
                     QStringLiteral(" não possui \"parâmetro de rendimento\" cadastrado.") +
                     QStringLiteral("\r") + QStringLiteral("Processo abortado!"),
                 25);
}

}  // namespace

void TGeraEtiquetaTesteira::ValidarTesteira() {
    const TEtiqueta& e = etiqueta;
    const double referencia = zepra::DataHoraServidor();

    if (e.validaPcPrdRastreabilidade)
        validacao::ValidarPecasRestantes(*this);

    if (e.origemProcessoLinha == QStringLiteral("T")) {
        if (validouEtq)
            ValidarCodigoFabrica(*this);
    } else if (e.operacaoProcessoTela != QStringLiteral("RE") &&
               e.operacaoProcessoTela != QStringLiteral("RP")) {
        ValidarOrdemProducao(*this);
    }

    if (validouEtq && e.validarDataValidade)
        ValidarDataProducao(*this, referencia);
    if (validouEtq && e.dataValidade < referencia)
        Rejeitar(*this,
                 QStringLiteral("Data de Validade(") + rtl::DateToStr(std::trunc(e.dataValidade)) +
                     QStringLiteral(") inválida!!"),
                 20);
    const bool desossa = e.utilizaRendimento && e.origemProcessoLinha == QStringLiteral("D");
    if (validouEtq && desossa && e.operacaoProcessoTela != QStringLiteral("RE"))
        validacao::ValidarOrdemIniciada(*this);
    if (validouEtq && desossa && e.producao == 1)
        ValidarParametroRendimento(*this);
    if (validouEtq && !e.idRastreioOrigem.isNull())
        validacao::ValidarSaldoRastreioOrigem(*this);
    if (validouEtq && e.etiquetaRetornoMateriaPrima)
        validacao::ValidarOrdemIniciada(*this);
    if (e.etiquetaRetornoMateriaPrima)
        validacao::ValidarSaldoRetorno(*this);
}

}  // namespace labels
