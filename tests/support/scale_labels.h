// The race and profession labels in bank order, for tests that fill the scales themselves.
#pragma once

#include "bank/scale_labels.h"
#include "console/cp866.h"

namespace dalven::testing {

inline const char* const kRaceLabels[] = {"Майа", "Ваниар", "Нолдор", "Телери", "Лайквенди", "Арнорец", "Гондорец",
                                          "Лоссох", "Вастак", "Харадрим", "Роханец", "Дунландец", "Гном", "Энт",
                                          "Хуорн", "Хоббит", "Тролль", "Орк", "Полуорк", "Эллери Ахе", "Вормандский хоббит"};
inline const char* const kProfessionLabels[] = {"Крестьянин", "Охотник", "Кузнец", "Воин", "Купец", "Разбойник",
                                                "Чародей", "Целитель", "Книжник", "Чиновник", "Владыка"};

// Both scales in code page 866, as readScaleLabels leaves them.
inline void fillScales(RaceScale& races, ProfessionScale& professions) {
    for (int i = 1; i <= kRaceCount; ++i) races[i] = utf8ToCp866(kRaceLabels[i - 1]);
    for (int i = 1; i <= kProfessionCount; ++i) professions[i] = utf8ToCp866(kProfessionLabels[i - 1]);
}

}  // namespace dalven::testing
