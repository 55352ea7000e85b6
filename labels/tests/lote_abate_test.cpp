// Slaughter lots and shelves of a registered box on a real ZEPRA database: the pieces per slaughter
// lot (list consumed and freed), the shelf slot chosen for "P" and "A" shelves, and both failure paths.

#include "labels/tests/registro_support.h"

#include "platform/core/exceptions.h"
#include "platform/core/exceptions.h"

#include <gtest/gtest.h>

namespace {

using labels::TEtiqueta;
using labels::TListaLoteAbate;
using labels::testing::GeradorRegistro;
using labels::testing::MensagemVista;
using labels::testing::linhas;
using labels::testing::sql;

// Counts the objects alive, so the test sees the job free every one it was handed.
struct LoteContado : labels::TLoteAbate {
    static inline int vivos = 0;
    LoteContado(const rtl::Variant& lote, const rtl::Variant& pecas) {
        idLoteAbate = lote;
        quantidadePeca = pecas;
        ++vivos;
    }
    ~LoteContado() override { --vivos; }
};

TListaLoteAbate* lista(std::initializer_list<std::pair<rtl::Variant, rtl::Variant>> lotes) {
    auto* l = new TListaLoteAbate;
    for (const auto& [lote, pecas] : lotes) l->append({QStringLiteral("lote"), new LoteContado(lote, pecas)});
    return l;
}

class LoteAbate : public labels::testing::TesteRegistro {
protected:
    void SetUp() override {
        TesteRegistro::SetUp();
        LoteContado::vivos = 0;
    }
    static QString vinculos() {
        return linhas(QStringLiteral("SELECT ID_LOTE_ENTRADA, ID_LOTE_ABATE, QUANTIDADE_PECA"
                                     " FROM ZEPRA_PCP.LOTE_ENTRADA_LOTE_ABATE ORDER BY 1, 2"));
    }
};

TEST_F(LoteAbate, PiecesAddUpPerSlaughterLotAndTheListIsFreed) {
    // An existing link of the box (lot 7) and a link of another box to the same lot.
    sql(QStringLiteral("INSERT INTO ZEPRA_PCP.LOTE_ENTRADA_LOTE_ABATE VALUES (900, 61, 7, 3);\n"
                       "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA_LOTE_ABATE VALUES (901, 62, 7, 10);\n"));
    labels::testing::Observador obs;
    TEtiqueta e;
    e.atualizaLoteAbate = 1;
    e.idLoteEntradaGerado = 61.0;  // a job without lot registration: the caller's id
    e.listaLoteAbate = lista({{7.0, 2.0}, {8, 4}, {QStringLiteral("8"), 1.0}});
    GeradorRegistro g(e);
    ASSERT_EQ(LoteContado::vivos, 3);
    g.AtualizarLoteAbate();

    EXPECT_EQ(vinculos(), QStringLiteral("61|7|5;61|8|5;62|7|10"));
    EXPECT_EQ(linhas(QStringLiteral("SELECT ID_LOTE_ENTRADA_LOTE_ABATE FROM ZEPRA_PCP.LOTE_ENTRADA_LOTE_ABATE"
                                    " WHERE ID_LOTE_ABATE = 7 AND ID_LOTE_ENTRADA = 61")),
              QStringLiteral("900"));
    EXPECT_EQ(obs.contar(QStringLiteral("SQ_LOTE_ENTRADA_LOTE_ABATE.NEXTVAL")), 3);  // one per entry
    EXPECT_EQ(obs.contar(QStringLiteral("begin /*prg #8214*/")), 3);
    EXPECT_EQ(g.etiqueta.listaLoteAbate, nullptr);
    EXPECT_EQ(LoteContado::vivos, 0);
    EXPECT_TRUE(g.mensagens.isEmpty());
    EXPECT_TRUE(g.motivos.isEmpty());
}

TEST_F(LoteAbate, EmptyListWritesNothingAndIsFreed) {
    labels::testing::Observador obs;
    TEtiqueta e;
    e.idLoteEntradaGerado = 61.0;
    e.listaLoteAbate = new TListaLoteAbate;
    GeradorRegistro g(e);
    g.AtualizarLoteAbate();
    EXPECT_EQ(g.etiqueta.listaLoteAbate, nullptr);
    EXPECT_TRUE(obs.enviados().isEmpty());
}

// Three labels of one job: the first is refused by validation, the second records, the third finds
// no list any more.
TEST_F(LoteAbate, TheFirstValidatedBoxConsumesTheList) {
    TEtiqueta e;
    e.listaLoteAbate = lista({{7.0, 2.0}});
    GeradorRegistro g(e);
    const struct {
        bool validou;
        double idLote;
        const char* vinculos;
        bool temLista;
    } etiquetas[] = {
        {false, 71, "", true},
        {true, 72, "72|7|2", false},
        {true, 73, "72|7|2", false},
    };
    for (const auto& etq : etiquetas) {
        g.validouEtq = etq.validou;
        g.etiqueta.idLoteEntradaGerado = etq.idLote;
        g.AtualizarLoteAbate();
        EXPECT_EQ(vinculos(), QString::fromUtf8(etq.vinculos)) << etq.idLote;
        EXPECT_EQ(g.etiqueta.listaLoteAbate != nullptr, etq.temLista) << etq.idLote;
        EXPECT_EQ(LoteContado::vivos, etq.temLista ? 1 : 0) << etq.idLote;
    }
}

TEST_F(LoteAbate, AJobThatValidatesNoBoxFreesTheListWhenDeleted) {
    TEtiqueta e;
    e.listaLoteAbate = lista({{7.0, 2.0}, {8.0, 1.0}});
    {
        GeradorRegistro g(e);
        g.validouEtq = false;
        g.AtualizarLoteAbate();
        EXPECT_EQ(LoteContado::vivos, 2);
    }
    EXPECT_EQ(LoteContado::vivos, 0);
    EXPECT_EQ(vinculos(), QString());
}

TEST_F(LoteAbate, FailureReleasesTheListCancelsWith06AndAborts) {
    sql(QStringLiteral("INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA) VALUES (81, 'CX-81');\n"));
    TEtiqueta e;
    e.geraLoteEntrada = true;
    e.idLoteEntradaGerado = 81.0;
    e.listaLoteAbate = lista({{7.0, 2.0}, {rtl::Variant::null(), 1.0}, {9.0, 3.0}});
    GeradorRegistro g(e);
    EXPECT_THROW(g.AtualizarLoteAbate(), rtl::EAbort);

    const QString mensagem = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r"
                                            "Could not convert variant of type (Null) into type (Double)");
    EXPECT_EQ(g.mensagens, (QList<MensagemVista>{{mensagem, 12, true}}));
    EXPECT_EQ(g.motivos, QStringList{QStringLiteral("06-") + mensagem});
    EXPECT_EQ(g.mensagensAoCancelar, QList<qsizetype>{1});  // shown before the cancellation
    EXPECT_EQ(g.etiqueta.listaLoteAbate, nullptr);
    EXPECT_EQ(LoteContado::vivos, 0);
    // the row written before the failure stays; the box itself is cancelled with the reason
    EXPECT_EQ(vinculos(), QStringLiteral("81|7|2"));
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(*) FROM ZEPRA_PCP.LOTE_ENTRADA")), QStringLiteral("0"));
    EXPECT_EQ(linhas(QStringLiteral("SELECT ID_LOTE_ENTRADA, MOTIVO FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO")),
              QStringLiteral("81|06-") + mensagem);
}

