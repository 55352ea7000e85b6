// Slaughter lots and shelves of a registered box: the pieces of the box by slaughter lot, and the next
// free slot of the product's own or of the loose shelves. Runs on the generator thread.

#include "data/zepra_routines.h"
#include "labels/U_GeraEtiquetaProducao.h"
#include "labels/cache_trabalho.h"
#include "platform/core/exceptions.h"
#include "platform/db/db.h"

#include <exception>

namespace labels {

namespace {

// Builds the slaughter-lot upsert once, as a function-local static, and hands out a reference so
// each call reuses the same text. The block first adds the pieces to an existing row for the pair
// (lot entry, slaughter lot). Only when no row matched does it insert a new row under the id
// passed in. Example: two entries for slaughter lot 7 with 10 and 5 pieces give a row of 10 that
// is then raised to 15.
const QStringList& SqlLoteAbate() {
    static const QStringList sql = {
        QStringLiteral("begin /*prg #8214*/"),
        QStringLiteral("  update zepra_pcp.lote_entrada_lote_abate"),
        QStringLiteral("     set quantidade_peca = quantidade_peca + :quantidade_peca"),
        QStringLiteral("   where id_lote_entrada = :id_lote_entrada"),
        QStringLiteral("     and id_lote_abate = :id_lote_abate;"),
        QStringLiteral("  if sql%notfound then"),
        QStringLiteral("    insert into zepra_pcp.lote_entrada_lote_abate"),
        QStringLiteral("      (quantidade_peca, id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate)"),
        QStringLiteral("    values"),
        QStringLiteral("      (:quantidade_peca, :id_lote_entrada_lote_abate, :id_lote_entrada, :id_lote_abate);"),
        QStringLiteral("  end if;"),
        QStringLiteral("end;"),
    };
    return sql;
}

// Cursors over the product's shelves ('P') and the loose ones ('A'). "cheia": a shelf whose last
// slot is taken; "min": the lowest free position per shelf; "max": the position after the highest
// taken one.
const QStringList& SqlPrateleira() {
    // The block picks one slot and stores the box's lot entry in it, for the shelf type 'P' or 'A'
    // given in :tipo_prateleira. If any shelf's last slot is taken, it takes the first row of the
    // "min" cursor. Otherwise it takes the "max" slot. Example: a product shelf with slots 1–5 and
    // slots 1–3 taken has its last slot free, so MAX(ordem)=3 and slot 4 is chosen. With nothing
    // taken, nvl gives 0+1, so slot 1 is chosen.
    static const QStringList sql = {
        QStringLiteral("declare /*PRG #8214*/"),
        QStringLiteral("  v_operacao boolean;"),
        QStringLiteral("  v_id_item_prateleira number;"),
        QStringLiteral("  cursor c_cheia_produto is"),
        QStringLiteral("    select i.id_item_prateleira"),
        QStringLiteral("      from zepra_pcp.prateleira pr, zepra_pcp.item_prateleira i"),
        QStringLiteral("     where i.Id_Prateleira = pr.Id_Prateleira"),
        QStringLiteral("       and pr.sequencial_produto = :sequencial_produto"),
        QStringLiteral("       and i.id_item_prateleira in (select max(i2.id_item_prateleira)"),
        QStringLiteral("                                      from zepra_pcp.prateleira p2, zepra_pcp.item_prateleira i2"),
        QStringLiteral("                                     where i2.Id_Prateleira = p2.Id_Prateleira"),
        QStringLiteral("                                       and p2.sequencial_produto = :sequencial_produto"),
        QStringLiteral("                                     group by p2.numero_prateleira)"),
        QStringLiteral("       and i.id_lote_entrada is not null;"),
        QStringLiteral("  cursor c_min_produto is"),
        QStringLiteral("    select i.id_item_prateleira"),
        QStringLiteral("      from zepra_pcp.prateleira pr, zepra_pcp.item_prateleira i,"),
        QStringLiteral("           (select p3.numero_prateleira, nvl(MIN(i3.ordem),0) proxima"),
        QStringLiteral("              from zepra_pcp.prateleira p3, zepra_pcp.item_prateleira i3"),
        QStringLiteral("             where i3.Id_Prateleira = p3.Id_Prateleira"),
        QStringLiteral("               and p3.sequencial_produto = :sequencial_produto"),
        QStringLiteral("               and i3.id_lote_entrada is null"),
        QStringLiteral("             group by p3.numero_prateleira) x"),
        QStringLiteral("     where i.Id_Prateleira = pr.Id_Prateleira"),
        QStringLiteral("       and pr.sequencial_produto = :sequencial_produto"),
        QStringLiteral("       and pr.numero_prateleira = x.numero_prateleira"),
        QStringLiteral("       and i.ordem = x.proxima"),
        QStringLiteral("       and i.id_lote_entrada is null"),
        QStringLiteral("     order by pr.corredor, pr.numero_prateleira;"),
        QStringLiteral("  cursor c_max_produto is"),
        QStringLiteral("    select i.id_item_prateleira"),
        QStringLiteral("      from zepra_pcp.prateleira pr, zepra_pcp.item_prateleira i"),
        QStringLiteral("     where i.Id_Prateleira = pr.Id_Prateleira"),
        QStringLiteral("       and pr.sequencial_produto = :sequencial_produto"),
        QStringLiteral("       and i.id_lote_entrada is null"),
        QStringLiteral("       and i.ordem = (select nvl(MAX(i4.ordem),0)+ 1 proxima"),
        QStringLiteral("                        from zepra_pcp.prateleira p4, zepra_pcp.item_prateleira i4"),
        QStringLiteral("                       where i4.Id_Prateleira = p4.Id_Prateleira"),
        QStringLiteral("                         and p4.sequencial_produto = :sequencial_produto"),
        QStringLiteral("                         and i4.id_lote_entrada is not null)"),
        QStringLiteral("     order by pr.corredor, pr.numero_prateleira;"),
        QStringLiteral("  cursor c_cheia_avulsa is"),
        QStringLiteral("    select i.id_item_prateleira"),
        QStringLiteral("      from zepra_pcp.prateleira pr, zepra_pcp.item_prateleira i"),
        QStringLiteral("     where i.Id_Prateleira = pr.Id_Prateleira"),
        QStringLiteral("       and pr.sequencial_produto IS NULL"),
        QStringLiteral("       and i.id_item_prateleira in (select max(i2.id_item_prateleira)"),
        QStringLiteral("                                      from zepra_pcp.prateleira p2, zepra_pcp.item_prateleira i2"),
        QStringLiteral("                                     where i2.Id_Prateleira = p2.Id_Prateleira"),
        QStringLiteral("                                       and p2.sequencial_produto IS NULL"),
        QStringLiteral("                                     group by p2.numero_prateleira)"),
        QStringLiteral("       and i.id_lote_entrada is not null;"),
        QStringLiteral("  cursor c_min_avulsa is"),
        QStringLiteral("    select i.id_item_prateleira"),
        QStringLiteral("      from zepra_pcp.prateleira pr, zepra_pcp.item_prateleira i,"),
        QStringLiteral("           (select p3.numero_prateleira, nvl(MIN(i3.ordem),0) proxima"),
        QStringLiteral("              from zepra_pcp.prateleira p3, zepra_pcp.item_prateleira i3"),
        QStringLiteral("             where i3.Id_Prateleira = p3.Id_Prateleira"),
        QStringLiteral("               and p3.sequencial_produto IS NULL"),
        QStringLiteral("               and i3.id_lote_entrada is null"),
        QStringLiteral("             group by p3.numero_prateleira) x"),
        QStringLiteral("     where i.Id_Prateleira = pr.Id_Prateleira"),
        QStringLiteral("       and pr.sequencial_produto IS NULL"),
        QStringLiteral("       and pr.numero_prateleira = x.numero_prateleira"),
        QStringLiteral("       and i.ordem = x.proxima"),
        QStringLiteral("       and i.id_lote_entrada is null"),
        QStringLiteral("     order by pr.corredor, pr.numero_prateleira;"),
        QStringLiteral("  cursor c_max_avulsa is"),
        QStringLiteral("    select i.id_item_prateleira"),
        QStringLiteral("      from zepra_pcp.prateleira pr, zepra_pcp.item_prateleira i"),
        QStringLiteral("     where i.Id_Prateleira = pr.Id_Prateleira"),
        QStringLiteral("       and pr.sequencial_produto IS NULL"),
        QStringLiteral("       and i.id_lote_entrada is null"),
        QStringLiteral("       and i.ordem = (select nvl(MAX(i4.ordem),0)+ 1 proxima"),
        QStringLiteral("                        from zepra_pcp.prateleira p4, zepra_pcp.item_prateleira i4"),
        QStringLiteral("                       where i4.Id_Prateleira = p4.Id_Prateleira"),
        QStringLiteral("                         and p4.sequencial_produto IS NULL"),
        QStringLiteral("                         and i4.id_lote_entrada is not null);"),
        QStringLiteral("begin"),
        QStringLiteral("  v_operacao ::= FALSE;"),
        QStringLiteral("  if :tipo_prateleira = 'P' then"),
        QStringLiteral("    open c_cheia_produto;"),
        QStringLiteral("    fetch c_cheia_produto into v_id_item_prateleira;"),
        QStringLiteral("    if c_cheia_produto%found then"),
        QStringLiteral("      open c_min_produto;"),
        QStringLiteral("      fetch c_min_produto into v_id_item_prateleira;"),
        QStringLiteral("      v_operacao ::= c_min_produto%found;"),
        QStringLiteral("      close c_min_produto;"),
        QStringLiteral("    else"),
        QStringLiteral("      open c_max_produto;"),
        QStringLiteral("      fetch c_max_produto into v_id_item_prateleira;"),
        QStringLiteral("      v_operacao ::= c_max_produto%found;"),
        QStringLiteral("      close c_max_produto;"),
        QStringLiteral("    end if;"),
        QStringLiteral("    close c_cheia_produto;"),
        QStringLiteral("  elsif :tipo_prateleira = 'A' then"),
        QStringLiteral("    open c_cheia_avulsa;"),
        QStringLiteral("    fetch c_cheia_avulsa into v_id_item_prateleira;"),
        QStringLiteral("    if c_cheia_avulsa%found then"),
        QStringLiteral("      open c_min_avulsa;"),
        QStringLiteral("      fetch c_min_avulsa into v_id_item_prateleira;"),
        QStringLiteral("      v_operacao ::= c_min_avulsa%found;"),
        QStringLiteral("      close c_min_avulsa;"),
        QStringLiteral("    else"),
        QStringLiteral("      open c_max_avulsa;"),
        QStringLiteral("      fetch c_max_avulsa into v_id_item_prateleira;"),
        QStringLiteral("      v_operacao ::= c_max_avulsa%found;"),
        QStringLiteral("      close c_max_avulsa;"),
        QStringLiteral("    end if;"),
        QStringLiteral("    close c_cheia_avulsa;"),
        QStringLiteral("  end if;"),
        QStringLiteral("  if v_operacao then"),
        QStringLiteral("    update zepra_pcp.item_prateleira"),
        QStringLiteral("       set id_lote_entrada = (select l.id_lote_entrada"),
        QStringLiteral("                                from zepra_pcp.lote_entrada l"),
        QStringLiteral("                               where l.numero_caixa = :numero_caixa)"),
        QStringLiteral("     where id_item_prateleira = v_id_item_prateleira;"),
        QStringLiteral("  end if;"),
        QStringLiteral("  COMMIT;"),
        QStringLiteral("end;"),
    };
    // The block ends with COMMIT whether or not a slot was updated, so the shelf change is
    // committed within this single execution.
    return sql;
}

// Frees the slaughter-lot objects still in the list and the list itself.
void liberarLista(TListaLoteAbate*& lista) {
    // Requires a non-null list because it is dereferenced. Entries whose object is already null
    // are harmless, since deleting a null pointer does nothing.
    for (TItemLoteAbate& item : *lista) {
        delete item.objeto;
        item.objeto = nullptr;
    }
    delete lista;
    // Clears the caller's pointer through the reference, so the destructor and AtualizarLoteAbate
    // see that the list is gone and never free it twice.
    lista = nullptr;
}

}  // namespace

// Stops a running body before anything else, because the body reads etiqueta.listaLoteAbate. The
// list is freed here only if no earlier path already cleared the pointer.
TGeraEtiquetaTesteira::~TGeraEtiquetaTesteira() {
    // The list is still in use while the body runs.
    if (started() && !finished()) {
        terminate();
        // Blocks until the thread has exited after terminate(), so the list below is not freed
        // under it.
        waitFor();
    }
    // This covers paths that leave the list alive, such as an EAbort passing through
    // AtualizarLoteAbate, or a label that never reached it.
    if (etiqueta.listaLoteAbate)
        liberarLista(etiqueta.listaLoteAbate);
}

// Records in the database each remaining slaughter lot of the box against the lot entry just
// generated. The list is then freed. Nothing happens unless the label was validated and a list
// exists.
void TGeraEtiquetaTesteira::AtualizarLoteAbate() {
    if (!validouEtq || !etiqueta.listaLoteAbate)
        return;
    TListaLoteAbate& lista = *etiqueta.listaLoteAbate;
    try {
        // The size is read once. Entries are not removed during the loop, only their objects are
        // deleted, so the bound stays valid.
        const int total = lista.size();
        for (int i = 0; i < total; ++i) {
            TItemLoteAbate& item = lista[i];
            if (!item.objeto)
                continue;  // an entry without its slaughter lot has nothing to record
            // A sequence value is drawn for every entry before the block runs. It is consumed even
            // when the update branch finds an existing row and the insert is skipped.
            const double idLoteEntradaLoteAbate =
                zepra::ProximoSequencial(QStringLiteral("ZEPRA_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE"));
            // A query is opened on the thread's own connection name for each entry, and each
            // execution is a self-contained PL/SQL block.
            db::Query q(dataBaseNameThread);
            q.setSql(SqlLoteAbate());
            q.paramByName(QStringLiteral("QUANTIDADE_PECA")).setAsFloat(item.objeto->quantidadePeca.toDouble());
            q.paramByName(QStringLiteral("ID_LOTE_ENTRADA_LOTE_ABATE")).setAsFloat(idLoteEntradaLoteAbate);
            q.paramByName(QStringLiteral("ID_LOTE_ENTRADA")).setAsFloat(etiqueta.idLoteEntradaGerado.toDouble());
            q.paramByName(QStringLiteral("ID_LOTE_ABATE")).setAsFloat(item.objeto->idLoteAbate.toDouble());
            q.execSQL();
            // Each object is deleted right after its row is written. If a later entry fails,
            // liberarLista frees only the ones still left.
            delete item.objeto;
            item.objeto = nullptr;
        }
        // Reached only when every entry succeeded. It frees the list and nulls the pointer.
        liberarLista(etiqueta.listaLoteAbate);
    } catch (const rtl::EAbort&) {
        // Aborts raised by called routines pass through untouched. That skips the error message
        // and the cancellation, and leaves the list to the destructor.
        throw;
    } catch (const std::exception& e) {
        // "\r" puts the database error on its own line under the fixed heading.
        const QString mensagem = QStringLiteral("Problemas ao gerar Etiqueta Testeira! \r") + rtl::mensagemDe(e);
        // These fields feed MostrarMensagem, which is called after they are set.
        mensagemSincronizada = mensagem;
        tamanhoFonteMsg = 12;
        disparaSomErro = true;
        // The list is freed before the message and the cancellation, so it does not outlive the
        // failure even if those calls raise.
        liberarLista(etiqueta.listaLoteAbate);
        MostrarMensagem();
        // The "06-" prefix marks this failure point in the cancellation reason.
        // AtualizarPrateleira uses "01-".
        CancelarLoteEntrada(QStringLiteral("06-") + mensagem);
        // Ends the generation with rtl::Abort after the lot entry is cancelled, instead of
        // returning to the caller.
        rtl::Abort();
    }
}

// Assigns the box to a shelf slot through one PL/SQL block and reports success as a bool. It
// returns true whenever the block ran, including when no free slot was found and nothing was
// updated.
bool TGeraEtiquetaTesteira::AtualizarPrateleira() {
    try {
        db::Query q(dataBaseNameThread);
        q.setSql(SqlPrateleira());
        // tipo_prateleira selects the branch. Any value other than 'P' or 'A' runs neither branch,
        // so no slot is taken, yet the block still commits.
        q.paramByName(QStringLiteral("tipo_prateleira")).setAsString(etiqueta.tipoPrateleira);
        q.paramByName(QStringLiteral("sequencial_produto")).setAsFloat(etiqueta.sequencialProduto);
        // numero_caixa is what the update uses to find the lot entry stored in the chosen slot.
        q.paramByName(QStringLiteral("numero_caixa")).setAsString(etiqueta.numeroCaixa);
        q.execSQL();
        return true;
    } catch (const rtl::EAbort&) {
        // As in AtualizarLoteAbate, aborts are rethrown without cancelling the lot entry.
        throw;
    } catch (const std::exception& e) {
        // Other errors cancel the lot entry with reason "01-" and the database message. They are
        // reported to the caller as false instead of being thrown.
        CancelarLoteEntrada(QStringLiteral("01-") + rtl::mensagemDe(e));
        return false;
    }
}

}  // namespace labels
