#include "labels/U_GeraEtiquetaProducao.h"

#include "data/zepra_routines.h"
#include "labels/cache_trabalho.h"
#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"

namespace labels {

QString TGeraEtiquetaTesteira::GerarNumeroCaixa() {
    TCacheTrabalho& cache = cacheTrabalho();
    // The factory code goes into the job for the validation and the layouts; it is the line's, read
    // once per job. A failure here keeps the old value and does not stop the numbering.
    if (cache.codigoFabrica) {
        etiqueta.codigoFabricaCodBar = *cache.codigoFabrica;
    } else {
        try {
            db::Query q(dataBaseNameThread);
            q.setSql({QStringLiteral("select /*PRG #8214*/ lp.codigo_fabrica"),
                      QStringLiteral("  from zepra_pcp.linha_producao lp"),
                      QStringLiteral(" where lp.id_linha_producao = :id_linha_producao")});
            q.paramByName(QStringLiteral("id_linha_producao")).setAsFloat(static_cast<double>(etiqueta.idLinhaProducao));
            q.open();
            etiqueta.codigoFabricaCodBar =
                q.isEmpty() ? QString() : q.fieldByName(QStringLiteral("codigo_fabrica")).asString();
            cache.codigoFabrica = etiqueta.codigoFabricaCodBar;
        } catch (...) {
        }
    }

    try {
        // The company's numbering parameters, read once per job.
        if (!cache.numeracaoLida) {
            const rtl::Variant empresa =
                zepra::BuscaValorCampo(QStringLiteral("ZEPRA_PCP.LINHA_PRODUCAO"), QStringLiteral("CODIGO_EMPRESA"),
                                       QStringLiteral("ID_LINHA_PRODUCAO"), QString(),
                                       rtl::Variant(static_cast<double>(etiqueta.idLinhaProducao)));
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
            cache.formatoNumero.clear();
            cache.imprimeEmpresa = 0;
            if (!q.isEmpty()) {
                cache.formatoNumero = q.fieldByName(QStringLiteral("formato_numero_caixa")).asString();
                cache.imprimeEmpresa = q.fieldByName(QStringLiteral("imprime_empresa")).asFloat();
            }
            cache.numeracaoLida = true;
        }

        const double sequencia = zepra::ProximoSequencial(QStringLiteral("ZEPRA_PCP.SQ_NUMERO_CAIXA"));
        const QString& formato = cache.formatoNumero;
        QString numero = rtl::FormatFloat(formato.isEmpty() ? QStringLiteral("00000000") : formato, sequencia);
        if (cache.imprimeEmpresa == 1) {
            double fabrica = 0;
            try {
                fabrica = rtl::StrToFloat(etiqueta.codigoFabricaCodBar);
            } catch (const rtl::EConvertError&) {
                throw rtl::Exception(QStringLiteral("O Código de Fábrica (\"") + etiqueta.codigoFabricaCodBar +
                                     QStringLiteral("\") da Linha de Produção ") +
                                     rtl::FloatToStr(static_cast<double>(etiqueta.idLinhaProducao)) +
                                     QStringLiteral(" não é um número."));
            }
            numero += rtl::FormatFloat(QStringLiteral("000"), fabrica);
        }
        return numero;
    } catch (const rtl::EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // Never a label without its number: the label stops here and the operator sees why (the drawn
        // sequence value, if any, is lost).
        Mensagem(QStringLiteral("Não foi possível gerar o número da caixa!\r") + rtl::mensagemDe(e), 20, true);
        rtl::Abort();
    }
}

}  // namespace labels
