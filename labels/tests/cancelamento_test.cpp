// Cancellation of a box's registration and the slaughter-registry marks, checked by their effects
// in the database: shelf slot freed, lot entry deleted with its reason, the reprocessed older box
// restored with today's latest lot-account movement removed, and the commit rule.

#include "labels/tests/gerador_support.h"

#include "platform/core/exceptions.h"
#include "platform/core/sysutils.h"
#include "platform/db/db.h"

#include <gtest/gtest.h>

namespace {

using labels::TEtiqueta;
using labels::testing::BancoDoJob;
using labels::testing::BancoZepra;
using labels::testing::contarSql;
using labels::testing::GeradorTeste;
using labels::testing::Observador;
using labels::testing::ObservadorBancos;
using labels::testing::valorSql;

class Cancelamento : public ::testing::Test {
protected:
    // Each test starts from rows SetUp deletes and then writes again, so it can be rerun after a
    // failure. Shelf 7001 has two slots: 7101 holds lot 7500 and 7102 holds lot 7501. Lot 7400 is
    // an older box marked reprocessed and cancelled. Lot 7401 exists only as the owner of one
    // movement.
    void SetUp() override {
        BancoZepra& b = BancoZepra::instance();
        // ASSERT in SetUp stops the test before the script runs when the shared database could not
        // be opened, and reports its error.
        ASSERT_TRUE(b.ok()) << b.erro().toStdString();
        b.script(QStringLiteral(
            "DELETE FROM ZEPRA_PCP.ITEM_PRATELEIRA WHERE ID_PRATELEIRA = 7001;\n"
            "DELETE FROM ZEPRA_PCP.PRATELEIRA WHERE ID_PRATELEIRA = 7001;\n"
            "DELETE FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA BETWEEN 7000 AND 7999;\n"
            "DELETE FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO WHERE ID_LOTE_ENTRADA BETWEEN 7000 AND 7999;\n"
            "DELETE FROM ZEPRA_PCP.CONTA_CORRENTE_LOTE WHERE ID_LOTE_ENTRADA BETWEEN 7000 AND 7999;\n"
            "INSERT INTO ZEPRA_PCP.PRATELEIRA (ID_PRATELEIRA, NUMERO_PRATELEIRA, CORREDOR) VALUES (7001, 1, 1);\n"
            "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ORDEM, ID_LOTE_ENTRADA) "
            "VALUES (7101, 7001, 1, 7500);\n"
            "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ORDEM, ID_LOTE_ENTRADA) "
            "VALUES (7102, 7001, 2, 7501);\n"
            "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, PESO, NOME_TERMINAL) "
            "VALUES (7500, '00007500', 12.5, 'TERMINAL1');\n"
            "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, PESO) VALUES (7501, '00007501', 3);\n"
            "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, REPROCESSAMENTO, CANCELADO) "
            "VALUES (7400, '00007400', 1, 1);\n"
            // Lot-account movements of the older box: two of today, one of yesterday with a larger id,
            // and one of today of another box.
            "INSERT INTO ZEPRA_PCP.CONTA_CORRENTE_LOTE (ID_CONTA_CORRENTE_LOTE, ID_LOTE_ENTRADA, ENTRADA_SAIDA, "
            "DATA_MOVIMENTO, DATA_CRIACAO) VALUES (7801, 7400, 'E', SYSDATE, TRUNC(SYSDATE));\n"
            "INSERT INTO ZEPRA_PCP.CONTA_CORRENTE_LOTE (ID_CONTA_CORRENTE_LOTE, ID_LOTE_ENTRADA, ENTRADA_SAIDA, "
            "DATA_MOVIMENTO, DATA_CRIACAO) VALUES (7802, 7400, 'S', SYSDATE, SYSDATE);\n"
            "INSERT INTO ZEPRA_PCP.CONTA_CORRENTE_LOTE (ID_CONTA_CORRENTE_LOTE, ID_LOTE_ENTRADA, ENTRADA_SAIDA, "
            "DATA_MOVIMENTO, DATA_CRIACAO) VALUES (7809, 7400, 'E', SYSDATE - 1, TRUNC(SYSDATE) - 0.5);\n"
            "INSERT INTO ZEPRA_PCP.CONTA_CORRENTE_LOTE (ID_CONTA_CORRENTE_LOTE, ID_LOTE_ENTRADA, ENTRADA_SAIDA, "
            "DATA_MOVIMENTO, DATA_CRIACAO) VALUES (7810, 7401, 'E', SYSDATE, SYSDATE);\n"));
    }

