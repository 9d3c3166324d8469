#pragma once
// JSON output of the level generator: numbers rounded to millimetres and a fixed layout, so the
// same description always gives the same bytes.
#include <string>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

namespace hr::levelgen {

using OJson = nlohmann::ordered_json;

// Rounded to 3 decimals; -0 becomes 0.
double round3(double v);
// A rounded number; whole values are stored as integers so they print without a fraction.
OJson num(double v);
OJson vec(glm::dvec2 v);
OJson vec(glm::dvec3 v);
OJson vec(glm::dvec4 v);

// Objects one key per line (indented by one space per level, like the other content files);
// arrays of numbers and arrays of small number arrays (vertices, uvs) wrap several to a line.
std::string writeJson(const OJson& j);

} // namespace hr::levelgen
