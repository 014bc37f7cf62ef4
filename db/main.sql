/* Main database: the tables of the restaurant system that the relay reads
   and writes. Character set NONE: texts are Windows-1252 bytes. */
CREATE TABLE CabMesa (
  mesa     VARCHAR(10),
  vendedor INTEGER,
  Hora     TIME,
  Delivery DOUBLE PRECISION,
  Valor    DOUBLE PRECISION,
  STATUS   INTEGER
);

CREATE TABLE vendedor (
  codigo INTEGER,
  Nome   VARCHAR(30)
);

CREATE TABLE mesa (
  id     INTEGER NOT NULL,
  idmesa INTEGER,
  codigo VARCHAR(30),
  valor  DOUBLE PRECISION,
  quant  DOUBLE PRECISION,
  mesa   VARCHAR(10),
  texto  VARCHAR(39),
  nomep  VARCHAR(24),
  vend   INTEGER
);

CREATE TABLE cozinha2 (
  id      INTEGER NOT NULL,
  idmesa  INTEGER,
  hora    VARCHAR(20),
  mesa    VARCHAR(15),
  garcom  VARCHAR(10),
  caixa   INTEGER,
  produto VARCHAR(38),
  quant   DOUBLE PRECISION,
  compl   VARCHAR(38),
  OK      CHAR(1)
);

CREATE TABLE GeraID (
  id INTEGER
);
INSERT INTO GeraID (id) VALUES (1);

CREATE GENERATOR MESA;
CREATE GENERATOR COZINHA2;
COMMIT;