    // Lot id a shelf slot holds. It is null once the cancellation freed the slot, and non-null
    // while the slot still points at a lot.
    static rtl::Variant slot(int id) {
        return valorSql(QStringLiteral("SELECT ID_LOTE_ENTRADA FROM ZEPRA_PCP.ITEM_PRATELEIRA WHERE ID_ITEM_PRATELEIRA = %1")
                            .arg(id));
    }
    // Counts the rows with this id: 1 while the lot entry exists, 0 once the cancellation deleted
    // it.
    static int lote(int id) {
        return contarSql(QStringLiteral("SELECT 1 FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = %1").arg(id));
    }
    // Ids of the movements of boxes 7400 and 7401, ordered so a comparison does not depend on scan
    // order. A fresh fixture gives four: 7801, 7802, 7809 and 7810.
    static QStringList movimentos() {
        db::Query q;
        q.sql() << QStringLiteral(
            "SELECT ID_CONTA_CORRENTE_LOTE FROM ZEPRA_PCP.CONTA_CORRENTE_LOTE WHERE ID_LOTE_ENTRADA IN (7400, 7401) "
            "ORDER BY 1");
        q.open();
        // Ids are compared as text, so the expected lists below are written as strings.
        QStringList ids;
        for (; !q.eof(); q.next()) ids << q.field(0).asString();
        return ids;
    }
};

// reprocessamento 2 with neither atualizaPrateleira nor geraLoteEntrada leaves nothing to undo.
// Not even the commit block is sent, and the slot and lot entry stay as SetUp wrote them.
TEST_F(Cancelamento, NothingToUndoSendsNoStatementAndNoCommit) {
    TEtiqueta e;
    e.idLoteEntradaGerado = 7500;
    e.reprocessamento = 2;
    GeradorTeste g(e);
    Observador obs;
    g.CancelarLoteEntrada(QStringLiteral("04-Falha na impressão"));
    EXPECT_TRUE(obs.enviados().isEmpty()) << obs.enviados().join(u'\n').toStdString();
    EXPECT_EQ(lote(7500), 1);
    EXPECT_EQ(slot(7101), rtl::Variant(7500));
}

// With only atualizaPrateleira, the slot holding lot 7500 is freed and the neighbouring slot of
// lot 7501 is left alone.
TEST_F(Cancelamento, ShelfSlotOnlyThenCommit) {
    TEtiqueta e;
    e.atualizaPrateleira = true;
    e.idLoteEntradaGerado = 7500;
    GeradorTeste g(e);
    Observador obs;
    g.CancelarLoteEntrada(QStringLiteral("01-erro"));
    EXPECT_TRUE(slot(7101).isNull());
    EXPECT_EQ(slot(7102), rtl::Variant(7501));
    EXPECT_EQ(lote(7500), 1);  // the lot entry is kept without geraLoteEntrada
    const QStringList sql = obs.enviados();
    // At least two statements must have been sent: the shelf update first, then the commit as an
    // anonymous PL/SQL block of its own.
    ASSERT_GE(sql.size(), 2);
    EXPECT_TRUE(sql[0].contains(QStringLiteral("update /*PRG #8214*/ zepra_pcp.item_prateleira")));
    EXPECT_EQ(sql[1], QStringLiteral("Begin\n  commit; \nEnd;"));
}

// With both flags, the lot entry is deleted and a trigger copies it into LOTE_ENTRADA_CANCELADO.
// The copy keeps the box number and the reason exactly as passed.
TEST_F(Cancelamento, LotEntryDeletedWithTheReasonTheTriggerRecords) {
    TEtiqueta e;
    e.atualizaPrateleira = true;
    e.geraLoteEntrada = true;
    e.idLoteEntradaGerado = 7500.0;
    GeradorTeste g(e);
    // The reason holds a carriage return and a database message, to show that it is stored
    // verbatim and not trimmed or cut at the line break.
    const QString motivo = QStringLiteral("05-Problemas ao gerar Etiqueta Testeira! \rORA-00001: chave duplicada");
    g.CancelarLoteEntrada(motivo);
    EXPECT_EQ(lote(7500), 0);
    EXPECT_EQ(lote(7501), 1);
    EXPECT_TRUE(slot(7101).isNull());
    EXPECT_EQ(valorSql(QStringLiteral("SELECT MOTIVO FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO WHERE ID_LOTE_ENTRADA = 7500")),
              rtl::Variant(motivo));
    EXPECT_EQ(valorSql(QStringLiteral("SELECT NUMERO_CAIXA FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO WHERE ID_LOTE_ENTRADA = 7500")),
              rtl::Variant(QStringLiteral("00007500")));
    // The flag went back to 0: a plain delete afterwards is not recorded as a cancelled print.
    BancoZepra::instance().script(QStringLiteral("DELETE FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = 7501;\n"));
    // No row for 7501 proves the flag was reset after the cancellation.
    EXPECT_EQ(contarSql(QStringLiteral("SELECT 1 FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO WHERE ID_LOTE_ENTRADA = 7501")), 0);
}

// For reprocessamento 1, the older box 7400 gets REPROCESSAMENTO and CANCELADO back to 0. Its
// latest movement created today is deleted: 7802, created at SYSDATE, is later than 7801, created
// at midnight (TRUNC). 7809 has a larger id but was created at TRUNC(SYSDATE) - 0.5, yesterday
// noon.
TEST_F(Cancelamento, ReprocessedOlderBoxRestoredAndTodaysLatestMovementRemoved) {
    TEtiqueta e;
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = 7400;
    GeradorTeste g(e);
    g.CancelarLoteEntrada(QStringLiteral("03-erro"));
    EXPECT_EQ(valorSql(QStringLiteral("SELECT REPROCESSAMENTO || '/' || CANCELADO FROM ZEPRA_PCP.LOTE_ENTRADA "
                                      "WHERE ID_LOTE_ENTRADA = 7400")),
              rtl::Variant(QStringLiteral("0/0")));
    // Only 7802 goes: 7801 is older, 7809 is of yesterday, 7810 belongs to another box.
    EXPECT_EQ(movimentos(), QStringList({QStringLiteral("7801"), QStringLiteral("7809"), QStringLiteral("7810")}));
    // Without atualizaPrateleira or geraLoteEntrada, the box being cancelled keeps its lot entry
    // even while the older box is restored.
    EXPECT_EQ(lote(7500), 1);
}

// A null older box makes the reprocessing step do nothing and raise nothing, so all four movements
// survive.
TEST_F(Cancelamento, ReprocessingWithNullOlderBoxTouchesNothing) {
    TEtiqueta e;
    e.reprocessamento = 1;
    e.idLoteAnteriorRep = rtl::Variant::null();
    GeradorTeste g(e);
    EXPECT_NO_THROW(g.CancelarLoteEntrada(QStringLiteral("03-erro")));
    EXPECT_EQ(movimentos().size(), 4);
}

TEST_F(Cancelamento, LotIdConversions) {
    // Empty converts to 0: the statements run and match nothing.
    {
        // idLoteEntradaGerado keeps its default here, the empty value mentioned above, so the
        // update runs against lot 0 and slot 7101 keeps lot 7500.
        TEtiqueta e;
        e.atualizaPrateleira = true;
        GeradorTeste g(e);
        EXPECT_NO_THROW(g.CancelarLoteEntrada(QStringLiteral("01-x")));
        EXPECT_EQ(slot(7101), rtl::Variant(7500));
    }
    // Null is a conversion error before anything is sent.
    {
        // geraLoteEntrada is set as well, yet the null id fails conversion before even the shelf
        // statement goes out. The observer therefore records nothing.
        TEtiqueta e;
        e.atualizaPrateleira = true;
        e.geraLoteEntrada = true;
        e.idLoteEntradaGerado = rtl::Variant::null();
        GeradorTeste g(e);
        Observador obs;
        EXPECT_THROW(g.CancelarLoteEntrada(QStringLiteral("01-x")), rtl::EVariantTypeCastError);
        EXPECT_TRUE(obs.enviados().isEmpty());
    }
}

// A trigger refuses the delete of 7500 only. This shows what has already happened when the
// cancellation fails halfway.
TEST_F(Cancelamento, FailingDeleteRaisesAfterTheShelfWasFreedAndClearsTheFlag) {
    BancoZepra& b = BancoZepra::instance();
    // The script runner takes the slash line as the end of the PL/SQL trigger body.
    b.script(QStringLiteral("CREATE OR REPLACE TRIGGER ZEPRA_PCP.TRG_TESTE_RECUSA\n"
                            "BEFORE DELETE ON ZEPRA_PCP.LOTE_ENTRADA\n"
                            "FOR EACH ROW\n"
                            "BEGIN\n"
                            "  IF :OLD.ID_LOTE_ENTRADA = 7500 THEN\n"
                            "    RAISE_APPLICATION_ERROR(-20001, 'caixa presa');\n"
                            "  END IF;\n"
                            "END;\n"
                            "/\n"));
    TEtiqueta e;
    e.atualizaPrateleira = true;
    e.geraLoteEntrada = true;
    e.idLoteEntradaGerado = 7500;
    GeradorTeste g(e);
    Observador obs;
    // The database's own message reaches the caller inside an rtl::Exception.
    try {
        g.CancelarLoteEntrada(QStringLiteral("03-erro"));
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& x) {
        EXPECT_TRUE(x.message().contains(QStringLiteral("caixa presa"))) << x.message().toStdString();
    }
    // The trigger is dropped by a plain statement after the call. The checks above are non-fatal,
    // so the drop runs even when they fail, and later tests can delete lot 7500.
    b.script(QStringLiteral("DROP TRIGGER ZEPRA_PCP.TRG_TESTE_RECUSA;\n"));
    // The lot entry survived, but the shelf update ran before the delete failed. No commit was
    // sent for it.
    EXPECT_EQ(lote(7500), 1);
    EXPECT_TRUE(slot(7101).isNull());
    EXPECT_EQ(obs.contar(QStringLiteral("commit")), 0);
    // The cancelled-print flag was reset on the failing path too: deleting 7501 now leaves no row
    // in LOTE_ENTRADA_CANCELADO.
    b.script(QStringLiteral("DELETE FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = 7501;\n"));
    EXPECT_EQ(contarSql(QStringLiteral("SELECT 1 FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO WHERE ID_LOTE_ENTRADA = 7501")), 0);
}

// The cancellation and the registry mark run on the job's database, the commit included.
TEST_F(Cancelamento, EveryStatementOnTheJobsDatabase) {
    // BancoDoJob provides a second named database. Setting dataBaseName to its name points the job
    // at it instead of the default connection.
    BancoDoJob banco;
    TEtiqueta e;
    e.atualizaPrateleira = true;
    e.geraLoteEntrada = true;
    e.reprocessamento = 1;
    e.idLoteEntradaGerado = 7500;
    e.idLoteAnteriorRep = 7400;
    e.cracha = QStringLiteral("A123");
    e.codigoEmpresa = 1;
    e.dataBaseName = BancoDoJob::nome();
    GeradorTeste g(e);
    // ObservadorBancos records each statement together with the name of the database that sent it.
    ObservadorBancos obs;
    g.CancelarLoteEntrada(QStringLiteral("04-Falha na impressão"));
    g.AtualizarRegistroAbate(g.etiqueta);
    const QList<ObservadorBancos::Enviado> s = obs.enviados();
    EXPECT_EQ(lote(7500), 0);
    EXPECT_EQ(movimentos(), QStringList({QStringLiteral("7801"), QStringLiteral("7809"), QStringLiteral("7810")}));
    // Five statements in all: three for the cancellation, then the commit at index 3, then the
    // registry update at index 4 from AtualizarRegistroAbate.
    ASSERT_EQ(s.size(), 5);
    for (const ObservadorBancos::Enviado& x : s) EXPECT_EQ(x.banco, BancoDoJob::nome()) << x.sql.toStdString();
    EXPECT_EQ(s[3].sql, QStringLiteral("Begin\n  commit; \nEnd;"));
    EXPECT_TRUE(s[4].sql.contains(QStringLiteral("ZEPRA_PEC.REGISTRO_ABATE"))) << s[4].sql.toStdString();
}

// ---- slaughter registry ------------------------------------------------------------------------

class RegistroAbate : public ::testing::Test {
protected:
    // impressoAntes_ decides whether IMPRIMIU is seeded as 1 or NULL. The derived fixture sets it
    // in its constructor, which runs before SetUp.
    void SetUp() override {
        BancoZepra& b = BancoZepra::instance();
        ASSERT_TRUE(b.ok()) << b.erro().toStdString();
        // Rows 1-3 share the badge prefix "A123", date and company; 4 another date, 5 another company,
        // 6 another prefix. imprimiu says which were printed already.
        b.script(QStringLiteral(
            "DELETE FROM ZEPRA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE BETWEEN 9000 AND 9099;\n"
            "INSERT INTO ZEPRA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, DATA_ABATE, CRACHA, IMPRIMIU) "
            "VALUES (9001, 1, TO_DATE('10/03/2026','DD/MM/YYYY'), 'A1230001', %1);\n"
            "INSERT INTO ZEPRA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, DATA_ABATE, CRACHA, IMPRIMIU) "
            "VALUES (9002, 1, TO_DATE('10/03/2026','DD/MM/YYYY'), 'A1239999', %1);\n"
            "INSERT INTO ZEPRA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, DATA_ABATE, CRACHA, IMPRIMIU) "
            "VALUES (9003, 1, TO_DATE('10/03/2026','DD/MM/YYYY'), 'A123', %1);\n"
            "INSERT INTO ZEPRA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, DATA_ABATE, CRACHA, IMPRIMIU) "
            "VALUES (9004, 1, TO_DATE('11/03/2026','DD/MM/YYYY'), 'A1230001', %1);\n"
            "INSERT INTO ZEPRA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, DATA_ABATE, CRACHA, IMPRIMIU) "
            "VALUES (9005, 2, TO_DATE('10/03/2026','DD/MM/YYYY'), 'A1230001', %1);\n"
            "INSERT INTO ZEPRA_PEC.REGISTRO_ABATE (ID_REGISTRO_ABATE, CODIGO_EMPRESA, DATA_ABATE, CRACHA, IMPRIMIU) "
            "VALUES (9006, 1, TO_DATE('10/03/2026','DD/MM/YYYY'), 'A1240001', %1);\n")
                     .arg(impressoAntes_ ? QStringLiteral("1") : QStringLiteral("NULL")));
    }
    // "imprimiu/segunda_via/usuario" of each row 9001..9006.
    static QStringList estado() {
        // NVL turns untouched rows into "0/0/". A null USUARIO_SEGUNDA_VIA concatenates as nothing
        // in Oracle, so the user appears only after a second copy.
        db::Query q;
        q.sql() << QStringLiteral("SELECT NVL(IMPRIMIU, 0) || '/' || NVL(SEGUNDA_VIA, 0) || '/' || USUARIO_SEGUNDA_VIA "
                                  "FROM ZEPRA_PEC.REGISTRO_ABATE WHERE ID_REGISTRO_ABATE BETWEEN 9000 AND 9099 ORDER BY "
                                  "ID_REGISTRO_ABATE");
        q.open();
        QStringList s;
        for (; !q.eof(); q.next()) s << q.field(0).asString();
        return s;
    }
    // Only the leading "A123" of the badge counts: rows 9001-9003 match, while 9006 (A1240001)
    // does not. The 0.75 of a day (18:00) added to the slaughter date must not stop it matching
    // rows stored at midnight.
    static TEtiqueta job(bool segundaVia) {
        TEtiqueta e;
        e.seta2ViaImpressa = segundaVia;
        e.cracha = QStringLiteral("A123-outro");
        e.dataAbate = rtl::Variant::fromDateTime(rtl::EncodeDate(2026, 3, 10) + 0.75);  // the time is dropped
        // The company is given as the text "1" and still matches the numeric CODIGO_EMPRESA 1.
        e.codigoEmpresa = QStringLiteral("1");
        return e;
    }
    bool impressoAntes_ = false;
};

// Only rows with the same badge prefix, slaughter date and company are marked printed. Row 9004
// (other date), 9005 (other company) and 9006 (other prefix) keep 0/0/.
TEST_F(RegistroAbate, FirstPrintMarksEveryRowOfTheBadgePrefix) {
    GeradorTeste g(job(false));
    g.AtualizarRegistroAbate(g.etiqueta);
    EXPECT_EQ(estado(), QStringList({"1/0/", "1/0/", "1/0/", "0/0/", "0/0/", "0/0/"}));
}

// A second copy of rows never printed acts like a first print: IMPRIMIU becomes 1 and SEGUNDA_VIA
// stays 0.
TEST_F(RegistroAbate, SecondCopyOfRowsNeverPrintedMarksThemPrinted) {
    GeradorTeste g(job(true));
    g.AtualizarRegistroAbate(g.etiqueta);
    EXPECT_EQ(estado(), QStringList({"1/0/", "1/0/", "1/0/", "0/0/", "0/0/", "0/0/"}));
}

class RegistroAbateImpresso : public RegistroAbate {
protected:
    // Runs before SetUp, so the rows start with IMPRIMIU = 1.
    RegistroAbateImpresso() { impressoAntes_ = true; }
};

TEST_F(RegistroAbateImpresso, SecondCopyRecordsTheDatabaseUser) {
    // The expected user is read from the database with TRIM, the way the value shows in the
    // column.
    const QString usuario = rtl::VarToStr(valorSql(QStringLiteral("SELECT TRIM(USER) FROM DUAL")));
    GeradorTeste g(job(true));
    g.AtualizarRegistroAbate(g.etiqueta);
    const QString marcado = QStringLiteral("1/1/") + usuario;
    // Only the matching rows get SEGUNDA_VIA 1 and the user. Rows 9004-9006 keep the IMPRIMIU 1
    // they were seeded with.
    EXPECT_EQ(estado(), QStringList({marcado, marcado, marcado, "1/0/", "1/0/", "1/0/"}));
}

// A null slaughter date fails conversion before the update is sent, so every row stays 0/0/.
TEST_F(RegistroAbate, NullSlaughterDateIsAConversionError) {
    TEtiqueta e = job(false);
    e.dataAbate = rtl::Variant::null();
    GeradorTeste g(e);
    EXPECT_THROW(g.AtualizarRegistroAbate(e), rtl::EVariantTypeCastError);
    EXPECT_EQ(estado(), QStringList({"0/0/", "0/0/", "0/0/", "0/0/", "0/0/", "0/0/"}));
}

}  // namespace
