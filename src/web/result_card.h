// The page's result card: what the core computed for it, written as JSON for the page script.
#pragma once

#include <string>

#include "bank/scale_labels.h"
#include "results/profile_screen.h"

namespace dalven {

// {"races": [{"label", "percentage"} x 3], "professions": [...], "race": {"label", "percentage",
// "title", "lines"} or null, "profession": likewise, "share": "..."}; texts in UTF-8, percentages
// as the profile screen writes them.
std::string resultCardJson(const ResultCard& card, const RaceScale& races, const ProfessionScale& professions);

}  // namespace dalven
