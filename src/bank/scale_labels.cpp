/*
 * Fills both label arrays from one cursor, races before professions, and leaves index 0 alone.
 */
#include "bank/scale_labels.h"

namespace dalven {

void readScaleLabels(BankCursor& cursor, RaceScale& races, ProfessionScale& professions) {
    for (int i = 1; i <= kRaceCount; ++i) races[i] = cursor.readText();
    for (int i = 1; i <= kProfessionCount; ++i) professions[i] = cursor.readText();
}

}  // namespace dalven
