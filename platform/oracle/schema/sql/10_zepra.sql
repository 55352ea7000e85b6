-- Schema ZEPRA: session table and the shared message table.
-- On a real server the six schemas are database users created by the DBA before these scripts run
-- (see README.md); the embedded engine knows them already.

-- Connection parameters handed from the host to the plug-in. An ordinary table, not a temporary
-- one: the host writes in its session and the library reads and deletes in the same shared one.
CREATE TABLE ZEPRA.ZEPRA_SESSION (
    NAME     VARCHAR2(100) NOT NULL,
    C_VALUE  VARCHAR2(4000),
    N_VALUE  NUMBER
);

CREATE INDEX ZEPRA.IX_ZEPRA_SESSION_NAME ON ZEPRA.ZEPRA_SESSION (NAME);

-- User messages for database errors, keyed by Oracle code ("ORA-00001") or by constraint name
-- ("ZEPRA_PCP.FK_ITEM_PRATELEIRA_PRATELEIRA"). Read by ZEPRA.PKG_ERRO.
CREATE TABLE ZEPRA.MENSAGEM_ERRO (
    CODIGO_ERRO  VARCHAR2(100) NOT NULL,
    MENSAGEM     VARCHAR2(2000) NOT NULL,
    CONSTRAINT PK_MENSAGEM_ERRO PRIMARY KEY (CODIGO_ERRO)
);

-- Version of the installed scripts; its row is written when an installation completes.
CREATE TABLE ZEPRA.VERSAO_BANCO (
    VERSAO           NUMBER(6) NOT NULL,
    DATA_INSTALACAO  DATE NOT NULL,
    CONSTRAINT PK_VERSAO_BANCO PRIMARY KEY (VERSAO)
);
