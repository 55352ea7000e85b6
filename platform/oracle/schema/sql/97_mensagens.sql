-- User messages for the database errors the users of the plug-in meet. A constraint name wins over the
-- Oracle code; texts without a row here reach the user without their "ORA-nnnnn: " prefix.
INSERT INTO ZEPRA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES ('ORA-00001', 'Registro já cadastrado.');
INSERT INTO ZEPRA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES ('ORA-01400', 'Campo obrigatório não informado.');
INSERT INTO ZEPRA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES ('ORA-02291', 'Registro relacionado não encontrado.');
INSERT INTO ZEPRA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES ('ORA-02292', 'Registro possui dependentes e não pode ser excluído.');
INSERT INTO ZEPRA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES ('ORA-01722', 'Número inválido.');
INSERT INTO ZEPRA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES ('ORA-00054', 'Registro em uso por outro usuário. Tente novamente.');
INSERT INTO ZEPRA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES ('ORA-03113', 'Conexão com o banco de dados perdida. Entre novamente no sistema.');
INSERT INTO ZEPRA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES ('PK_LOTE_ENTRADA', 'Caixa já registrada no estoque.');
INSERT INTO ZEPRA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES ('PK_EMPRESA', 'Empresa já cadastrada.');
INSERT INTO ZEPRA.MENSAGEM_ERRO (CODIGO_ERRO, MENSAGEM) VALUES ('FK_ITEM_ENTRADA_MATERIAL', 'Material não cadastrado.');
