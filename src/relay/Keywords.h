#pragma once
// The destinations a selector offers besides the installed printers.
namespace gustel::keywords {

inline constexpr const char* kMonitor = "Monitor Cozinha";  // kitchen monitor table
inline constexpr const char* kPreview = "Visualizar";       // preview window
inline constexpr const char* kNoOutput = "Nao Imprimir";    // nowhere
inline constexpr const char* kAddress = "Informar Porta";   // the address boxes
inline constexpr const char* kScreen = "Tela Cozinha";      // the kitchen screen only (recorded = sent)

}  // namespace gustel::keywords
