/* Tablet database: the rows the waiters' tablets write. Character set NONE:
   texts are Windows-1252 bytes. The side tables FECHAR, CONFIG and PROMOCAO
   are created by the program itself.
   mesa.id has no key nor unique constraint, as in the tablets' own databases:
   the tablets fill it from GEN_TABLET_MESA, but nothing keeps a NULL or a
   repeated id out. */
CREATE TABLE mesa (
  id      INTEGER,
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
