// dalven: which race and profession of Middle-earth are you?
#include <clocale>
#include <cstdio>

#include "run/conventions.h"
#include "run/run_driver.h"
#include "run/run_options.h"
#include "terminal/locale_text.h"
#include "terminal/posix_device.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // --help and --version print and end before the device takes the terminal.
    if (dalven::Convention c = dalven::conventionOf(argc, argv); c != dalven::Convention::None) {
        std::string text = dalven::utf8ToLocale(dalven::conventionText(c, DALVEN_VERSION));
        bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        return std::fclose(stdout) == 0 && written ? 0 : 1;
    }
    dalven::PosixDevice device;
    dalven::RunDriver driver(device);
    return driver.run(dalven::joinArguments(argc, argv));
}
