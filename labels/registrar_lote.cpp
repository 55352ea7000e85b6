// Production lot registration: the validated box becomes a row of ZEPRA_PCP.LOTE_ENTRADA, with the
// reprocessed older box, the caller's internal labels and the line controller's automatic-production
// row following it. Runs on the generator thread.

#include "data/zepra_routines.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/cache_trabalho.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"

#include <exception>

namespace labels {

namespace {

// Prefix of every failure message. It goes to the operator and, with "05-" in front, to
// CancelarLoteEntrada.
const QString kMensagemFalha = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r");

// A Variant bound as a float: Null (and unassigned) send NULL, other values convert when bound.
void floatOuNulo(db::Params& q, const QString& nome, const rtl::Variant& v) {
    // Setting the type before the value keeps the parameter a float even when v is Null, so the
    // insert receives a typed NULL.
    db::Param& p = q.paramByName(nome);
    p.setDataType(db::ftFloat);
    p.setValue(v);
}

// Overload for a whole query: it forwards to the query's parameters, so both paths bind the same
// way.
void floatOuNulo(db::Query& q, const QString& nome, const rtl::Variant& v) { floatOuNulo(q.params(), nome, v); }

// A date column: the date part of the value, Null sending NULL.
void dataOuNula(db::Params& q, const QString& nome, const rtl::Variant& v) {
    db::Param& p = q.paramByName(nome);
    // Both Null and unassigned Variants are sent as a cleared date parameter. A date NULL goes out
    // instead of an untyped one.
    if (v.isNull() || v.isEmpty()) {
        p.setDataType(db::ftDate);
        p.clear();
    } else {
        p.setAsDate(v.toDateTime());
    }
}

// Keys where 0 means "none": NULL instead of 0.
void chaveOuNula(db::Params& q, const QString& nome, double v) {
    // The float type is set first so that a cleared parameter is still a float NULL. Example: a
    // peso_padrao_real of 0 is stored as NULL, while 1.5 is stored as given.
    db::Param& p = q.paramByName(nome);
    p.setDataType(db::ftFloat);
    if (v != 0)
        p.setValue(v);
    else
        p.clear();
}

// Variant version: Null, unassigned, text that converts to an empty string and any value whose
// number is 0 are all sent as NULL. Anything else is sent as its double. Example: the text "0"
// converts to 0 and becomes NULL.
void chaveOuNula(db::Params& q, const QString& nome, const rtl::Variant& v) {
    db::Param& p = q.paramByName(nome);
    p.setDataType(db::ftFloat);
    if (v.isNull() || v.isEmpty() || rtl::VarToStr(v).isEmpty() || v.toDouble() == 0)
        p.clear();
    else
        p.setValue(v.toDouble());
}

// Built once and shared by every call. The server's trunc removes the time from the production,
// validity and printed dates. The slaughter and freezing dates are bound as dates by dataOuNula.
const QStringList& SqlInsereLoteEntrada() {
    static const QStringList sql = {
        QStringLiteral("insert /*PRG #8214*/ into zepra_pcp.lote_entrada"),
        QStringLiteral("  (id_lote_entrada, numero_caixa, data_producao, sequencial_produto, peso,"),
        QStringLiteral("   tipo_movimento, especie_movimento, id_parametro_lote, data_validade, quantidade,"),
        QStringLiteral("   tipo_embalagem, tara_total, reimpressao, producao, reprocessamento,"),
        QStringLiteral("   tara_embalagem, tara_caixa, id_tabela_pcp, id_idioma, id_item_tabela_pcp,"),
        QStringLiteral("   data_impressa, data_abate, id_lote_anterior, data_congelamento, sexo,"),
        QStringLiteral("   codigo_sif, id_local_producao, id_linha_producao, id_ordem_venda, sequencial_pedido,"),
        QStringLiteral("   id_pallet, nome_terminal, peso_padrao_real, ID_PROCESSO, AGRUPARPROCESSO,"),
        QStringLiteral("   UTILIZA_PROCESSO_PRODUCAO, QTDE_VARA, ID_RECIPIENTE_INDUSTRIAL, TARA_TOTAL_VARA, PESO_RECIPIENTE,"),
        QStringLiteral("   ID_RECEPCAO_ORIGEM, ID_RASTREIO_ORIGEM)"),
        QStringLiteral("values"),
        QStringLiteral("  (:id_lote_entrada, :numero_caixa, trunc(:data_producao), :sequencial_produto, :peso,"),
        QStringLiteral("   :tipo_movimento, :especie_movimento, :id_parametro_lote, trunc(:data_validade), :quantidade,"),
        QStringLiteral("   :tipo_embalagem, :tara_total, :reimpressao, :producao, :reprocessamento,"),
        QStringLiteral("   :tara_embalagem, :tara_caixa, :id_tabela_pcp, :id_idioma, :id_item_tabela_pcp,"),
        QStringLiteral("   trunc(:data_impressa), :data_abate, :id_lote_anterior, :data_congelamento, :sexo,"),
        QStringLiteral("   :codigo_sif, :id_local_producao, :id_linha_producao, :id_ordem_venda, :sequencial_pedido,"),
        QStringLiteral("   :id_pallet, :nome_terminal, :peso_padrao_real, :ID_PROCESSO, :AGRUPARPROCESSO,"),
        QStringLiteral("   :UTILIZA_PROCESSO_PRODUCAO, :QTDE_VARA, :ID_RECIPIENTE_INDUSTRIAL, :TARA_TOTAL_VARA, :PESO_RECIPIENTE,"),
        QStringLiteral("   :ID_RECEPCAO_ORIGEM, :ID_RASTREIO_ORIGEM)"),
    };
    return sql;
}

// The older box of a reprocessing: cancelled and booked out of the lot account.
const QStringList& SqlReprocessamento() {
    // The PL/SQL block looks up the older box by id, with the warehouse taken from the lot or else
    // from the product's material. Only when that box exists is it marked reprocessed and
    // cancelled, and one movement is booked for it through pkg_conta_corrente_lote.incluir. A Null
    // or unknown id finds no row and changes nothing.
    static const QStringList sql = {
        QStringLiteral("declare /*PRG #8214*/"),
        QStringLiteral("  cursor c_etiqueta is"),
        QStringLiteral("    select l.id_lote_entrada, l.sequencial_produto,"),
        QStringLiteral("           nvl(l.codigo_almoxarifado,m.codigo_almoxarifado) codigo_almoxarifado,"),
        QStringLiteral("           l.numero_caixa, l.data_producao, l.peso, l.tipo_movimento, l.especie_movimento"),
        QStringLiteral("      from zepra_pcp.lote_entrada l, zepra_ven.produto p, zepra_mat.material m"),
        QStringLiteral("     where l.id_lote_entrada = :id_lote_entrada"),
        QStringLiteral("       and p.sequencial_produto = l.sequencial_produto"),
        QStringLiteral("       and m.codigo_material = p.codigo_material;"),
        QStringLiteral("  r_etiqueta c_etiqueta%rowtype;"),
        QStringLiteral("begin"),
        QStringLiteral("  open c_etiqueta;"),
        QStringLiteral("  fetch c_etiqueta into r_etiqueta;"),
        QStringLiteral("  if c_etiqueta%found then"),
        QStringLiteral("    update ZEPRA_PCP.LOTE_ENTRADA"),
        QStringLiteral("       set REPROCESSAMENTO = 1,"),
        QStringLiteral("           CANCELADO = 1"),
        QStringLiteral("     where ID_LOTE_ENTRADA = r_etiqueta.id_lote_entrada;"),
        QStringLiteral("    zepra_pcp.pkg_conta_corrente_lote.incluir(r_etiqueta.id_lote_entrada, NULL, NULL, NULL, NULL, NULL,"),
        QStringLiteral("      r_etiqueta.sequencial_produto, r_etiqueta.codigo_almoxarifado, r_etiqueta.numero_caixa,"),
        QStringLiteral("      r_etiqueta.data_producao, r_etiqueta.peso, r_etiqueta.id_lote_entrada,"),
        QStringLiteral("      r_etiqueta.tipo_movimento, r_etiqueta.especie_movimento, NULL, 'S', 0);"),
        QStringLiteral("  end if;"),
        QStringLiteral("  close c_etiqueta;"),
        QStringLiteral("end;"),
    };
    return sql;
}

// Points one internal label at the new lot. It is run once per label row, with the parameters
// bound again each time.
const QStringList& SqlEtiquetaInterna() {
    static const QStringList sql = {
        QStringLiteral("begin /*PRG #8214*/"),
        QStringLiteral("  update ZEPRA_PCP.ETIQUETA_INTERNA"),
        QStringLiteral("     set ID_LOTE_ENTRADA = :ID_LOTE_ENTRADA"),
        QStringLiteral("   where ID_ETIQUETA_INTERNA = :ID_ETIQUETA_INTERNA;"),
        QStringLiteral("end;"),
    };
    return sql;
}

// Creation date and user are filled in on the server by sysdate and user, so they reflect the
// database session, not the terminal.
const QStringList& SqlInsereProducaoAutomatica() {
    static const QStringList sql = {
        QStringLiteral("insert /*PRG #8214*/ into zepra_pcp.producao_automatica"),
        QStringLiteral("  (id_producao_automatica, id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,"),
        QStringLiteral("   data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp, origem_automatica)"),
        QStringLiteral("values"),
        QStringLiteral("  (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta, :id_lote_entrada, :data_producao,"),
        QStringLiteral("   sysdate, user, :string_plc, :mensagem_erro, :id_tabela_pcp, :origem_automatica)"),
    };
    return sql;
}

}  // namespace

// Does nothing unless the box passed validation. In order, it draws the lot id, inserts the lot
// row, handles the older box of a reprocessing, links the caller's internal labels and writes the
// automatic-production row. Each later step uses the id drawn here. On any error the operator sees
// the reason, the lot is cancelled through CancelarLoteEntrada and the flow stops with an abort.
void TGeraEtiquetaTesteira::RegistrarLoteEntrada() {
    if (!validouEtq)
        return;
    try {
        // A failure before the new id is drawn must not cancel an id left from an earlier box.
        etiqueta.idLoteEntradaGerado = rtl::Variant();
        // If drawing the sequence throws, the id stays Null from the line above. The cancellation
        // then finds no id from an earlier box.
        etiqueta.idLoteEntradaGerado = zepra::ProximoSequencial(QStringLiteral("zepra_pcp.sq_lote_entrada"));
        const double idLoteEntrada = etiqueta.idLoteEntradaGerado.toDouble();

        {
            // Kept prepared for the job's boxes; its parameters are found by name once per box.
            db::Query& insere = cacheTrabalho().consulta(kConsultaInsereLote, dataBaseNameThread, SqlInsereLoteEntrada());
            // All of the job's boxes reuse the same prepared insert. Every parameter is set again
            // here, so values from the previous box never carry over.
            db::Params& q = insere.params();
            q.paramByName(QStringLiteral("id_lote_entrada")).setAsFloat(idLoteEntrada);
            q.paramByName(QStringLiteral("numero_caixa")).setAsString(etiqueta.numeroCaixa);
            q.paramByName(QStringLiteral("data_producao")).setAsDateTime(etiqueta.dataProducao);
            q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(etiqueta.sequencialProduto);
            // The net weight, tare and packaging tares are converted to double before binding.
            q.paramByName(QStringLiteral("peso")).setAsFloat(static_cast<double>(etiqueta.pesoLiquido));
            q.paramByName(QStringLiteral("tipo_movimento")).setAsFloat(etiqueta.tipoMovimento);
            q.paramByName(QStringLiteral("especie_movimento")).setAsString(etiqueta.especieMovimento);
            q.paramByName(QStringLiteral("id_parametro_lote")).setAsFloat(etiqueta.idParametroLote);
            q.paramByName(QStringLiteral("data_validade")).setAsDateTime(etiqueta.dataValidade);
            // The piece count, reprinting, production and reprocessing flags go in as integers;
            // most other numbers go in as floats.
            q.paramByName(QStringLiteral("quantidade")).setAsInteger(etiqueta.qtdPC);
            q.paramByName(QStringLiteral("tipo_embalagem")).setAsFloat(etiqueta.tipoEmbalagem.toDouble());
            q.paramByName(QStringLiteral("tara_total")).setAsFloat(static_cast<double>(etiqueta.tara));
            q.paramByName(QStringLiteral("reimpressao")).setAsInteger(etiqueta.reimpressao);
            q.paramByName(QStringLiteral("producao")).setAsInteger(etiqueta.producao);
            q.paramByName(QStringLiteral("reprocessamento")).setAsInteger(etiqueta.reprocessamento);
            q.paramByName(QStringLiteral("tara_embalagem")).setAsFloat(static_cast<double>(etiqueta.taraEmbalagem));
            q.paramByName(QStringLiteral("tara_caixa")).setAsFloat(static_cast<double>(etiqueta.taraCaixa));
            // Optional table, item, previous lot, location, sales order, order sequence and pallet
            // ids go through floatOuNulo, so a Null becomes NULL.
            floatOuNulo(q, QStringLiteral("id_tabela_pcp"), etiqueta.idTabelaPcp);
            q.paramByName(QStringLiteral("id_idioma")).setValue(etiqueta.idIdioma);
            floatOuNulo(q, QStringLiteral("id_item_tabela_pcp"), etiqueta.idItemTabelaPcp);
            q.paramByName(QStringLiteral("data_impressa")).setAsDateTime(etiqueta.dataImpressa);
            dataOuNula(q, QStringLiteral("data_abate"), etiqueta.dataAbate);
            floatOuNulo(q, QStringLiteral("id_lote_anterior"), etiqueta.idLoteAnteriorRep);
            dataOuNula(q, QStringLiteral("data_congelamento"), etiqueta.dataCongelamento);
            q.paramByName(QStringLiteral("sexo")).setAsString(rtl::VarToStr(etiqueta.sexo));
            q.paramByName(QStringLiteral("codigo_sif")).setAsString(etiqueta.codigoSif);
            floatOuNulo(q, QStringLiteral("id_local_producao"), etiqueta.idLocalProducao);
            q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(static_cast<double>(etiqueta.idLinhaProducao));
            floatOuNulo(q, QStringLiteral("id_ordem_venda"), etiqueta.idOrdemVenda);
            floatOuNulo(q, QStringLiteral("sequencial_pedido"), etiqueta.sequencialPedido);
            floatOuNulo(q, QStringLiteral("id_pallet"), etiqueta.idPallet);
            q.paramByName(QStringLiteral("nome_terminal")).setAsString(etiqueta.nomeTerminal);
            // These columns use chaveOuNula, so a zero value is stored as NULL, not as 0.
            chaveOuNula(q, QStringLiteral("peso_padrao_real"), etiqueta.pesoPadraoReal);
            chaveOuNula(q, QStringLiteral("ID_PROCESSO"), etiqueta.idProcesso);
            q.paramByName(QStringLiteral("AGRUPARPROCESSO")).setAsString(etiqueta.agruparProcesso);
            // The boolean is stored as 1 or 0.
            q.paramByName(QStringLiteral("UTILIZA_PROCESSO_PRODUCAO")).setAsFloat(etiqueta.utilizaProcessoProducao ? 1 : 0);
            q.paramByName(QStringLiteral("QTDE_VARA")).setAsFloat(etiqueta.qtdeVara);
            chaveOuNula(q, QStringLiteral("ID_RECIPIENTE_INDUSTRIAL"), etiqueta.idRecipienteIndustrial);
            q.paramByName(QStringLiteral("TARA_TOTAL_VARA")).setAsFloat(etiqueta.taraTotalVara);
            q.paramByName(QStringLiteral("PESO_RECIPIENTE")).setAsFloat(etiqueta.pesoRecipiente);
            chaveOuNula(q, QStringLiteral("ID_RECEPCAO_ORIGEM"), etiqueta.idRecepcaoOrigem);
            chaveOuNula(q, QStringLiteral("ID_RASTREIO_ORIGEM"), etiqueta.idRastreioOrigem);
            insere.execSQL();
        }

        // Only a reprocessing value of exactly 1 handles the older box. Its id comes from
        // idLoteAnteriorRep, the same value stored in id_lote_anterior.
        if (etiqueta.reprocessamento == 1) {
            db::Query q(dataBaseNameThread);
            q.setSql(SqlReprocessamento());
            floatOuNulo(q, QStringLiteral("id_lote_entrada"), etiqueta.idLoteAnteriorRep);
            q.execSQL();
        }

        // Runs only when the caller passed an internal-label query that is open. Each of its rows
        // is linked to the new lot through its ID field.
        if (etiqueta.Q_EtiquetaInterna && etiqueta.Q_EtiquetaInterna->active()) {
            db::Query& interna = *etiqueta.Q_EtiquetaInterna;
            db::Query q(dataBaseNameThread);
            q.setSql(SqlEtiquetaInterna());
            for (interna.first(); !interna.eof(); interna.next()) {
                q.paramByName(QStringLiteral("ID_LOTE_ENTRADA")).setAsFloat(idLoteEntrada);
                q.paramByName(QStringLiteral("ID_ETIQUETA_INTERNA"))
                    .setAsFloat(interna.fieldByName(QStringLiteral("ID")).asFloat());
                q.execSQL();
            }
            // Closing and reopening the caller's query runs it again, so it shows the labels as
            // they stand after the updates.
            interna.close();
            interna.open();
        }

        // The automatic-production id is drawn by a query of its own before the insert and is not
        // kept on the label.
        if (etiqueta.geraProducaoAutomatica) {
            double idProducaoAutomatica = 0;
            {
                db::Query q(dataBaseNameThread);
                q.setSql({QStringLiteral(
                    "select zepra_pcp.sq_producao_automatica.nextval id_producao_automatica from dual")});
                q.open();
                idProducaoAutomatica = q.fieldByName(QStringLiteral("id_producao_automatica")).asFloat();
            }
            // The PLC text joins the readings, the piece count in two digits and the net weight in
            // grams. Example: readings "R", 3 pieces and 12.5 kg give "R%03%12500g".
            db::Query q(dataBaseNameThread);
            q.setSql(SqlInsereProducaoAutomatica());
            // The readings stay as the caller gave them, so every label of the job reports them alike.
            const QString stringPlc = etiqueta.PreEtiquetasLeitura + u'%' +
                                      rtl::FormatFloat(QStringLiteral("00"), etiqueta.PreEtiquetaQtdePecas) + u'%' +
                                      rtl::FloatToStr(static_cast<double>(etiqueta.pesoLiquido) * 1000) + u'g';
            q.paramByName(QStringLiteral("id_producao_automatica")).setAsFloat(idProducaoAutomatica);
            q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(static_cast<double>(etiqueta.idLinhaProducao));
            q.paramByName(QStringLiteral("id_pre_etiqueta")).setAsFloat(etiqueta.PreEtiquetaID);
            q.paramByName(QStringLiteral("id_lote_entrada")).setAsFloat(idLoteEntrada);
            q.paramByName(QStringLiteral("data_producao")).setAsDateTime(etiqueta.dataProducao);
            q.paramByName(QStringLiteral("string_plc")).setAsString(stringPlc);
            q.paramByName(QStringLiteral("mensagem_erro"))
                .setAsString(QStringLiteral("Gerado Lote Entrada (Saída de Produção)"));
            floatOuNulo(q, QStringLiteral("id_tabela_pcp"), etiqueta.idTabelaPcp);
            // Rows written here always carry origin 0, with the fixed message naming a lot-entry
            // output.
            q.paramByName(QStringLiteral("origem_automatica")).setAsFloat(0);
            q.execSQL();
        }
    } catch (const rtl::EAbort&) {
        // An abort is passed on unchanged, so it does not go through the message-and-cancel path
        // below.
        throw;
    } catch (const std::exception& e) {
        // The database error text follows the fixed prefix.
        const QString mensagem = kMensagemFalha + rtl::mensagemDe(e);
        Mensagem(mensagem, 12, true);
        // The cancellation runs after whatever steps had already succeeded, with the reason marked
        // "05-".
        CancelarLoteEntrada(QStringLiteral("05-") + mensagem);
        // After the operator has seen the message, the abort ends the caller's flow.
        rtl::Abort();
    }
}

}  // namespace labels
