CREATE OR REPLACE PACKAGE BODY zepra_pcp.pkg_conta_corrente_lote IS
  PROCEDURE incluir(p_id_lote_entrada NUMBER, p_id_nota_saida NUMBER, p_id_item_nota_saida NUMBER, p_id_nota_entrada NUMBER,
                    p_id_item_nota_entrada NUMBER, p_id_ordem_venda NUMBER, p_sequencial_produto NUMBER,
                    p_codigo_almoxarifado NUMBER, p_numero_caixa VARCHAR2, p_data_producao DATE, p_peso NUMBER,
                    p_id_lote_origem NUMBER, p_tipo_movimento NUMBER, p_especie_movimento VARCHAR2, p_observacao VARCHAR2,
                    p_entrada_saida VARCHAR2, p_quantidade NUMBER) IS
  BEGIN
    INSERT INTO zepra_pcp.conta_corrente_lote VALUES (zepra_pcp.sq_conta_corrente_lote.NEXTVAL, p_id_lote_entrada,
      p_sequencial_produto, p_codigo_almoxarifado, p_numero_caixa, p_peso, p_entrada_saida, SYSDATE);
  END;
END;
