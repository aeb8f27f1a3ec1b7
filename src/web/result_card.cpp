/*
 * Writes a computed result card as one JSON object, assembled by string concatenation. Each label,
 * profile text and the share line goes through one helper that converts code page 866 to UTF-8 and
 * escapes it, while percentages go in quoted but unescaped. The list and single-analogue helpers
 * share the same opening fragment and differ in what they add before closing it.
 */
#include "web/result_card.h"

#include <cstdio>

#include "bank/profiles.h"
#include "console/cp866.h"

namespace dalven {

namespace {

// A code page 866 text as a JSON string.
std::string json(std::string_view codes) {
    std::string out = "\"";
    for (unsigned char c : cp866ToUtf8(codes)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Leaves the object open: rows closes it at once, analogue first adds the title and lines.
std::string entry(const std::string& label, float percentage) {
    return "{\"label\": " + json(label) + ", \"percentage\": \"" + percentageText(percentage) + "\"";
}

std::string rows(const std::vector<Analogue>& first, const std::string* labels) {
    std::string out = "[";
    for (const Analogue& a : first) out += (out.size() > 1 ? ", " : "") + entry(labels[a.index], a.percentage) + "}";
    return out + "]";
}

std::string analogue(const Analogue& a, const std::string* labels, const Profile& (*profileOf)(int)) {
    // Index 0 means no analogue, so neither the labels nor profileOf is consulted for it.
    if (a.index == 0) return "null";
    const Profile& profile = profileOf(a.index);
    std::string out = entry(labels[a.index], a.percentage) + ", \"title\": " + json(profile.title) + ", \"lines\": [";
    for (int i = 0; i < profile.lineCount; ++i) out += (i ? ", " : "") + json(profile.lines[i]);
    return out + "]}";
}

}  // namespace

std::string resultCardJson(const ResultCard& card, const RaceScale& races, const ProfessionScale& professions) {
    return "{\"races\": " + rows(card.races, races.data()) + ", \"professions\": " + rows(card.professions, professions.data()) +
           ", \"race\": " + analogue(card.race, races.data(), raceProfile) +
           ", \"profession\": " + analogue(card.profession, professions.data(), professionProfile) +
           ", \"share\": " + json(card.shareLine) + "}";
}

}  // namespace dalven
