// dalven: which race and profession of Middle-earth are you?
#include <clocale>

#include "terminal/posix_device.h"
#include "run/run_driver.h"
#include "run/run_options.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    dalven::PosixDevice device;
    dalven::RunDriver driver(device);
    return driver.run(dalven::joinArguments(argc, argv));
}
