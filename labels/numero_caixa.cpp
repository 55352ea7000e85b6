#include "labels/U_GeraEtiquetaProducao.h"

#include "data/zepra_routines.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"

namespace labels {

QString TGeraEtiquetaTesteira::GerarNumeroCaixa() {
    // The factory code goes into the job for the validation and the layouts; a failure here keeps
    // the old value and does not stop the numbering.
    try {
        db::Query q(dataBaseNameThread);
        q.setSql({QStringLiteral("select /*PRG #8214*/ lp.codigo_fabrica"),
                  QStringLiteral("  from zepra_pcp.linha_producao lp"),
                  QStringLiteral(" where lp.id_linha_producao = :id_linha_producao")});
        q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(static_cast<double>(etiqueta.idLinhaProducao));
        q.open();
        etiqueta.codigoFabricaCodBar =
            q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("codigo_fabrica")).asString();
    } catch (...) {
    }

    try {
        const rtl::Variant empresa =
            zepra::BuscaValorCampo(QStringLiteral("ZEPRA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                   QStringLiteral("ID_LINHA_PRODUCAO"), QString(),
                                   rtl::Variant(static_cast<double>(etiqueta.idLinhaProducao)));

        QString formato;
        double imprimeEmpresa = 0;
        {
            db::Query q(dataBaseNameThread);
            q.setSql({QStringLiteral("select /*PRG #8214*/ p.*, e.sif, p.imprime_empresa"),
                      QStringLiteral("  from zepra_pcp.parametro_numero_etiqueta p, zepra_fis.empresa e"),
                      QStringLiteral(" where p.codigo_empresa = e.codigo_empresa"),
                      QStringLiteral("   and e.codigo_empresa = :codigo_empresa")});
            // A line that does not exist gives a Null company: no parameter row, default mask.
            db::Param& p = q.paramByName(QStringLiteral("codigo_empresa"));
            p.setDataType(db::ftFloat);
            p.setValue(empresa.isNull() ? empresa : rtl::Variant(empresa.toDouble()));
            q.open();
            if (!q.isEmpty()) {
                formato = q.fieldByName(QStringLiteral("formato_numero_caixa")).asString();
                imprimeEmpresa = q.fieldByName(QStringLiteral("imprime_empresa")).asFloat();
            }
        }

        const double sequencia = zepra::ProximoSequencial(QStringLiteral("ZEPRA_PCP.SQ_NUMERO_CAIXA"));
        QString numero = rtl::FormatFloat(formato.isEmpty() ? QStringLiteral("00000000") : formato, sequencia);
        if (imprimeEmpresa == 1)
            numero += rtl::FormatFloat(QStringLiteral("000"), rtl::StrToFloat(etiqueta.codigoFabricaCodBar));
        return numero;
    } catch (...) {
        // No number: the caller keeps the empty text; the drawn sequence value is lost.
        return QString();
    }
}

}  // namespace labels
