#pragma once
// What the benchmark programs share: a ZEPRA database in a temporary folder reached as "Data_Base",
// and the process's peak memory.
//
// Thread contract: main thread; call abrirBanco() before the benchmarks run.

#include <QString>

namespace benchsupport {

// The temporary folder of this run (made on first use, removed by fecharBanco()).
QString pasta();
// Creates <pasta>/bench.db with the schema (and the demo data when asked) and registers "Data_Base"
// on it; later calls do nothing.
void abrirBanco(bool demo);
// Unregisters the database and removes the folder.
void fecharBanco();
// Peak resident memory of the process so far, in MB.
double picoMemoriaMB();

}  // namespace benchsupport