class Prateleira : public LoteAbate {
protected:
    void SetUp() override {
        LoteAbate::SetUp();
        // Product 902: shelf 1 of corridor 2 and shelf 2 of corridor 1 (three slots each); a loose
        // shelf of three slots; a shelf of product 903.
        sql(QStringLiteral(
            "INSERT INTO ZEPRA_PCP.PRATELEIRA VALUES (1, 1, 2, 902);\n"
            "INSERT INTO ZEPRA_PCP.PRATELEIRA VALUES (2, 2, 1, 902);\n"
            "INSERT INTO ZEPRA_PCP.PRATELEIRA VALUES (3, 1, 3, NULL);\n"
            "INSERT INTO ZEPRA_PCP.PRATELEIRA VALUES (4, 1, 4, 903);\n"
            "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA VALUES (11, 1, 1, NULL);\n"
            "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA VALUES (12, 1, 2, NULL);\n"
            "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA VALUES (13, 1, 3, NULL);\n"
            "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA VALUES (21, 2, 1, NULL);\n"
            "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA VALUES (22, 2, 2, NULL);\n"
            "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA VALUES (23, 2, 3, NULL);\n"
            "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA VALUES (31, 3, 1, NULL);\n"
            "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA VALUES (32, 3, 2, NULL);\n"
            "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA VALUES (33, 3, 3, NULL);\n"
            "INSERT INTO ZEPRA_PCP.ITEM_PRATELEIRA VALUES (41, 4, 1, NULL);\n"));
        for (int i = 1; i <= 9; ++i)
            sql(QStringLiteral("INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO)"
                               " VALUES (%1, 'CX-%1', 902);\n")
                    .arg(100 + i));
    }
    // Places box CX-<id> and returns the slot that now holds it ("" when none).
    static QString colocar(int idLote, const QString& tipo, bool* ok = nullptr) {
        TEtiqueta e;
        e.tipoPrateleira = tipo;
        e.sequencialProduto = 902;
        e.numeroCaixa = QStringLiteral("CX-%1").arg(idLote);
        GeradorRegistro g(e);
        const bool r = g.AtualizarPrateleira();
        if (ok) *ok = r;
        EXPECT_TRUE(g.motivos.isEmpty());
        return linhas(QStringLiteral("SELECT ID_ITEM_PRATELEIRA FROM ZEPRA_PCP.ITEM_PRATELEIRA WHERE ID_LOTE_ENTRADA = %1")
                          .arg(idLote));
    }
};

