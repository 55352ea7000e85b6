#include "labels/tests/registro_support.h"

#include "platform/core/sysutils.h"
#include "platform/db/db.h"

#include <stdexcept>

namespace labels::testing {

namespace {

const char* kBase = R"(
INSERT INTO ZEPRA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, EMPRESA_PADRAO) VALUES (1, 'FRIGORIFICO TESTE', 1);
INSERT INTO ZEPRA_MAT.ALMOXARIFADO (CODIGO_ALMOXARIFADO, CODIGO_EMPRESA, DESCRICAO) VALUES (10, 1, 'CAMARA 10');
INSERT INTO ZEPRA_MAT.ALMOXARIFADO (CODIGO_ALMOXARIFADO, CODIGO_EMPRESA, DESCRICAO) VALUES (20, 1, 'CAMARA 20');
INSERT INTO ZEPRA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, CODIGO_ALMOXARIFADO) VALUES (500, 'CAIXA PICANHA', 10);
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL) VALUES (902, '902', 'PICANHA', 500);
INSERT INTO ZEPRA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL) VALUES (903, '903', 'ALCATRA', 500);
CREATE OR REPLACE TRIGGER ZEPRA_PCP.TRG_TESTE_PRODUCAO_AUTOMATICA
BEFORE INSERT ON ZEPRA_PCP.PRODUCAO_AUTOMATICA
FOR EACH ROW
BEGIN
    IF :NEW.ID_LINHA_PRODUCAO = 666 THEN
        RAISE_APPLICATION_ERROR(-20001, 'Linha 666 parada');
    END IF;
END;
/
CREATE OR REPLACE TRIGGER ZEPRA_PCP.TRG_TESTE_CONTA_CORRENTE_LOTE
BEFORE INSERT ON ZEPRA_PCP.CONTA_CORRENTE_LOTE
FOR EACH ROW
BEGIN
    IF :NEW.NUMERO_CAIXA = 'CX-BLOQUEADA' THEN
        RAISE_APPLICATION_ERROR(-20003, 'Caixa bloqueada');
    END IF;
END;
/
CREATE OR REPLACE TRIGGER ZEPRA_PCP.TRG_TESTE_ITEM_PRATELEIRA
BEFORE UPDATE ON ZEPRA_PCP.ITEM_PRATELEIRA
FOR EACH ROW
BEGIN
    IF :NEW.ID_LOTE_ENTRADA IN (777, 778) THEN
        RAISE_APPLICATION_ERROR(-20002, 'Prateleira bloqueada');
    END IF;
END;
/
CREATE OR REPLACE TRIGGER ZEPRA_PCP.TRG_TESTE_LOTE_ENTRADA_PRESA
BEFORE DELETE ON ZEPRA_PCP.LOTE_ENTRADA
FOR EACH ROW
BEGIN
    IF :OLD.ID_LOTE_ENTRADA = 778 THEN
        RAISE_APPLICATION_ERROR(-20004, 'Caixa presa');
    END IF;
END;
/
)";

QString texto(const rtl::Variant& v) {
    switch (v.type()) {
    case rtl::VarType::Empty:
    case rtl::VarType::Null: return QString();
    case rtl::VarType::Integer: return QString::number(v.toInt64());
    case rtl::VarType::Double: return QString::number(v.toDouble(), 'g', 15);
    case rtl::VarType::DateTime: return rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), v.toDateTime());
    default: return rtl::VarToStr(v);
    }
}

}  // namespace

bool prepararBase(QString* erro) {
    static bool feito = false;
    BancoZepra& banco = BancoZepra::instance();
    if (!banco.ok()) {
        *erro = banco.erro();
        return false;
    }
    if (!feito) {
        banco.script(QString::fromUtf8(kBase));
        feito = true;
    }
    return true;
}

void limparRegistros() {
    sql(QStringLiteral("DELETE FROM ZEPRA_PCP.LOTE_ENTRADA;\n"
                       "DELETE FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO;\n"
                       "DELETE FROM ZEPRA_PCP.CONTA_CORRENTE_LOTE;\n"
                       "DELETE FROM ZEPRA_PCP.ETIQUETA_INTERNA;\n"
                       "DELETE FROM ZEPRA_PCP.PRODUCAO_AUTOMATICA;\n"
                       "DELETE FROM ZEPRA_PCP.LOTE_ENTRADA_LOTE_ABATE;\n"
                       "DELETE FROM ZEPRA_PCP.ITEM_PRATELEIRA;\n"
                       "DELETE FROM ZEPRA_PCP.PRATELEIRA;\n"));
}

void sql(const QString& script) { BancoZepra::instance().script(script); }

QString linhas(const QString& consulta) {
    db::Query q;
    q.setSql({consulta});
    q.open();
    QStringList rows;
    for (; !q.eof(); q.next()) {
        QStringList cols;
        for (int i = 0; i < q.fieldCount(); ++i) cols << texto(q.field(i).value());
        rows << cols.join(u'|');
    }
    return rows.join(u';');
}

ConexaoLinha::ConexaoLinha() : linha(QStringLiteral("Banco_Linha")) {
    db::Database* principal = db::Session::defaultSession().findDatabase(QStringLiteral("Data_Base"));
    if (!principal)
        throw std::runtime_error("no Data_Base connection");
    principal->open();
    linha.setHandle(principal->handle());
}

ConexaoLinha::~ConexaoLinha() { linha.setHandle(nullptr); }

double dia(int ano, int mes, int diaDoMes, double fracao) { return rtl::EncodeDate(ano, mes, diaDoMes) + fracao; }

}  // namespace labels::testing
