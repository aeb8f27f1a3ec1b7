/*
 * Recognises a command line that asks for nothing but help or the version, and supplies the text
 * to print for it. conventionOf classifies the arguments and conventionText turns the result into
 * text, so the caller can print and leave before the questionnaire starts. None stands for all
 * other command lines and gives an empty text.
 */
#include "run/conventions.h"

namespace dalven {

Convention conventionOf(int argc, const char* const* argv) {
    // argc counts the program name, so 2 means one argument: "--help /GR" makes it 3 and gives
    // None. The test also makes sure that argv[1] exists.
    if (argc != 2) return Convention::None;
    std::string_view word = argv[1];
    if (word == "--help" || word == "-h") return Convention::Help;
    if (word == "--version") return Convention::Version;
    return Convention::None;
}

std::string conventionText(Convention convention, std::string_view version) {
    if (convention == Convention::Version) return "dalven " + std::string(version) + "\n";
    if (convention == Convention::None) return {};
    return "dalven - анкета из 52 вопросов: программа определяет ваш аналог\n"
           "(вашу реинкарнацию) в мире Средиземья.\n"
           "\n"
           "Запуск: dalven [/SIM] [/GR] [/NOC] [/SER] [/LOAD] [/NOW] [/INFO]\n"
           "Ключи пишутся в любом регистре, в любом порядке, можно слитно.\n"
           "\n"
           "  /SIM   для отмены: Полная статистика\n"
           "  /GR    для отмены: Укрупненная статистика по расе\n"
           "  /NOC   для отмены: Статистика только по существенным данным\n"
           "  /SER   для исключения из анализа рас 'Эллери Ахе' и 'Вормандский хоббит'\n"
           "  /LOAD  для повторной выдачи результатов анализа\n"
           "  /NOW   не отбрасывать клавиши, нажатые в первую секунду вопроса\n"
           "  /INFO  после отчетов показать экран 'Ваш аналог в Средиземье'\n"
           "\n"
           "Руководство: man dalven (в исходниках: man -l doc/dalven.1)\n";
}

}  // namespace dalven
