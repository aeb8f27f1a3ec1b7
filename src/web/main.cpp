// dalven in the browser: the same run as the terminal's, on the page's device, with the score
// logs kept in the browser's storage.
#include <emscripten.h>
#include <unistd.h>

#include <string>

#include "run/run_driver.h"
#include "web/browser_device.h"
#include "web/result_card.h"

namespace {

// The switches of the address and of the settings panel, as a command line ("/SER /NOW").
EM_JS(void, pageCommandLine, (char* buffer, int size), {
    stringToUTF8(dalvenPage.commandLine(), buffer, size);
});

// The program's working folder is kept in IndexedDB, so a log saved in one visit is there for
// /LOAD in the next.
EM_ASYNC_JS(void, pageOpenLogFolder, (), {
    FS.mkdir('/logs');
    FS.mount(IDBFS, {}, '/logs');
    await new Promise((done) => FS.syncfs(true, () => done()));
    dalvenPage.logsChanged();
});

// The result card's figures, computed by the core (web/result_card.h), for the page to draw.
EM_JS(void, pageResultCard, (const char* json), {
    dalvenPage.resultCard(JSON.parse(UTF8ToString(json)));
});

// Stores what the run wrote, then tells the page the program has ended.
EM_ASYNC_JS(void, pageRunEnded, (), {
    await new Promise((done) => FS.syncfs(false, () => done()));
    dalvenPage.ended();
});

}  // namespace

int main() {
    char commandLine[256] = {};
    pageCommandLine(commandLine, sizeof commandLine);
    pageOpenLogFolder();
    if (chdir("/logs") != 0) return 0;

    dalven::BrowserDevice device;
    dalven::RunDriver driver(device);
    driver.onScoresShown([&driver](const dalven::ScoreSheet& scores, const dalven::RaceScale& races,
                                   const dalven::ProfessionScale& professions) {
        dalven::ResultCard card = dalven::resultCard(scores, races, professions, driver.raceCount());
        pageResultCard(dalven::resultCardJson(card, races, professions).c_str());
    });
    driver.run(commandLine);
    pageRunEnded();
    return 0;
}