// Product shelves: after the highest taken position while no shelf is full; once one is, the lowest
// free position of the first shelf by corridor and shelf number; nothing when all are taken.
TEST_F(Prateleira, ProductShelvesFillInOrder) {
    sql(QStringLiteral("UPDATE ZEPRA_PCP.ITEM_PRATELEIRA SET ID_LOTE_ENTRADA = 109 WHERE ID_ITEM_PRATELEIRA = 12;\n"));
    const struct {
        int caixa;
        const char* slot;
    } passos[] = {
        {101, "23"},  // position 3 (after 2) although position 1 is free; corridor 1 first
        {102, "21"},  // shelf 2's last slot is taken: lowest free positions, corridor 1 first
        {103, "22"},
        {104, "11"},  // shelf 2 has no free slot left
        {105, "13"},
        {106, ""},    // every slot of the product taken: nothing assigned, still a success
    };
    for (const auto& p : passos) {
        bool ok = false;
        EXPECT_EQ(colocar(p.caixa, QStringLiteral("P"), &ok), QString::fromUtf8(p.slot)) << p.caixa;
        EXPECT_TRUE(ok) << p.caixa;
    }
    // loose shelves and the other product's shelf untouched
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(ID_LOTE_ENTRADA) FROM ZEPRA_PCP.ITEM_PRATELEIRA WHERE ID_PRATELEIRA IN (3, 4)")),
              QStringLiteral("0"));
}

TEST_F(Prateleira, LooseShelvesFillInOrder) {
    const struct {
        int caixa;
        const char* slot;
    } passos[] = {
        {101, "31"}, {102, "32"}, {103, "33"}, {104, ""},
    };
    for (const auto& p : passos) EXPECT_EQ(colocar(p.caixa, QStringLiteral("A")), QString::fromUtf8(p.slot)) << p.caixa;
    // a freed slot is reused once the shelf's last slot is taken
    sql(QStringLiteral("UPDATE ZEPRA_PCP.ITEM_PRATELEIRA SET ID_LOTE_ENTRADA = NULL WHERE ID_ITEM_PRATELEIRA = 32;\n"));
    EXPECT_EQ(colocar(105, QStringLiteral("A")), QStringLiteral("32"));
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(ID_LOTE_ENTRADA) FROM ZEPRA_PCP.ITEM_PRATELEIRA WHERE ID_PRATELEIRA <> 3")),
              QStringLiteral("0"));
}

TEST_F(Prateleira, OtherKindsOnlyCommit) {
    for (const QString& tipo : {QStringLiteral("X"), QStringLiteral("p"), QString()}) {
        labels::testing::Observador obs;
        bool ok = false;
        EXPECT_EQ(colocar(101, tipo, &ok), QString()) << tipo.toStdString();
        EXPECT_TRUE(ok);
        EXPECT_EQ(obs.contar(QStringLiteral("COMMIT;")), 1);
    }
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(ID_LOTE_ENTRADA) FROM ZEPRA_PCP.ITEM_PRATELEIRA")), QStringLiteral("0"));
}

