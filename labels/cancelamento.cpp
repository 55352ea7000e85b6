/*
 * Undoes in the database what a job registered for a box whose label did not go out, and marks the
 * slaughter registry once a final classification has printed. CancelarLoteEntrada runs one
 * statement for each step the job enabled: releasing the shelf, deleting the lot and restoring a
 * reprocessed box. Each runs on its own query over the thread's database, and one commit follows
 * when any of them ran. AtualizarRegistroAbate sends either a plain "printed" update or a block
 * that marks a second copy and otherwise falls back to marking the print.
 */
#include "labels/U_GeraEtiquetaProducao.h"

#include "platform/db/db.h"

namespace labels {

void TGeraEtiquetaTesteira::CancelarLoteEntrada(const QString& motivo) {
    bool executou = false;

    // The shelf slots holding the generated lot are emptied before that lot's row is deleted
    // below.
    if (etiqueta.atualizaPrateleira) {
        db::Query q(dataBaseNameThread);
        q.setSql({QStringLiteral("update /*PRG #8214*/ zepra_pcp.item_prateleira"),
                  QStringLiteral("   set id_lote_entrada = null"),
                  QStringLiteral(" where id_lote_entrada = :id_lote_entrada")});
        q.paramByName(QStringLiteral("id_lote_entrada")).setAsFloat(etiqueta.idLoteEntradaGerado.toDouble());
        q.execSQL();
        executou = true;
    }

    // The cancelling flag is reset after the delete and also in the handler before the error is
    // raised again. Package variables live for the whole session, so a failed delete would
    // otherwise leave the session marked as cancelling for later deletes.
    if (etiqueta.geraLoteEntrada) {
        // The package variables tell the delete trigger that a print was cancelled, and why.
        db::Query q(dataBaseNameThread);
        q.setSql({QStringLiteral("begin /*PRG #8214*/"),
                  QStringLiteral("  begin"),
                  QStringLiteral("    zepra_pcp.pkg_lote_entrada.v_cancelando_impressao ::= 1;"),
                  QStringLiteral("    zepra_pcp.pkg_lote_entrada.v_motivo_nao_impressao ::= :motivo;"),
                  QStringLiteral("    delete from zepra_pcp.lote_entrada"),
                  QStringLiteral("     where id_lote_entrada = :id_lote_entrada;"),
                  QStringLiteral("    zepra_pcp.pkg_lote_entrada.v_cancelando_impressao ::= 0;"),
                  QStringLiteral("  exception"),
                  QStringLiteral("    when others then"),
                  QStringLiteral("      zepra_pcp.pkg_lote_entrada.v_cancelando_impressao ::= 0;"),
                  QStringLiteral("      raise;"),
                  QStringLiteral("  end;"),
                  QStringLiteral("end;")});
        q.paramByName(QStringLiteral("motivo")).setAsString(motivo);
        q.paramByName(QStringLiteral("id_lote_entrada")).setAsFloat(etiqueta.idLoteEntradaGerado.toDouble());
        q.execSQL();
        executou = true;
    }

    // This step works on idLoteAnteriorRep, the earlier box, and not on the generated lot. The
    // sub-select picks only the newest of that lot's movements created today, so one cancellation
    // removes at most one movement.
    if (etiqueta.reprocessamento == 1) {
        // The older box of a reprocessing gets its marks back and loses today's lot-account movement.
        db::Query q(dataBaseNameThread);
        q.setSql({QStringLiteral("begin /*PRG #8214*/"),
                  QStringLiteral("  update ZEPRA_PCP.LOTE_ENTRADA"),
                  QStringLiteral("     set REPROCESSAMENTO = 0,"),
                  QStringLiteral("         CANCELADO = 0"),
                  QStringLiteral("   where ID_LOTE_ENTRADA = :id_lote_entrada;"),
                  QStringLiteral("  delete from zepra_pcp.conta_corrente_lote"),
                  QStringLiteral("   where id_conta_corrente_lote ="),
                  QStringLiteral("         (select max(cc2.id_conta_corrente_lote)"),
                  QStringLiteral("            from zepra_pcp.conta_corrente_lote cc2"),
                  QStringLiteral("           where cc2.id_lote_entrada = :id_lote_entrada"),
                  QStringLiteral("             and cc2.data_criacao BETWEEN trunc(SYSDATE) AND (trunc(SYSDATE)+0.99999));"),
                  QStringLiteral("end;")});
        // The float type is set explicitly because the value is assigned from a Variant, which may
        // be null.
        db::Param& p = q.paramByName(QStringLiteral("id_lote_entrada"));
        p.setDataType(db::ftFloat);
        p.setValue(etiqueta.idLoteAnteriorRep);
        q.execSQL();
        executou = true;
    }

    // A job that enabled none of the three steps sends no commit.
    if (executou) {
        db::Query q(dataBaseNameThread);
        q.setSql({QStringLiteral("Begin"), QStringLiteral("  commit; "), QStringLiteral("End;")});
        q.execSQL();
    }
}

// The rows matched are those whose badge shares its first four characters with the job's badge, on
// the job's slaughter date and company.
void TGeraEtiquetaTesteira::AtualizarRegistroAbate(TEtiqueta etq) {
    const QStringList linhas = {QStringLiteral("   where SUBSTR(CRACHA,1,4) = SUBSTR(:CRACHA,1,4)"),
                                QStringLiteral("     and DATA_ABATE = :DATA_ABATE"),
                                QStringLiteral("     and CODIGO_EMPRESA = :CODIGO_EMPRESA")};
    db::Query q(dataBaseNameThread);
    QStringList sql;
    // When the first update finds rows already printed, it marks them as a second copy and records
    // the database user who made it.
    if (etq.seta2ViaImpressa) {
        // A second copy of rows never printed marks them printed instead.
        sql << QStringLiteral("begin /*PRG #8214*/") << QStringLiteral("  update ZEPRA_PEC.REGISTRO_ABATE")
            << QStringLiteral("     set SEGUNDA_VIA = 1,") << QStringLiteral("         USUARIO_SEGUNDA_VIA = TRIM(USER)")
            << linhas << QStringLiteral("     and NVL(IMPRIMIU,0) = 1;") << QStringLiteral("  if SQL%NOTFOUND then")
            << QStringLiteral("    update ZEPRA_PEC.REGISTRO_ABATE") << QStringLiteral("       set IMPRIMIU = 1")
            << linhas << QStringLiteral("    ;") << QStringLiteral("  end if;") << QStringLiteral("end;");
    } else {
        sql << QStringLiteral("update /*PRG #8214*/ ZEPRA_PEC.REGISTRO_ABATE") << QStringLiteral("   set IMPRIMIU = 1")
            << linhas;
    }
    q.setSql(sql);
    q.paramByName(QStringLiteral("CRACHA")).setAsString(etq.cracha);
    q.paramByName(QStringLiteral("DATA_ABATE")).setAsDate(etq.dataAbate.toDateTime());
    q.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(etq.codigoEmpresa.toDouble());
    q.execSQL();
}

}  // namespace labels
