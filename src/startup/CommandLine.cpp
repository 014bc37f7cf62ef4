/*
 * Answers the command line before any Qt object exists. Arguments are read in order after the
 * program name. Help or version prints to out and returns 0. Qt's own options are skipped, along
 * with the value they take. The first other argument is reported on err and returns 2. Every text
 * passes through consoleText and is flushed at once, so it is shown even when the program ends
 * right after.
 */
#include "startup/CommandLine.h"

#include <clocale>
#include <cstring>
#include <set>

#include "platform/Log.h"
#include "platform/Paths.h"

#ifndef GUSTEL_VERSION_TEXT
#error "GUSTEL_VERSION_TEXT: the version comes from packaging/changelog.in"
#endif

namespace gustel {

namespace {

// Qt's options taking a value, and those standing alone.
const std::set<std::string> kQtWithValue = {
    "-platform",     "-platformpluginpath", "-platformtheme", "-plugin",     "-qwindowgeometry",
    "-qwindowtitle", "-qwindowicon",        "-style",         "-stylesheet", "-session",
    "-display",      "-geometry",           "-name",          "-title",      "-qmljsdebugger"};
const std::set<std::string> kQtAlone = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

// Qt takes "-option value" and "-option=value", with one dash or two.
std::string qtName(const std::string& arg) {
    // Two leading dashes lose one and anything from '=' on is cut, so "--style=fusion",
    // "-style=fusion" and "--style" all give "-style", the form the two sets hold.
    std::string name = arg.rfind("--", 0) == 0 ? arg.substr(1) : arg;
    const size_t eq = name.find('=');
    return eq == std::string::npos ? name : name.substr(0, eq);
}

std::string helpText() {
    return "Uso: gustel-tablet [op\xE7\xE3o]\n"
           "\n"
           "Repasse dos pedidos dos tablets do Gustel: imprime os tickets da cozinha, copia os\n"
           "itens para o banco principal e imprime as contas. A janela principal \xE9 a tela de\n"
           "configura\xE7\xF5"
           "es; a tela da cozinha abre no navegador (http://ENDERE\xC7O:PORTA/cozinha,\n"
           "ligada em \"Op\xE7\xF5"
           "es\").\n"
           "\n"
           "Op\xE7\xF5"
           "es:\n"
           "  -h, --help     mostra esta ajuda e termina\n"
           "      --version  mostra a vers\xE3o e termina\n"
           "\n"
           "Ambiente:\n"
           "  VELMORA_BARES  pasta de instala\xE7\xE3o (ImpPalm.INI, gustel-tablet.ini, bancos de dados);\n"
           "                 agora: " +
           paths::installFolder() +
           "\n"
           "\n"
           "Registro: gustel-tablet.log na pasta de instala\xE7\xE3o.\n"
           "Manual: man gustel-tablet\n";
}

}  // namespace

// The text is fixed at build time; without the macro the build stops at the #error above.
std::string programVersion() { return GUSTEL_VERSION_TEXT; }

std::optional<int> answerCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
    // The terminal's character set, before Qt sets the locale.
    std::setlocale(LC_CTYPE, "");
    auto write = [](std::FILE* to, const std::string& text) {
        const std::string shown = consoleText(text);
        std::fwrite(shown.data(), 1, shown.size(), to);
        std::fflush(to);
    };
    // The first argument that decides wins: "-x --help" ends with 2 and shows no help, while
    // "--help -x" ends with 0.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            write(out, helpText());
            return 0;
        }
        if (arg == "--version") {
            write(out, "gustel-tablet " + programVersion() + "\n");
            return 0;
        }
        const std::string name = qtName(arg);
        if (kQtAlone.count(name)) continue;
        if (kQtWithValue.count(name)) {
            // A separate value is taken only when the option carries no '=': the name is the whole
            // argument, or the argument is the name with one more dash. For example, "--style
            // fusion" gives name "-style" (6 characters) and arg of 7, so "fusion" is skipped.
            // "-style=fusion" is shorter than its argument and skips nothing.
            if (name.size() == arg.size() || (arg.rfind("--", 0) == 0 && name.size() + 1 == arg.size())) ++i;
            continue;
        }
        // Only an argument longer than one character that starts with '-' counts as an option; a
        // lone "-" or a plain word is an unexpected argument.
        write(err, std::string("gustel-tablet: ") +
                       (arg.size() > 1 && arg[0] == '-' ? "op\xE7\xE3o desconhecida: "
                                                        : "argumento inesperado: ") +
                       arg +
                       "\nUse \"gustel-tablet --help\" para ver as op\xE7\xF5"
                       "es.\n");
        return 2;
    }
    // Every argument was one of Qt's, or there were none, so the program goes on to start.
    return std::nullopt;
}

}  // namespace gustel