TEST_F(Prateleira, UnknownBoxLeavesTheSlotEmpty) {
    TEtiqueta e;
    e.tipoPrateleira = QStringLiteral("P");
    e.sequencialProduto = 902;
    e.numeroCaixa = QStringLiteral("CX-NENHUMA");
    GeradorRegistro g(e);
    EXPECT_TRUE(g.AtualizarPrateleira());
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(ID_LOTE_ENTRADA) FROM ZEPRA_PCP.ITEM_PRATELEIRA")), QStringLiteral("0"));
}

// Both steps send their statements to the job's connection; only the link ids come from the
// library's (the common sequence routine).
TEST_F(Prateleira, StatementsRunOnTheJobsDatabaseName) {
    labels::testing::ConexaoLinha conexao;
    TEtiqueta e;
    e.dataBaseName = QStringLiteral("Banco_Linha");
    e.idLoteEntradaGerado = 101.0;
    e.listaLoteAbate = lista({{7.0, 2.0}});
    e.tipoPrateleira = QStringLiteral("A");
    e.sequencialProduto = 902;
    e.numeroCaixa = QStringLiteral("CX-101");
    labels::testing::ObservadorConexao obs;
    GeradorRegistro g(e);
    g.AtualizarLoteAbate();
    EXPECT_TRUE(g.AtualizarPrateleira());
    EXPECT_TRUE(g.motivos.isEmpty());
    QStringList vistos;
    for (const auto& [banco, texto] : obs.enviados) vistos << banco + u'|' + texto.section(u'\n', 0, 0).trimmed();
    EXPECT_EQ(vistos,
              (QStringList{QStringLiteral("Data_Base|SELECT ZEPRA_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE.NEXTVAL SEQUENCIAL FROM DUAL"),
                           QStringLiteral("Banco_Linha|begin /*prg #8214*/"),
                           QStringLiteral("Banco_Linha|declare /*PRG #8214*/")}));
    EXPECT_EQ(vinculos(), QStringLiteral("101|7|2"));
    EXPECT_EQ(linhas(QStringLiteral("SELECT ID_ITEM_PRATELEIRA FROM ZEPRA_PCP.ITEM_PRATELEIRA WHERE ID_LOTE_ENTRADA = 101")),
              QStringLiteral("31"));
}

// A registered box CX-<id> of product 902 whose slot the database refuses (777 and 778); the job uses
// shelves and lot entries, so the cancellation frees the slot and deletes the entry.
TEtiqueta caixaBloqueada(int id) {
    sql(QStringLiteral("INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO)"
                       " VALUES (%1, 'CX-%1', 902);\n")
            .arg(id));
    TEtiqueta e;
    e.atualizaPrateleira = true;
    e.geraLoteEntrada = true;
    e.tipoPrateleira = QStringLiteral("P");
    e.sequencialProduto = 902;
    e.numeroCaixa = QStringLiteral("CX-%1").arg(id);
    e.idLoteEntradaGerado = double(id);
    return e;
}

// A failing block: no message, the box is cancelled with "01-" and the step reports false.
TEST_F(Prateleira, FailureCancelsWith01AndReturnsFalse) {
    GeradorRegistro g(caixaBloqueada(777));
    EXPECT_FALSE(g.AtualizarPrateleira());
    EXPECT_TRUE(g.mensagens.isEmpty());
    const QString motivo = QStringLiteral("01-ORA-20002: Prateleira bloqueada");
    EXPECT_EQ(g.motivos, QStringList{motivo});
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(ID_LOTE_ENTRADA) FROM ZEPRA_PCP.ITEM_PRATELEIRA")), QStringLiteral("0"));
    EXPECT_EQ(linhas(QStringLiteral("SELECT ID_LOTE_ENTRADA, MOTIVO FROM ZEPRA_PCP.LOTE_ENTRADA_CANCELADO")),
              QStringLiteral("777|") + motivo);
}

