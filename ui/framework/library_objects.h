#pragma once
// References to the library-wide framework objects: one instance each, created by the library at
// load (in the order of the declarations below, the data module last) and reached through these
// references by every screen. A reference is empty before load and after LibExit; only the
// multi-select dialog's outlives LibExit (it goes with the library's application object).
// Thread contract: user-interface thread only.

namespace ui {

class TF_PesquisaGlobal;
class TF_PesquisaGlobal2;
class TF_PesquisaGlobal5;
class TF_PesquisaGlobal5Report;
class TF_Erro;

extern TF_PesquisaGlobal* F_PesquisaGlobal;
extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;
extern TF_Erro* F_Erro;

}  // namespace ui
