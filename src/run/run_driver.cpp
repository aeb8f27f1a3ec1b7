/*
 * Carries a run from the first screen to the end: scores come from the questionnaire or from a
 * saved log, then the reports are shown and the log step follows. The driver owns the console,
 * cursor, scores, labels and the ranked table, and the stages work on them by reference. A stage
 * can end the run early by exception; run catches ProgramEnd and ErrorStop, so that both still
 * reach the console's finish.
 */
#include "run/run_driver.h"

#include "console/cp866.h"
#include "console/errors.h"
#include "console/settings.h"
#include "results/profile_screen.h"
#include "results/reports.h"
#include "run/questionnaire.h"
#include "run/score_log.h"

namespace dalven {

RunDriver::RunDriver(Device& device, BankCursor cursor) : console_(device), cursor_(cursor) {}

int RunDriver::run(std::string_view commandLine) {
    try {
        stages(commandLine);
        console_.endProgram();
    } catch (const ProgramEnd&) {
    } catch (const ErrorStop& error) {
        // A catch clause does not cover what is thrown inside its neighbour, so a ProgramEnd
        // raised while the error is reported needs this try of its own.
        try {
            console_.stopWithError(error.number);
        } catch (const ProgramEnd&) {
        }
    }
    // The normal end, Escape and a reported error all meet here.
    console_.finish();
    return 0;
}

void RunDriver::stages(std::string_view commandLine) {
    console_.openConsole();
    options_ = RunOptions::fromCommandLine(commandLine);
    if (options_.load) {
        replayFromLog(console_, cursor_, scores_);
    } else {
        runTitle();
        runIntro();
        runQuestionnaire(console_, cursor_, scores_, options_);
    }
    readScaleLabels(cursor_, races_, professions_);
    if (options_.excludeTwo) {
        // The smaller count keeps these two races out of the report tables; the zeros are for the
        // hook and the log, which receive the whole sheet.
        scores_.races[20] = 0;
        scores_.races[21] = 0;
        raceCount_ = 19;
    }
    // The race count is copied while the other members are references, so this must come after the
    // exclusion above.
    ReportInputs inputs{console_, table_, scores_, races_, professions_, raceCount_};
    if (!options_.noFull) FullReport{inputs}.show();
    if (!options_.noGrouped) GroupedReport{inputs}.show();
    if (!options_.noSignificant) SignificantReport{inputs}.show();
    if (options_.info) ProfileScreen{inputs}.show();
    // The hook is optional, and calling an empty std::function would throw.
    if (scoresShown_) scoresShown_(scores_, races_, professions_);
    saveToLog(console_, scores_);
}

void RunDriver::runTitle() {
    Console& c = console_;
    auto row = [&](int color, const char* utf8) {
        c.setColor(color);
        c.printText(utf8ToCp866(utf8), true);
    };
    c.clearScreen();
    row(7, "                           Дальвен Тест v 1.01 beta");
    // The joined string is a temporary that lives until the call ends, long enough for row to
    // convert it.
    row(14, (std::string(24, ' ') + kCreditLineUtf8).c_str());
    row(14, "");
    row(7, "Программа определяет ваш аналог (вашу реинкарнацию)");
    row(7, "в мире Средиземья");
    row(7, "");
    row(7, "Большая просьба - сообщайте об всех обнаруженных вами ошибках");
    row(7, "в программе, тексте вопросов и ответов, равно как и ваши предложения по ");
    c.setColor(7);
    // Printed without ending the line, so that the address follows it in a colour of its own.
    c.printText(utf8ToCp866("поводу усовершенствования программы по e-mail "), false);
    row(5, kContactAddress);
    row(5, "");
    row(9, "Программа может выдавать данные в следующих форматах:");
    row(7, "Вид статистики                               для отмены");
    row(7, "Полная статистика                            ключ /SIM");
    row(7, "Укрупненная статистика по расе               ключ /GR");
    row(7, "Статистика только по существенным данным     ключ /NOC");
    row(7, "");
    row(7, "Для исключения из анализа рас 'Эллери Ахе' и 'Вормандский хоббит'");
    row(7, "запускайте программу с ключом /SER");
    row(7, "");
    row(7, "Для повторной выдачи результатов анализа - запустить с ключом /LOAD");
    row(7, "");
    row(7, "Для экстренного прерывания прграммы нажмите клавишу Escape");
    row(7, "");
    c.setColor(3);
    c.printText(utf8ToCp866("Морально подготовьтесь и нажмите на клавишу "), false);
    row(12, "ПРОБЕЛ");
    c.setColor(7);
    // The screen promises that Escape ends the program; here as at a choice.
    for (std::string key; (key = c.pollKey()) != " ";)
        if (key == "\x1b") abortRun(c);
    // Only a blank leads here: Escape leaves through abortRun, and an empty poll or another key
    // goes round again.
    c.beep();
}

void RunDriver::runIntro() {
    Console& c = console_;
    c.clearScreen();
    // Strings, not chars, because each of these letters takes two bytes in UTF-8. They are printed
    // one by one to give them colours 1 to 6.
    const char* letters[] = {"Н", "а", "ч", "а", "л", "и"};
    for (int i = 0; i < 6; ++i) {
        c.setColor(i + 1);
        c.printText(utf8ToCp866(letters[i]), false);
    }
    c.setColor(7);
    float t0 = c.clockSeconds();
    while (c.secondsSince(t0) < 1.0f) c.idle();
    c.clearScreen();
}

}  // namespace dalven