// A box number held by two lot entries makes the slot's subquery fail: the error path with "01-".
TEST_F(Prateleira, BoxNumberOfTwoEntriesCancelsWith01) {
    sql(QStringLiteral("INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO)"
                       " VALUES (201, 'CX-DUPLA', 902);\n"
                       "INSERT INTO ZEPRA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO)"
                       " VALUES (202, 'CX-DUPLA', 902);\n"));
    TEtiqueta e;
    e.atualizaPrateleira = true;
    e.geraLoteEntrada = true;
    e.tipoPrateleira = QStringLiteral("P");
    e.sequencialProduto = 902;
    e.numeroCaixa = QStringLiteral("CX-DUPLA");
    e.idLoteEntradaGerado = 202.0;
    GeradorRegistro g(e);
    EXPECT_FALSE(g.AtualizarPrateleira());
    EXPECT_TRUE(g.mensagens.isEmpty());
    EXPECT_EQ(g.motivos,
              QStringList{QStringLiteral("01-ORA-01427: single-row subquery returns more than one row")});
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(ID_LOTE_ENTRADA) FROM ZEPRA_PCP.ITEM_PRATELEIRA")), QStringLiteral("0"));
    EXPECT_EQ(linhas(QStringLiteral("SELECT ID_LOTE_ENTRADA FROM ZEPRA_PCP.LOTE_ENTRADA WHERE NUMERO_CAIXA = 'CX-DUPLA'")),
              QStringLiteral("201"));
}

// A cancellation that fails itself leaves the step with its error, without a message.
TEST_F(Prateleira, FailingCancellationLeavesTheStep) {
    GeradorRegistro g(caixaBloqueada(778));
    try {
        g.AtualizarPrateleira();
        ADD_FAILURE() << "the cancellation's error did not leave the step";
    } catch (const std::exception& erro) {
        EXPECT_EQ(rtl::mensagemDe(erro), QStringLiteral("ORA-20004: Caixa presa"));
    }
    EXPECT_TRUE(g.mensagens.isEmpty());
    EXPECT_EQ(g.motivos, QStringList{QStringLiteral("01-ORA-20002: Prateleira bloqueada")});
    EXPECT_EQ(linhas(QStringLiteral("SELECT ID_LOTE_ENTRADA FROM ZEPRA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = 778")),
              QStringLiteral("778"));
}

}  // namespace

namespace {

// The whole job on its worker thread, without printing: each box is registered, only the first one
// gets the slaughter lots, and a failing registration ends the job at its first box.
struct TrabalhoRegistro : GeradorRegistro {
    using GeradorRegistro::GeradorRegistro;
    void EsperarConfirmaPesagem() override {}
};

TEST_F(LoteAbate, JobOnTheWorkerThread) {
    TEtiqueta e;
    e.qtdEtiquetas = 3;
    e.numeroCaixa = QStringLiteral("ISENTO");
    e.sequencialProduto = 902;
    e.geraLoteEntrada = true;
    e.atualizaLoteAbate = 1;
    e.listaLoteAbate = lista({{7.0, 2.0}, {8.0, 4.0}});
    TrabalhoRegistro g(e);
    g.start();
    g.waitFor();
    EXPECT_FALSE(g.fatalException()) << g.fatalExceptionMessage().toStdString();
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(*), MIN(PRODUCAO), MAX(PRODUCAO) FROM ZEPRA_PCP.LOTE_ENTRADA")),
              QStringLiteral("3|1|1"));
    const QString primeira = linhas(QStringLiteral("SELECT MIN(ID_LOTE_ENTRADA) FROM ZEPRA_PCP.LOTE_ENTRADA"));
    EXPECT_EQ(vinculos(), QStringLiteral("%1|7|2;%1|8|4").arg(primeira));
    EXPECT_EQ(g.etiqueta.listaLoteAbate, nullptr);
    EXPECT_EQ(LoteContado::vivos, 0);
    EXPECT_TRUE(g.mensagens.isEmpty());

    labels::testing::limparRegistros();
    e.listaLoteAbate = lista({{7.0, 2.0}});
    e.tipoEmbalagem = rtl::Variant::null();
    {
        TrabalhoRegistro falha(e);
        falha.start();
        falha.waitFor();
        EXPECT_TRUE(falha.fatalException());
        EXPECT_TRUE(falha.processoTerminado());
        ASSERT_EQ(falha.mensagens.size(), 1);
        EXPECT_EQ(falha.motivos, QStringList{QStringLiteral("05-") + falha.mensagens[0].texto});
        EXPECT_EQ(falha.etiqueta.iteracaoEtiquetas, 1);
        EXPECT_EQ(LoteContado::vivos, 1);  // the job ended before the list was used
    }
    EXPECT_EQ(LoteContado::vivos, 0);
    EXPECT_EQ(linhas(QStringLiteral("SELECT COUNT(*) FROM ZEPRA_PCP.LOTE_ENTRADA")), QStringLiteral("0"));
    EXPECT_EQ(vinculos(), QString());
}

}  // namespace
