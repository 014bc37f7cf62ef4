/* Tablet database: the rows the waiters' tablets write. Character set NONE:
   texts are Windows-1252 bytes. The side tables FECHAR, CONFIG and PROMOCAO
   are created by the program itself. */
CREATE TABLE mesa (
  id      INTEGER NOT NULL PRIMARY KEY,
  mesa    VARCHAR(20),
  imp     VARCHAR(2),
  COZINHA VARCHAR(1),
  vend    VARCHAR(10),
  Codigo  VARCHAR(30),
  Nomep   VARCHAR(60),
  Texto   VARCHAR(400),
  Valor   DOUBLE PRECISION,
  Quant   DOUBLE PRECISION
);

/* Row identifiers for the tablets (and the tablet simulator). */
CREATE GENERATOR GEN_TABLET_MESA;
COMMIT;
